#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lortest-time/measure.h"
#include "lortest-time/solve_samples.h"
#include "lortest-time/table.h"
#include "numerics/line_relaxation.h"

namespace {

TEST(SolveSamples, TwiceTheMedianOfUnsortedTimes) {
  struct Case {
    std::vector<std::int64_t> times;
    std::int64_t twiceMedian;
  };
  const std::vector<Case> cases = {
      {{7}, 14},
      {{30, 10, 20}, 40},      // odd: the middle one, twice
      {{40, 10, 30, 20}, 50},  // even: the two middle ones added
      {{5, 5, 1, 5, 900}, 10}, // an outlier moves nothing
      {{3, 1000000001}, 1000000004},
  };
  for (Case c : cases) {
    const int count = static_cast<int>(c.times.size());
    EXPECT_EQ(twiceMedian(c.times.data(), count), c.twiceMedian) << "count " << count;
    for (int i = 1; i < count; ++i) EXPECT_LE(c.times[i - 1], c.times[i]); // sorted in place
  }
}

// The summary leaves the samples in the order taken and gives the median,
// the extremes, the mean to the thousandth (rounded half up) and the sample
// standard deviation to the thousandth.
TEST(SolveSamples, SummaryOfSamples) {
  struct Case {
    std::vector<std::int64_t> times;
    SampleSummary summary;
  };
  const std::vector<Case> cases = {
      {{7}, {14, 7, 7, 7000, 0}},
      {{30, 10, 20}, {40, 10, 30, 20000, 10000}},
      {{1, 2}, {3, 1, 2, 1500, 707}},   // deviation sqrt(1/2) = 0.7071
      {{0, 0, 1}, {0, 0, 1, 333, 577}}, // mean 1/3, deviation sqrt(1/3) = 0.5774
      {{0, 1, 1}, {2, 0, 1, 667, 577}}, // mean 2/3 rounds up
      {{5, 5, 5, 5}, {10, 5, 5, 5000, 0}},
      {{3000000000, 1000000000},
       {4000000000, 1000000000, 3000000000, 2000000000000, 1414213562373}},
  };
  for (const Case& c : cases) {
    const int count = static_cast<int>(c.times.size());
    const std::vector<std::int64_t> taken = c.times;
    std::vector<std::int64_t> sorted(c.times.size());
    const SampleSummary s = summarizeSamples(c.times.data(), count, sorted.data());
    EXPECT_EQ(c.times, taken) << "count " << count; // left in the order taken
    EXPECT_EQ(s.twiceMedian, c.summary.twiceMedian) << "count " << count;
    EXPECT_EQ(s.fastest, c.summary.fastest) << "count " << count;
    EXPECT_EQ(s.slowest, c.summary.slowest) << "count " << count;
    EXPECT_EQ(s.meanThousandths, c.summary.meanThousandths) << "count " << count;
    EXPECT_EQ(s.deviationThousandths, c.summary.deviationThousandths) << "count " << count;
  }
}

TEST(SolveSamples, BudgetOfSolves) {
  const TimingBudget budget{3, 1000, 10};
  struct Case {
    int solves;
    std::int64_t spent;
    bool more;
  };
  const std::vector<Case> cases = {
      {0, 0, true},     {2, 5000, true},  // fewer than the minimum count, however long
      {3, 999, true},                     // not yet the minimum time
      {3, 1000, false}, {4, 5000, false}, // both reached
      {9, 0, true},     {10, 0, false},   // never more than the room for the times
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moreSolvesNeeded(c.solves, c.spent, budget), c.more)
        << c.solves << " solves, " << c.spent << " ns";
  }
  // The budget lortest-time runs with: at least three solves and a second.
  EXPECT_TRUE(moreSolvesNeeded(2, 5000000000, kTimingBudget));
  EXPECT_TRUE(moreSolvesNeeded(500, 999999999, kTimingBudget));
  EXPECT_FALSE(moreSolvesNeeded(3, 1000000000, kTimingBudget));
  // --min-time's budget: its time, the same three solves and room.
  EXPECT_TRUE(moreSolvesNeeded(2, 5000000000, budgetOf(1)));
  EXPECT_FALSE(moreSolvesNeeded(3, 1, budgetOf(1)));
  EXPECT_TRUE(moreSolvesNeeded(500, 249999999, budgetOf(250000000)));
  EXPECT_FALSE(moreSolvesNeeded(kMaxTimedSolves, 0, budgetOf(250000000)));
}

// A clock that moves on by 1.5 ms at every reading, so that every solve
// measures exactly that, whatever it really takes.
std::int64_t fakeNow = 0;
std::int64_t steppingClock() { return fakeNow += 1500000; }

// Every path the processor runs, with the real solves and a fake clock: the
// plain solver first, each path once, the report's sweep count on each, the
// budget's count of solves, and the table's lines to the character.
TEST(TimePaths, EveryPathSolvedAndTabled) {
  const TimingBudget budget{4, 5000000, kMaxTimedSolves}; // 4 solves of 1.5 ms: 6 ms
  const PathTimings timings = timeSolverPaths(budget, steppingClock);

  const SolverPaths paths = supportedSolverPaths();
  ASSERT_EQ(timings.count, 1 + paths.count);
  EXPECT_STREQ(timings.path[0].name, "plain");
  for (int p = 0; p < paths.count; ++p) {
    EXPECT_STREQ(timings.path[p + 1].name, solverPathName(paths.path[p]));
  }
  for (int p = 0; p < timings.count; ++p) {
    const PathTiming& timing = timings.path[p];
    EXPECT_EQ(timing.solves, 4) << timing.name;
    EXPECT_EQ(timing.spentNanoseconds, 6000000) << timing.name;
    EXPECT_EQ(timing.twiceMedianNanoseconds, 3000000) << timing.name;
    EXPECT_EQ(timing.sweeps, 2262) << timing.name;
    EXPECT_EQ(timing.fastestNanoseconds, 1500000) << timing.name;
    EXPECT_EQ(timing.slowestNanoseconds, 1500000) << timing.name;
    EXPECT_EQ(timing.meanThousandths, 1500000000) << timing.name;
    EXPECT_EQ(timing.deviationThousandths, 0) << timing.name;
    for (int s = 0; s < timing.solves; ++s) EXPECT_EQ(timing.samples[s], 1500000) << timing.name;
  }
  EXPECT_EQ(timings.plain(), &timings.path[0]);

  EXPECT_EQ(timingTitle().view(), "lortest-time: the report's solve, median time of one solve");
  EXPECT_EQ(timingHeading().view(), "path        ms/solve    solves    sweeps  speed-up");
  EXPECT_EQ(timingRow(timings.path[0], timings.plain()).view(),
            "plain           1.50         4      2262      1.00");
  EXPECT_EQ(timingRow(timings.path[1], timings.plain()).view(),
            "scalar          1.50         4      2262      1.00");
  // The path the program runs, which is one of those timed.
  const std::string chosen = solverPathName(fastestSolverPath());
  EXPECT_EQ(timingChosenPath().view(), "the program runs " + chosen);
  bool timed = false;
  for (int p = 1; p < timings.count; ++p) timed = timed || chosen == timings.path[p].name;
  EXPECT_TRUE(timed) << chosen;
}

// A clock under which the solves of round r (one solve of each of pathCount
// paths) take r + 1 ms: reading 2n is the start of solve n, 2n + 1 its stop.
int pathCount = 1;
std::int64_t readings = 0;
std::int64_t roundsClock() {
  const std::int64_t solve = readings / 2;
  const bool stop = readings++ % 2 == 1;
  return solve * 100000000 + (stop ? (solve / pathCount + 1) * 1000000 : 0);
}

// The shortest and the longest solve of each path, and the median between
// them, from solves of 1, 2, 3 and 4 ms in turn.
TEST(TimePaths, FastestAndSlowestSolves) {
  pathCount = 1 + supportedSolverPaths().count;
  readings = 0;
  const PathTimings timings = timeSolverPaths({4, 0, kMaxTimedSolves}, roundsClock);
  ASSERT_EQ(timings.count, pathCount);
  for (int p = 0; p < timings.count; ++p) {
    const PathTiming& timing = timings.path[p];
    EXPECT_EQ(timing.solves, 4) << timing.name;
    EXPECT_EQ(timing.fastestNanoseconds, 1000000) << timing.name;
    EXPECT_EQ(timing.slowestNanoseconds, 4000000) << timing.name;
    EXPECT_EQ(timing.twiceMedianNanoseconds, 5000000) << timing.name; // 2 ms + 3 ms
    // The samples in the order taken, round by round.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(timing.samples[s], (s + 1) * 1000000) << timing.name;
  }
}

// Only the paths asked for, in the table's order whatever the order asked;
// without the plain solver no speed-up.
TEST(TimePaths, PathsAskedFor) {
  const TimingBudget budget{3, 0, kMaxTimedSolves};
  const PathSet scalar = pathBit(SolverPath::scalar);
  PathTimings timings = timeSolverPaths(budget, steppingClock, scalar | kPlainPath);
  ASSERT_EQ(timings.count, 2);
  EXPECT_STREQ(timings.path[0].name, "plain");
  EXPECT_STREQ(timings.path[1].name, "scalar");

  timings = timeSolverPaths(budget, steppingClock, scalar);
  ASSERT_EQ(timings.count, 1);
  EXPECT_STREQ(timings.path[0].name, "scalar");
  EXPECT_EQ(timings.path[0].solves, 3);
  EXPECT_EQ(timings.plain(), nullptr);
  EXPECT_EQ(timingRow(timings.path[0], timings.plain()).view(),
            "scalar          1.50         3      2262         -");
}

// Every path has a bit and a name, and each name gives its bit back.
TEST(TimePaths, NamesOfPaths) {
  EXPECT_EQ(pathNamed("plain"), kPlainPath);
  for (int bit = 0; bit < kMaxTimedPaths; ++bit) {
    EXPECT_EQ(pathNamed(pathName(bit)), 1u << bit) << pathName(bit);
  }
  EXPECT_EQ(pathNamed("avx512"), pathBit(SolverPath::avx512));
  for (const char* name : {"", "Plain", "scalar ", "sse2", "avx"}) EXPECT_EQ(pathNamed(name), 0u);
  EXPECT_EQ(pathsRunHere() & (kPlainPath | pathBit(SolverPath::scalar)),
            kPlainPath | pathBit(SolverPath::scalar));
}

TEST(TimePaths, RowsOfDifferentSpeeds) {
  const PathTiming plain{"plain",  47,       1000000000, 42800000, 2262,
                         20000000, 30000000, 0,          0,        nullptr};
  struct Case {
    PathTiming path;
    std::string row;
  };
  const std::vector<Case> cases = {
      {plain, "plain           21.4        47      2262      1.00"},
      {{"scalar", 196, 1000000000, 10240000, 2262, 5000000, 6000000, 0, 0, nullptr},
       "scalar          5.12       196      2262      4.18"},
      {{"avx512", 9999, 1000000000, 200000, 2262, 90000, 110000, 0, 0, nullptr},
       "avx512         0.100      9999      2262       214"},
      {{"avx2", 3, 36000000000, 24000000000, 2262, 11000000000, 13000000000, 0, 0,
        nullptr}, // 12 s a solve
       "avx2           12000         3      2262   0.00178"},
      {{"avx2", 5, 0, 0, 2262, 0, 0, 0, 0, nullptr}, // a clock too coarse to see a solve
       "avx2               0         5      2262         -"},
  };
  for (const Case& c : cases) EXPECT_EQ(timingRow(c.path, &plain).view(), c.row) << c.path.name;
}

} // namespace

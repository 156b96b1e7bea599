#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lortest/elapsed_report.h"
#include "report/units.h"
#include "tests/support/child_process.h"
#include "timing/stopwatch.h"

namespace {

// A clock that gives the readings queued in it, one per call, and a
// monotonic clock (nanoseconds) beside it that does the same.
TimeOfDay readings[4];
int nextReading = 0;
TimeOfDay fakeClock() { return readings[nextReading++]; }
std::int64_t monotonicReadings[2];
int nextMonotonic = 0;
std::int64_t fakeMonotonic() { return monotonicReadings[nextMonotonic++]; }

// The time from one reading to the next as a clock that nobody sets shows
// it, across midnight when the second is earlier, in nanoseconds.
std::int64_t undisturbedSpan(TimeOfDay from, TimeOfDay to) {
  const auto nanoseconds = [](TimeOfDay t) {
    return ((t.hours * 3600LL + t.minutes * 60LL + t.seconds) * 100 + t.hundredths) * 10000000LL;
  };
  const std::int64_t span = nanoseconds(to) - nanoseconds(from);
  return span < 0 ? span + 86400LL * 1000000000LL : span;
}

// Queues two local readings and, beside them, two monotonic readings
// monotonicSpan apart: by default the span that the local readings show.
void useReadings(TimeOfDay first, TimeOfDay second, std::int64_t monotonicSpan = -1) {
  readings[0] = first;
  readings[1] = second;
  nextReading = 0;
  setTimeOfDaySource(fakeClock);
  monotonicReadings[0] = 123456789012345; // any origin
  monotonicReadings[1] =
      monotonicReadings[0] + (monotonicSpan >= 0 ? monotonicSpan : undisturbedSpan(first, second));
  nextMonotonic = 0;
  setMonotonicSource(fakeMonotonic);
}

void usePlatformClocks() {
  setTimeOfDaySource(nullptr);
  setMonotonicSource(nullptr);
}

TimeOfDay at(int h, int m, int s, int ms) {
  return timeOfDayFromMilliseconds(static_cast<std::int16_t>(h), static_cast<std::int16_t>(m),
                                   static_cast<std::int16_t>(s), static_cast<std::int16_t>(ms));
}

std::string text(TimeOfDay t) {
  return std::to_string(t.hours) + ":" + std::to_string(t.minutes) + ":" +
         std::to_string(t.seconds) + "." + std::to_string(t.hundredths);
}

TEST(Stopwatch, HundredthsDropTheRemainderOfMilliseconds) {
  const struct {
    int ms;
    int hundredths;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {509, 50}, {990, 99}, {999, 99}};
  for (const auto& c : cases) EXPECT_EQ(at(1, 2, 3, c.ms).hundredths, c.hundredths) << c.ms;
}

TEST(Stopwatch, SecondsOfDayFromOneReading) {
  useReadings(at(23, 59, 59, 999), at(0, 0, 0, 0));
  EXPECT_EQ(secondsOfDay(), 86399.0 + 0.99); // (82800 + 3540) + 59, then + 99/100
  EXPECT_EQ(secondsOfDay(), 0.0);
  usePlatformClocks();
}

// Pairs of readings, the times of day the stopwatch takes from them and the
// elapsed time they give; the start time is also written into the caller's
// variable, the elapsed time after the stop. Two readings in the same
// hundredth (a solve shorter than the clock's step) are equal, and equal
// readings are no time at all, not a day; a run past midnight adds a day.
TEST(Stopwatch, ElapsedFromPairsOfReadings) {
  const struct {
    TimeOfDay start;
    TimeOfDay stop;
    double startTime; // seconds of the day
    double stopTime;
    double elapsed;
  } cases[] = {
      {at(10, 0, 0, 0), at(10, 0, 0, 0), 36000.0, 36000.0, 0.0},
      {at(10, 0, 0, 1), at(10, 0, 0, 9), 36000.0, 36000.0, 0.0}, // the same hundredth
      {at(0, 0, 0, 0), at(0, 0, 0, 0), 0.0, 0.0, 0.0},
      {at(23, 59, 59, 990), at(23, 59, 59, 999), 86399.0 + 0.99, 86399.0 + 0.99, 0.0},
      {at(10, 0, 0, 0), at(10, 0, 0, 10), 36000.0, 36000.0 + 0.01, (36000.0 + 0.01) - 36000.0},
      {at(10, 0, 0, 0), at(10, 1, 30, 509), 36000.0, 36090.5, 90.5},
      {at(23, 59, 59, 990), at(0, 0, 0, 0), 86399.0 + 0.99, 0.0,
       (0.0 - (86399.0 + 0.99)) + 86400.0},
      {at(23, 59, 59, 500), at(0, 0, 1, 0), 86399.5, 1.0, 1.5}, // (1.0 - 86399.5) + 86400.0
  };
  for (const auto& c : cases) {
    const std::string what = text(c.start) + " to " + text(c.stop);
    useReadings(c.start, c.stop);
    double scratch = -1.0;
    startStopwatch(scratch);
    EXPECT_EQ(scratch, c.startTime) << what;
    EXPECT_EQ(theStopwatch().startTime, c.startTime) << what;
    stopStopwatch(scratch);
    EXPECT_EQ(theStopwatch().stopTime, c.stopTime) << what;
    EXPECT_EQ(theStopwatch().elapsed, c.elapsed) << what;
    EXPECT_EQ(scratch, c.elapsed) << what;
  }
  usePlatformClocks();
}

// The local clock set, or its zone changed, while the stopwatch runs: where
// the local time differs from the monotonic clock's by more than a second,
// elapsed is the monotonic time, cut to hundredths, whichever of the two
// reads less (a clock stepped back during a long solve, as an emulated
// processor's takes seconds, reads less); up to a second apart, and across
// midnight, the local time stands.
TEST(Stopwatch, ClockSetDuringTheRunGivesTheMonotonicTime) {
  const struct {
    const char* what;
    TimeOfDay start;
    TimeOfDay stop;
    std::int64_t monotonicSpan; // nanoseconds
    double elapsed;
  } cases[] = {
      {"stepped back 10 ms", at(10, 0, 0, 500), at(10, 0, 0, 490), 30000000, 0.03},
      {"summer time ends", at(3, 0, 0, 0), at(2, 0, 0, 10), 10000000, 0.01},
      {"summer time begins", at(2, 0, 0, 0), at(3, 0, 0, 20), 20000000, 0.02},
      {"set back over midnight", at(0, 0, 0, 50), at(23, 59, 59, 990), 30000000, 0.03},
      {"cut to hundredths", at(10, 0, 0, 0), at(11, 0, 0, 0), 1239999999, 1.0 + (23 / 100.0)},
      {"a second apart", at(10, 0, 0, 0), at(10, 0, 1, 0), 0, 1.0},
      {"more than a second apart", at(10, 0, 0, 0), at(10, 0, 1, 10), 0, 0.0},
      {"agreeing within a second", at(10, 0, 0, 0), at(12, 0, 0, 500), 7200999999999, 7200.5},
      {"past midnight, agreeing", at(23, 59, 59, 500), at(0, 0, 1, 0), 1500000000, 1.5},
      {"stepped back 3 s in a 5 s run", at(10, 0, 0, 0), at(10, 0, 2, 0), 5000000000, 5.0},
      {"a second short", at(10, 0, 0, 0), at(10, 0, 1, 0), 2000000000, 1.0},
  };
  for (const auto& c : cases) {
    useReadings(c.start, c.stop, c.monotonicSpan);
    double scratch = -1.0;
    startStopwatch(scratch);
    stopStopwatch(scratch);
    EXPECT_EQ(theStopwatch().elapsed, c.elapsed) << c.what;
    EXPECT_EQ(scratch, c.elapsed) << c.what;
  }
  usePlatformClocks();
}

// reportElapsed in a child: the record and the unit written back.
TEST(Stopwatch, ReportElapsedFallsBackToTheConsoleUnit) {
  testing_support::TempDir dir;
  testing_support::ChildOptions options;
  options.workDir = dir.path();
  const auto result = testing_support::runInChild(
      [] {
        useReadings(at(10, 0, 0, 0), at(10, 1, 30, 509));
        double scratch = 0.0;
        startStopwatch(scratch);
        stopStopwatch(scratch);
        for (std::int32_t unit : {0, -1, 100, 1, 99, 6}) {
          std::int32_t variable = unit;
          reportElapsed(variable);
          writeRecord(defaultUnit, std::to_string(unit) + " -> " + std::to_string(variable));
        }
        endRun();
      },
      options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitStatus, 0);
  std::string expected;
  for (const char* line : {"0 -> 6", "-1 -> 6", "100 -> 6", "1 -> 1", "99 -> 99", "6 -> 6"}) {
    expected += " TIMER =           90.50 SEC\r\n";
    expected += std::string(line) + "\r\n";
  }
  EXPECT_EQ(result.output, expected);
}

} // namespace

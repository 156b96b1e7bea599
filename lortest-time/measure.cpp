/*
 * Times a chosen set of solver paths, each named by a bit, on the fixed problem, and summarises
 * each path's times. Bit 0 is the plain solver and bit 1 + p is the SolverPath of value p.
 * timeSolverPaths turns the set into table positions and runs rounds of one solve per path until
 * each budget is met. It points each timing's samples at its row of the static solveTimes, which
 * the next call overwrites.
 */
#include "lortest-time/measure.h"

#include "numerics/grid_problem.h"
#include "platform/platform.h"

namespace {

GridProblem timedProblem;                                 // the problem of every timed solve
std::int64_t solveTimes[kMaxTimedPaths][kMaxTimedSolves]; // per path, the time of each solve
std::int64_t sortedTimes[kMaxTimedSolves];                // one path's times, sorted

// Bit b of a PathSet as the path it stands for; b >= 1.
SolverPath pathOfBit(int bit) { return static_cast<SolverPath>(bit - 1); }

void solveOn(int bit) {
  if (bit == 0) {
    solveLineRelaxationPlain(timedProblem);
  } else {
    solveLineRelaxationOn(timedProblem, pathOfBit(bit));
  }
}

} // namespace

PathSet pathsRunHere() {
  const SolverPaths paths = supportedSolverPaths();
  PathSet set = kPlainPath;
  for (int p = 0; p < paths.count; ++p) set |= pathBit(paths.path[p]);
  return set;
}

const char* pathName(int bit) { return bit == 0 ? "plain" : solverPathName(pathOfBit(bit)); }

PathSet pathNamed(std::string_view name) {
  // Tries every bit below kMaxTimedPaths, including paths this processor does not run; "plain"
  // gives 1 and an unknown name gives 0.
  for (int bit = 0; bit < kMaxTimedPaths; ++bit) {
    if (name == pathName(bit)) return 1u << bit;
  }
  return 0;
}

const PathTiming* PathTimings::plain() const {
  // The plain solver is found by name, because when it was not asked for, path[0] holds another
  // path.
  return count > 0 && std::string_view(path[0].name) == pathName(0) ? &path[0] : nullptr;
}

PathTimings timeSolverPaths(const TimingBudget& budget, NanosecondClock clock, PathSet which) {
  // The bits of the paths timed, in the table's order.
  int bits[kMaxTimedPaths];
  PathTimings timings{};
  const SolverPaths paths = supportedSolverPaths();
  // Only paths that are both asked for and supported get a position: for which = kPlainPath |
  // pathBit(p) with p supported, bits becomes {0, 1 + p}.
  if ((which & kPlainPath) != 0) bits[timings.count++] = 0;
  for (int p = 0; p < paths.count; ++p) {
    if ((which & pathBit(paths.path[p])) != 0) {
      bits[timings.count++] = 1 + static_cast<int>(paths.path[p]);
    }
  }
  for (int t = 0; t < timings.count; ++t) {
    timings.path[t].name = pathName(bits[t]);
    timings.path[t].samples = solveTimes[t];
  }

  prepareLineRelaxation(); // no page faults inside the first timed solve
  bool anySolved = true;
  while (anySolved) {
    anySolved = false;
    for (int t = 0; t < timings.count; ++t) {
      PathTiming& timing = timings.path[t];
      if (!moreSolvesNeeded(timing.solves, timing.spentNanoseconds, budget)) continue;
      setProblemParameters(timedProblem);
      assembleProblem(timedProblem);
      platform::checkFloatingPointFlags();
      const std::int64_t start = clock();
      solveOn(bits[t]);
      const std::int64_t stop = clock();
      platform::checkFloatingPointFlags();
      const std::int64_t taken = stop > start ? stop - start : 0; // a clock never goes back
      solveTimes[t][timing.solves++] = taken;
      timing.spentNanoseconds += taken;
      timing.sweeps = timedProblem.iterations;
      anySolved = true;
    }
  }
  for (int t = 0; t < timings.count; ++t) {
    PathTiming& timing = timings.path[t];
    if (timing.solves == 0) continue;
    // summarizeSamples gets sortedTimes as scratch, so solveTimes keeps the order taken that the
    // samples expose.
    const SampleSummary summary = summarizeSamples(solveTimes[t], timing.solves, sortedTimes);
    timing.twiceMedianNanoseconds = summary.twiceMedian;
    timing.fastestNanoseconds = summary.fastest;
    timing.slowestNanoseconds = summary.slowest;
    timing.meanThousandths = summary.meanThousandths;
    timing.deviationThousandths = summary.deviationThousandths;
  }
  platform::checkFloatingPointFlags(); // the spread's arithmetic
  return timings;
}

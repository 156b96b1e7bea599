// lortest-time's measurement: the report's solve timed on the plain
// reference solver and on every solver path this processor runs, or on the
// ones asked for.
//
// Each solve starts from the freshly assembled fixed problem of the report
// (setProblemParameters, assembleProblem); the assembly is outside the
// timing, which covers the solve alone, read from the platform's monotonic
// clock. The paths take turns, one solve each per round, so that whatever
// else the machine does falls on all of them alike; a path leaves the rounds
// once its budget is met (lortest-time/solve_samples.h). The timings are
// drawn as a table (lortest-time/table.h) and as JSON (lortest-time/json.h).
// Nothing here changes the solve or what lortest reports.
#pragma once

#include <cstdint>
#include <string_view>

#include "lortest-time/solve_samples.h"
#include "numerics/line_relaxation.h"

// Every solver path (kSolverPathCount, numerics/line_relaxation.h), and the
// plain solver before them.
inline constexpr int kMaxTimedPaths = 1 + kSolverPathCount;

// A set of timed paths, one bit per path: bit 0 the plain solver, bit 1 + p
// the SolverPath whose value is p.
using PathSet = unsigned;
inline constexpr PathSet kPlainPath = 1u;
constexpr PathSet pathBit(SolverPath path) { return 2u << static_cast<int>(path); }
inline constexpr PathSet kEveryPath = (1u << kMaxTimedPaths) - 1u;

// The plain solver and the paths of supportedSolverPaths().
PathSet pathsRunHere();

// The name of path bit b ("plain", or solverPathName), and the bit of a
// name; 0 for a name that is no path's.
const char* pathName(int bit);
PathSet pathNamed(std::string_view name);

// What the timing of one path found. Times are nanoseconds; the mean and the
// deviation thousandths of one (lortest-time/solve_samples.h).
struct PathTiming {
  const char* name;                    // "plain", or the path's solverPathName
  int solves;                          // solves timed
  std::int64_t spentNanoseconds;       // their times added up
  std::int64_t twiceMedianNanoseconds; // twice the median time of one solve
  std::int32_t sweeps;                 // sweep count of the last solve
  std::int64_t fastestNanoseconds;     // the shortest time of one solve
  std::int64_t slowestNanoseconds;     // the longest time of one solve
  std::int64_t meanThousandths;        // the mean time of one solve
  std::int64_t deviationThousandths;   // their sample standard deviation
  const std::int64_t* samples;         // the time of each solve, in the order taken
};

// The paths timed in the order of the table: the plain solver first when
// asked for, then the paths of supportedSolverPaths() asked for, in order.
struct PathTimings {
  PathTiming path[kMaxTimedPaths]; // path[0..count)
  int count;

  // The plain solver's timing, against which speed-ups are taken; nullptr
  // when it was not timed.
  const PathTiming* plain() const;
};

// A clock in nanoseconds from an arbitrary origin.
using NanosecondClock = std::int64_t (*)();

// Times the paths of which that this processor runs under budget, reading
// clock just before and just after each solve. Checks the floating-point
// flags after each solve, as the program does. Uses static storage for the
// problem and the times, which the timings' samples point into until the
// next call.
PathTimings timeSolverPaths(const TimingBudget& budget, NanosecondClock clock,
                            PathSet which = kEveryPath);

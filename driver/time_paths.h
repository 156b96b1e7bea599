// lortest-time: the report's solve timed on this machine, on the plain
// reference solver and on every solver path the processor runs.
//
// Each solve starts from the freshly assembled fixed problem of the report
// (setProblemParameters, assembleProblem); the assembly is outside the
// timing, which covers the solve alone, read from the platform's monotonic
// clock. The paths take turns, one solve each per round, so that whatever
// else the machine does falls on all of them alike; a path leaves the rounds
// once its budget is met (timing/solve_samples.h).
//
// The table, one line each, every line ended by CR LF as the program's
// records are:
//
//   lortest-time: the report's solve, median time of one solve
//   path        ms/solve    solves    sweeps  speed-up
//   plain           21.4        47      2262      1.00
//   scalar          5.12       196      2262      4.18
//   the program runs scalar
//
// ms/solve is the median time per solve in milliseconds to three significant
// digits, solves the number of solves timed, sweeps the sweep count of the
// solve (2262: the report's ITERATIONS), speed-up the plain solver's median
// over the path's. The last line names the path that lortest's solve runs on
// this processor (fastestSolverPath). No input, no file: standard output
// only. The same timings as JSON: driver/time_json.h; the arguments:
// driver/time_options.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "numerics/line_relaxation.h"
#include "report/text_buffer.h"
#include "timing/solve_samples.h"

// The plain solver and at most every path of SolverPaths.
inline constexpr int kMaxTimedPaths =
    1 + static_cast<int>(std::extent_v<decltype(SolverPaths::path)>);

// What the timing of one path found.
struct PathTiming {
  const char* name;                    // "plain", or the path's solverPathName
  int solves;                          // solves timed
  std::int64_t spentNanoseconds;       // their times added up
  std::int64_t twiceMedianNanoseconds; // twice the median time of one solve
  std::int32_t sweeps;                 // sweep count of the last solve
  std::int64_t fastestNanoseconds;     // the shortest time of one solve
  std::int64_t slowestNanoseconds;     // the longest time of one solve
};

// The plain solver first, then the paths of supportedSolverPaths() in order.
struct PathTimings {
  PathTiming path[kMaxTimedPaths]; // path[0..count)
  int count;                       // 1 + the number of supported paths
};

// A clock in nanoseconds from an arbitrary origin.
using NanosecondClock = std::int64_t (*)();

// Times every path under budget, reading clock just before and just after
// each solve. Checks the floating-point flags after each solve, as the
// program does. Uses static storage for the problem and the times.
PathTimings timeSolverPaths(const TimingBudget& budget, NanosecondClock clock);

// One line of the table, without its line end.
using TableLine = TextBuffer<96>;

TableLine timingTitle();
TableLine timingHeading();
// The line of path; plain is the plain solver's timing, for the speed-up.
TableLine timingRow(const PathTiming& path, const PathTiming& plain);

// The last line: "the program runs " and the name of fastestSolverPath().
TableLine timingChosenPath();
// Writes text, lines each ended by CR LF (a last line without one gains
// it), to standard output through the output units, one record per line
// (writeRecord on defaultUnit). A failed write ends the run through failRun
// (exit status 1); otherwise returns normally.
void writeTimingText(std::string_view text);

// lortest-time's run: writes the title and the heading, times every path
// with kTimingBudget on the platform's monotonic clock, then writes a line
// per path and the path the program runs, each a record on defaultUnit. A
// failed write ends the run through failRun (exit status 1) at that line;
// otherwise returns normally, and the run ends with endRun.
void runTiming();

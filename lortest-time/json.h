// lortest-time's JSON: the timings of lortest-time/measure.h for scripts,
// drawn from the same timings as the table (lortest-time/table.h), in the
// shape of google/benchmark's JSON output: a context of the run and an array
// of benchmarks, one per path. Shape number 1:
//
//   {
//     "schema": 1,
//     "context": {
//       "program": "lortest-time",
//       "version": "1.0.0",
//       "date": "2026-12-14T21:55:07Z",          UTC, ISO 8601
//       "host_name": "build-01",
//       "executable": "/usr/bin/lortest-time",
//       "processor": "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz",   where known
//       "num_cpus": 8,                              where known
//       "caches": [                                 where known
//         {"type": "Data", "level": 1, "size": 32768, "num_sharing": 2},
//         ...
//       ],
//       "load_avg": [0.52, 0.58, 0.59],             where the system keeps one
//       "compiler": "GNU 12.2.0",
//       "compiler_flags": "-O2 -DNDEBUG -ffp-contract=off ...",
//       "build_type": "Release",
//       "processor_paths": ["scalar", "avx2"],
//       "program_path": "avx2"
//     },
//     "benchmarks": [
//       {
//         "name": "plain",
//         "run_type": "iteration",
//         "iterations": 47,
//         "sweeps": 2262,
//         "time_unit": "ns",
//         "median": 21400000.500,
//         "mean": 21452312.128,
//         "min": 20950000,
//         "max": 25049999,
//         "stddev": 812345.671,
//         "speed_up": 1.00,
//         "samples": [21400000, 20950000, ...]
//       },
//       ...
//     ]
//   }
//
// processor_paths are the solver paths this processor runs, in order;
// program_path the one of them that lortest's solve runs (the table's last
// line). A benchmark per path timed, in the table's order. iterations is the
// number of solves timed, samples the time of each in the order taken, in
// whole nanoseconds as read from the clock; min and max are whole
// nanoseconds; median, mean and stddev (the sample standard deviation)
// nanoseconds with three decimals: the median exactly, the mean and the
// deviation rounded to the nearest thousandth. speed_up is the plain
// solver's median over the path's to three significant digits, null where
// the plain solver was not timed or the clock was too coarse to see the
// path's solve. Every number is written by our own digit writers; texts from
// the system are escaped as JSON asks, a byte that is no UTF-8 character
// becoming U+FFFD. Each line ends as the sink ends lines.
#pragma once

#include <string_view>

#include "lortest-time/measure.h"
#include "lortest-time/output.h"
#include "platform/system_info.h"

// Where and how the timings were taken.
struct RunContext {
  const platform::SystemInfo* system;
  std::string_view version;
  std::string_view compiler;
  std::string_view compilerFlags;
  std::string_view buildType;
  const char* processorPaths[kSolverPathCount]; // [0..processorPathCount)
  int processorPathCount;
  const char* programPath;
};

// The context of this run: system from readSystemInfo, the rest from the
// build and the solver.
RunContext runContext(const platform::SystemInfo& system);

// Writes the object, the schema number first and the context next, to out.
void writeTimingJson(TextSink& out, const RunContext& context, const PathTimings& timings);

inline constexpr int kJsonSchema = 1;

// lortest-time --json: the timings of the table (driver/time_paths.h) as one
// JSON object for scripts, in this layout, every line ended by CR LF:
//
//   {
//     "program": "lortest-time",
//     "version": "1.0.0",
//     "processor_paths": ["scalar", "avx2"],
//     "program_path": "avx2",
//     "paths": [
//       {"path": "plain", "median_ms": 21.4, "min_ms": 20.9, "max_ms": 25.0, "solves": 47, ...
//       {"path": "scalar", "median_ms": 5.12, "min_ms": 5.01, "max_ms": 6.33, "solves": 196, ...
//     ]
//   }
//
// where each path's object goes on with "sweeps": 2262, "speed_up": 4.18}.
// processor_paths are the solver paths this processor runs, in order (the
// table's paths but plain); program_path is the one of them that lortest's
// solve runs, the table's last line; paths holds the plain solver first, then each of
// them. median_ms, min_ms and max_ms are the median, the shortest and the
// longest time of one solve in milliseconds, and speed_up the plain median
// over the path's, to three significant digits as in the table
// (renderSignificant: "0.100", "1.00", "12000"); speed_up is null where the
// clock was too coarse to see the path's solve. solves and sweeps are whole
// numbers. Names and the version are plain ASCII and need no escapes.
#pragma once

#include <string_view>

#include "driver/time_paths.h"
#include "report/text_buffer.h"

// The whole object.
using JsonText = TextBuffer<4096>;

JsonText timingJson(std::string_view version, std::string_view programPath,
                    const PathTimings& timings);

// lortest-time --json: times every path as runTiming does and writes the
// object to standard output, a record per line (writeTimingText). A failed write ends the run
// through failRun (exit status 1); otherwise returns normally.
void runTimingJson(std::string_view version);

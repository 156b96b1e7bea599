// lortest-time's table: the timings of lortest-time/measure.h for people,
// one line each:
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
// over the path's ("-" where the plain solver was not timed or the clock was
// too coarse to see the path's solve). The last line names the path that
// lortest's solve runs on this processor (fastestSolverPath). The same
// timings for scripts: lortest-time/json.h.
#pragma once

#include "lortest-time/measure.h"
#include "lortest-time/output.h"
#include "report/text_buffer.h"

// One line of the table, without its line end.
using TableLine = TextBuffer<96>;

TableLine timingTitle();
TableLine timingHeading();
// The line of path; plain is the plain solver's timing, for the speed-up,
// or nullptr.
TableLine timingRow(const PathTiming& path, const PathTiming* plain);

// The last line: "the program runs " and the name of fastestSolverPath().
TableLine timingChosenPath();

// Writes a line and its end to out, handing it on at once.
void writeTableLine(TextSink& out, const TableLine& line);

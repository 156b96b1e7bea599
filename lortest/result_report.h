// The result report: sixteen records written to one unit in seven writes.
//
//  1 kParameterLine with precision, alfa       " PRECISION   0.0000100  ALFA    1.70000"
//  2 free form "ITERATIONS", iterations        "ITERATIONS" + 12-column integer
//  3 free form "ERROR   ", errorSum            "ERROR   " + 24-column double
//  4 free form " SOLUTION - CONTROL POINTS"
//  5 kTenFixed with x(i, i), i = 1..N          five records of ten F8.2 fields
//  6 kRecordBreak                              two empty records
//  7 kTenFixed with x(i, N + 1 - i)            five records of ten F8.2 fields
//
// Indices use the fixed line length 50 and the bound N. Reads the problem and
// errorSum, changes nothing. A failing write ends the run, so a report is
// either complete or followed only by the failure line.
#pragma once

#include <cstdint>

#include "numerics/grid_problem.h"

void reportResults(std::int32_t unit, const GridProblem& problem, double errorSum);

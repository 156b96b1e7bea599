// The run sequence of the test program, from the banner to the normal end.
#pragma once

#include "numerics/grid_problem.h"

// Sets the parameters that shape the computation: precision 1.0e-5 and alfa
// 1.7 (single precision), M = N = 50, NN = 2500. runTest sets them right
// after the banner, before the assembly; tests use it to build the same
// problem.
void setProblemParameters(GridProblem& problem);

// Runs the whole test once and ends the process; does not return.
[[noreturn]] void runTest();

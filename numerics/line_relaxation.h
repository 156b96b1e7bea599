// Successive line over-relaxation on a GridProblem.
//
// Reads N, M, diag, along, across, rhs, precision and alfa; reads and rewrites
// x; writes iterations. Nothing else of the problem is touched.
//
// A sweep visits lines j = 1..M in order. For each line the couplings to the
// neighbouring lines move to the right-hand side (line j-1 as renewed in this
// sweep, line j+1 from the previous sweep), the tridiagonal system of the
// line is solved by elimination, and each unknown moves from its old value
// toward the line solution by the factor alfa. Sweeps repeat until one sweep
// changes no unknown by more than precision; iterations counts every sweep,
// the last included. There is no sweep limit.
//
// Zero tests on the first diagonal and on each pivot are exact (+0.0 and -0.0
// are zero, nothing else is); a zero gives ratio and partial +0.0 at that
// position and the elimination goes on.
//
// Requires 1 <= N <= 50 and M >= 1 with N*M points stored from index 0.
// Allocates nothing: the work vectors are static.
#pragma once

#include "numerics/grid_problem.h"

// The production solve. Gives exactly the bits of solveLineRelaxationPlain.
void solveLineRelaxation(GridProblem& problem);

// The solver written plainly, operation for operation in the written order.
// It is the reference that every faster solver is checked against.
void solveLineRelaxationPlain(GridProblem& problem);

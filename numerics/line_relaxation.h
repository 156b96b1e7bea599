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
// Allocates nothing: the work vectors are static. One thread at a time.
#pragma once

#include "numerics/grid_problem.h"

// The production solve: the fastest path this processor runs (see
// fastestSolverPath). Gives exactly the bits and the sweep count of
// solveLineRelaxationPlain on every path and every processor.
void solveLineRelaxation(GridProblem& problem);

// The solver written plainly, operation for operation in the written order.
// It is the reference that every faster solver is checked against. A
// positive sweepLimit is the test-only limit of solveLineRelaxationOn below.
void solveLineRelaxationPlain(GridProblem& problem, int sweepLimit = 0);

// Ways to run the production solve. Each one keeps several sweeps in flight,
// two lines apart, and runs them side by side in vector lanes; each point is
// computed by the same IEEE double operations, from the same values, as in
// the plain solver, so every path gives the plain solver's bits.
enum class SolverPath {
  scalar, // portable C++, one lane per value; every processor
  avx2,   // 4 lanes in 256-bit AVX2 registers
  avx512, // 8 lanes in 512-bit AVX-512 registers, with lane masks
};

// How many solver paths there are; whatever counts or lists them is sized by
// it (the table of paths, numerics/path_table.h, holds a row for each).
inline constexpr int kSolverPathCount = static_cast<int>(SolverPath::avx512) + 1;

// The paths this processor and operating system can run, scalar first, then
// by width. count is at least 1.
struct SolverPaths {
  SolverPath path[kSolverPathCount];
  int count;
};
SolverPaths supportedSolverPaths();

// The path solveLineRelaxation uses: one of supportedSolverPaths(), the one
// measured or modelled fastest on this kind of processor, chosen by what
// CPUID reports, never by timing. The rule and the measurements behind it
// are in numerics/line_relaxation.cpp, beside the table of paths
// (numerics/path_table.h).
SolverPath fastestSolverPath();

// "scalar", "avx2" or "avx512".
const char* solverPathName(SolverPath path);

// The production solve on the given path; a path this processor cannot run
// falls back to scalar. Problems of more than 50 lines take the plain solver.
//
// sweepLimit is for tests of problems that may never converge: when it is
// positive no sweep after that many starts, so iterations <= sweepLimit and
// x is what the plain solver with the same limit leaves. The program itself
// never passes a limit.
void solveLineRelaxationOn(GridProblem& problem, SolverPath path, int sweepLimit = 0);

// Touches the solver's static storage, so that the first solve of the
// process meets no page faults and runs as fast as later ones. Optional;
// the program calls it before it starts the stopwatch.
void prepareLineRelaxation();

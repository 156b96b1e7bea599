// The one linear system of the run: a five-point operator on a grid of lines,
// stored by diagonals, with its right-hand side and the solver's iterate.
//
// Point (i, j) is position i (1..N) in line j (1..M). Counted from 1 its index
// is k = i + 50*(j - 1); the arrays here are zero-based, so point k lives at
// [k - 1]. The arrays are sized for 50 by 50 and 50 is their line length.
//
// The run keeps N == kLineLength, M <= kLineLength and NN == N * M. Two
// indexings stay apart on purpose: the solver and the operator take their
// bounds from N, M and NN and serve any problem of N*M points stored from
// index 0 (the tests solve small ones); the assembly, the residual sum and
// the report address the run's grid with the fixed line length 50. Both
// reach the same points because N is 50.
#pragma once

#include <cstdint>

inline constexpr int kLineLength = 50;                        // leading dimension
inline constexpr int kGridPoints = kLineLength * kLineLength; // 2500

// Zero-based array index of point (i, j), position i in line j, both counted
// from 1, in lines of lineLength points: the fixed 50 of the arrays, or N for
// the solver and the operator, which take their bounds from the problem.
constexpr int gridIndex(int i, int j, int lineLength = kLineLength) {
  return i - 1 + lineLength * (j - 1);
}

struct GridProblem {
  double diag[kGridPoints];   // coefficient of x(k) in equation k
  double x[kGridPoints];      // solution; the solver's iterate
  double rhs[kGridPoints];    // right-hand side
  double along[kGridPoints];  // coupling of k with k+1 in the same line
  double across[kGridPoints]; // coupling of k with k+N in the next line
  std::int32_t NN;            // number of unknowns
  std::int32_t N;             // points per line
  std::int32_t M;             // number of lines
  float precision;            // convergence tolerance of the solver
  float alfa;                 // relaxation factor of the solver
  std::int32_t iterations;    // number of sweeps of the last solve
  double ax[kGridPoints];     // the operator applied to x
};

// Sets the parameters that shape the computation: precision 1.0e-5 and alfa
// 1.7 (single precision), M = N = 50, NN = 2500. The run sets them right
// after the banner, before the assembly; tests, the benchmark and
// lortest-time use it to build the same problem.
void setProblemParameters(GridProblem& problem);

// Fills diag, x, rhs, along and across at all 2500 points with the fixed test
// problem: minus the neighbour count on the diagonal, unit couplings (zero
// past the end of a line and past the last line), x = 0, and the four corners
// tied to outside values 30 at (1, 1) and 10 at (50, 1), (1, M), (50, M).
// Reads M, which the caller must have set; touches no other scalar field and
// not ax. Calling it again gives the same arrays.
void assembleProblem(GridProblem& problem);

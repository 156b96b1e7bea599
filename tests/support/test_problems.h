// Test problems for the numerical core and the report, built one way each:
// the run's own problem, problems set by hand on zeroed storage (decoupled
// points among them), and generated problems of every size up to 50 by 50.
#pragma once

#include <cstdint>
#include <random>

#include "numerics/grid_problem.h"

namespace testing_support {

// Zero-based array index of point (i, j), position i in line j counted from
// 1, in the arrays' lines of 50: written out here, apart from gridIndex, so
// that the tests that address the fixed grid check gridIndex as well.
constexpr int indexOf(int i, int j) { return i + kLineLength * (j - 1) - 1; }

// The run's problem as the driver builds it: the parameters of
// setProblemParameters, then assembleProblem.
void buildFixedProblem(GridProblem& problem);

// An n by m problem on zeroed storage: every array and iterations zero,
// N = n, M = m, NN = n*m, alfa and precision as given. The case sets the rest.
void buildZeroedProblem(GridProblem& problem, int n, int m, float alfa = 0.0F,
                        float precision = 0.0F);

// An n by m problem of decoupled points: zeroed, diag 1, alfa 1 and a
// precision of 1e30. With x at 0, a point's change in a sweep is its rhs.
void buildDecoupledProblem(GridProblem& problem, int n, int m);

// Kinds of generated problems.
enum class ProblemKind {
  dominant,    // random couplings, diagonal outweighing them: converges
  lateFlag,    // only the last lines move at first: flags set late in the sweep
  oneSweep,    // precision so coarse that the first sweep passes
  zeroPivots,  // first diagonals and pivots of +0.0 and -0.0
  signedZeros, // zeros of both signs everywhere, few other values
  neverPasses, // negative precision: runs to the sweep limit
  notFinite,   // values that overflow to inf and NaN (traps off)
  fewColumns,  // lines alike but for x: few classes, coefficients from the table
};

const char* problemKindName(ProblemKind kind);

// Random problems from a fixed seed: the same seed gives the same problems.
class ProblemGenerator {
public:
  explicit ProblemGenerator(std::uint64_t seed) : random_(seed) {}

  int size(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // Fills `problem` with an n by m problem of the kind. Points past n*m get
  // garbage that no solver may touch or read.
  void fill(GridProblem& problem, ProblemKind kind, int n, int m);

private:
  void repeatColumns(GridProblem& problem, int n, int m);
  void placeZeroPivots(GridProblem& problem, int n, int m);

  std::mt19937_64 random_;
};

} // namespace testing_support

#include "tests/support/test_problems.h"

#include <cmath>
#include <cstring>

namespace testing_support {

void buildFixedProblem(GridProblem& problem) {
  setProblemParameters(problem);
  assembleProblem(problem);
}

void buildZeroedProblem(GridProblem& problem, int n, int m, float alfa, float precision) {
  std::memset(&problem, 0, sizeof problem);
  problem.N = n;
  problem.M = m;
  problem.NN = n * m;
  problem.alfa = alfa;
  problem.precision = precision;
}

void buildDecoupledProblem(GridProblem& problem, int n, int m) {
  buildZeroedProblem(problem, n, m, 1.0F, 1.0e30F);
  for (int k = 0; k < n * m; ++k) problem.diag[k] = 1.0;
}

const char* problemKindName(ProblemKind kind) {
  switch (kind) {
  case ProblemKind::dominant: return "dominant";
  case ProblemKind::lateFlag: return "late flag";
  case ProblemKind::oneSweep: return "one sweep";
  case ProblemKind::zeroPivots: return "zero pivots";
  case ProblemKind::signedZeros: return "signed zeros";
  case ProblemKind::neverPasses: return "never passes";
  case ProblemKind::notFinite: return "not finite";
  case ProblemKind::fewColumns: return "few columns";
  }
  return "?";
}

void ProblemGenerator::fill(GridProblem& problem, ProblemKind kind, int n, int m) {
  for (int k = 0; k < kGridPoints; ++k) {
    problem.diag[k] = problem.x[k] = problem.rhs[k] = problem.along[k] = problem.across[k] =
        1.0e300;
    problem.ax[k] = 0.0;
  }
  problem.N = n;
  problem.M = m;
  problem.NN = n * m;
  problem.iterations = -7;
  problem.alfa = static_cast<float>(uniform(0.6, 1.9));
  problem.precision = static_cast<float>(std::pow(10.0, uniform(-7.0, -2.0)));

  const double acrossScale = kind == ProblemKind::lateFlag ? 1.0e-3 : 1.0;
  for (int k = 0; k < n * m; ++k) {
    problem.along[k] = uniform(-1.0, 1.0);
    problem.across[k] = acrossScale * uniform(-1.0, 1.0);
    problem.rhs[k] = uniform(-10.0, 10.0);
    problem.x[k] = uniform(-1.0, 1.0);
  }
  // The couplings past the end of a line and past the last line are never
  // used as couplings; leave some of them large.
  for (int j = 0; j < m; ++j) {
    if (chance(0.3)) problem.along[n * j + n - 1] = 1.0e200;
  }
  for (int i = 0; i < n; ++i) {
    if (chance(0.3)) problem.across[n * (m - 1) + i] = -1.0e200;
  }
  // Diagonal outweighing the couplings of its row.
  for (int k = 0; k < n * m; ++k) {
    const int i = k % n;
    const int j = k / n;
    double weight = 0.0;
    if (i > 0) weight += std::fabs(problem.along[k - 1]);
    if (i < n - 1) weight += std::fabs(problem.along[k]);
    if (j > 0) weight += std::fabs(problem.across[k - n]);
    if (j < m - 1) weight += std::fabs(problem.across[k]);
    problem.diag[k] = -(weight * uniform(1.05, 2.0) + 0.1);
  }

  switch (kind) {
  case ProblemKind::dominant: break;
  case ProblemKind::lateFlag:
    // Everything at its solution of zero but the last line, which has to
    // move: the first sweeps see changes only there, and later sweeps see
    // them fade line by line from the end.
    problem.precision = static_cast<float>(std::pow(10.0, uniform(-6.0, -3.0)));
    for (int k = 0; k < n * m; ++k) {
      problem.x[k] = 0.0;
      problem.rhs[k] = k >= n * (m - 1) ? uniform(-10.0, 10.0) : 0.0;
    }
    break;
  case ProblemKind::oneSweep: problem.precision = chance(0.5) ? 1.0e30F : INFINITY; break;
  case ProblemKind::zeroPivots: placeZeroPivots(problem, n, m); break;
  case ProblemKind::signedZeros:
    for (int k = 0; k < n * m; ++k) {
      problem.rhs[k] = chance(0.8) ? (chance(0.5) ? 0.0 : -0.0) : uniform(-1.0, 1.0);
      problem.x[k] = chance(0.8) ? (chance(0.5) ? 0.0 : -0.0) : uniform(-1.0, 1.0);
      if (chance(0.5)) problem.along[k] = chance(0.5) ? 0.0 : -0.0;
      if (chance(0.5)) problem.across[k] = chance(0.5) ? 0.0 : -0.0;
    }
    if (chance(0.5)) placeZeroPivots(problem, n, m);
    break;
  case ProblemKind::neverPasses: problem.precision = -1.0F; break;
  case ProblemKind::fewColumns: repeatColumns(problem, n, m); break;
  case ProblemKind::notFinite:
    if (chance(0.5)) placeZeroPivots(problem, n, m);
    for (int k = 0; k < n * m; ++k) {
      if (chance(0.2)) problem.rhs[k] = 1.0e308 * uniform(-1.0, 1.0);
      if (chance(0.1)) problem.diag[k] = 1.0e-300;
      if (chance(0.05)) problem.x[k] = chance(0.5) ? INFINITY : NAN;
    }
    break;
  }
}

// Every line a copy of one of one to four prototype lines, with couplings
// to the neighbour lines that depend on the position alone: the lines
// between the first and the last fall into as many classes as there are
// prototypes; x stays random. Sometimes with zero pivots in a prototype.
void ProblemGenerator::repeatColumns(GridProblem& problem, int n, int m) {
  const int prototypes = size(1, 4);
  for (int j = 1; j < m; ++j) {
    const int from = size(0, prototypes - 1); // line 0..prototypes-1 is the prototype
    if (j < prototypes) continue;
    for (int i = 0; i < n; ++i) {
      const int k = n * j + i;
      problem.diag[k] = problem.diag[n * from + i];
      problem.along[k] = problem.along[n * from + i];
      problem.rhs[k] = problem.rhs[n * from + i];
    }
  }
  for (int k = n; k < n * m; ++k) problem.across[k] = problem.across[k % n];
  // Diagonals of the prototypes outweighing their couplings.
  for (int k = 0; k < n * m; ++k) {
    const int i = k % n;
    double weight = 2.0 * std::fabs(problem.across[i]);
    if (i > 0) weight += std::fabs(problem.along[k - 1]);
    if (i < n - 1) weight += std::fabs(problem.along[k]);
    if (k < n * prototypes || k >= n) problem.diag[k] = -(weight * 1.5 + 0.1);
  }
  if (chance(0.3)) {
    placeZeroPivots(problem, n, 1);
    for (int k = n; k < n * m; ++k) {
      problem.diag[k] = problem.diag[k % n];
      problem.along[k] = problem.along[k % n];
    }
  }
}

// Zero first diagonals of both signs, and mid-line pivots that come out as
// exactly +0.0 (diag equal to the product subtracted from it) or -0.0.
void ProblemGenerator::placeZeroPivots(GridProblem& problem, int n, int m) {
  for (int j = 0; j < m; ++j) {
    const int start = n * j;
    if (chance(0.3)) problem.diag[start] = chance(0.5) ? 0.0 : -0.0;
    double ratio = problem.diag[start] == 0.0 ? 0.0 : problem.along[start] / problem.diag[start];
    for (int i = 1; i < n; ++i) {
      const int k = start + i;
      if (chance(0.1)) {
        problem.diag[k] = problem.along[k - 1] * ratio; // pivot +0.0
      } else if (chance(0.05)) {
        problem.diag[k] = -0.0; // pivot -0.0 with along(k-1) = +0.0 and ratio >= 0
        problem.along[k - 1] = 0.0;
        if (std::signbit(ratio)) problem.along[k - 1] = -0.0;
      }
      const double pivot = problem.diag[k] - problem.along[k - 1] * ratio;
      ratio = pivot == 0.0 ? 0.0 : problem.along[k] / pivot;
    }
  }
}

} // namespace testing_support

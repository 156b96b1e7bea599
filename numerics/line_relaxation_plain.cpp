#include <cassert>
#include <cmath>

#include "numerics/line_relaxation.h"

namespace {

// Work vectors of one line; positions 0..N-1 are used.
double lineRhs[kLineLength]; // right-hand side of the line's tridiagonal system
double ratio[kLineLength];   // forward-elimination ratios
double partial[kLineLength]; // partial solutions, then the line solution, then the new values
double pivot[kLineLength];   // pivots of positions 1..N-1; position 0 uses diag

} // namespace

void solveLineRelaxationPlain(GridProblem& problem, int sweepLimit) {
  const int n = problem.N;
  const int m = problem.M;
  assert(n >= 1 && n <= kLineLength && m >= 1);
  const double precision = problem.precision;
  const double alfa = problem.alfa;
  const double* const diag = problem.diag;
  const double* const along = problem.along;
  const double* const across = problem.across;
  const double* const rhs = problem.rhs;
  double* const x = problem.x;

  problem.iterations = 0;
  bool notConverged = true;
  while (notConverged && (sweepLimit <= 0 || problem.iterations < sweepLimit)) {
    problem.iterations = problem.iterations + 1;
    notConverged = false;
    for (int j = 1; j <= m; ++j) {
      const int lineStart = gridIndex(1, j, n);

      // Copy the right-hand side of the line.
      for (int i = 0; i < n; ++i) lineRhs[i] = rhs[lineStart + i];

      // Line before, as renewed earlier in this sweep.
      if (j != 1) {
        for (int i = 0; i < n; ++i) {
          const int k = lineStart + i;
          lineRhs[i] = lineRhs[i] - across[k - n] * x[k - n];
        }
      }

      // Line after, from the previous sweep.
      if (j != m) {
        for (int i = 0; i < n; ++i) {
          const int k = lineStart + i;
          lineRhs[i] = lineRhs[i] - across[k] * x[k + n];
        }
      }

      // Forward elimination.
      if (diag[lineStart] == 0.0) {
        ratio[0] = 0.0;
        partial[0] = 0.0;
      } else {
        partial[0] = lineRhs[0] / diag[lineStart];
        ratio[0] = along[lineStart] / diag[lineStart];
      }
      for (int i = 1; i < n; ++i) {
        const int k = lineStart + i;
        pivot[i] = diag[k] - along[k - 1] * ratio[i - 1];
        if (pivot[i] == 0.0) {
          ratio[i] = 0.0;
          partial[i] = 0.0;
        } else {
          ratio[i] = along[k] / pivot[i];
          partial[i] = (lineRhs[i] - along[k - 1] * partial[i - 1]) / pivot[i];
        }
      }

      // Back substitution.
      for (int i = n - 2; i >= 0; --i) partial[i] = partial[i] - ratio[i] * partial[i + 1];

      // Relaxation and convergence test.
      for (int i = 0; i < n; ++i) {
        const int k = lineStart + i;
        partial[i] = x[k] - (x[k] - partial[i]) * alfa;
        const double change = partial[i] - x[k];
        if (!(precision >= std::fabs(change))) notConverged = true;
        x[k] = partial[i];
      }
    }
  }
}

/*
 * Computes the check of a solution in two passes. applyOperator fills ax from x, point by point
 * over each line's neighbours. sumSquaredResidual then reads rhs against that ax, so applyOperator
 * must run first.
 */
#include "numerics/residual.h"

void applyOperator(GridProblem& problem) {
  const int n = problem.N;
  const int count = problem.M < 2 ? n : problem.NN;
  // With M < 2, count is N, so the single computed line is both first and last.
  const int lastLineStart = count - n; // zero-based start of the last computed line
  const bool hasLineAfter = problem.M >= 2;
  const double* const x = problem.x;

  for (int k = 0; k < count; ++k) {
    const bool firstLine = k < n;
    const bool lastLine = !hasLineAfter || k >= lastLineStart;
    const bool firstInLine = k % n == 0;
    const bool lastInLine = k % n == n - 1;

    double sum = 0.0;
    bool started = false;
    // The first present term is taken as it is rather than added to 0.0, so a -0.0 product keeps
    // its sign (0.0 + -0.0 gives +0.0).
    auto add = [&](double term) {
      sum = started ? sum + term : term;
      started = true;
    };
    if (!firstLine) add(problem.across[k - n] * x[k - n]);
    if (!firstInLine) add(problem.along[k - 1] * x[k - 1]);
    add(problem.diag[k] * x[k]);
    if (!lastInLine) add(problem.along[k] * x[k + 1]);
    if (!lastLine) add(problem.across[k] * x[k + n]);
    problem.ax[k] = sum;
  }
}

double sumSquaredResidual(const GridProblem& problem) {
  double errorSum = 0.0;
  for (int j = 1; j <= problem.M; ++j) {
    for (int i = 1; i <= problem.N; ++i) {
      const int k = gridIndex(i, j);
      const double d = problem.rhs[k] - problem.ax[k];
      errorSum = errorSum + d * d;
    }
  }
  return errorSum;
}

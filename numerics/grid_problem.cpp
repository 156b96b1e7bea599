#include "numerics/grid_problem.h"

#include <cassert>

void setProblemParameters(GridProblem& problem) {
  problem.precision = 1.0e-5F;
  problem.M = 50;
  problem.NN = 2500;
  problem.alfa = 1.7F;
  problem.N = 50;
}

void assembleProblem(GridProblem& problem) {
  assert(problem.M >= 1 && problem.M <= kLineLength);

  // Pass over the grid with the fixed dimension 50.
  for (int j = 1; j <= kLineLength; ++j) {
    for (int i = 1; i <= kLineLength; ++i) {
      const int k = gridIndex(i, j);
      problem.diag[k] = -2.0;
      problem.x[k] = 0.0;
      problem.rhs[k] = 0.0;
      problem.along[k] = 1.0;
      problem.across[k] = 1.0;
      if (i == kLineLength) problem.along[k] = 0.0;
      if (j == kLineLength) problem.across[k] = 0.0;
      if (i != 1) problem.diag[k] = problem.diag[k] - problem.along[k];
      if (j != 1) problem.diag[k] = problem.diag[k] - problem.across[k];
    }
  }

  // Corner adjustments: two more neighbours held at an outside value.
  struct Corner {
    int index;      // array index of the corner point
    double rhsDrop; // twice the outside value
  };
  const Corner corners[] = {
      {gridIndex(1, 1), 60.0},
      {gridIndex(kLineLength, 1), 20.0},
      {gridIndex(1, problem.M), 20.0},
      {gridIndex(kLineLength, problem.M), 20.0},
  };
  for (const Corner& corner : corners) {
    const int k = corner.index;
    problem.rhs[k] = problem.rhs[k] - corner.rhsDrop;
    problem.diag[k] = problem.diag[k] - 2.0;
  }
}

#include "numerics/line_relaxation.h"

void solveLineRelaxation(GridProblem& problem) {
  solveLineRelaxationOn(problem, fastestSolverPath());
}

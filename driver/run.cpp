#include "driver/run.h"

#include "numerics/grid_problem.h"
#include "numerics/line_relaxation.h"
#include "numerics/residual.h"
#include "platform/platform.h"

namespace {

GridProblem problem; // the one grid problem of the run
double errorSum;     // sum of squared residuals of the solution

} // namespace

void runTest() {
  problem.precision = 1.0e-5F;
  problem.M = 50;
  problem.NN = 2500;
  problem.alfa = 1.7F;
  problem.N = 50;
  assembleProblem(problem);
  solveLineRelaxation(problem);
  applyOperator(problem);
  errorSum = sumSquaredResidual(problem);
  platform::exitProcess(0);
}

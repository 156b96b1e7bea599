#include "lortest/run.h"

#include <cstdint>

#include "lortest/elapsed_report.h"
#include "lortest/result_report.h"
#include "numerics/grid_problem.h"
#include "numerics/line_relaxation.h"
#include "numerics/residual.h"
#include "platform/platform.h"
#include "report/free_form.h"
#include "report/units.h"
#include "timing/stopwatch.h"

namespace {

GridProblem gridProblem; // the one grid problem of the run
double errorSum;         // sum of squared residuals of the solution
double scratchTime;      // receives the start time, then the elapsed time; never read

constexpr std::int32_t kResultUnit = 8;

} // namespace

void runTest() {
  writeFreeForm(defaultUnit, {textItem(" TEST BEGIN...")});

  setProblemParameters(gridProblem);
  assembleProblem(gridProblem);
  platform::checkFloatingPointFlags();
  prepareLineRelaxation(); // no page faults inside the timed solve

  startStopwatch(scratchTime);
  solveLineRelaxation(gridProblem);
  stopStopwatch(scratchTime);
  platform::checkFloatingPointFlags();

  applyOperator(gridProblem);
  errorSum = sumSquaredResidual(gridProblem);
  platform::checkFloatingPointFlags();

  std::int32_t unit = kResultUnit;
  openUnit(kResultUnit, "TEST.REZ");
  reportResults(kResultUnit, gridProblem, errorSum);
  reportElapsed(unit);
  closeUnit(kResultUnit);

  reportResults(kConsoleUnit, gridProblem, errorSum);
  unit = kConsoleUnit;
  reportElapsed(unit);

  endRun();
}

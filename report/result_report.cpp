/*
 * Writes a grid problem's results to a unit: its parameter line, iteration count and error sum, a
 * heading, then the solution's diagonal and anti-diagonal values, with a record break between
 * those two lists.
 */
#include "report/result_report.h"

#include "report/format_list.h"
#include "report/free_form.h"

void reportResults(std::int32_t unit, const GridProblem& problem, double errorSum) {
  const double parameters[] = {problem.precision, problem.alfa}; // widened exactly
  writeFormatted(unit, parameterLineFormat, parameters);
  writeFreeForm(unit, {textItem("ITERATIONS"), integerItem(problem.iterations)});
  writeFreeForm(unit, {textItem("ERROR   "), doubleItem(errorSum)});
  writeFreeForm(unit, {textItem(" SOLUTION - CONTROL POINTS")});

  // N is clamped to 0..kLineLength so the local arrays are never overrun; a negative N copies
  // nothing.
  const int n = problem.N < 0 ? 0 : (problem.N > kLineLength ? kLineLength : problem.N);
  double diagonal[kLineLength];
  double antiDiagonal[kLineLength];
  for (int i = 1; i <= n; ++i) {
    diagonal[i - 1] = problem.x[gridIndex(i, i)];
    // The column runs back from N: for N = 4 the points are (1,4), (2,3), (3,2), (4,1).
    antiDiagonal[i - 1] = problem.x[gridIndex(i, problem.N + 1 - i)];
  }
  const auto count = static_cast<std::size_t>(n);
  writeFormatted(unit, tenFixedFormat, {diagonal, count});
  writeFormatted(unit, recordBreakFormat, {});
  writeFormatted(unit, tenFixedFormat, {antiDiagonal, count});
}

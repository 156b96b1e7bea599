#include "lortest/result_report.h"

#include "report/format_list.h"
#include "report/free_form.h"

namespace {

// " PRECISION  ", F10.7, "  ALFA ", F10.5: one record of 39 characters.
constexpr FormatItem kParameterLine[] = {
    FormatItem::literal(" PRECISION  "),
    FormatItem::fixed(10, 7),
    FormatItem::literal("  ALFA "),
    FormatItem::fixed(10, 5),
    FormatItem::end(0),
};
// Ten F8.2 fields per record: 50 numbers give five records of 80 characters.
constexpr FormatItem kTenFixed[] = {FormatItem::fixed(8, 2, 10), FormatItem::end(0)};
// A record break and nothing else: two empty records.
constexpr FormatItem kRecordBreak[] = {FormatItem::recordBreak(), FormatItem::end(0)};

} // namespace

void reportResults(std::int32_t unit, const GridProblem& problem, double errorSum) {
  const double parameters[] = {problem.precision, problem.alfa}; // widened exactly
  writeFormatted(unit, kParameterLine, parameters);
  writeFreeForm(unit, {textItem("ITERATIONS"), integerItem(problem.iterations)});
  writeFreeForm(unit, {textItem("ERROR   "), doubleItem(errorSum)});
  writeFreeForm(unit, {textItem(" SOLUTION - CONTROL POINTS")});

  const int n = problem.N < 0 ? 0 : (problem.N > kLineLength ? kLineLength : problem.N);
  double diagonal[kLineLength];
  double antiDiagonal[kLineLength];
  for (int i = 1; i <= n; ++i) {
    diagonal[i - 1] = problem.x[gridIndex(i, i)];
    antiDiagonal[i - 1] = problem.x[gridIndex(i, problem.N + 1 - i)];
  }
  const auto count = static_cast<std::size_t>(n);
  writeFormatted(unit, kTenFixed, {diagonal, count});
  writeFormatted(unit, kRecordBreak, {});
  writeFormatted(unit, kTenFixed, {antiDiagonal, count});
}

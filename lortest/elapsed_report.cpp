/*
 * Writes the stopwatch's elapsed seconds as one record through writeFormatted and kTimerLine,
 * after forcing the unit into 1..99.
 */
#include "lortest/elapsed_report.h"

#include "report/format_list.h"
#include "report/units.h"
#include "timing/stopwatch.h"

namespace {

// " TIMER = ", F15.2, " SEC": one record of 28 characters.
constexpr FormatItem kTimerLine[] = {
    FormatItem::literal(" TIMER = "),
    FormatItem::fixed(15, 2),
    FormatItem::literal(" SEC"),
    FormatItem::end(0),
};

} // namespace

void reportElapsed(std::int32_t& unit) {
  if (unit < 1 || unit > 99) unit = kConsoleUnit;
  // writeFormatted takes its values as a list, so the single reading goes into a one-element
  // array.
  const double values[] = {theStopwatch().elapsed};
  writeFormatted(unit, kTimerLine, values);
}

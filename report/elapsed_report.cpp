/*
 * Writes the stopwatch's elapsed time through timerLineFormat; a unit outside 1..99 becomes 6,
 * written back to the caller.
 */
#include "report/elapsed_report.h"

#include "report/format_list.h"
#include "timing/stopwatch.h"

void reportElapsed(std::int32_t& unit) {
  if (unit < 1 || unit > 99) unit = 6;
  const double values[] = {theStopwatch().elapsed};
  writeFormatted(unit, timerLineFormat, values);
}

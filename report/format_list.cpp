/*
 * Walks a constant format list over a run of numbers, building each record in one Record and
 * handing it over at record breaks, at restarts and when the walk finishes. The walk finishes when
 * the numbers run out, at a fixed repetition or at the end item. Any piece that would overflow the
 * record ends the run.
 */
#include "report/format_list.h"

#include "platform/platform.h"
#include "report/record.h"
#include "report/render_fixed.h"
#include "report/units.h"

namespace {

// A piece that does not fit whole in the record under construction ends the
// run.
[[noreturn]] void overflow() { failRun(FailureCause::recordOverflow, "formatted record"); }

} // namespace

void writeFormatted(std::int32_t unit, FormatList formatList, std::span<const double> values) {
  Record record;
  std::size_t next = 0;   // index of the current number
  bool fieldSeen = false; // a fixed item was reached since the start or restart
  std::size_t item = 0;
  bool finished = false;
  while (!finished && item < formatList.size()) {
    const FormatItem& current = formatList[item];
    ++item;
    switch (current.kind) {
    case FormatKind::literal:
      if (!record.fits(current.text.size())) overflow();
      record.append(current.text);
      break;
    case FormatKind::fixed:
      fieldSeen = true;
      for (std::int32_t r = 0; r < current.repeat && !finished; ++r) {
        if (next == values.size()) {
          finished = true;
          break;
        }
        if (!record.fits(current.width)) overflow();
        platform::checkFloatingPointFlags();
        record.append(renderFixed(values[next], current.width, current.decimals).view());
        ++next;
      }
      break;
    case FormatKind::recordBreak: handOver(unit, record); break;
    case FormatKind::end:
      if (next == values.size()) {
        finished = true;
        break;
      }
      // Without a fixed item since the start or last restart, a restart would consume no number
      // and loop forever, so the run fails instead.
      if (!fieldSeen) failRun(FailureCause::formatError);
      fieldSeen = false;
      handOver(unit, record);
      // The walk jumps back inside the list; end(0), for example, repeats the whole pattern in a
      // new record.
      item = static_cast<std::size_t>(current.restartIndex);
      break;
    }
  }
  // Also reached after finishing mid-record, so the last record is handed over even when empty.
  handOver(unit, record);
}

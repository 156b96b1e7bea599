/*
 * Lays typed items into records one after another. The record is handed over whenever the next
 * character or field would not fit, and once more after the last item.
 */
#include "report/free_form.h"

#include "platform/platform.h"
#include "report/record.h"
#include "report/render_free.h"
#include "report/units.h"

namespace {

// Appends a field to the record under construction; a field that does not
// fit first hands the record over.
void appendField(std::int32_t unit, Record& record, std::string_view field) {
  // A field is never split across records; it moves whole to a fresh one.
  if (!record.fits(field.size())) handOver(unit, record);
  record.append(field);
}

} // namespace

void writeFreeForm(std::int32_t unit, std::span<const FreeFormItem> items) {
  Record record;
  for (const FreeFormItem& item : items) {
    switch (item.kind) {
    case FreeFormKind::textItem:
      for (char c : item.text) {
        // Text goes one character at a time, so a long text continues in the next record.
        if (!record.fits(1)) handOver(unit, record);
        record.append(c);
      }
      break;
    case FreeFormKind::integerItem:
      appendField(unit, record, renderFreeInteger(item.integer).view());
      break;
    case FreeFormKind::doubleItem:
      platform::checkFloatingPointFlags();
      appendField(unit, record, renderFreeDouble(item.number).view());
      break;
    }
  }
  // Handed over even when empty, as for an empty item list.
  handOver(unit, record);
}

void writeFreeForm(std::int32_t unit, std::initializer_list<FreeFormItem> items) {
  writeFreeForm(unit, std::span<const FreeFormItem>(items.begin(), items.size()));
}

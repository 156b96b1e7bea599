#include "report/free_form.h"

#include "platform/platform.h"
#include "report/render_free.h"
#include "report/units.h"

namespace {

struct Record {
  char chars[kRecordLength];
  int length = 0;

  void handOver(std::int32_t unit) {
    writeRecord(unit, std::string_view(chars, static_cast<std::size_t>(length)));
    length = 0;
  }
  void appendField(std::int32_t unit, std::string_view field) {
    if (length + static_cast<int>(field.size()) > kRecordLength) handOver(unit);
    for (char c : field) chars[length++] = c;
  }
};

} // namespace

void writeFreeForm(std::int32_t unit, std::span<const FreeFormItem> items) {
  Record record;
  for (const FreeFormItem& item : items) {
    switch (item.kind) {
    case FreeFormKind::textItem:
      for (char c : item.text) {
        if (record.length == kRecordLength) record.handOver(unit);
        record.chars[record.length++] = c;
      }
      break;
    case FreeFormKind::integerItem:
      record.appendField(unit, renderFreeInteger(item.integer).view());
      break;
    case FreeFormKind::doubleItem:
      platform::checkFloatingPointFlags();
      record.appendField(unit, renderFreeDouble(item.number).view());
      break;
    }
  }
  record.handOver(unit);
}

void writeFreeForm(std::int32_t unit, std::initializer_list<FreeFormItem> items) {
  writeFreeForm(unit, std::span<const FreeFormItem>(items.begin(), items.size()));
}

// Free-form records: a short list of typed values laid out by kind alone.
//
// Items are taken in order with nothing put before, between or after them:
//  - a text item appends its characters as they stand; a character that would
//    be the 257th of the record first hands the record over, so a long text is
//    split over records, never moved whole;
//  - an integer item appends renderFreeInteger (12 columns) and a double item
//    renderFreeDouble (24 columns); a field that would not fit in the record
//    first hands the record over. A field ending exactly at column 256 fits.
// After the last item the record is handed over. A number is right-aligned at
// the end of its field, so the gap after a text is the field's leading blanks:
// "ITERATIONS" and 123 give "ITERATIONS         123".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

enum class FreeFormKind : std::uint8_t { textItem, integerItem, doubleItem };

struct FreeFormItem {
  FreeFormKind kind;        // which of the three kinds
  std::string_view text;    // textItem: the characters, at least one
  std::int32_t integer = 0; // integerItem: the value
  double number = 0.0;      // doubleItem: the value
};

constexpr FreeFormItem textItem(std::string_view text) { return {FreeFormKind::textItem, text}; }
constexpr FreeFormItem integerItem(std::int32_t value) {
  return {FreeFormKind::integerItem, {}, value};
}
constexpr FreeFormItem doubleItem(double value) { return {FreeFormKind::doubleItem, {}, 0, value}; }

// Writes the items to unit (a unit number or defaultUnit) as one or more
// records, each handed over with writeRecord.
void writeFreeForm(std::int32_t unit, std::span<const FreeFormItem> items);
void writeFreeForm(std::int32_t unit, std::initializer_list<FreeFormItem> items);

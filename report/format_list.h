// Formatted records: a constant format list walked over a run of numbers.
//
// A FormatList is one record pattern: literal texts, fixed-point fields (Fw.d,
// w characters with d decimals, possibly repeated), record breaks, and a final
// end item that says where the walk restarts while numbers remain.
//
// writeFormatted walks the list from its first item with an empty record:
//  - literal: appended whenever the walk reaches it;
//  - fixed: each repetition takes the next number and appends
//    renderFixed(number, w, d); with no number left the walk is finished
//    (later repetitions and items, literals included, are skipped);
//  - recordBreak: hands the record over and starts a new one;
//  - end: with no number left the walk is finished; otherwise the record is
//    handed over and the walk restarts at restartIndex in a new record.
// Finishing hands over the current record, also when it is empty. So a write
// gives one record more than the breaks and restarts it passes, and each
// number fills exactly one field.
//
// Failures end the run: a literal or field that would take the record past
// 256 characters (record overflow), and numbers remaining at the end item when
// no fixed item was reached since the start or the last restart (format error).
//
// Numbers are doubles; a single-precision value is widened exactly before it
// is passed, so a float and a double of the same value render alike.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum class FormatKind : std::uint8_t { literal, fixed, recordBreak, end };

struct FormatItem {
  FormatKind kind;               // which of the four kinds
  std::string_view text;         // literal: the characters, at least one
  std::uint8_t width = 0;        // fixed: w, the field width
  std::uint8_t decimals = 0;     // fixed: d, digits after the point
  std::int32_t repeat = 1;       // fixed: r consecutive fields, at least 1
  std::int32_t restartIndex = 0; // end: item where the walk restarts

  static constexpr FormatItem literal(std::string_view characters) {
    return {FormatKind::literal, characters};
  }
  static constexpr FormatItem fixed(std::uint8_t w, std::uint8_t d, std::int32_t r = 1) {
    return {FormatKind::fixed, {}, w, d, r};
  }
  static constexpr FormatItem recordBreak() { return {FormatKind::recordBreak, {}}; }
  static constexpr FormatItem end(std::int32_t restart = 0) {
    return {FormatKind::end, {}, 0, 0, 1, restart};
  }
};

// An ordered, constant sequence of items that ends with one end item.
using FormatList = std::span<const FormatItem>;

// Writes the numbers in values to unit through formatList, in records handed
// over one by one with writeRecord.
void writeFormatted(std::int32_t unit, FormatList formatList, std::span<const double> values);

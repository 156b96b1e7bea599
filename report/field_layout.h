// Small pieces shared by the renderers: reading a double's class from its bits
// (no comparison, so a NaN raises nothing even with traps on), and laying a
// short text into a field.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "report/field_text.h"

namespace field_layout {

inline bool signBitSet(double value) { return (std::bit_cast<std::uint64_t>(value) >> 63) != 0; }

inline int biasedExponent(double value) {
  return static_cast<int>((std::bit_cast<std::uint64_t>(value) >> 52) & 0x7FFu);
}

// Infinity or NaN: the all-ones exponent.
inline bool isNonFinite(double value) { return biasedExponent(value) == 0x7FF; }

// NaN: the all-ones exponent with a non-zero fraction.
inline bool isNaN(double value) {
  return isNonFinite(value) && (std::bit_cast<std::uint64_t>(value) << 12) != 0;
}

// width asterisks. Precondition: 1 <= width <= kMaxFieldWidth.
inline FieldText asterisks(int width) {
  FieldText field;
  field.appendRepeated('*', width);
  return field;
}

// text right-justified in width with blanks, or width asterisks when text is
// longer than width. Precondition: 1 <= width <= kMaxFieldWidth.
inline FieldText rightJustified(std::string_view text, int width) {
  const int length = static_cast<int>(text.size());
  if (length > width) return asterisks(width);
  FieldText field;
  field.appendRepeated(' ', width - length);
  field.append(text);
  return field;
}

// The text of an infinity or NaN: "inf" or "nan", with "-" in front when the
// sign bit is set (also for a NaN). Precondition: isNonFinite(value).
inline std::string_view nonFiniteText(double value) {
  const bool negative = signBitSet(value);
  if (isNaN(value)) return negative ? "-nan" : "nan";
  return negative ? "-inf" : "inf";
}

} // namespace field_layout

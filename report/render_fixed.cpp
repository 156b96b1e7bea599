#include "report/render_fixed.h"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "report/field_layout.h"
#include "report/powers_of_ten.h"

namespace {

[[maybe_unused]] constexpr int kMaxDecimals = 255; // read by assertions only
constexpr int kSignificantDigits = 16;
constexpr double kTenToSixteen = 1e16; // exact

// The number to show, in units of 10^-d: lead followed by trailingZeros zeros.
struct ShownNumber {
  std::uint64_t lead = 0;
  int trailingZeros = 0;
  bool isZero = true; // K of the plain rounding is 0
};

int digitCount(std::uint64_t value) {
  int count = 1;
  while (value >= 10u) {
    value /= 10u;
    ++count;
  }
  return count;
}

// True when |v| * 10^d is certainly at least 10^256: K then has more digits
// than any field can hold. |v| >= 2^(e-1) >= 10^floor((e-1) * 0.30102).
// When false, |v| < 2^e < 2 * 10^(257 - d), so |v| * 10^d stays far below the
// largest double.
bool beyondEveryField(double magnitude, int decimals) {
  int exponent = 0;
  static_cast<void>(std::frexp(magnitude, &exponent));
  return exponent >= 2 && log10Pow2LowerBound(exponent - 1) + decimals >= kMaxFieldWidth + 1;
}

// Steps 2 and 3 of the rendering for a finite magnitude that passed
// beyondEveryField.
ShownNumber shownNumber(double magnitude, int decimals) {
  ShownNumber shown;
  const double scaled = magnitude * powerOfTen(decimals);
  const double k = std::nearbyint(scaled); // ties to even
  if (k < kTenToSixteen) {
    shown.lead = static_cast<std::uint64_t>(k);
    shown.isZero = shown.lead == 0;
    return shown;
  }
  // More than 16 digits: rescale so that the integer part of the product
  // holds the 16 leading digits.
  const int digits = decimalDigitCount(k);
  const int integerDigits = digits - decimals; // E
  const double leading = integerDigits <= kSignificantDigits
                             ? magnitude * powerOfTen(kSignificantDigits - integerDigits)
                             : magnitude / powerOfTen(integerDigits - kSignificantDigits);
  const double lead = std::nearbyint(leading);
  // |v| is below 10^E by at most a rounding, so lead is at most 10^16.
  assert(lead <= kTenToSixteen);
  shown.lead = static_cast<std::uint64_t>(lead);
  shown.trailingZeros = digits - kSignificantDigits;
  shown.isZero = false;
  return shown;
}

} // namespace

FieldText renderFixed(double value, int width, int decimals) {
  assert(width >= 1 && width <= kMaxFieldWidth);
  assert(decimals >= 0 && decimals <= kMaxDecimals);
  using namespace field_layout;

  if (isNonFinite(value)) return rightJustified(nonFiniteText(value), width);

  const double magnitude = std::fabs(value);
  if (beyondEveryField(magnitude, decimals)) return asterisks(width);
  const ShownNumber shown = shownNumber(magnitude, decimals);

  const int leadDigits = digitCount(shown.lead);
  const int numberDigits = leadDigits + shown.trailingZeros;
  const int digits = numberDigits > decimals ? numberDigits : decimals; // padded to d
  const int integerDigits = digits - decimals;
  const bool negative = signBitSet(value) && !shown.isZero;
  const int textLength = (negative ? 1 : 0) + digits + 1;
  if (textLength > width) return asterisks(width);
  const bool leadingZero = integerDigits == 0 && textLength < width;

  // The digits padded with zeros in front to digits (lead, then its trailing
  // zeros), and from the left: sign, "0", integer part, point, fraction.
  FieldText number;
  number.appendDigits(shown.lead, digits - shown.trailingZeros);
  number.appendRepeated('0', shown.trailingZeros);
  const std::string_view all = number.view();
  FieldText text;
  if (negative) text.append('-');
  if (leadingZero) text.append('0');
  text.append(all.substr(0, static_cast<std::size_t>(integerDigits)));
  text.append('.');
  text.append(all.substr(static_cast<std::size_t>(integerDigits)));
  return rightJustified(text.view(), width);
}

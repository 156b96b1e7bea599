#include "report/render_free.h"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "report/field_layout.h"
#include "report/powers_of_ten.h"
#include "report/render_fixed.h"

namespace {

constexpr int kFixedFormDecimals = 15;
constexpr int kMantissaDigits = 16;
constexpr std::uint64_t kFirstDigitUnit = 1000000000000000u; // 10^15: the mantissa's first digit
constexpr int kExponentDigits = 3;
constexpr double kFixedFormLow = 0x1p-11; // 0.00048828125
constexpr double kFixedFormHigh = 1e7;    // exact
constexpr int kScaleLimit = 308;          // largest exponent of one factor
constexpr int kScaleReduction = 216;
[[maybe_unused]] constexpr int kMaxScaleExponent = kScaleLimit + kScaleReduction; // assertions

// The factors of scaleByPowerOfTen, largest first.
constexpr int kFactorExponents[] = {216, 108, 54, 27, 14, 8, 4};

// K = a * 10^(16 - f), rounded to an integer, ties to even.
double scaledMantissa(double magnitude, int f) {
  return std::nearbyint(scaleByPowerOfTen(magnitude, kMantissaDigits - f));
}

// The exponent form of a finite, normal magnitude.
FieldText exponentForm(double magnitude, bool negative) {
  int e = 0;
  static_cast<void>(std::frexp(magnitude, &e)); // magnitude = m * 2^e, 0.5 <= m < 1
  const int t = (3 * (e < 0 ? -e : e) + 5) / 10;
  int f = e >= 0 ? t : -t;

  double k = scaledMantissa(magnitude, f);
  int digits = decimalDigitCount(k);
  if (digits != kMantissaDigits) {
    f += digits - kMantissaDigits;
    k = scaledMantissa(magnitude, f);
    digits = decimalDigitCount(k);
    // 17 digits: the scaled value rounded up to 10^16. The first estimate is
    // off by a few digits at most, so the second is off by one at most.
    assert(digits >= kMantissaDigits - 1 && digits <= kMantissaDigits + 1);
    f += digits - kMantissaDigits;
  }

  // k < 10^17 < 2^63 here. Keep its first 16 digits; a 15-digit k (never
  // met, but kept consistent with the value shown) gains a trailing zero.
  std::uint64_t mantissa = static_cast<std::uint64_t>(k);
  for (int i = digits; i > kMantissaDigits; --i) mantissa /= 10u;
  for (int i = digits; i < kMantissaDigits; ++i) mantissa *= 10u;

  const int shownExponent = f - 1;
  FieldText text;
  if (negative) text.append('-');
  text.appendDigits(mantissa / kFirstDigitUnit);
  text.append('.');
  text.appendDigits(mantissa % kFirstDigitUnit, kMantissaDigits - 1);
  text.append('D');
  text.append(shownExponent >= 0 ? '+' : '-');
  const int exponentMagnitude = shownExponent >= 0 ? shownExponent : -shownExponent;
  text.appendDigits(static_cast<std::uint64_t>(exponentMagnitude), kExponentDigits);
  return field_layout::rightJustified(text.view(), kFreeDoubleWidth);
}

} // namespace

FieldText renderFreeInteger(std::int32_t value) {
  FieldText text;
  text.appendInteger(value);
  return field_layout::rightJustified(text.view(), kFreeIntegerWidth);
}

FieldText renderFreeDouble(double value) {
  using namespace field_layout;
  // Classified from the bits: a NaN must not reach an ordered comparison,
  // which would raise the invalid-operation trap.
  if (isNonFinite(value)) return rightJustified(nonFiniteText(value), kFreeDoubleWidth);
  const double magnitude = std::fabs(value);
  const bool zeroOrSubnormal = biasedExponent(value) == 0;
  if (zeroOrSubnormal || (magnitude >= kFixedFormLow && magnitude < kFixedFormHigh)) {
    return renderFixed(value, kFreeDoubleWidth, kFixedFormDecimals);
  }
  return exponentForm(magnitude, signBitSet(value));
}

double scaleByPowerOfTen(double a, int n) {
  assert(n >= -kMaxScaleExponent && n <= kMaxScaleExponent);
  int k = n < 0 ? -n : n;
  if (k > kScaleLimit) {
    a = n > 0 ? a * powerOfTen(kScaleReduction) : a / powerOfTen(kScaleReduction);
    k -= kScaleReduction;
  }
  double p = 1.0;
  for (const int exponent : kFactorExponents) {
    if (k >= exponent) {
      p = p * powerOfTen(exponent);
      k -= exponent;
    }
  }
  for (; k > 0; --k) p = p * 10.0;
  return n >= 0 ? a * p : a / p;
}

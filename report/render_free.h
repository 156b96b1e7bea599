// The fields of free-form records: a 32-bit integer in 12 columns, a double in
// 24 columns. Both are right-justified with blanks and never overflow.
//
// All functions are pure, allocate nothing and are safe with floating-point
// traps on for every argument (scaleByPowerOfTen within its precondition).
#pragma once

#include <cstdint>

#include "report/field_text.h"

inline constexpr int kFreeIntegerWidth = 12;
inline constexpr int kFreeDoubleWidth = 24;

// The decimal digits of value without leading zeros ("0" for zero), "-" in
// front when negative, never "+"; right-justified in 12 columns:
//   0 -> "           0", -5 -> "          -5",
//   2147483647 -> "  2147483647", -2147483648 -> " -2147483648".
FieldText renderFreeInteger(std::int32_t value);

// A double in 24 columns, in one of two forms.
//
// Fixed form, renderFixed(value, 24, 15), for zero of either sign, subnormals,
// and magnitudes in [2^-11, 10^7):
//   0.00048828125 (= 2^-11) -> "       0.000488281250000"
//   123.456                 -> "     123.456000000000000"
//   9999999.5               -> " 9999999.500000000000000"  (16 significant
//                              digits, then zeros)
//   -0.0, 5e-324            -> "       0.000000000000000"
//
// Exponent form for everything else: infinities and NaNs as "inf"/"nan" with
// "-" when the sign bit is set; a finite value as 16 mantissa digits
// d.ddddddddddddddd, "D", the exponent's sign and three exponent digits, with
// "-" in front when negative. For a = |value| = m * 2^e, 0.5 <= m < 1:
//   f = (3|e| + 5) / 10 (integer division) with the sign of e;
//   K = scaleByPowerOfTen(a, 16 - f) rounded to an integer, ties to even;
//   when K does not have 16 digits, f += digits(K) - 16 and K is computed
//   again; when that K has 17 digits (it rounded up to 10^16), f += 1;
//   the mantissa is the first 16 digits of K and the exponent is f - 1.
// Worked example, 1.5e-9: e = -29, f = -9; a scaled by 10^25 (built as
// 10^14 * 10^8 * 10 * 10 * 10) is 14999999999999998, 17 digits; f = -8, and a
// scaled by 10^24 is exactly 1500000000000000: "  1.500000000000000D-009".
// The last digit follows this procedure, not a correctly rounded conversion:
// 1.0e-7 gives "  9.999999999999998D-008", 1.0e100 "  9.999999999999998D+099".
// 0.0004882812 (below 2^-11) gives "  4.882812000000000D-004", 1.0e7 gives
// "  1.000000000000000D+007".
FieldText renderFreeDouble(double value);

// a * 10^n with the program's own rounding, every operation an IEEE double
// operation rounded to nearest:
//  1. k = |n|; when k > 308, a is first multiplied (n > 0) or divided (n < 0)
//     by 10^216 and k reduced by 216;
//  2. p = 1, then for 10^216, 10^108, 10^54, 10^27, 10^14, 10^8, 10^4 in this
//     order: when k is at least that exponent, p = p * that power (the double
//     nearest to it) and k is reduced by it; then p = p * 10, k times;
//  3. a * p when n >= 0, a / p when n < 0.
// Example: n = 25 gives a * (((10^14 * 10^8) * 10) * 10) * 10), whose factor is
// not the double nearest to 10^25.
// Precondition: |n| <= 524 (so p never exceeds 10^308) and the true a * 10^n
// lies within the range of doubles.
double scaleByPowerOfTen(double a, int n);

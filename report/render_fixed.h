// Fixed-point rendering of one number into a field of width w with d digits
// after the decimal point (written Fw.d: F8.2 is 8 characters, 2 decimals).
//
// renderFixed(v, w, d) returns exactly w characters:
//
//  1. Infinity and NaN: "inf" or "nan", with "-" in front when the sign bit is
//     set; right-justified, or w asterisks when longer than w.
//  2. P = |v| * 10^d in one double multiplication (10^d is the double nearest
//     to it), and K = P rounded to an integer, ties to even. Ties are decided
//     on the rounded double P, never on the decimal value of v:
//       0.125  at 2 decimals: P = 12.5 exactly,        K = 12   -> "0.12"
//       2.675  at 2 decimals: v is slightly below 2.675, but P rounds to
//                             exactly 267.5,           K = 268  -> "2.68"
//       12.345 at 2 decimals: P = 1234.4999999999998,  K = 1234 -> "12.34"
//  3. At most 16 significant digits. When K has more than 16 digits, E is its
//     digit count minus d (the digits before the point); the leading digits
//     are then K' = |v| * 10^(16-E) rounded as in 2 (|v| / 10^(E-16) when E
//     exceeds 16), and every later position shows 0. Example, F24.15 of
//     9999999.5: K has 22 digits, E = 7, K' = 9999999500000000, so the field
//     is " 9999999.500000000000000". The shown number is always K' followed by
//     the zeros, so when K' rounds up to 10^16 the number gains one digit: the
//     double 1e23 (= 99999999999999991611392) at d = 0 has E = 23 and
//     K' = round(1e23 / 10^7) = 10^16, and shows as 1 and 23 zeros.
//  4. Sign "-" only when v is negative and K is not 0: -0.0 and -0.004 at F8.2
//     both give "    0.00"; never a "+".
//  5. The digits of K padded on the left with zeros to at least d digits; the
//     last d are the fraction, the rest (possibly none) the integer part.
//     Text T = sign, integer part, ".", fraction. With d = 0 and K = 0, T is
//     "0.".
//  6. T longer than w: w asterisks (F8.2 of 99999.995 is "********").
//  7. When T has no integer digits and is shorter than w, a "0" goes before
//     the "."; when it is exactly w long it stays without: F4.2 of -0.5 is
//     "-.50", F5.2 of -0.5 is "-0.50", F3.2 of 0.5 is ".50". The text is
//     right-justified in w with blanks.
//
// Safe with floating-point traps on for every value, width and decimals: the
// size of the result is judged from the binary exponent before any product
// that could overflow, and no out-of-range double is converted to an integer.
// Allocates nothing, prints nothing, keeps no state.
#pragma once

#include "report/field_text.h"

// Precondition: 1 <= width <= kMaxFieldWidth, 0 <= decimals <= 255.
FieldText renderFixed(double value, int width, int decimals);

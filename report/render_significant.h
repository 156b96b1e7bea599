// A quotient of two whole numbers shown to three significant digits, for
// figures that are read rather than compared (times per solve, speed-ups).
//
// renderSignificant(n, d) is the text of n / d, computed exactly by long
// division and rounded at the third significant digit, a fourth digit of 5
// or more rounding up (a tie rounds up):
//
//   12345 / 1000    -> "12.3"       9995 / 10      -> "1000"  (999.5)
//   1 / 1           -> "1.00"       123456 / 1     -> "123000"
//   2 / 3           -> "0.667"      9995 / 100000  -> "0.100"  (0.09995)
//   5 / 1000000     -> "0.00000500" 0 / 7          -> "0"
//
// Digits past the third in the whole part show as zeros; no sign, no
// exponent, no blanks. Pure: no floating point, no allocation, no state.
#pragma once

#include <cstdint>

#include "report/field_text.h"

// Precondition: 1 <= denominator <= 10^18 and numerator < 10^18, so that no
// step of the division or of the result overflows.
FieldText renderSignificant(std::uint64_t numerator, std::uint64_t denominator);

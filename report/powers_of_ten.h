// Powers of ten as doubles, and exact comparisons against the true powers.
//
// powerOfTen(n) is the double nearest to 10^n (ties to even), for every n from
// 0 to 308. It is exact up to 10^22; from 10^23 on the true power lies between
// two doubles and the table holds the nearer one: powerOfTen(23) is
// 99999999999999991611392, just below 10^23, while powerOfTen(25) is
// 10000000000000000905969664, just above 10^25. Multiplying 10^22 by ten
// again and again would drift away from these, so the table is built once,
// at compile time, from the exact integers 10^n.
//
// The renderers count decimal digits of integral doubles that can be as large
// as 10^308. Comparing against powerOfTen(n) alone misjudges the one double
// equal to powerOfTen(n) when that double lies below 10^n, so the comparison
// here also knows on which side of 10^n each table entry lies.
//
// Pure functions over constant data; no floating-point exception is raised
// for any finite argument.
#pragma once

#include <cassert>

inline constexpr int kMaxPowerOfTen = 308;

// The largest n that log10Pow2LowerBound takes: the leading bit of every
// finite double is 2^n with n <= 1023.
inline constexpr int kMaxPowerOfTwo = 1023;

// floor(n * 0.30102): a lower bound of log10(2^n), so that 10^result <= 2^n,
// and at most one below floor(n * log10(2)) (equal to it up to n = 195).
// Precondition: 0 <= n <= kMaxPowerOfTwo, where n * 30102 cannot overflow
// either. Example: the digits of a double x with frexp exponent e >= 1 number
// at least log10Pow2LowerBound(e - 1) + 1.
constexpr int log10Pow2LowerBound(int n) {
  assert(n >= 0 && n <= kMaxPowerOfTwo);
  return n * 30102 / 100000;
}

// The double nearest to 10^n. Precondition: 0 <= n <= kMaxPowerOfTen.
double powerOfTen(int n);

// Sign of powerOfTen(n) - 10^n, computed exactly: 0 for n <= 22, -1 when the
// table entry is below the true power, +1 when above.
int powerOfTenError(int n);

// Exact comparison of the finite double x with 10^n: -1 when x < 10^n, 0 when
// equal, +1 when greater. Precondition: 0 <= n <= kMaxPowerOfTen.
// Example: compareWithPowerOfTen(1e23, 23) is -1, because the double 1e23 is
// 99999999999999991611392.
int compareWithPowerOfTen(double x, int n);

// Number of decimal digits of the integral double x >= 0, written without
// leading zeros: 1 for 0 through 9, 2 for 10, 23 for the double 1e23 (which
// is below 10^23), 309 for the largest finite double.
// Precondition: x is finite, integral and not negative.
int decimalDigitCount(double x);

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "report/powers_of_ten.h"

namespace {

// glibc's strtod rounds decimal input correctly, so it gives the double
// nearest to 10^n independently of the table.
TEST(PowersOfTen, AreTheNearestDoubles) {
  for (int n = 0; n <= kMaxPowerOfTen; ++n) {
    char text[8];
    std::snprintf(text, sizeof text, "1e%d", n);
    EXPECT_EQ(powerOfTen(n), std::strtod(text, nullptr)) << "10^" << n;
  }
}

// The exact decimal value of a non-negative integral double, by doubling its
// integer significand in decimal.
std::string exactDecimal(double x) {
  int exponent = 0;
  const double fraction = std::frexp(x, &exponent); // x = fraction * 2^exponent
  std::uint64_t significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int shift = exponent - 53;
  for (; shift < 0; ++shift) significand >>= 1; // x is integral: only zeros go
  std::string digits = std::to_string(significand);
  for (; shift > 0; --shift) {
    int carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
      const int d = (*it - '0') * 2 + carry;
      *it = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    if (carry != 0) digits.insert(digits.begin(), '1');
  }
  return digits;
}

// Sign of x - 10^n from the exact decimal expansion of x.
int exactSign(double x, int n) {
  const std::string digits = exactDecimal(x);
  if (static_cast<int>(digits.size()) != n + 1) return digits.size() < std::size_t(n) + 1 ? -1 : 1;
  const bool power = digits[0] == '1' && digits.find_first_not_of('0', 1) == std::string::npos;
  return power ? 0 : 1;
}

TEST(PowersOfTen, KnowOnWhichSideOfTheTruePowerTheyLie) {
  for (int n = 0; n <= kMaxPowerOfTen; ++n) {
    const double entry = powerOfTen(n);
    const int expected = exactSign(entry, n);
    EXPECT_EQ(powerOfTenError(n), expected) << "10^" << n;
    EXPECT_EQ(powerOfTenError(n) == 0, n <= 22) << "10^" << n;
    EXPECT_EQ(compareWithPowerOfTen(entry, n), expected) << "10^" << n;
    EXPECT_EQ(compareWithPowerOfTen(std::nextafter(entry, 0.0), n), -1) << "10^" << n;
    EXPECT_EQ(compareWithPowerOfTen(std::nextafter(entry, 2.0 * entry), n), 1) << "10^" << n;
  }
}

TEST(PowersOfTen, DigitCountOfIntegralDoubles) {
  const struct {
    double value;
    int digits;
  } cases[] = {
      {0.0, 1},
      {9.0, 1},
      {10.0, 2},
      {999999999999999.0, 15},
      {9999999999999998.0, 16},
      {1e16, 17},
      {1e22, 23},
      {1e23, 23}, // 99999999999999991611392
      {std::nextafter(1e23, 1e24), 24},
      {1e25, 26}, // 10000000000000000905969664
      {std::nextafter(1e25, 0.0), 25},
      {1e308, 309},
      {std::numeric_limits<double>::max(), 309},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decimalDigitCount(c.value), c.digits) << exactDecimal(c.value);
  }
}

} // namespace

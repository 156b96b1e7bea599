#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/render_significant.h"

namespace {

struct SignificantCase {
  std::uint64_t numerator;
  std::uint64_t denominator;
  std::string text;
};

TEST(RenderSignificant, ThreeDigitsRoundedAtTheFourth) {
  const std::vector<SignificantCase> cases = {
      {0, 1, "0"},
      {0, 7, "0"},
      {1, 1, "1.00"},
      {12345, 1000, "12.3"}, // 12.345: the fourth digit 4 rounds down
      {12355, 1000, "12.4"}, // 12.355: 5 rounds up
      {12350, 1000, "12.4"}, // an exact tie rounds up
      {1234, 1, "1230"},     // whole digits past the third show as zeros
      {123456, 1, "123000"},
      {999, 1, "999"},
      {2, 3, "0.667"},
      {1, 3, "0.333"},
      {5, 1000000, "0.00000500"},
      {42800000, 2000000, "21.4"}, // a twice-median of 21.4 ms in nanoseconds
      {1, 1000000000000000000u, "0.00000000000000000100"},
      {999999999999999999u, 1, "1000000000000000000"},
  };
  for (const SignificantCase& c : cases) {
    EXPECT_EQ(renderSignificant(c.numerator, c.denominator).view(), c.text)
        << c.numerator << " / " << c.denominator;
  }
}

// Rounding up can carry out of the leading digit: the result gains a place
// and still shows three significant digits.
TEST(RenderSignificant, CarryOutOfTheLeadingDigit) {
  const std::vector<SignificantCase> cases = {
      {9995, 10, "1000"},                               // 999.5
      {99950, 1, "100000"},                             // 99950
      {9995, 1000, "10.0"},                             // 9.995
      {9995, 10000, "1.00"},                            // 0.9995
      {9995, 100000, "0.100"},                          // 0.09995
      {9994, 100000, "0.0999"}, {19995, 10000, "2.00"}, // a carry that stops inside the digits
  };
  for (const SignificantCase& c : cases) {
    EXPECT_EQ(renderSignificant(c.numerator, c.denominator).view(), c.text)
        << c.numerator << " / " << c.denominator;
  }
}

} // namespace

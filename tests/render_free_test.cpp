#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "report/render_free.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min(); // 2^-1022
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kNegativeNaN = std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0);

// Renderings run with the program's floating-point traps on; any trap kills
// the test process.
class RenderFree : public ::testing::Test {
protected:
  void SetUp() override { platform::setFloatingPointTraps(true); }
  void TearDown() override { platform::setFloatingPointTraps(false); }
};

TEST_F(RenderFree, IntegerField) {
  const struct {
    std::int32_t value;
    const char* field;
  } cases[] = {
      {0, "           0"},          {-5, "          -5"},
      {7, "           7"},          {123, "         123"},
      {1000000, "     1000000"},    {-10, "         -10"},
      {2147483647, "  2147483647"}, {std::numeric_limits<std::int32_t>::min(), " -2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderFreeInteger(c.value).view(), c.field) << c.value;
  }
}

TEST_F(RenderFree, DoubleField) {
  const struct {
    double value;
    const char* field;
  } cases[] = {
      // Fixed form: zero, subnormals, and [2^-11, 10^7).
      {0.0, "       0.000000000000000"},
      {-0.0, "       0.000000000000000"},
      {kTiny, "       0.000000000000000"},
      {-kTiny, "       0.000000000000000"},
      {std::nextafter(kMinNormal, 0.0), "       0.000000000000000"}, // largest subnormal
      {2.5, "       2.500000000000000"},
      {0.00125, "       0.001250000000000"},
      {0.00048828125, "       0.000488281250000"}, // 2^-11 itself
      {-0.00048828125, "      -0.000488281250000"},
      {123.456, "     123.456000000000000"},
      {-123.456, "    -123.456000000000000"},
      {9999999.5, " 9999999.500000000000000"}, // 16 digits, then zeros
      // The largest double below 10^7, 10^7 - 2^-29: still the fixed form;
      // 16 digits 9999999999999998 (from 9999999999999998.137), then zeros.
      // Negative, it fills all 24 columns.
      {std::nextafter(1.0e7, 0.0), " 9999999.999999998000000"},
      {-std::nextafter(1.0e7, 0.0), "-9999999.999999998000000"},

      // Exponent form.
      {0.0004882812, "  4.882812000000000D-004"},
      // 2^-11 - 2^-64: e = -11, f = -3; times 10^19 (exact) it is
      // 4882812499999999.458, rounded to 4882812499999999: 16 digits.
      {std::nextafter(0.00048828125, 0.0), "  4.882812499999999D-004"},
      // 10^7: e = 24, f = 7; 10^7 * 10^9 = 10^16 has 17 digits, so f = 8 and
      // 10^7 * 10^8 = 10^15 gives the mantissa.
      {1.0e7, "  1.000000000000000D+007"},
      {-1.0e7, " -1.000000000000000D+007"},
      {1.5e-9, "  1.500000000000000D-009"},
      {-2.5e-7, " -2.500000000000000D-007"},
      {1.0e-7, "  9.999999999999998D-008"},
      {1.0e-300, "  1.000000000000000D-300"},
      {1.0e100, "  9.999999999999998D+099"},
      // The double 1e23 is 99999999999999991611392, whose correctly rounded
      // 16 digits would be 9.999999999999999. Here: e = 77, f = 23;
      // 1e23 / 10^7 = 9999999999999999.16 rounds to 10^16 (17 digits), so
      // f = 24; 1e23 / 10^8 = 999999999999999.916 becomes the double
      // 999999999999999.875, rounded to 10^15.
      {1.0e23, "  1.000000000000000D+023"},
      // The second estimate can round up to 10^16 as well. 1e308: e = 1024,
      // f = 307; divided by 10^291 it is 99999999999999980 (17 digits), so
      // f = 308; divided by 10^292 it rounds to 10^16, 17 digits again, so
      // f = 309 and the exponent shown is 308. 1e198 goes the same way.
      {1.0e308, "  1.000000000000000D+308"},
      {1.0e198, "  1.000000000000000D+198"},
      // Largest double: e = 1024, f = 307; divided by 10^291 it has 18 digits,
      // so f = 309; divided by 10^216 * 10^54 * 10^14 * 10^8 * 10 it is
      // 1797693134862315.8, rounded to ...316.
      {kMax, "  1.797693134862316D+308"},
      {-kMax, " -1.797693134862316D+308"},
      // Smallest normal double: e = -1021, f = -306; 10^322 is applied as
      // 10^216 first, then 10^106: 222507385850720.22 has 15 digits, so
      // f = -307 and 10^323 gives 2225073858507201.8, rounded to ...202.
      {kMinNormal, "  2.225073858507202D-308"},
      {kInf, "                     inf"},
      {-kInf, "                    -inf"},
      {kNaN, "                     nan"},
      {kNegativeNaN, "                    -nan"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(renderFreeDouble(cases[i].value).view(), cases[i].field) << "case " << i;
  }
}

// The factor is built from the fixed chain of powers, each product rounded,
// not taken as the double nearest to 10^n.
TEST_F(RenderFree, ScaleByPowerOfTenFollowsTheChainOfPowers) {
  // 10^25 = ((10^14 * 10^8) * 10 * 10) * 10; the last two products round.
  EXPECT_EQ(scaleByPowerOfTen(1.0, 25), 9.999999999999999e24);
  EXPECT_NE(scaleByPowerOfTen(1.0, 25), 1e25);
  // The worked example of 1.5e-9 and the one of 1.0e-7.
  EXPECT_EQ(scaleByPowerOfTen(1.5e-9, 25), 14999999999999998.0);
  EXPECT_EQ(scaleByPowerOfTen(1.5e-9, 24), 1500000000000000.0);
  EXPECT_EQ(scaleByPowerOfTen(1.0e-7, 23), 9999999999999998.0);
  EXPECT_EQ(scaleByPowerOfTen(1.0e100, -84), 9999999999999998.0);
  EXPECT_EQ(scaleByPowerOfTen(0.0004882812, 19), 4882812000000000.0);
  // Exponents beyond 308 take 10^216 out first.
  EXPECT_EQ(scaleByPowerOfTen(kMinNormal, 322), 222507385850720.22);
  EXPECT_EQ(scaleByPowerOfTen(kMinNormal, 323), 2225073858507201.8);
  EXPECT_EQ(scaleByPowerOfTen(kMax, -309), 0.17976931348623154);
  EXPECT_EQ(scaleByPowerOfTen(kMax, -293), 1797693134862315.8);
  EXPECT_EQ(scaleByPowerOfTen(2.5, 0), 2.5);
  EXPECT_EQ(scaleByPowerOfTen(2.5, 1), 25.0);
  EXPECT_EQ(scaleByPowerOfTen(2.5, -1), 0.25);
}

} // namespace

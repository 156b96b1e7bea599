#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "report/render_fixed.h"

namespace {

struct FixedCase {
  double value;
  int width;
  int decimals;
  std::string field;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kNegativeNaN = std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0);

std::string blanks(int count) { return std::string(count, ' '); }
std::string stars(int count) { return std::string(count, '*'); }
std::string zeros(int count) { return std::string(count, '0'); }

// Every rendering runs with the program's floating-point traps on, so an
// overflow, a division by zero or an invalid operation (a NaN compared, an
// out-of-range conversion) kills the test process.
class RenderFixed : public ::testing::Test {
protected:
  void SetUp() override { platform::setFloatingPointTraps(true); }
  void TearDown() override { platform::setFloatingPointTraps(false); }

  static void expectFields(const std::vector<FixedCase>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const FixedCase& c = cases[i];
      const FieldText field = renderFixed(c.value, c.width, c.decimals);
      // No double is printed here: that would run formatting code under the traps.
      EXPECT_EQ(field.view(), c.field) << "case " << i << ": F" << c.width << "." << c.decimals;
    }
  }
};

TEST_F(RenderFixed, SolutionColumnF8_2) {
  expectFields({
      {0.0, 8, 2, "    0.00"},
      {-0.0, 8, 2, "    0.00"},
      {1.0, 8, 2, "    1.00"},
      {-0.25, 8, 2, "   -0.25"},
      {0.125, 8, 2, "    0.12"},  // P = 12.5 exactly, tie to even 12
      {0.375, 8, 2, "    0.38"},  // P = 37.5 exactly, tie to even 38
      {2.675, 8, 2, "    2.68"},  // v below 2.675, but P rounds to 267.5: 268
      {12.345, 8, 2, "   12.34"}, // P = 1234.4999999999998
      {0.005, 8, 2, "    0.00"},
      {-0.004, 8, 2, "    0.00"}, // K = 0: no sign
      {-0.006, 8, 2, "   -0.01"},
      {12.3456, 8, 2, "   12.35"},
      {-7.005, 8, 2, "   -7.00"},
      {0.995, 8, 2, "    1.00"}, // P rounds to 99.5, tie to even 100: carry
      {1234.5678, 8, 2, " 1234.57"},
      {99999.99, 8, 2, "99999.99"},  // as wide as the field
      {99999.995, 8, 2, "********"}, // carries to 100000.00, 9 characters
      {-9999.99, 8, 2, "-9999.99"},
      {-9999.995, 8, 2, "********"},
      {kInf, 8, 2, "     inf"},
      {-kInf, 8, 2, "    -inf"},
      {kNaN, 8, 2, "     nan"},
      {kNegativeNaN, 8, 2, "    -nan"},
  });
}

TEST_F(RenderFixed, TimerFieldF15_2) {
  expectFields({
      {1.54, 15, 2, "           1.54"},
      {0.0, 15, 2, "           0.00"},
      {-86398.46, 15, 2, "      -86398.46"},
      // The double 999999999999.995 times 100 rounds to exactly
      // 99999999999999.5, a tie that goes to the even 10^14: "1000000000000.00"
      // needs 16 characters. The double below it gives P = 99999999999999.48.
      {999999999999.995, 15, 2, stars(15)},
      {std::nextafter(999999999999.995, 0.0), 15, 2, "999999999999.99"},
      {1.0e13, 15, 2, stars(15)},
      // Likewise -99999999999.995: P = 9999999999999.5, K = 10^13, and
      // "-100000000000.00" has 16 characters.
      {-99999999999.995, 15, 2, stars(15)},
      {std::nextafter(-99999999999.995, 0.0), 15, 2, "-99999999999.99"},
  });
}

TEST_F(RenderFixed, ParameterFields) {
  // The single-precision 1.0e-5 is 0.0000099999997473787516...: P at 7
  // decimals is 99.99999747378752, K = 100. The single 1.7 is
  // 1.7000000476837158...: K = 170000 at 5 decimals.
  expectFields({
      {static_cast<double>(1.0e-5F), 10, 7, " 0.0000100"},
      {static_cast<double>(1.7F), 10, 5, "   1.70000"},
  });
}

TEST_F(RenderFixed, TiesAndCarries) {
  expectFields({
      // 9.995 is stored as 9.99499999999999921...; times 100 that is
      // 999.49999999999992..., which rounds to the double 999.4999999999999
      // (not to 999.5): K = 999, no carry.
      {9.995, 5, 2, " 9.99"},
      {9.996, 5, 2, "10.00"}, // the carry adds an integer digit...
      {9.996, 4, 2, "****"},  // ...which no longer fits
      {0.995, 4, 2, "1.00"},  // P = 99.5 after rounding: even 100
      {0.5, 3, 0, " 0."},     // P = 0.5, tie to even 0
      {1.5, 3, 0, " 2."},
      {2.5, 3, 0, " 2."},
      {-2.5, 3, 0, "-2."},
      {0.0005, 6, 3, " 0.000"}, // 0.0005 is stored above 0.0005, but P = 0.5 exactly
  });
}

TEST_F(RenderFixed, NoDecimals) {
  expectFields({
      {0.0, 5, 0, "   0."}, // K = 0 with d = 0 is "0."
      {-0.0, 5, 0, "   0."},
      {-0.4, 5, 0, "   0."}, // K = 0: no sign
      {-0.5, 5, 0, "   0."}, // tie to even 0
      {-1.5, 5, 0, "  -2."},
      {123.0, 4, 0, "123."},
      {123.0, 3, 0, "***"},
      {-123.0, 4, 0, "****"},
      {0.0, 2, 0, "0."},
      {0.0, 1, 0, "*"},
  });
}

TEST_F(RenderFixed, LeadingZeroOnlyWhenThereIsRoom) {
  expectFields({
      {-0.5, 4, 2, "-.50"}, // T is exactly as wide as the field: no "0"
      {-0.5, 5, 2, "-0.50"},
      {-0.5, 3, 2, "***"},
      {0.5, 3, 2, ".50"},
      {0.5, 4, 2, "0.50"},
      {0.5, 2, 2, "**"},
      {0.0, 3, 2, ".00"},
      {-0.001, 3, 2, ".00"}, // K = 0: no sign, so ".00" fits
      {0.25, 1, 0, "*"},     // "0." is two characters
  });
}

TEST_F(RenderFixed, SixteenSignificantDigits) {
  expectFields({
      // K has 22 digits, E = 7: the leading digits are 9999999.5 * 10^9.
      {9999999.5, 24, 15, " 9999999.500000000000000"},
      {123.456, 24, 15, "     123.456000000000000"},
      // 10^7 - 2^-29: P = 9999999999999997902848 (22 digits), E = 7; the
      // value times 10^9 is 9999999999999998.137, rounded to 9999999999999998.
      {std::nextafter(1.0e7, 0.0), 24, 15, " 9999999.999999998000000"},
      {-std::nextafter(1.0e7, 0.0), 24, 15, "-9999999.999999998000000"},
      // The double 1e23 is 99999999999999991611392: 23 digits, E = 23, and
      // 1e23 / 10^7 = 9999999999999999.16 rounds to the double 10^16. The
      // leading digits rounded up to 10^16, so the number shows as 10^16
      // followed by 7 zeros: 24 digits.
      {1.0e23, 30, 0, blanks(5) + "1" + zeros(23) + "."},
      {-1.0e23, 26, 0, "-1" + zeros(23) + "."},
      {-1.0e23, 25, 0, stars(25)},
      // The double 1e58 is 99999999999999994381...: below 10^58, so K has 58
      // digits (not 59), E = 58, and 1e58 / 1e42 (1e42 lies above 10^42) is
      // 10^16 - 1.01..., rounded to 9999999999999998.
      {1.0e58, 60, 0, " 9999999999999998" + zeros(42) + "."},
      // 1.5e253 has 254 digits: with the point it fills F255.0 exactly.
      {1.5e253, 255, 0, "15" + zeros(252) + "."},
      {-1.5e253, 255, 0, stars(255)},
      {1.5e254, 255, 0, stars(255)},
      // F255.254 of 0.5: K has 254 digits, E = 0, leading digits
      // 0.5 * 10^16; T = "." and 254 fraction digits, as wide as the field.
      {0.5, 255, 254, ".5" + zeros(253)},
      {0.5, 255, 253, "0.5" + zeros(252)},
      {1.0, 255, 255, stars(255)}, // 255 decimals leave no room for the point
  });
}

// The largest and smallest magnitudes in the program's fields and in the
// widest ones. The largest double has 309 digits before the point.
TEST_F(RenderFixed, ExtremesInEveryField) {
  struct Field {
    int width;
    int decimals;
    std::string tinyText; // the smallest subnormal: K = 0
  };
  const std::vector<Field> fields = {
      {8, 2, "    0.00"},     {15, 2, "           0.00"},           {10, 7, " 0.0000000"},
      {10, 5, "   0.00000"},  {24, 15, "       0.000000000000000"}, {1, 0, "*"},
      {2, 0, "0."},           {255, 0, blanks(253) + "0."},         {255, 254, "." + zeros(254)},
      {255, 255, stars(255)},
  };
  std::vector<FixedCase> cases;
  for (const Field& f : fields) {
    cases.push_back({kMax, f.width, f.decimals, stars(f.width)});
    cases.push_back({-kMax, f.width, f.decimals, stars(f.width)});
    cases.push_back({1.0e308, f.width, f.decimals, stars(f.width)});
    cases.push_back({1.0e255, f.width, f.decimals, stars(f.width)});
    cases.push_back({kTiny, f.width, f.decimals, f.tinyText});
    cases.push_back({-kTiny, f.width, f.decimals, f.tinyText});
  }
  expectFields(cases);
}

TEST_F(RenderFixed, InfinitiesAndNaNs) {
  expectFields({
      {kInf, 3, 0, "inf"},
      {-kInf, 3, 0, "***"},
      {-kInf, 4, 0, "-inf"},
      {kNaN, 2, 5, "**"},
      {kNegativeNaN, 4, 0, "-nan"},
      {kNegativeNaN, 24, 15, blanks(20) + "-nan"},
      {kInf, 255, 255, blanks(252) + "inf"},
  });
}

} // namespace

// The checked-in reference report (REFERENCE.REZ, a run with a zero time),
// derived line by line from the layout rules and from an in-process solve,
// independently of the report writers: if the writers and the reference ever
// agree on a wrong line, this test disagrees.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "lortest/elapsed_report.h"
#include "lortest/result_report.h"
#include "numerics/grid_problem.h"
#include "numerics/line_relaxation.h"
#include "numerics/residual.h"
#include "platform/platform.h"
#include "report/units.h"
#include "tests/support/child_process.h"
#include "tests/support/test_problems.h"

namespace {

GridProblem problem;

std::string rightJustify(const std::string& text, std::size_t width) {
  return std::string(width - text.size(), ' ') + text;
}

// F8.2 of a value known to lie between 10 and 30: K = the rounded product,
// three blanks, two integer digits, the point and two decimals.
std::string tableField(double value) {
  const long k = std::lrint(value * 100.0);
  const std::string cents = std::to_string(k % 100);
  return rightJustify(std::to_string(k / 100) + "." + (cents.size() == 1 ? "0" : "") + cents, 8);
}

std::vector<std::string> fixtureRecords() {
  const std::string bytes =
      testing_support::readFile(std::string(LORTEST_FIXTURE_DIR) + "/REFERENCE.REZ");
  std::vector<std::string> records;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    records.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "every record ends in CR LF";
  return records;
}

TEST(ReportFixture, FollowsTheRulesAndTheSolve) {
  testing_support::buildFixedProblem(problem);
  solveLineRelaxationPlain(problem);
  applyOperator(problem);
  const double errorSum = sumSquaredResidual(problem);

  const std::vector<std::string> records = fixtureRecords();
  ASSERT_EQ(records.size(), 17U) << "the report's sixteen records and the time's";

  EXPECT_EQ(records[0], " PRECISION   0.0000100  ALFA    1.70000");
  EXPECT_EQ(records[1], "ITERATIONS" + rightJustify(std::to_string(problem.iterations), 12));

  // The residual: fixed form in [2^-11, 1e7), else the exponent form with a
  // "D" and three exponent digits; either way the text reads back as the sum
  // to within the last of its sixteen digits.
  ASSERT_EQ(records[2].size(), 32U);
  EXPECT_EQ(records[2].substr(0, 8), "ERROR   ");
  std::string field = records[2].substr(8);
  const bool fixedForm = errorSum == 0.0 || (errorSum >= std::ldexp(1.0, -11) && errorSum < 1.0e7);
  if (fixedForm) {
    EXPECT_TRUE(std::regex_match(field, std::regex(R"( *[0-9]+\.[0-9]{15})"))) << field;
  } else {
    EXPECT_TRUE(std::regex_match(field, std::regex(R"(  [1-9]\.[0-9]{15}D[-+][0-9]{3})"))) << field;
    field[field.find('D')] = 'E';
  }
  EXPECT_NEAR(std::strtod(field.c_str(), nullptr), errorSum, std::fabs(errorSum) * 2.0e-15)
      << field;

  EXPECT_EQ(records[3], " SOLUTION - CONTROL POINTS");

  std::vector<double> diagonal;
  std::vector<double> antiDiagonal;
  for (int i = 1; i <= 50; ++i) {
    diagonal.push_back(problem.x[i + 50 * (i - 1) - 1]);
    antiDiagonal.push_back(problem.x[i + 50 * (50 - i) - 1]);
  }
  auto tableRecords = [](const std::vector<double>& values, std::size_t row) {
    std::string record;
    for (std::size_t i = 0; i < 10; ++i) {
      const double v = values[row * 10 + i];
      EXPECT_TRUE(v > 10.0 && v < 30.0) << v;
      record += tableField(v);
    }
    return record;
  };
  for (std::size_t row = 0; row < 5; ++row) {
    EXPECT_EQ(records[4 + row], tableRecords(diagonal, row)) << "diagonal row " << row;
    EXPECT_EQ(records[11 + row], tableRecords(antiDiagonal, row)) << "anti-diagonal row " << row;
  }
  EXPECT_EQ(records[9], "");
  EXPECT_EQ(records[10], "");
  // The elapsed time, zero: " TIMER = ", F15.2, " SEC".
  EXPECT_EQ(records[16], " TIMER = " + rightJustify("0.00", 15) + " SEC");
  // The first diagonal value sits at the corner tied to 30, the others shown
  // at corners tied to 10.
  EXPECT_GT(diagonal.front(), antiDiagonal.front());
  EXPECT_GT(diagonal.front(), diagonal.back());
}

// The run's arithmetic stays inside the normal range of doubles: from the
// assembly through the portable solver, the operator and the residual to the
// rendering of every number of the report, no result overflows and none is
// rounded in the subnormal range (the underflow flag), so the bits never
// depend on the exponent range. The x87 of 32-bit x86, which rounds to 53-bit
// significands but keeps a wider exponent range, differs from double
// arithmetic only beyond that range; the run takes the portable solver there,
// so it gives the same bits.
TEST(ReportFixture, RunStaysInTheNormalRangeOfDoubles) {
  platform::useFloatingPointFlags();
  const bool flagsRaised = platform::floatingPointFaultsSeen();
  platform::setFloatingPointTraps(false);
  if (!flagsRaised) GTEST_SKIP() << "software floating point raises no exception flags to read";

  testing_support::TempDir dir;
  testing_support::ChildOptions options;
  options.workDir = dir.path();
  const testing_support::ChildResult r = testing_support::runInChild(
      [] {
        // Nothing reads or clears the flags while the traps are off.
        platform::setFloatingPointTraps(false);
        testing_support::buildFixedProblem(problem);
        solveLineRelaxationOn(problem, SolverPath::scalar);
        applyOperator(problem);
        const double errorSum = sumSquaredResidual(problem);
        reportResults(kConsoleUnit, problem, errorSum);
        std::int32_t unit = kConsoleUnit;
        reportElapsed(unit); // the stopwatch never started: a zero time
        const int raised = std::fetestexcept(FE_ALL_EXCEPT);
        writeRecord(kConsoleUnit, (raised & FE_OVERFLOW) != 0 ? "overflow" : "no overflow");
        writeRecord(kConsoleUnit, (raised & FE_UNDERFLOW) != 0 ? "underflow" : "no underflow");
        endRun();
      },
      options);
  EXPECT_EQ(r.exitStatus, 0);
  const std::string fixture =
      testing_support::readFile(std::string(LORTEST_FIXTURE_DIR) + "/REFERENCE.REZ");
  EXPECT_EQ(r.output, fixture + "no overflow\r\nno underflow\r\n");
}

} // namespace

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/grid_problem.h"
#include "numerics/residual.h"
#include "tests/support/test_problems.h"

namespace {

GridProblem problem;

using testing_support::indexOf;

TEST(Residual, ZeroSolutionLeavesOnlyTheCornerTerms) {
  testing_support::buildFixedProblem(problem);
  applyOperator(problem);
  for (int k = 0; k < kGridPoints; ++k) ASSERT_EQ(problem.ax[k], 0.0) << k;
  EXPECT_EQ(sumSquaredResidual(problem), 4800.0); // 60^2 + 3 * 20^2
}

TEST(Residual, ConstantTenBalancesEveryRowButTheCorners) {
  testing_support::buildFixedProblem(problem);
  for (double& v : problem.x) v = 10.0;
  applyOperator(problem);
  for (int j = 1; j <= 50; ++j) {
    for (int i = 1; i <= 50; ++i) {
      const bool corner = (i == 1 || i == 50) && (j == 1 || j == 50);
      ASSERT_EQ(problem.ax[indexOf(i, j)], corner ? -20.0 : 0.0) << i << "," << j;
    }
  }
  EXPECT_EQ(sumSquaredResidual(problem), 1600.0); // 40^2 + 3 * 0^2
}

// A 3 by 3 grid in which every coupling and every unknown is a distinct power
// of two, so each present term shows as its own bit in ax. Terms present must
// be exactly the neighbours that exist.
TEST(Operator, TakesExactlyThePresentNeighbours) {
  testing_support::buildZeroedProblem(problem, 3, 3);
  for (int k = 0; k < 9; ++k) {
    problem.x[k] = std::ldexp(1.0, 4 * k); // 1, 16, 256, ...
    problem.diag[k] = 1.0;
    problem.along[k] = 2.0;  // times x(k+1) or x(k-1)
    problem.across[k] = 4.0; // times x(k+N) or x(k-N)
  }
  auto x = [](int k) { return std::ldexp(1.0, 4 * k); };
  // Point (2, 1): middle of the first line, no term 1.
  EXPECT_EQ(problem.ax[1], 0.0);
  applyOperator(problem);
  EXPECT_EQ(problem.ax[1], 2.0 * x(0) + x(1) + 2.0 * x(2) + 4.0 * x(4));
  // Point (2, 3): middle of the last line, no term 5.
  EXPECT_EQ(problem.ax[7], 4.0 * x(4) + 2.0 * x(6) + x(7) + 2.0 * x(8));
  // Point (1, 2): first of an inner line, no term 2.
  EXPECT_EQ(problem.ax[3], 4.0 * x(0) + x(3) + 2.0 * x(4) + 4.0 * x(6));
  // Point (3, 2): last of an inner line, no term 4.
  EXPECT_EQ(problem.ax[5], 4.0 * x(2) + 2.0 * x(4) + x(5) + 4.0 * x(8));
  // Corners.
  EXPECT_EQ(problem.ax[0], x(0) + 2.0 * x(1) + 4.0 * x(3));
  EXPECT_EQ(problem.ax[8], 4.0 * x(5) + 2.0 * x(7) + x(8));
}

// Terms of very different size: the running sum rounds after every addition,
// in the order across-before, along-before, diagonal, along-after, across-after.
TEST(Operator, AddsTermsInTheWrittenOrder) {
  testing_support::buildZeroedProblem(problem, 3, 3);
  for (int k = 0; k < 9; ++k) {
    problem.diag[k] = 1.0;
    problem.along[k] = 1.0;
    problem.across[k] = 1.0;
  }
  // Centre point k = 4: t1 = x(1), t2 = x(3), t3 = x(4), t4 = x(5), t5 = x(7).
  problem.x[1] = 1.0e16;
  problem.x[3] = 1.0;
  problem.x[4] = -1.0e16;
  problem.x[5] = 1.0;
  problem.x[7] = 1.0;
  applyOperator(problem);
  // ((((1e16 + 1) - 1e16) + 1) + 1) = 2, where the exact sum is 3.
  EXPECT_EQ(problem.ax[4], 2.0);
}

TEST(Operator, SingleLineTakesNoLineAfter) {
  testing_support::buildZeroedProblem(problem, 4, 1);
  for (int k = 0; k < 8; ++k) {
    problem.x[k] = 1.0;
    problem.diag[k] = -2.0;
    problem.along[k] = k == 3 ? 0.0 : 1.0;
    problem.across[k] = 100.0; // must not be used
  }
  problem.ax[4] = 7.0; // beyond the line: untouched
  applyOperator(problem);
  EXPECT_EQ(problem.ax[0], -1.0);
  EXPECT_EQ(problem.ax[1], 0.0);
  EXPECT_EQ(problem.ax[2], 0.0);
  EXPECT_EQ(problem.ax[3], -1.0);
  EXPECT_EQ(problem.ax[4], 7.0);
}

TEST(Residual, SumsLineByLineAndIsNeverNegative) {
  testing_support::buildZeroedProblem(problem, 2, 2);
  // Grid indices with the fixed line length: (1,1)=0, (2,1)=1, (1,2)=50, (2,2)=51.
  problem.rhs[0] = 1.0e8; // d^2 = 1e16
  problem.rhs[1] = 1.0;   // lost against 1e16
  problem.rhs[50] = -1.0e8;
  problem.rhs[51] = 3.0;
  problem.ax[51] = 1.0;     // d = 2
  problem.rhs[2] = 1.0e100; // outside the grid walk
  // ((((0 + 1e16) + 1) + 1e16) + 4) in doubles.
  const double expected = ((1.0e16 + 1.0) + 1.0e16) + 4.0;
  EXPECT_EQ(sumSquaredResidual(problem), expected);
  EXPECT_GE(sumSquaredResidual(problem), 0.0);
}

} // namespace

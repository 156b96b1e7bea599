#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "numerics/grid_problem.h"
#include "numerics/line_relaxation.h"
#include "numerics/residual.h"
#include "platform/platform.h"
#include "tests/support/test_problems.h"

namespace {

GridProblem problem;

void fixedProblem() { testing_support::buildFixedProblem(problem); }

// A problem of one or more lines built by hand; arrays zeroed.
void smallProblem(int n, int m, float alfa, float precision) {
  testing_support::buildZeroedProblem(problem, n, m, alfa, precision);
}

// Runs the solve with the run's floating-point traps on, so that a division
// by a zero pivot or an overflow would end the test process.
void solveTrapped() {
  platform::setFloatingPointTraps(true);
  solveLineRelaxationPlain(problem);
  platform::setFloatingPointTraps(false);
}

TEST(PlainSolver, SolvesTheFixedProblem) {
  fixedProblem();
  solveTrapped();
  EXPECT_EQ(problem.iterations, 2262);
  for (int k = 0; k < kGridPoints; ++k) {
    ASSERT_GT(problem.x[k], 10.0 - 1.0e-2) << k;
    ASSERT_LT(problem.x[k], 30.0 + 1.0e-2) << k;
  }
  applyOperator(problem);
  EXPECT_LT(sumSquaredResidual(problem), 1.0e-6);
}

TEST(PlainSolver, AlreadySolvedProblemTakesOneSweep) {
  // -2 x1 + x2 = -1, x1 - 2 x2 = -1 has the solution 1, 1.
  smallProblem(2, 1, 1.0F, 0.0F);
  problem.diag[0] = problem.diag[1] = -2.0;
  problem.along[0] = 1.0;
  problem.rhs[0] = problem.rhs[1] = -1.0;
  problem.x[0] = problem.x[1] = 1.0;
  problem.iterations = 99;
  solveTrapped();
  EXPECT_EQ(problem.iterations, 1);
  EXPECT_EQ(problem.x[0], 1.0);
  EXPECT_EQ(problem.x[1], 1.0);
}

TEST(PlainSolver, SingleLineIsSolvedExactlyWithoutNeighbourLines) {
  // With alfa = 1 one sweep gives the line solution; the second sees no change.
  // across and the values past the line must play no part.
  smallProblem(2, 1, 1.0F, 0.0F);
  // ratio(1) = -0.5, pivot(2) = -1.5, partial = 0.5, (-1 - 0.5) / -1.5 = 1,
  // back substitution 0.5 + 0.5 * 1 = 1: every step exact.
  for (int i = 0; i < 2; ++i) {
    problem.diag[i] = -2.0;
    problem.rhs[i] = -1.0;
    problem.across[i] = 1.0e300;
    problem.x[i + 2] = 1.0e300;
  }
  problem.along[0] = 1.0;
  solveTrapped();
  EXPECT_EQ(problem.iterations, 2);
  EXPECT_EQ(problem.x[0], 1.0);
  EXPECT_EQ(problem.x[1], 1.0);
  EXPECT_EQ(problem.x[2], 1.0e300);
}

TEST(PlainSolver, NegativeZeroFirstDiagonalCountsAsZero) {
  for (const double zero : {0.0, -0.0}) {
    smallProblem(2, 1, 1.0F, 0.5F);
    problem.diag[0] = zero;
    problem.diag[1] = -2.0;
    problem.along[0] = 1.0;
    problem.rhs[0] = 5.0;
    problem.rhs[1] = -4.0;
    solveTrapped();
    // ratio(1) = partial(1) = +0: x1 = 0 - (0 - (+0 - +0 * 2)) = +0, x2 = -4 / -2.
    EXPECT_EQ(problem.iterations, 2) << zero;
    EXPECT_EQ(problem.x[0], 0.0);
    EXPECT_FALSE(std::signbit(problem.x[0])) << "first point of the line is -0.0";
    EXPECT_EQ(problem.x[1], 2.0);
  }
}

TEST(PlainSolver, ZeroPivotInMidLineGivesZerosThereOnly) {
  // pivot(2) = 1 - 1 * (1 / 1) = 0 exactly: ratio(2) = partial(2) = 0, and
  // position 3 goes on with pivot(3) = diag(3) - along(2) * 0.
  smallProblem(3, 1, 1.0F, 1.0e30F);
  problem.diag[0] = 1.0;
  problem.diag[1] = 1.0;
  problem.diag[2] = 4.0;
  problem.along[0] = 1.0;
  problem.along[1] = 3.0;
  problem.rhs[0] = 6.0;
  problem.rhs[1] = 100.0;
  problem.rhs[2] = 8.0;
  solveTrapped();
  EXPECT_EQ(problem.iterations, 1);
  // partial = 6, 0, (8 - 3 * 0) / 4 = 2; back substitution:
  // partial(2) = 0 - 0 * 2 = 0, partial(1) = 6 - 1 * 0 = 6.
  EXPECT_EQ(problem.x[0], 6.0);
  EXPECT_EQ(problem.x[1], 0.0);
  EXPECT_EQ(problem.x[2], 2.0);
}

TEST(PlainSolver, ChangeEqualToPrecisionPasses) {
  // One unknown, diag 1, rhs 0.25, x starting at 0, alfa 1: the change is
  // exactly 0.25. A precision of 0.25 passes the test, a smaller one does not.
  for (const float precision : {0.25F, 0.2F}) {
    smallProblem(1, 1, 1.0F, precision);
    problem.diag[0] = 1.0;
    problem.rhs[0] = 0.25;
    solveTrapped();
    EXPECT_EQ(problem.iterations, precision == 0.25F ? 1 : 2) << precision;
  }
}

TEST(PlainSolver, RerunStartsCountingAgain) {
  fixedProblem();
  solveLineRelaxationPlain(problem);
  GridProblem first;
  std::memcpy(&first, &problem, sizeof problem);
  solveTrapped();
  EXPECT_GE(problem.iterations, 1);
  EXPECT_LT(problem.iterations, first.iterations);
  for (int k = 0; k < kGridPoints; ++k) ASSERT_NEAR(problem.x[k], first.x[k], 1.0e-4) << k;
}

TEST(PlainSolver, LinesTakeTheLineBeforeFromThisSweep) {
  // Two lines of one point each: x1 = (r1 - c x2) / d1 with x2 from the last
  // sweep, then x2 = (r2 - c x1) / d2 with the new x1 (Gauss-Seidel order).
  smallProblem(1, 2, 1.0F, 0.0F);
  problem.diag[0] = problem.diag[1] = 2.0;
  problem.across[0] = 1.0;
  problem.rhs[0] = 4.0;
  problem.rhs[1] = 8.0;
  problem.x[1] = 2.0;
  platform::setFloatingPointTraps(true);
  // Exact fixed point: x1 = 0, x2 = 4. Sweep 1: x1 = (4 - 2) / 2 = 1,
  // x2 = (8 - 1) / 2 = 3.5. Check the first sweep by a precision so large
  // that one sweep always passes.
  problem.precision = 1.0e30F;
  solveLineRelaxationPlain(problem);
  platform::setFloatingPointTraps(false);
  EXPECT_EQ(problem.iterations, 1);
  EXPECT_EQ(problem.x[0], 1.0);
  EXPECT_EQ(problem.x[1], 3.5);
}

} // namespace

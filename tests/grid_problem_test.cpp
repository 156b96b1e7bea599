/*
 * Checks assembleProblem on a 50 by 50 grid: x starts at zero, couplings are one but zero on the
 * last column and row, and the diagonal holds minus the neighbour count with corners lowered to
 * minus four. The fixture first fills the shared problem with 0x5A bytes, so any field the
 * assembly skips keeps that pattern; later tests rely on this to show that N, NN, iterations and
 * ax stay untouched and that repeated assembly is bit-identical.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "numerics/grid_problem.h"
#include "tests/support/test_problems.h"

namespace {

GridProblem problem;

using testing_support::indexOf;

class AssembledProblem : public ::testing::Test {
protected:
  void SetUp() override {
    std::memset(&problem, 0x5A, sizeof problem); // garbage everywhere
    problem.M = 50;
    assembleProblem(problem);
  }
};

TEST_F(AssembledProblem, StartsFromZeroWithUnitCouplingsCutAtTheEdges) {
  for (int j = 1; j <= 50; ++j) {
    for (int i = 1; i <= 50; ++i) {
      const int k = indexOf(i, j);
      EXPECT_EQ(problem.x[k], 0.0) << i << "," << j;
      EXPECT_EQ(problem.along[k], i == 50 ? 0.0 : 1.0) << i << "," << j;
      EXPECT_EQ(problem.across[k], j == 50 ? 0.0 : 1.0) << i << "," << j;
    }
  }
}

TEST_F(AssembledProblem, DiagonalIsMinusTheNeighbourCountWithCornersLowered) {
  int minusFour = 0;
  int minusThree = 0;
  for (int j = 1; j <= 50; ++j) {
    for (int i = 1; i <= 50; ++i) {
      const double d = problem.diag[indexOf(i, j)];
      const bool edgeI = i == 1 || i == 50;
      const bool edgeJ = j == 1 || j == 50;
      // A side point that is not a corner has one true flag, hence three neighbours; corners have
      // both flags true and keep -4.
      EXPECT_EQ(d, edgeI != edgeJ ? -3.0 : -4.0) << i << "," << j;
      if (d == -4.0) ++minusFour;
      if (d == -3.0) ++minusThree;
    }
  }
  // 48 * 48 interior points plus the 4 corners give 2308; the sides hold 4 * 48 = 192.
  EXPECT_EQ(minusFour, 2304 + 4);
  EXPECT_EQ(minusThree, 192);
}

TEST_F(AssembledProblem, RightHandSideHoldsOnlyTheCornerTerms) {
  double sum = 0.0;
  for (int k = 0; k < kGridPoints; ++k) sum += problem.rhs[k];
  // -60 + 3 * -20 = -120, so the other points must sum to zero.
  EXPECT_EQ(sum, -120.0);
  EXPECT_EQ(problem.rhs[indexOf(1, 1)], -60.0);
  EXPECT_EQ(problem.rhs[indexOf(50, 1)], -20.0);
  EXPECT_EQ(problem.rhs[indexOf(1, 50)], -20.0);
  EXPECT_EQ(problem.rhs[indexOf(50, 50)], -20.0);
  EXPECT_EQ(problem.rhs[indexOf(2, 1)], 0.0);
}

TEST_F(AssembledProblem, LeavesScalarsAndOperatorResultAlone) {
  GridProblem before;
  std::memcpy(&before, &problem, sizeof problem);
  assembleProblem(problem);
  // Bit for bit on purpose (a -0.0 for a +0.0 is a difference); GridProblem has no padding.
  static_assert(sizeof(GridProblem) == 6 * sizeof(double) * kGridPoints + 6 * sizeof(std::int32_t));
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  EXPECT_EQ(std::memcmp(&before, &problem, sizeof problem), 0) << "second assembly differs";
  // Built the same way as the fixture's fill, so an untouched int32 field equals it byte for byte.
  std::int32_t garbage;
  std::memset(&garbage, 0x5A, sizeof garbage);
  EXPECT_EQ(problem.N, garbage);
  EXPECT_EQ(problem.NN, garbage);
  EXPECT_EQ(problem.iterations, garbage);
  unsigned char ax0[sizeof(double)];
  std::memcpy(ax0, &problem.ax[0], sizeof ax0);
  EXPECT_EQ(ax0[0], 0x5A);
}

TEST(Assembly, SecondCallResetsASolvedGrid) {
  // Reference assembly; x, diag and rhs are then spoiled, and reassembly must restore them
  // exactly.
  testing_support::buildFixedProblem(problem);
  GridProblem first;
  std::memcpy(&first, &problem, sizeof problem);
  for (int k = 0; k < kGridPoints; ++k) {
    problem.x[k] = 17.0;
    problem.diag[k] = 3.0;
    problem.rhs[k] = -1.0;
  }
  assembleProblem(problem);
  // Bit for bit on purpose: a -0.0 for a +0.0 is a difference.
  // NOLINTBEGIN(bugprone-suspicious-memory-comparison)
  EXPECT_EQ(std::memcmp(problem.diag, first.diag, sizeof first.diag), 0);
  EXPECT_EQ(std::memcmp(problem.x, first.x, sizeof first.x), 0);
  EXPECT_EQ(std::memcmp(problem.rhs, first.rhs, sizeof first.rhs), 0);
  // NOLINTEND(bugprone-suspicious-memory-comparison)
}

} // namespace

// Every solver path against the plain solver: the same x bits, every point of
// the 2500 (those past N*M untouched), and the same sweep count, on the fixed
// problem and on generated ones, through the class table of the lane solver
// and through its lane rows.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "numerics/grid_problem.h"
#include "numerics/lane_solver.h"
#include "numerics/line_relaxation.h"
#include "numerics/path_table.h"
#include "platform/platform.h"
#include "tests/support/sanitizers.h"
#include "tests/support/test_problems.h"

namespace {

using testing_support::buildDecoupledProblem;
using testing_support::buildFixedProblem;
using testing_support::ProblemGenerator;
using testing_support::ProblemKind;
using testing_support::problemKindName;

GridProblem original; // the problem before any solve
GridProblem expected; // after the plain solve
GridProblem actual;   // after the path's solve

constexpr int kSweepLimit = 300; // generated problems need not converge

// First point where the two x arrays differ in their bits, or -1.
int firstDifference(const GridProblem& a, const GridProblem& b) {
  for (int k = 0; k < kGridPoints; ++k) {
    if (std::bit_cast<std::uint64_t>(a.x[k]) != std::bit_cast<std::uint64_t>(b.x[k])) return k;
  }
  return -1;
}

// Plain solve of `original` into `expected`, with the traps off; true when it
// raised none of the trapped exceptions, so that it would run with the traps
// on as well.
bool solvePlainAndClassify(int sweepLimit) {
  std::memcpy(&expected, &original, sizeof original);
  platform::setFloatingPointTraps(false); // also clears the exception flags
  solveLineRelaxationPlain(expected, sweepLimit);
  return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) == 0;
}

// True where the arithmetic raises the exception flags that
// solvePlainAndClassify reads; software floating point (armel) raises none.
bool flagsRaised() {
  platform::useFloatingPointFlags();
  const bool raised = platform::floatingPointFaultsSeen();
  platform::setFloatingPointTraps(false);
  return raised;
}

// Solves `original` on the path into `actual`, with the traps on when asked:
// a trap ends the test program.
void solveOn(SolverPath path, int sweepLimit, bool trapped) {
  std::memcpy(&actual, &original, sizeof original);
  platform::setFloatingPointTraps(trapped);
  solveLineRelaxationOn(actual, path, sweepLimit);
  platform::setFloatingPointTraps(false);
}

void expectSameSolve(const std::string& what, SolverPath path) {
  EXPECT_EQ(actual.iterations, expected.iterations) << what << " on " << solverPathName(path);
  const int k = firstDifference(actual, expected);
  EXPECT_EQ(k, -1) << what << " on " << solverPathName(path) << ": x[" << k << "] is "
                   << (k < 0 ? 0.0 : actual.x[k]) << ", plain gives "
                   << (k < 0 ? 0.0 : expected.x[k]);
}

// Classes the path's kernel takes from its table (0: lane rows only).
int tableSizeOf(SolverPath path) { return lane_solver::kernelOf(path).tableSize; }

TEST(FastSolver, EveryPathGivesThePlainBitsOnTheFixedProblem) {
  buildFixedProblem(original);
  // The first line, the last, those between, and the pad lanes: the vector
  // kernels take the fixed problem's coefficients from their tables.
  EXPECT_EQ(lane_solver::classCount(original), 4);
  ASSERT_TRUE(solvePlainAndClassify(0));
  ASSERT_EQ(expected.iterations, 2262);
  const SolverPaths paths = supportedSolverPaths();
  for (int p = 0; p < paths.count; ++p) {
    solveOn(paths.path[p], 0, true);
    expectSameSolve("fixed problem", paths.path[p]);
  }

  // The production entry, as the program calls it.
  std::memcpy(&actual, &original, sizeof original);
  platform::setFloatingPointTraps(true);
  solveLineRelaxation(actual);
  platform::setFloatingPointTraps(false);
  expectSameSolve("solveLineRelaxation", fastestSolverPath());
}

// The paths this processor runs, when the test is run on a processor model
// whose instruction sets are known (an emulator's: tests/CMakeLists.txt sets
// LORTEST_EXPECTED_SOLVER_PATHS, e.g. "scalar avx2"), so that the tests
// beside it are known to have run every path the model has, and only those.
TEST(FastSolver, PathsOfAKnownProcessor) {
  const char* expectedPaths = std::getenv("LORTEST_EXPECTED_SOLVER_PATHS");
  if (expectedPaths == nullptr) GTEST_SKIP() << "the processor's instruction sets are not given";
  const SolverPaths paths = supportedSolverPaths();
  std::string names;
  for (int p = 0; p < paths.count; ++p) {
    if (p > 0) names += ' ';
    names += solverPathName(paths.path[p]);
  }
  EXPECT_EQ(names, expectedPaths);
  EXPECT_EQ(solverPathName(fastestSolverPath()), solverPathName(paths.path[paths.count - 1]));
}

// A path this processor cannot run falls back to the scalar one: every request
// gives the plain bits.
TEST(FastSolver, EveryRequestedPathGivesThePlainBits) {
  buildFixedProblem(original);
  original.precision = 1.0e-2F;
  ASSERT_TRUE(solvePlainAndClassify(0));
  for (const PathRow& row : kPathRows) {
    solveOn(row.path, 0, true);
    expectSameSolve("any requested path", row.path);
  }
}

struct Tally {
  int trapped = 0;                   // cases run with the traps on
  int untrapped = 0;                 // cases whose plain solve raised an exception
  int fromTable[kSolverPathCount]{}; // cases per path whose coefficients came from its table
  int fromRows[kSolverPathCount]{};  // cases per path whose coefficients came from lane rows
};

// Solves `original` on every path and compares, with the traps on when the
// plain solve raised no exception.
void checkEveryPath(const std::string& what, int sweepLimit, Tally& tally) {
  const bool trapFree = solvePlainAndClassify(sweepLimit);
  (trapFree ? tally.trapped : tally.untrapped) += 1;
  const int classes = lane_solver::classCount(original);
  const SolverPaths paths = supportedSolverPaths();
  for (int p = 0; p < paths.count; ++p) {
    const int path = static_cast<int>(paths.path[p]);
    (classes <= tableSizeOf(paths.path[p]) ? tally.fromTable : tally.fromRows)[path] += 1;
    solveOn(paths.path[p], sweepLimit, trapFree);
    expectSameSolve(what, paths.path[p]);
  }
}

std::string describe(ProblemKind kind, int n, int m, int index) {
  return std::string(problemKindName(kind)) + " problem #" + std::to_string(index) +
         ", N=" + std::to_string(n) + " M=" + std::to_string(m);
}

TEST(FastSolver, EveryPathGivesThePlainBitsOnGeneratedProblems) {
  ProblemGenerator generator(0x5EED0007ULL);
  const ProblemKind kinds[] = {ProblemKind::dominant,    ProblemKind::lateFlag,
                               ProblemKind::oneSweep,    ProblemKind::zeroPivots,
                               ProblemKind::signedZeros, ProblemKind::neverPasses,
                               ProblemKind::notFinite,   ProblemKind::fewColumns};
  Tally sources; // which coefficient source each path took, over all kinds
  // Edge sizes first, then random ones.
  const int edgeSizes[][2] = {{1, 1},  {1, 2},  {2, 1},  {1, 50},  {50, 1},  {2, 2},  {3, 3},
                              {50, 2}, {50, 3}, {7, 49}, {49, 48}, {50, 50}, {40, 62}};
  for (const ProblemKind kind : kinds) {
    Tally tally;
    int index = 0;
    // Non-finite values spread through the couplings: compare them after a
    // few sweeps, before everything is NaN.
    auto limit = [&] {
      return kind == ProblemKind::notFinite ? generator.size(1, 4) : kSweepLimit;
    };
    for (const auto& size : edgeSizes) {
      generator.fill(original, kind, size[0], size[1]);
      checkEveryPath(describe(kind, size[0], size[1], index++), limit(), tally);
    }
    for (int c = 0; c < 20; ++c) {
      const int n = generator.size(1, 50);
      const int m = generator.size(1, 50);
      generator.fill(original, kind, n, m);
      checkEveryPath(describe(kind, n, m, index++), limit(), tally);
    }
    // The comparison with the traps on is the point of all but the last kind.
    // Software floating point raises no flag to tell the two apart: every case
    // counts as trapped there, and the traps see nothing.
    if (!flagsRaised()) {
      EXPECT_EQ(tally.untrapped, 0);
    } else if (kind != ProblemKind::notFinite) {
      EXPECT_GT(tally.trapped, tally.untrapped) << problemKindName(kind);
    } else {
      EXPECT_GT(tally.untrapped, 0);
    }
    for (int p = 0; p < kSolverPathCount; ++p) {
      sources.fromTable[p] += tally.fromTable[p];
      sources.fromRows[p] += tally.fromRows[p];
    }
    if (HasFailure()) break;
  }
  // Every path with a table met problems that fit it and problems that do not.
  const SolverPaths paths = supportedSolverPaths();
  for (int p = 0; p < paths.count; ++p) {
    const int path = static_cast<int>(paths.path[p]);
    EXPECT_GT(sources.fromRows[path], 0) << solverPathName(paths.path[p]);
    if (tableSizeOf(paths.path[p]) > 0) {
      EXPECT_GT(sources.fromTable[path], 20) << solverPathName(paths.path[p]);
    }
  }
}

// Problems built by hand for what random ones hardly meet.
struct HandCase {
  const char* name;
  int sweepLimit;
  void (*build)(GridProblem& problem);
};

const HandCase kHandCases[] = {
    // One change exactly equal to precision passes the test: one sweep.
    {"change equal to precision", 0,
     [](GridProblem& problem) {
       buildDecoupledProblem(problem, 2, 3);
       problem.precision = 0.25F;
       problem.rhs[3] = 0.25;
     }},
    // Line 2 starts at 1e308, weakly tied to line 1 and strongly to line 3.
    // The plain solver renews line 2 before line 3 reads it; a step that
    // eliminates line 1 while lane 1 (line 3) idles must not multiply the
    // 1e308 by line 3's coupling, which would overflow.
    {"idle lane next to a huge value", 0,
     [](GridProblem& problem) {
       buildDecoupledProblem(problem, 1, 4);
       problem.precision = INFINITY;
       problem.x[1] = 1.0e308;
       problem.across[0] = 1.0e-10;
       problem.across[1] = 10.0;
       problem.across[2] = 1.0;
     }},
    // One sweep renews line 2 to 1e308, strongly tied to line 1 and weakly
    // to line 3. No line reads it afterwards, so the plain solver never
    // multiplies it by line 1's coupling; an idle lane 0 (line 1) in the step
    // of line 3 must not either.
    {"idle lane below a renewed huge value", 0,
     [](GridProblem& problem) {
       buildDecoupledProblem(problem, 1, 3);
       problem.precision = INFINITY;
       problem.rhs[1] = 1.0e308;
       problem.across[0] = 10.0;
       problem.across[1] = 1.0e-10;
     }},
    // Line 3's huge right-hand side is cancelled by line 2's value in the
    // plain solver before the division by a tiny diagonal; an idle lane 1
    // (line 3) in the step of line 1 must not divide it alone.
    {"idle lane with a huge right-hand side", 0,
     [](GridProblem& problem) {
       buildDecoupledProblem(problem, 1, 3);
       problem.precision = INFINITY;
       problem.rhs[1] = 1.0e300;
       problem.across[1] = 1.0;
       problem.rhs[2] = 1.0e300;
       problem.diag[2] = 1.0e-10;
     }},
    // Line 3 starts at its solution 1.5e308 with alfa 1.7: relaxed in place
    // it stays, but relaxed toward zero as an idle lane it would overflow.
    {"idle lane relaxing a huge value", 0,
     [](GridProblem& problem) {
       buildDecoupledProblem(problem, 1, 3);
       problem.precision = INFINITY;
       problem.alfa = 1.7F;
       problem.x[2] = 1.5e308;
       problem.rhs[2] = 1.5e308;
     }},
    // A NaN at (2, 2) next to line 1, whose pivot at position 2 is zero:
    // line 1 never divides there, so the NaN stays in its point and line 1
    // stays finite. Line 2 is the last line: nothing past it may carry the
    // NaN back either.
    {"NaN beside a zero pivot", 3,
     [](GridProblem& problem) {
       buildDecoupledProblem(problem, 3, 2);
       problem.precision = 1.0e-6F;
       problem.alfa = 1.5F;
       problem.diag[0] = 1.0;
       problem.along[0] = 1.0;
       problem.diag[1] = 1.0; // pivot 1 - 1 * (1 / 1) = +0.0
       problem.along[1] = 0.5;
       for (int k = 0; k < 6; ++k) {
         problem.rhs[k] = 1.0 + k;
         problem.across[k] = k < 3 ? 0.5 : 0.0;
       }
       problem.x[4] = NAN;
     }},
    // The same in the last of three lines, whose middle line has the zero
    // pivot.
    {"NaN in the last line", 3,
     [](GridProblem& problem) {
       buildDecoupledProblem(problem, 3, 3);
       problem.precision = 1.0e-6F;
       problem.diag[3] = 1.0;
       problem.along[3] = 1.0;
       problem.diag[4] = 1.0;
       for (int k = 0; k < 9; ++k) {
         problem.rhs[k] = 1.0 + k;
         problem.across[k] = k < 6 ? 0.25 : 0.0;
       }
       problem.x[7] = NAN;
     }},
};

TEST(FastSolver, EveryPathGivesThePlainBitsOnHandBuiltProblems) {
  Tally tally;
  for (const HandCase& hand : kHandCases) {
    hand.build(original);
    checkEveryPath(hand.name, hand.sweepLimit, tally);
  }
}

#if !defined(_WIN32)
long minorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The run prepares the solver's storage before it starts the stopwatch, so
// that the timed solve meets no page faults. In a child process, whose pages
// all stay shared with this one until it first writes them, the production
// solve after the preparation meets fewer than a handful; without it, one per
// page of the lane store that it writes (the coefficients' table, both
// parities' unknowns and the partial solutions: more than eight pages), which
// the plain solver never touches: a fixed problem sent to the plain solver
// gives the same bits, and only this sees it. This counts faults; it times
// nothing.
TEST(FastSolver, PreparedSolveMeetsNoPageFaults) {
#if defined(LORTEST_UNDER_EMULATOR)
  GTEST_SKIP() << "under an emulator the page faults counted are the emulator's own";
#endif
  // AddressSanitizer's shadow memory and its stack frames on the heap fault
  // pages of their own.
  if (testing_support::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer faults pages of its own in the solve";
  constexpr int kStorePagesWritten = 8; // fewer than the lane store's pages that the solve writes
  const struct {
    const char* what;
    bool prepared;
    int fewest; // page faults in the solve, at least
    int most;   // and at most
  } cases[] = {
      {"prepared", true, 0, 4},
      {"unprepared", false, kStorePagesWritten, 99},
  };
  for (const auto& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      buildFixedProblem(actual);
      if (c.prepared) prepareLineRelaxation();
      const long before = minorPageFaults();
      solveLineRelaxation(actual);
      const long faults = minorPageFaults() - before;
      _exit(faults < 100 ? static_cast<int>(faults) : 100);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_GE(WEXITSTATUS(status), c.fewest) << c.what << ": minor page faults in the solve";
    EXPECT_LE(WEXITSTATUS(status), c.most) << c.what << ": minor page faults in the solve";
  }
}
#endif

} // namespace

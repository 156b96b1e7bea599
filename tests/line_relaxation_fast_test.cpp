// Every solver path against the plain solver: the same x bits, every point of
// the 2500 (those past N*M untouched), and the same sweep count, on the fixed
// problem and on generated ones, through the class table of the lane solver
// and through its lane rows.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "driver/run.h"
#include "numerics/grid_problem.h"
#include "numerics/lane_layout.h"
#include "numerics/line_relaxation.h"
#include "platform/platform.h"

namespace {

GridProblem original; // the problem before any solve
GridProblem expected; // after the plain solve
GridProblem actual;   // after the path's solve

constexpr int kSweepLimit = 300; // generated problems need not converge

void setFixedProblem(GridProblem& problem) {
  setProblemParameters(problem);
  assembleProblem(problem);
}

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
int tableSizeOf(SolverPath path) {
  switch (path) {
  case SolverPath::Avx2: return lanes::avx2Kernel().tableSize;
  case SolverPath::Avx512: return lanes::avx512Kernel().tableSize;
  case SolverPath::Scalar: break;
  }
  return lanes::scalarKernel().tableSize;
}

TEST(FastSolver, EveryPathGivesThePlainBitsOnTheFixedProblem) {
  setFixedProblem(original);
  // The first line, the last, those between, and the pad lanes: the vector
  // kernels take the fixed problem's coefficients from their tables.
  EXPECT_EQ(lanes::classCount(original), 4);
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

TEST(FastSolver, PathListStartsWithScalarAndEndsWithTheFastest) {
  const SolverPaths paths = supportedSolverPaths();
  ASSERT_GE(paths.count, 1);
  ASSERT_LE(paths.count, 3);
  EXPECT_EQ(paths.path[0], SolverPath::Scalar);
  EXPECT_EQ(fastestSolverPath(), paths.path[paths.count - 1]);
  // Without AVX-512 and AVX2 a request for them still gives the plain bits (scalar).
  setFixedProblem(original);
  original.precision = 1.0e-2F;
  ASSERT_TRUE(solvePlainAndClassify(0));
  for (const SolverPath path : {SolverPath::Scalar, SolverPath::Avx2, SolverPath::Avx512}) {
    solveOn(path, 0, true);
    expectSameSolve("any requested path", path);
  }
}

// Kinds of generated problems.
enum class Kind {
  Dominant,    // random couplings, diagonal outweighing them: converges
  LateFlag,    // only the last lines move at first: flags set late in the sweep
  OneSweep,    // precision so coarse that the first sweep passes
  ZeroPivots,  // first diagonals and pivots of +0.0 and -0.0
  SignedZeros, // zeros of both signs everywhere, few other values
  NeverPasses, // negative precision: runs to the sweep limit
  NotFinite,   // values that overflow to inf and NaN (traps off)
  FewColumns,  // lines alike but for x: few classes, coefficients from the table
};

const char* kindName(Kind kind) {
  switch (kind) {
  case Kind::Dominant: return "dominant";
  case Kind::LateFlag: return "late flag";
  case Kind::OneSweep: return "one sweep";
  case Kind::ZeroPivots: return "zero pivots";
  case Kind::SignedZeros: return "signed zeros";
  case Kind::NeverPasses: return "never passes";
  case Kind::NotFinite: return "not finite";
  case Kind::FewColumns: return "few columns";
  }
  return "?";
}

class Generator {
public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  int size(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // Fills `problem` with an n by m problem of the kind. Points past n*m get
  // garbage that no solver may touch or read.
  void fill(GridProblem& problem, Kind kind, int n, int m) {
    for (int k = 0; k < kGridPoints; ++k) {
      problem.diag[k] = problem.x[k] = problem.rhs[k] = problem.along[k] = problem.across[k] =
          1.0e300;
      problem.ax[k] = 0.0;
    }
    problem.N = n;
    problem.M = m;
    problem.NN = n * m;
    problem.iterations = -7;
    problem.alfa = static_cast<float>(uniform(0.6, 1.9));
    problem.precision = static_cast<float>(std::pow(10.0, uniform(-7.0, -2.0)));

    const double acrossScale = kind == Kind::LateFlag ? 1.0e-3 : 1.0;
    for (int k = 0; k < n * m; ++k) {
      problem.along[k] = uniform(-1.0, 1.0);
      problem.across[k] = acrossScale * uniform(-1.0, 1.0);
      problem.rhs[k] = uniform(-10.0, 10.0);
      problem.x[k] = uniform(-1.0, 1.0);
    }
    // The couplings past the end of a line and past the last line are never
    // used as couplings; leave some of them large.
    for (int j = 0; j < m; ++j) {
      if (chance(0.3)) problem.along[n * j + n - 1] = 1.0e200;
    }
    for (int i = 0; i < n; ++i) {
      if (chance(0.3)) problem.across[n * (m - 1) + i] = -1.0e200;
    }
    // Diagonal outweighing the couplings of its row.
    for (int k = 0; k < n * m; ++k) {
      const int i = k % n;
      const int j = k / n;
      double weight = 0.0;
      if (i > 0) weight += std::fabs(problem.along[k - 1]);
      if (i < n - 1) weight += std::fabs(problem.along[k]);
      if (j > 0) weight += std::fabs(problem.across[k - n]);
      if (j < m - 1) weight += std::fabs(problem.across[k]);
      problem.diag[k] = -(weight * uniform(1.05, 2.0) + 0.1);
    }

    switch (kind) {
    case Kind::Dominant: break;
    case Kind::LateFlag:
      // Everything at its solution of zero but the last line, which has to
      // move: the first sweeps see changes only there, and later sweeps see
      // them fade line by line from the end.
      problem.precision = static_cast<float>(std::pow(10.0, uniform(-6.0, -3.0)));
      for (int k = 0; k < n * m; ++k) {
        problem.x[k] = 0.0;
        problem.rhs[k] = k >= n * (m - 1) ? uniform(-10.0, 10.0) : 0.0;
      }
      break;
    case Kind::OneSweep: problem.precision = chance(0.5) ? 1.0e30F : INFINITY; break;
    case Kind::ZeroPivots: placeZeroPivots(problem, n, m); break;
    case Kind::SignedZeros:
      for (int k = 0; k < n * m; ++k) {
        problem.rhs[k] = chance(0.8) ? (chance(0.5) ? 0.0 : -0.0) : uniform(-1.0, 1.0);
        problem.x[k] = chance(0.8) ? (chance(0.5) ? 0.0 : -0.0) : uniform(-1.0, 1.0);
        if (chance(0.5)) problem.along[k] = chance(0.5) ? 0.0 : -0.0;
        if (chance(0.5)) problem.across[k] = chance(0.5) ? 0.0 : -0.0;
      }
      if (chance(0.5)) placeZeroPivots(problem, n, m);
      break;
    case Kind::NeverPasses: problem.precision = -1.0F; break;
    case Kind::FewColumns: repeatColumns(problem, n, m); break;
    case Kind::NotFinite:
      if (chance(0.5)) placeZeroPivots(problem, n, m);
      for (int k = 0; k < n * m; ++k) {
        if (chance(0.2)) problem.rhs[k] = 1.0e308 * uniform(-1.0, 1.0);
        if (chance(0.1)) problem.diag[k] = 1.0e-300;
        if (chance(0.05)) problem.x[k] = chance(0.5) ? INFINITY : NAN;
      }
      break;
    }
  }

private:
  // Every line a copy of one of one to four prototype lines, with couplings
  // to the neighbour lines that depend on the position alone: the lines
  // between the first and the last fall into as many classes as there are
  // prototypes; x stays random. Sometimes with zero pivots in a prototype.
  void repeatColumns(GridProblem& problem, int n, int m) {
    const int prototypes = size(1, 4);
    for (int j = 1; j < m; ++j) {
      const int from = size(0, prototypes - 1); // line 0..prototypes-1 is the prototype
      if (j < prototypes) continue;
      for (int i = 0; i < n; ++i) {
        const int k = n * j + i;
        problem.diag[k] = problem.diag[n * from + i];
        problem.along[k] = problem.along[n * from + i];
        problem.rhs[k] = problem.rhs[n * from + i];
      }
    }
    for (int k = n; k < n * m; ++k) problem.across[k] = problem.across[k % n];
    // Diagonals of the prototypes outweighing their couplings.
    for (int k = 0; k < n * m; ++k) {
      const int i = k % n;
      double weight = 2.0 * std::fabs(problem.across[i]);
      if (i > 0) weight += std::fabs(problem.along[k - 1]);
      if (i < n - 1) weight += std::fabs(problem.along[k]);
      if (k < n * prototypes || k >= n) problem.diag[k] = -(weight * 1.5 + 0.1);
    }
    if (chance(0.3)) {
      placeZeroPivots(problem, n, 1);
      for (int k = n; k < n * m; ++k) {
        problem.diag[k] = problem.diag[k % n];
        problem.along[k] = problem.along[k % n];
      }
    }
  }

  // Zero first diagonals of both signs, and mid-line pivots that come out as
  // exactly +0.0 (diag equal to the product subtracted from it) or -0.0.
  void placeZeroPivots(GridProblem& problem, int n, int m) {
    for (int j = 0; j < m; ++j) {
      const int start = n * j;
      if (chance(0.3)) problem.diag[start] = chance(0.5) ? 0.0 : -0.0;
      double ratio = problem.diag[start] == 0.0 ? 0.0 : problem.along[start] / problem.diag[start];
      for (int i = 1; i < n; ++i) {
        const int k = start + i;
        if (chance(0.1)) {
          problem.diag[k] = problem.along[k - 1] * ratio; // pivot +0.0
        } else if (chance(0.05)) {
          problem.diag[k] = -0.0; // pivot -0.0 with along(k-1) = +0.0 and ratio >= 0
          problem.along[k - 1] = 0.0;
          if (std::signbit(ratio)) problem.along[k - 1] = -0.0;
        }
        const double pivot = problem.diag[k] - problem.along[k - 1] * ratio;
        ratio = pivot == 0.0 ? 0.0 : problem.along[k] / pivot;
      }
    }
  }

  std::mt19937_64 random_;
};

struct Tally {
  int trapped = 0;    // cases run with the traps on
  int untrapped = 0;  // cases whose plain solve raised an exception
  int fromTable[3]{}; // cases per path whose coefficients came from its table
  int fromRows[3]{};  // cases per path whose coefficients came from lane rows
};

// Solves `original` on every path and compares, with the traps on when the
// plain solve raised no exception.
void checkEveryPath(const std::string& what, int sweepLimit, Tally& tally) {
  const bool trapFree = solvePlainAndClassify(sweepLimit);
  (trapFree ? tally.trapped : tally.untrapped) += 1;
  const int classes = lanes::classCount(original);
  const SolverPaths paths = supportedSolverPaths();
  for (int p = 0; p < paths.count; ++p) {
    const int path = static_cast<int>(paths.path[p]);
    (classes <= tableSizeOf(paths.path[p]) ? tally.fromTable : tally.fromRows)[path] += 1;
    solveOn(paths.path[p], sweepLimit, trapFree);
    expectSameSolve(what, paths.path[p]);
  }
}

std::string describe(Kind kind, int n, int m, int index) {
  return std::string(kindName(kind)) + " problem #" + std::to_string(index) +
         ", N=" + std::to_string(n) + " M=" + std::to_string(m);
}

TEST(FastSolver, EveryPathGivesThePlainBitsOnGeneratedProblems) {
  Generator generator(0x5EED0007ULL);
  const Kind kinds[] = {Kind::Dominant,    Kind::LateFlag,    Kind::OneSweep,  Kind::ZeroPivots,
                        Kind::SignedZeros, Kind::NeverPasses, Kind::NotFinite, Kind::FewColumns};
  Tally sources; // which coefficient source each path took, over all kinds
  // Edge sizes first, then random ones.
  const int edgeSizes[][2] = {{1, 1},  {1, 2},  {2, 1},  {1, 50},  {50, 1},  {2, 2},  {3, 3},
                              {50, 2}, {50, 3}, {7, 49}, {49, 48}, {50, 50}, {40, 62}};
  for (const Kind kind : kinds) {
    Tally tally;
    int index = 0;
    // Non-finite values spread through the couplings: compare them after a
    // few sweeps, before everything is NaN.
    auto limit = [&] { return kind == Kind::NotFinite ? generator.size(1, 4) : kSweepLimit; };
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
    if (kind != Kind::NotFinite) {
      EXPECT_GT(tally.trapped, tally.untrapped) << kindName(kind);
    } else {
      EXPECT_GT(tally.untrapped, 0);
    }
    for (int p = 0; p < 3; ++p) {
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
  int n;
  int m;
  int sweepLimit;
  void (*build)(GridProblem& problem);
};

// Decoupled points, diag 1, x 0 and alfa 1: a point's change is its rhs.
void decoupled(GridProblem& problem, int n, int m) {
  std::memset(&problem, 0, sizeof problem);
  problem.N = n;
  problem.M = m;
  problem.NN = n * m;
  problem.alfa = 1.0F;
  problem.precision = 1.0e30F;
  for (int k = 0; k < n * m; ++k) problem.diag[k] = 1.0;
}

const HandCase kHandCases[] = {
    // One change exactly equal to precision passes the test: one sweep.
    {"change equal to precision", 2, 3, 0,
     [](GridProblem& problem) {
       decoupled(problem, 2, 3);
       problem.precision = 0.25F;
       problem.rhs[3] = 0.25;
     }},
    // Line 2 starts at 1e308, weakly tied to line 1 and strongly to line 3.
    // The plain solver renews line 2 before line 3 reads it; a step that
    // eliminates line 1 while lane 1 (line 3) idles must not multiply the
    // 1e308 by line 3's coupling, which would overflow.
    {"idle lane next to a huge value", 1, 4, 0,
     [](GridProblem& problem) {
       decoupled(problem, 1, 4);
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
    {"idle lane below a renewed huge value", 1, 3, 0,
     [](GridProblem& problem) {
       decoupled(problem, 1, 3);
       problem.precision = INFINITY;
       problem.rhs[1] = 1.0e308;
       problem.across[0] = 10.0;
       problem.across[1] = 1.0e-10;
     }},
    // Line 3's huge right-hand side is cancelled by line 2's value in the
    // plain solver before the division by a tiny diagonal; an idle lane 1
    // (line 3) in the step of line 1 must not divide it alone.
    {"idle lane with a huge right-hand side", 1, 3, 0,
     [](GridProblem& problem) {
       decoupled(problem, 1, 3);
       problem.precision = INFINITY;
       problem.rhs[1] = 1.0e300;
       problem.across[1] = 1.0;
       problem.rhs[2] = 1.0e300;
       problem.diag[2] = 1.0e-10;
     }},
    // Line 3 starts at its solution 1.5e308 with alfa 1.7: relaxed in place
    // it stays, but relaxed toward zero as an idle lane it would overflow.
    {"idle lane relaxing a huge value", 1, 3, 0,
     [](GridProblem& problem) {
       decoupled(problem, 1, 3);
       problem.precision = INFINITY;
       problem.alfa = 1.7F;
       problem.x[2] = 1.5e308;
       problem.rhs[2] = 1.5e308;
     }},
    // A NaN at (2, 2) next to line 1, whose pivot at position 2 is zero:
    // line 1 never divides there, so the NaN stays in its point and line 1
    // stays finite. Line 2 is the last line: nothing past it may carry the
    // NaN back either.
    {"NaN beside a zero pivot", 3, 2, 3,
     [](GridProblem& problem) {
       decoupled(problem, 3, 2);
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
    {"NaN in the last line", 3, 3, 3,
     [](GridProblem& problem) {
       decoupled(problem, 3, 3);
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

} // namespace

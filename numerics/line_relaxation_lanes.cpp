// The production solve: sweeps in flight, lines side by side in vector lanes
// (numerics/lane_store.h), and the choice of instruction set at run time.
#include <cassert>
#include <cstdint>

#include "numerics/lane_store.h"
#include "numerics/line_relaxation.h"

namespace {

using lanes::kLaneCount;
using lanes::kLaneStride;

lanes::Store store; // tables, lane x and partials of the solve

using StepKernel = std::uint32_t (*)(lanes::Store&, const lanes::Step&);

StepKernel kernelFor(SolverPath path) {
  switch (path) {
  case SolverPath::Avx2: return lanes::runStepAvx2;
  case SolverPath::Avx512: return lanes::runStepAvx512;
  case SolverPath::Scalar: break;
  }
  return lanes::runStepScalar;
}

// Fills the store from the problem: pivots and ratios of every line by the
// plain solver's operations, the coefficient rows, and x in lane order.
void loadStore(const GridProblem& problem) {
  const int n = problem.N;
  const int m = problem.M;
  store.n = n;
  store.alfa = problem.alfa;
  store.precision = problem.precision;

  for (int parity = 0; parity < 2; ++parity) {
    for (int i = 0; i < kLineLength; ++i) {
      lanes::Coefficients& c = store.coefficients[parity][i];
      for (int p = 0; p < kLaneStride; ++p) {
        c.rhs[p] = 0.0;
        c.above[p] = 0.0;
        c.below[p] = 0.0;
        c.alongBefore[p] = 0.0;
        c.pivot[p] = 1.0;
        c.ratio[p] = 0.0;
        store.x[parity][i][p] = 0.0;
        store.partial[i][p] = 0.0;
      }
    }
  }

  double pivot[kLineLength];
  double ratio[kLineLength];
  for (int j = 1; j <= m; ++j) {
    const int lineStart = n * (j - 1);
    const int parity = (j - 1) % 2;
    const int lane = (j - 1) / 2;

    // Forward elimination of the matrix alone, as the plain solver does it.
    pivot[0] = problem.diag[lineStart];
    ratio[0] = pivot[0] == 0.0 ? 0.0 : problem.along[lineStart] / pivot[0];
    for (int i = 1; i < n; ++i) {
      const int k = lineStart + i;
      pivot[i] = problem.diag[k] - problem.along[k - 1] * ratio[i - 1];
      ratio[i] = pivot[i] == 0.0 ? 0.0 : problem.along[k] / pivot[i];
    }

    for (int i = 0; i < n; ++i) {
      const int k = lineStart + i;
      lanes::Coefficients& c = store.coefficients[parity][i];
      store.x[parity][i][lane] = problem.x[k];
      c.ratio[lane] = ratio[i];
      if (pivot[i] == 0.0) continue; // the lane computes +0.0 / 1.0
      c.rhs[lane] = problem.rhs[k];
      c.above[lane] = j == 1 ? 0.0 : problem.across[k - n];
      c.below[lane] = j == m ? 0.0 : problem.across[k];
      c.alongBefore[lane] = i == 0 ? 0.0 : problem.along[k - 1];
      c.pivot[lane] = pivot[i];
    }
  }
}

void unloadStore(GridProblem& problem) {
  const int n = problem.N;
  for (int j = 1; j <= problem.M; ++j) {
    const int lineStart = n * (j - 1);
    for (int i = 0; i < n; ++i) {
      problem.x[lineStart + i] = store.x[(j - 1) % 2][i][(j - 1) / 2];
    }
  }
}

// A sweep in flight: it eliminates line step - start + 1 at each step and
// relaxes that line one step later.
struct Sweep {
  int start;    // step of its first line; even
  bool flagged; // some unknown of it changed by more than precision (known so far)
};

// Runs the sweeps. Returns the number of sweeps.
int runSweeps(StepKernel kernel, int m, int sweepLimit) {
  constexpr int kMaxInFlight = kLaneCount + 1;
  Sweep ring[kMaxInFlight];
  int oldest = 0;   // ring index of the oldest sweep in flight
  int inFlight = 0; // sweeps in flight
  int started = 0;
  int youngestStart = 0;       // start of the sweep started last
  bool youngestFlagged = true; // lets the first sweep start

  // Lanes holding a line, per parity.
  const std::uint32_t everyLane[2] = {(1U << ((m + 1) / 2)) - 1U, (1U << (m / 2)) - 1U};

  std::uint32_t relax = 0; // lanes eliminated in the step before
  for (int step = 0;; ++step) {
    const int parity = step % 2;

    // A new sweep starts only when the one before it has set its flag, so
    // the plain solver would run it too: nothing here is speculative.
    const bool mayStart = youngestFlagged && (sweepLimit <= 0 || started < sweepLimit);
    if (parity == 0 && mayStart && (started == 0 || step >= youngestStart + 2)) {
      assert(inFlight < kMaxInFlight);
      ring[(oldest + inFlight) % kMaxInFlight] = Sweep{step, false};
      ++inFlight;
      ++started;
      youngestStart = step;
      youngestFlagged = false;
    }
    if (inFlight == 0) {
      if (!mayStart) break; // the last sweep has passed the test, or the limit is reached
      continue;             // the next sweep starts on the next even step
    }

    std::uint32_t eliminate = 0;
    for (int s = 0; s < inFlight; ++s) {
      const int line = step - ring[(oldest + s) % kMaxInFlight].start; // zero-based
      if (line < m) eliminate |= 1U << (line / 2);
    }

    lanes::Step work;
    work.parity = parity;
    work.eliminate = eliminate;
    work.relax = relax;
    work.everyLane = eliminate == everyLane[parity] && relax == everyLane[1 - parity];
    const std::uint32_t flags = kernel(store, work) & relax;

    // Flags of the lines relaxed now (eliminated in the step before).
    if (flags != 0) {
      for (int s = 0; s < inFlight; ++s) {
        Sweep& sweep = ring[(oldest + s) % kMaxInFlight];
        const int line = step - 1 - sweep.start;
        if (line >= 0 && line < m && ((flags >> (line / 2)) & 1U) != 0) {
          sweep.flagged = true;
          if (sweep.start == youngestStart) youngestFlagged = true;
        }
      }
    }

    // A sweep whose last line was relaxed now is complete.
    if (step - ring[oldest].start == m) {
      oldest = (oldest + 1) % kMaxInFlight;
      --inFlight;
    }
    relax = eliminate;
  }
  return started;
}

} // namespace

SolverPaths supportedSolverPaths() {
  SolverPaths paths{{SolverPath::Scalar, SolverPath::Scalar, SolverPath::Scalar}, 1};
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) paths.path[paths.count++] = SolverPath::Avx2;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) {
    paths.path[paths.count++] = SolverPath::Avx512;
  }
#endif
  return paths;
}

SolverPath fastestSolverPath() {
  const SolverPaths paths = supportedSolverPaths();
  return paths.path[paths.count - 1];
}

const char* solverPathName(SolverPath path) {
  switch (path) {
  case SolverPath::Avx2: return "avx2";
  case SolverPath::Avx512: return "avx512";
  case SolverPath::Scalar: break;
  }
  return "scalar";
}

void solveLineRelaxationOn(GridProblem& problem, SolverPath path, int sweepLimit) {
  assert(problem.N >= 1 && problem.N <= kLineLength && problem.M >= 1);
  if (problem.M > kLineLength) {
    solveLineRelaxationPlain(problem, sweepLimit);
    return;
  }
  const SolverPaths paths = supportedSolverPaths();
  bool supported = false;
  for (int p = 0; p < paths.count; ++p) supported = supported || paths.path[p] == path;

  loadStore(problem);
  problem.iterations =
      runSweeps(kernelFor(supported ? path : SolverPath::Scalar), problem.M, sweepLimit);
  unloadStore(problem);
}

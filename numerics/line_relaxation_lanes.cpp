// The production solve: sweeps in flight, lines side by side in vector lanes
// (numerics/lane_store.h), and the choice of instruction set at run time.
#include <cassert>
#include <cstdint>

#include "numerics/lane_store.h"
#include "numerics/line_relaxation.h"

namespace {

using lanes::kLaneStride;

lanes::Store store; // tables, lane x and partials of the solve

using StepKernel = bool (*)(lanes::Store&, const lanes::Step&);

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
        c.coupling[p] = 0.0;
        c.alongBefore[p] = 0.0;
        c.pivot[p] = 1.0;
        store.ratio[parity][i][p] = 0.0;
        store.x[parity][i][p] = 0.0;
        store.partial[i][p] = 0.0;
      }
      store.nonzero[parity][i] = 0;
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
      store.ratio[parity][i][lane] = ratio[i];
      c.rhs[lane] = problem.rhs[k];
      c.coupling[lane] = j == m ? 0.0 : problem.across[k];
      if (pivot[i] == 0.0) continue; // the lane computes +0.0
      c.alongBefore[lane] = i == 0 ? 0.0 : problem.along[k - 1];
      c.pivot[lane] = pivot[i];
      store.nonzero[parity][i] |= 1U << lane;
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

// Runs the sweeps; returns their number.
//
// Sweep s starts on an even step t0 and eliminates its zero-based line l at
// step t0 + l, in lane l / 2 of parity l % 2; it relaxes that line at step
// t0 + l + 1. From one step of a parity to the next every sweep moves one
// lane up, so the lanes of a step follow from those of the step two before.
//
// Only the youngest sweep's flag is ever needed: a sweep that ends with its
// flag clear has no successor, so every older sweep in flight had its flag
// set when its successor started.
int runSweeps(StepKernel kernel, int m, int sweepLimit) {
  // Lanes holding a line, per parity.
  const std::uint32_t everyLane[2] = {(1U << ((m + 1) / 2)) - 1U, (1U << (m / 2)) - 1U};

  std::uint32_t lanesOf[2] = {0, 0}; // lanes eliminated at the last step of each parity
  int started = 0;
  int youngestStart = 0;       // step at which the youngest sweep started
  bool youngestFlagged = true; // lets the first sweep start
  for (int step = 0;; ++step) {
    const int parity = step % 2;
    const bool mayStart = youngestFlagged && (sweepLimit <= 0 || started < sweepLimit);
    const bool youngestDone = started > 0 && step > youngestStart + m;
    if (youngestDone && !mayStart) break; // the last sweep has passed the test, or the limit

    // A new sweep starts only once the one before it has set its flag, so the
    // plain solver runs it too: nothing here is speculative. It needs the
    // sweep before two lines ahead, and an even step so that its lines share
    // the parity of the others'.
    const bool start = parity == 0 && mayStart && (started == 0 || step >= youngestStart + 2);
    if (start) {
      ++started;
      youngestStart = step;
      youngestFlagged = false;
    }

    const std::uint32_t relax = lanesOf[1 - parity];
    std::uint32_t eliminate = lanesOf[parity] << 1U;
    if (start || (parity == 1 && step - 1 == youngestStart)) eliminate |= 1U; // line 1 or 2
    eliminate &= everyLane[parity];
    lanesOf[parity] = eliminate;
    if (eliminate == 0 && relax == 0) continue; // waiting for an even step

    // The youngest sweep's line relaxed now, if it had one in the step before
    // and its flag is still clear.
    const int youngestLine = step - 1 - youngestStart;
    const bool watch = !youngestFlagged && youngestLine >= 0 && youngestLine < m;

    lanes::Step work;
    work.parity = parity;
    work.eliminate = eliminate;
    work.relax = relax;
    work.watch = watch ? youngestLine / 2 : -1;
    work.everyLane = eliminate == everyLane[parity] && relax == everyLane[1 - parity];
    if (kernel(store, work)) youngestFlagged = true;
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

// The sweep scheduler of the lane solver (numerics/lane_solver.h): which
// lines each step eliminates and relaxes, when a sweep starts, and when the
// solve ends; and the solve on a kernel, with its static store.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "numerics/lane_solver.h"

namespace {

lane_solver::Store store; // coefficients, lane x and partials of the solve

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
int runSweeps(const lane_solver::Kernel& kernel, int m, int sweepLimit) {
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

    lane_solver::Step work;
    work.parity = parity;
    work.eliminate = eliminate;
    work.relax = relax;
    work.watch = watch ? youngestLine / 2 : -1;
    work.everyLane = eliminate == everyLane[parity] && relax == everyLane[1 - parity];
    if (kernel.runStep(store, work)) youngestFlagged = true;
  }
  return started;
}

} // namespace

namespace lane_solver {

void solve(GridProblem& problem, const Kernel& kernel, int sweepLimit) {
  assert(problem.N >= 1 && problem.N <= kLineLength && problem.M >= 1 && problem.M <= kLineLength);
  loadStore(store, problem, kernel);
  problem.iterations = runSweeps(kernel, problem.M, sweepLimit);
  unloadStore(store, problem);
}

void prepareStore() {
  // volatile: the zeros are written, though the solve overwrites them.
  volatile unsigned char* const bytes = reinterpret_cast<unsigned char*>(&store);
  for (std::size_t b = 0; b < sizeof store; b += 4096) bytes[b] = 0;
}

} // namespace lane_solver

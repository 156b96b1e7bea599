// The production solve and the choice of its path.
#include <cassert>

#include "numerics/lane_solver.h"
#include "numerics/line_relaxation.h"
#include "numerics/path_table.h"
#include "platform/processor.h"

namespace {

// Whether this processor and system run the vector kernels.
#if defined(LORTEST_X86_64) && (defined(__GNUC__) || defined(__clang__))
bool avx2RunsHere() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool avx512RunsHere() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}
#else
bool avx2RunsHere() { return false; }
bool avx512RunsHere() { return false; }
#endif
bool runsEverywhere() { return true; }
bool chosenEverywhere() { return true; }

} // namespace

// The solver paths, one row each, scalar first, then by width.
//
// The program runs the last path of the table that the processor runs and
// that is chosen on it. The choice goes by what CPUID reports, never by
// timing at run time, which would make a run's path depend on the machine's
// load; today every row is chosen wherever it runs, so the widest path
// that the processor runs is the one. What decides between the two vector
// paths is the divider: every step divides at each of its 50 positions for
// 25 lines, in three 512-bit divisions and one of a single double on the
// AVX-512 path, six 256-bit ones and one single on the AVX2 path (docs/benchmarks.md,
// "Performance"; ./scripts/bench.py and ./scripts/mca.py show it):
//
// - AMD Zen 5 (family 0x1A; an EPYC, model 2): AVX-512, measured. It
//   divides a 512-bit vector in the time of a single double (the bench's
//   divide/pd512 and divide/sd, 1.2-1.3 ns each), and the AVX-512 path ran
//   1.6-1.7 times as fast as the AVX2 path (medians of 2.3-2.4 ms against
//   3.9-4.0 ms). Zen 4 (family 0x19), not measured: its 512-bit division
//   takes two 256-bit ones, which gives both paths the same division bound;
//   llvm-mca's model of it puts the AVX2 loop at twice the AVX-512 loop's
//   cycles (its shuffles), so AVX-512.
// - Intel with AVX-512: AVX-512, from the model. A 512-bit division takes
//   16 cycles there, a 256-bit one 8, a single double 4. On a Xeon with AMX
//   (Sapphire Rapids; family 6 as its virtual machine reported it) the AVX2
//   path measured about 5% faster than the AVX-512 path (medians of
//   4.74-4.80 ms against 5.04-5.12 ms, four runs) while the AVX-512 path
//   still divided a vector of pad lanes at every position: 4 x 16 = 64
//   cycles of division against the AVX2 path's 7 x 8 = 56. Without those
//   lanes both paths divide for 3 x 16 + 4 = 6 x 8 + 4 = 52 cycles, and
//   llvm-mca puts the AVX2 loop's shuffles at 50-53 cycles per position and
//   the whole loop at 53-63 on Skylake-SP, Ice Lake and Sapphire Rapids,
//   the AVX-512 loop's busiest port below the divider and the whole loop at
//   52 or less. Not yet measured there with these kernels:
//   where the bench shows AVX2 faster on such a machine, its row gets a
//   vendor test here.

const PathRow kPathRows[] = {
    {SolverPath::scalar, "scalar", lane_solver::scalarKernel, runsEverywhere, chosenEverywhere},
    {SolverPath::avx2, "avx2", lane_solver::avx2Kernel, avx2RunsHere, chosenEverywhere},
    {SolverPath::avx512, "avx512", lane_solver::avx512Kernel, avx512RunsHere, chosenEverywhere},
};

const PathRow& rowOf(SolverPath path) {
  for (const PathRow& row : kPathRows) {
    if (row.path == path) return row;
  }
  return kPathRows[0];
}

void solveLineRelaxation(GridProblem& problem) {
  solveLineRelaxationOn(problem, fastestSolverPath());
}

SolverPaths supportedSolverPaths() {
  SolverPaths paths{};
  for (const PathRow& row : kPathRows) {
    if (row.runsHere()) paths.path[paths.count++] = row.path;
  }
  return paths;
}

SolverPath fastestSolverPath() {
  SolverPath chosen = SolverPath::scalar;
  for (const PathRow& row : kPathRows) {
    if (row.runsHere() && row.chosenHere()) chosen = row.path;
  }
  return chosen;
}

const char* solverPathName(SolverPath path) { return rowOf(path).name; }

lane_solver::Kernel lane_solver::kernelOf(SolverPath path) { return rowOf(path).kernel(); }

void solveLineRelaxationOn(GridProblem& problem, SolverPath path, int sweepLimit) {
  assert(problem.N >= 1 && problem.N <= kLineLength && problem.M >= 1);
  if (problem.M > kLineLength) {
    solveLineRelaxationPlain(problem, sweepLimit);
    return;
  }
  const PathRow& row = rowOf(path);
  lane_solver::solve(problem, (row.runsHere() ? row : rowOf(SolverPath::scalar)).kernel(),
                     sweepLimit);
}

void prepareLineRelaxation() { lane_solver::prepareStore(); }

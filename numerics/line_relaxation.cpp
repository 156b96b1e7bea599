// The production solve and the choice of its path.
#include <cassert>
#include <iterator>
#include <type_traits>

#include "numerics/lane_solver.h"
#include "numerics/line_relaxation.h"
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

// The solver paths, one row each, scalar first, then in increasing speed.
struct PathRow {
  SolverPath path;
  const char* name;                // as solverPathName gives it
  lane_solver::Kernel (*kernel)(); // the path's step kernel
  bool (*runsHere)();              // whether this processor and system run it
};
const PathRow kPathRows[] = {
    {SolverPath::Scalar, "scalar", lane_solver::scalarKernel, runsEverywhere},
    {SolverPath::Avx2, "avx2", lane_solver::avx2Kernel, avx2RunsHere},
    {SolverPath::Avx512, "avx512", lane_solver::avx512Kernel, avx512RunsHere},
};
static_assert(std::size(kPathRows) == std::extent_v<decltype(SolverPaths::path)>,
              "a row for every path");

// The row of a path; the scalar one for a value that names none.
const PathRow& rowOf(SolverPath path) {
  for (const PathRow& row : kPathRows) {
    if (row.path == path) return row;
  }
  return kPathRows[0];
}

} // namespace

void solveLineRelaxation(GridProblem& problem) {
  solveLineRelaxationOn(problem, fastestSolverPath());
}

SolverPaths supportedSolverPaths() {
  SolverPaths paths{{SolverPath::Scalar, SolverPath::Scalar, SolverPath::Scalar}, 0};
  for (const PathRow& row : kPathRows) {
    if (row.runsHere()) paths.path[paths.count++] = row.path;
  }
  return paths;
}

SolverPath fastestSolverPath() {
  const SolverPaths paths = supportedSolverPaths();
  return paths.path[paths.count - 1];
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
  lane_solver::solve(problem, (row.runsHere() ? row : rowOf(SolverPath::Scalar)).kernel(),
                     sweepLimit);
}

void prepareLineRelaxation() { lane_solver::prepareStore(); }

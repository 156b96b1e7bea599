// The production solve and the choice of its path.
#include <cassert>

#include "numerics/lane_layout.h"
#include "numerics/line_relaxation.h"
#include "platform/processor.h"

namespace {

lanes::Kernel kernelFor(SolverPath path) {
  switch (path) {
  case SolverPath::Avx2: return lanes::avx2Kernel();
  case SolverPath::Avx512: return lanes::avx512Kernel();
  case SolverPath::Scalar: break;
  }
  return lanes::scalarKernel();
}

} // namespace

void solveLineRelaxation(GridProblem& problem) {
  solveLineRelaxationOn(problem, fastestSolverPath());
}

SolverPaths supportedSolverPaths() {
  SolverPaths paths{{SolverPath::Scalar, SolverPath::Scalar, SolverPath::Scalar}, 1};
#if defined(LORTEST_X86_64) && (defined(__GNUC__) || defined(__clang__))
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
  lanes::solve(problem, kernelFor(supported ? path : SolverPath::Scalar), sweepLimit);
}

void prepareLineRelaxation() { lanes::prepareStore(); }

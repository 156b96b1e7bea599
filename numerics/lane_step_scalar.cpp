// The step kernel in portable C++: one lane per value, coefficients from the
// lane rows. Runs on every processor; built with the baseline instruction set.
#include <cmath>
#include <cstdint>

#include "numerics/lane_kernel.h"

namespace lane_solver {
namespace {

struct ScalarIsa {
  using Vec = double;
  using Mask = bool;
  using Index = int; // no table
  static constexpr int kWidth = 1;
  static constexpr int kTableSize = 0;

  static Vec load(const double* p) { return *p; }
  static void store(double* p, Vec v) { *p = v; }
  static Vec broadcast(double d) { return d; }
  static Vec zero() { return 0.0; }
  static Vec sub(Vec a, Vec b) { return a - b; }
  static Vec mul(Vec a, Vec b) { return a * b; }
  static Vec divOrZero(Mask m, Vec a, Vec b) {
    const double quotient = a / b; // b is 1.0 outside m: nothing to trap on
    return m ? quotient : 0.0;
  }
  static Vec abs(Vec v) { return std::fabs(v); }
  static Mask notAtLeast(Vec limit, Vec v) { return !(limit >= v); }
  static Mask maskOfBits(std::uint32_t bits) { return (bits & 1U) != 0; }
  static std::uint32_t bitsOfMask(Mask m) { return m ? 1U : 0U; }
  static Vec zeroUnless(Mask m, Vec v) { return m ? v : 0.0; }
  static Vec merge(Mask m, Vec a, Vec b) { return m ? a : b; }
  static Vec laneBefore(Vec prev, Vec) { return prev; }
  static double lastLane(Vec v) { return v; }
  static Vec laneAfter(Vec, Vec next) { return next; }
};

bool runStepScalar(Store& store, const Step& step) { return runStepForIsa<ScalarIsa>(store, step); }

} // namespace

Kernel scalarKernel() { return {runStepScalar, ScalarIsa::kTableSize, ScalarIsa::kWidth}; }

} // namespace lane_solver

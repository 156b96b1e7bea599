// The step kernel in portable C++: one lane per value, coefficients from the
// lane rows. Runs on every processor; built with the baseline instruction set.
#include "numerics/lane_kernel.h"

namespace lane_solver {
namespace {

// One lane per vector: the arithmetic of every kernel's tail lanes
// (OneLane), with the moves between neighbouring vectors a single lane
// makes; no table.
struct ScalarIsa : OneLane<ScalarIsa> {
  static constexpr int kTableSize = 0;

  static Vec zero() { return 0.0; }
  static Vec laneBefore(Vec prev, Vec) { return prev; }
  static double lastLane(Vec v) { return v; }
  static Vec laneAfter(Vec, Vec next) { return next; }
};

bool runStepScalar(Store& store, const Step& step) { return runStepForIsa<ScalarIsa>(store, step); }

} // namespace

Kernel scalarKernel() { return {runStepScalar, ScalarIsa::kTableSize, ScalarIsa::kWidth}; }

} // namespace lane_solver

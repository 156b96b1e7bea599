// The table of solver paths behind numerics/line_relaxation.h, inside the
// numerics: one row per path with its name, its step kernel and whether this
// processor runs it and chooses it. The rows, the rule that chooses among
// them and the measurements behind it are in numerics/line_relaxation.cpp.
// The program reaches the paths through line_relaxation.h alone; tests of the
// kernels reach a path's kernel here.
#pragma once

#include "numerics/lane_solver.h"
#include "numerics/line_relaxation.h"

struct PathRow {
  SolverPath path;
  const char* name;                // as solverPathName gives it
  lane_solver::Kernel (*kernel)(); // the path's step kernel
  bool (*runsHere)();              // whether this processor and system run it
  bool (*chosenHere)();            // whether it is chosen over the rows before it here
};

// The solver paths, one row each, scalar first, then by width: a row for
// every path.
extern const PathRow kPathRows[kSolverPathCount];

// The row of a path; the scalar one for a value that names none.
const PathRow& rowOf(SolverPath path);

namespace lane_solver {

// The kernel of a solver path: its row's.
Kernel kernelOf(SolverPath path);

} // namespace lane_solver

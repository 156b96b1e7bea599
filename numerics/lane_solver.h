// The lane solver behind solveLineRelaxation, whole: its storage and the
// invariants the scheduler keeps, the step and the kernels that run it, the
// loading of the storage from a problem, and the solve. The scheduler and
// the solve are in numerics/lane_sweeps.cpp, the loading in
// numerics/lane_store.cpp, the step in numerics/lane_kernel.h, instantiated
// by one file per instruction set (numerics/lane_step_*.cpp).
//
// Sweeps in flight. Sweep s+1 may eliminate line j once sweep s has finished
// line j+1: it needs line j-1 of its own sweep, line j and line j+1 of the
// sweep before. Sweeps start only on even steps, at least two steps apart,
// and each moves one line per step, so at step t every sweep in flight is on
// a line of the same parity as t (lines 1, 3, 5... on even steps, 2, 4, 6...
// on odd ones), two or more lines from the next. Each step eliminates those
// lines side by side, one line per lane. It reads only lines of the other
// parity: the lines the step before eliminated, which this step relaxes
// position by position just before reading them, and lines no sweep is on.
// So each point is computed from the values the plain order gives it: line
// j-1 renewed in its own sweep, lines j and j+1 as the sweep before left
// them: a line changes only when a sweep relaxes it, and the sweeps pass
// over it one after another, in order.
//
// Lanes. Line j lives in lane p = (j-1)/2 of parity (j-1)%2. Position i of
// every line of one parity forms one row of kLaneStride doubles, 64-byte
// aligned, so the lines of a step load as vectors. The lines next to line j
// are the other parity's lanes p-1 and p (j odd) or p and p+1 (j even).
// Lanes past the last line of a parity ("pad lanes") hold +0.0 in x and zero
// coefficients with pivot 1.0: they compute +0.0 without ever trapping, and
// being read as a missing neighbour line they add nothing (coupling +0.0
// times +0.0).
//
// Coefficients. Each line has a column of six coefficients per position
// (Coefficient below). Lines with the same neighbours have the same column,
// bit for bit: the fixed problem has four distinct columns ("classes"): the
// first line, the last line, the lines between, and the pad lanes. When the
// columns of a problem fit the kernel's table, the store holds each class
// once (table: a few KB that stay in the first cache level) and each lane
// picks its coefficient from the table by its class, one vector permutation
// per coefficient; otherwise each lane's own coefficients sit in rows, one
// row of lanes per coefficient, position and parity, which a step streams
// from the second cache level.
//
// Pivots and ratios depend on diag and along alone; they are computed once
// per solve by the plain solver's operations and stored here. A zero pivot
// becomes pivot 1.0 with along(k-1) +0.0, so that the lane divides by no zero
// and computes nothing that the plain solver skips; its result is then
// replaced by the plain solver's +0.0 (also when a neighbour value is not
// finite and the right-hand side is NaN). Pad lanes count as zero pivots.
#pragma once

#include <cstdint>

#include "numerics/grid_problem.h"

namespace lane_solver {

// 25 line pairs, and the lane of the line past the last (line 51) read as a
// missing neighbour. The kernels work on the first kLineLanes lanes of a row
// alone: the others hold no line and read as +0.0.
inline constexpr int kLaneCount = kLineLength / 2 + 1;
inline constexpr int kLineLanes = kLineLength / 2;
inline constexpr int kLaneStride = 32; // doubles per row: four 512-bit vectors
static_assert(kLaneCount <= kLaneStride && kLaneStride <= 32,
              "every lane of a row has its bit in a lane set (std::uint32_t)");

// A line's coefficients at one position.
enum Coefficient {
  kRhs,           // rhs(k)
  kCouplingAbove, // across(k-N), to the line before; +0.0 in line 1
  kCouplingBelow, // across(k), to the line after; +0.0 in line M
  kAlongBefore,   // along(k-1); +0.0 at position 1 and at zero pivots
  kPivot,         // pivot, diag(k) at position 1; 1.0 at zero pivots
  kRatio,         // forward-elimination ratio
  kCoefficientCount
};

// Classes a table holds at most: one 512-bit vector of doubles.
inline constexpr int kTableSize = 8;

struct Store {
  // [position][coefficient][class]: the columns of the classes.
  alignas(64) double table[kLineLength][kCoefficientCount][kTableSize];
  alignas(64) std::int64_t classOf[2][kLaneStride]; // [parity][lane]: the lane's class
  // [parity][position][coefficient][lane]: each lane's own, when the
  // classes do not fit the kernel's table.
  alignas(64) double rows[2][kLineLength][kCoefficientCount][kLaneStride];
  alignas(64) double x[2][kLineLength][kLaneStride];    // [parity][position][lane]
  alignas(64) double partial[kLineLength][kLaneStride]; // [position][lane], last step's lines
  std::uint32_t nonzero[2][kLineLength];                // lane bits of nonzero pivots
  int n;                                                // positions per line
  bool fromTable;                                       // coefficients in table, not rows
  int uniformFrom[2]; // [parity]: with the table, the first of the kernel's whole vectors of a
                      // row from which on each holds lanes of one class (their count if none)
  double alfa;        // relaxation factor, widened
  double precision;   // convergence tolerance, widened
};

// The work of one step. Lane bit p stands for lane p.
struct Step {
  int parity = 0;              // parity of the lines eliminated in this step
  std::uint32_t eliminate = 0; // lanes whose line this step eliminates
  std::uint32_t relax = 0;     // lanes of the other parity to relax (eliminated last step)
  int watch = -1;              // lane in relax whose convergence test is wanted, or -1
  bool everyLane = false;      // both sets hold every line of their parity: no lane masks
};

// A kernel for one instruction set. runStep runs one step on the store and
// returns whether some unknown of the watched lane changed by more than
// precision (false without a watched lane). Only the youngest sweep's flag
// is ever needed, and only until it is set, so no other lane is tested. The
// kernel takes its coefficients from the table when the problem has at most
// tableSize classes (0: never). A kernel needs the instruction set in its
// name.
struct Kernel {
  bool (*runStep)(Store& store, const Step& step);
  int tableSize;
  int vectorWidth; // doubles per vector of its instruction set
};
Kernel scalarKernel();
Kernel avx2Kernel();
Kernel avx512Kernel();

// Fills the store from the problem for the kernel: the coefficients (in the
// table when the problem's classes fit the kernel's), pivots and ratios by
// the plain solver's operations, and x in lane order.
void loadStore(Store& store, const GridProblem& problem, const Kernel& kernel);

// Copies x back from lane order into the problem.
void unloadStore(const Store& store, GridProblem& problem);

// Number of distinct line columns of the problem, pad lanes included, or
// kTableSize + 1 when there are more than a table holds or more lines than
// the lanes hold: a kernel takes the problem's coefficients from its table
// when this is at most its tableSize.
int classCount(const GridProblem& problem);

// The solve on the kernel (numerics/lane_sweeps.cpp): loads the store, runs
// the sweeps and unloads x; sets iterations. sweepLimit as for
// solveLineRelaxationOn. Requires 1 <= N <= 50 and 1 <= M <= 50.
void solve(GridProblem& problem, const Kernel& kernel, int sweepLimit);

// Touches every page of the store, so that the first solve of a process
// meets no page faults.
void prepareStore();

} // namespace lane_solver

// Storage and one step of the lane-parallel line relaxation behind
// solveLineRelaxation (numerics/line_relaxation_lanes.cpp drives it).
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
// every line of one parity forms one row of kLaneStride doubles, so the lines
// of a step load as vectors. The lines next to line j are the other parity's
// lanes p-1 and p (j odd) or p and p+1 (j even). Lanes past the last line of
// a parity ("pad lanes") hold +0.0 in x and zero coefficients with pivot 1.0:
// they compute +0.0 without ever trapping, and being read as a missing
// neighbour line they add nothing (coupling +0.0 times +0.0).
//
// The solve streams every coefficient once per step, more than the first
// cache level holds, so each value is stored once: the coupling between
// lines j and j+1 sits with line j and serves both lines.
//
// Per step a kernel (one per instruction set) runs, for i = 0..N-1:
//   1. the relaxation, at position i, of the lines that the step before
//      eliminated (the other parity), writing them to x, and the convergence
//      test of the one line whose flag is wanted;
//   2. the right-hand side and forward elimination, at position i, of this
//      step's lines, reading step 1's values at position i;
// then the back substitution of this step's lines. The relaxation of a step's
// lines thus runs one step later, which is early enough: only the next step
// reads them.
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

namespace lanes {

// 25 line pairs, and the lane of the line past the last (line 51) read as a
// missing neighbour.
inline constexpr int kLaneCount = kLineLength / 2 + 1;
inline constexpr int kLaneStride = 28; // doubles per row: 26 lanes in whole vectors

// Coefficients of one position of one parity, lane by lane; 32-byte rows.
struct Coefficients {
  alignas(32) double rhs[kLaneStride]; // rhs(k)
  double coupling[kLaneStride];        // across(k), to the line after; +0.0 in line M
  double alongBefore[kLaneStride];     // along(k-1); +0.0 at position 1 and zero pivots
  double pivot[kLaneStride];           // pivot, diag(k) at position 1; 1.0 for zero pivots
};

struct Store {
  Coefficients coefficients[2][kLineLength];             // [parity][position]
  alignas(64) double ratio[2][kLineLength][kLaneStride]; // forward-elimination ratios
  alignas(64) double x[2][kLineLength][kLaneStride];     // [parity][position][lane]
  alignas(64) double partial[kLineLength][kLaneStride];  // [position][lane], last step's lines
  std::uint32_t nonzero[2][kLineLength] = {};            // lane bits of nonzero pivots
  int n = 0;                                             // positions per line
  double alfa = 0.0;                                     // relaxation factor, widened
  double precision = 0.0;                                // convergence tolerance, widened
};

// The work of one step. Lane bit p stands for lane p.
struct Step {
  int parity = 0;              // parity of the lines eliminated in this step
  std::uint32_t eliminate = 0; // lanes whose line this step eliminates
  std::uint32_t relax = 0;     // lanes of the other parity to relax (eliminated last step)
  int watch = -1;              // lane in relax whose convergence test is wanted, or -1
  bool everyLane = false;      // both sets hold every line of their parity: no lane masks
};

// Runs one step on the store. Returns whether some unknown of the watched
// lane changed by more than precision (false without a watched lane). Only
// the youngest sweep's flag is ever needed, and only until it is set, so no
// other lane is tested. A kernel needs the instruction set in its name.
bool runStepScalar(Store& store, const Step& step);
bool runStepAvx2(Store& store, const Step& step);
bool runStepAvx512(Store& store, const Step& step);

} // namespace lanes

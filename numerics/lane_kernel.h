// One step of the lane solver (numerics/lane_solver.h), written once for
// every instruction set. Included only by the kernel files, each of which
// instantiates it with an instruction-set type of its own translation unit,
// so no copy built for a wider instruction set can stand in for another.
//
// An instruction-set type Isa provides, for vectors of Isa::kWidth doubles:
//   Vec, Mask                       vector and lane mask
//   load(p), store(p, v)            aligned vector access
//   broadcast(d), zero()            all lanes d, all lanes +0.0
//   sub(a, b), mul(a, b)            IEEE double operations lane by lane
//   divOrZero(m, a, b)              a / b in the lanes of m, +0.0 elsewhere
//   abs(v)                          clears the sign bits
//   notAtLeast(limit, v)            lanes where !(limit >= v), signalling like >=
//   maskOfBits(bits), bitsOfMask(m) lane mask from and to bits 0..kWidth-1
//   zeroUnless(m, v)                v in the lanes of m, +0.0 elsewhere
//   merge(m, a, b)                  a in the lanes of m, b elsewhere
//   laneBefore(prev, cur)           {prev[W-1], cur[0], ..., cur[W-2]}
//   laneAfter(cur, next)            {cur[1], ..., cur[W-1], next[0]}
// and nothing else: no fused or reordered arithmetic. With kTableSize > 0 it
// also picks from a class table:
//   Index, indexOf(classes)         the classes of kWidth lanes as a permutation
//   pick(column, index)             column[class] for each lane's class
#pragma once

#include <cstddef>
#include <cstdint>

#include "numerics/lane_solver.h"

namespace lane_solver {

// What a step does: each combination is one variant of StepKernel.
struct StepVariant {
  bool relax;     // relax the lines eliminated by the step before
  bool eliminate; // eliminate this step's lines
  bool masked;    // lanes outside the sets compute on zeros and leave x alone;
                  // unmasked, every lane of both parities takes part, pad lanes too
  bool fromTable; // coefficients from the class table, else from the lane rows
};

// One step on the lines of parity kParity (the parity of the lines it
// eliminates), as kVariant says.
//
// Idle lanes of a masked variant: their couplings and right-hand side are
// cleared before use, so their partials are zeros; their relaxation starts
// from +0.0 and ends at +0.0, and x keeps its value. No idle lane meets an
// operation that traps, whatever finite values x holds there. Pad lanes and
// zero pivots get partials of +0.0 in every variant.
template <class Isa, int kParity, StepVariant kVariant> struct StepKernel {
  using Vec = typename Isa::Vec;
  using Mask = typename Isa::Mask;
  static constexpr bool kRelax = kVariant.relax;
  static constexpr bool kEliminate = kVariant.eliminate;
  static constexpr bool kMasked = kVariant.masked;
  static constexpr bool kTable = kVariant.fromTable;
  static constexpr int kWidth = Isa::kWidth;
  static constexpr int kVectors = (kLaneCount + kWidth - 1) / kWidth; // vectors of a row
  static constexpr int kOther = 1 - kParity;
  static_assert(kVectors * kWidth <= kLaneStride, "a row holds every vector");

  // Offset of vector v's first lane in a row of lanes.
  static constexpr std::ptrdiff_t laneOffset(int v) { return std::ptrdiff_t{v} * kWidth; }

  // What stays fixed during one step: the factors in every lane, the lane
  // masks and the class permutations.
  struct StepSetup {
    Vec alfa;                                         // the relaxation factor in every lane
    Vec precision;                                    // the convergence tolerance in every lane
    Mask relaxing[kVectors];                          // per vector, the lanes this step relaxes
    Mask eliminating[kVectors];                       // per vector, the lanes this step eliminates
    typename Isa::Index index[kTable ? kVectors : 1]; // per vector, the lanes' classes
  };

  // Coefficient c at position i of this step's lines in vector v.
  static Vec coefficient(const Store& store, const StepSetup& setup, Coefficient c, int i, int v) {
    if constexpr (kTable) {
      return Isa::pick(store.table[i][c], setup.index[v]);
    } else {
      return Isa::load(store.rows[kParity][i][c] + laneOffset(v));
    }
  }

  // Relaxation and convergence test at position i of the lines the step
  // before eliminated (vector v of the other parity), with u their line
  // solution from the step before:
  //     x(k) := x(k) - (x(k) - u(i)) * alfa,
  // the change being the new x(k) minus the old one; the sweep is not
  // converged where !(precision >= |change|). With `watching`, adds the
  // lanes that fail the test to `failed`. Returns the new x, which the lines
  // of this step read as their neighbours.
  static Vec relax(Store& store, const StepSetup& setup, int i, int v, bool watching,
                   std::uint32_t& failed) {
    double* const x = store.x[kOther][i] + laneOffset(v);
    const Vec old = Isa::load(x);
    const Vec base = kMasked ? Isa::zeroUnless(setup.relaxing[v], old) : old;
    const Vec solved = Isa::load(store.partial[i] + laneOffset(v));
    const Vec relaxed = Isa::sub(base, Isa::mul(Isa::sub(base, solved), setup.alfa));
    if (watching) {
      const Vec change = Isa::sub(relaxed, base);
      const Mask fails = Isa::notAtLeast(setup.precision, Isa::abs(change));
      failed |= Isa::bitsOfMask(fails) << (v * kWidth);
    }
    const Vec renewed = kMasked ? Isa::merge(setup.relaxing[v], relaxed, old) : relaxed;
    Isa::store(x, renewed);
    return renewed;
  }

  // Right-hand side and forward elimination at position i of this step's
  // lines in vector v, from the neighbour lines' values `above` and `below`
  // and the partial solution u(i-1) `before`:
  //     b(i) = (rhs(k) - across(k-N) * x(k-N)) - across(k) * x(k+N),
  //     u(1) = b(1) / diag(k),
  //     u(i) = (b(i) - along(k-1) * u(i-1)) / pivot(i),   i = 2..N,
  // and u(i) = +0.0 where the pivot is zero. Stores u(i) in the partials.
  static Vec eliminate(Store& store, const StepSetup& setup, int i, int v, Vec above, Vec below,
                       Vec before) {
    Vec couplingAbove = coefficient(store, setup, kCouplingAbove, i, v);
    Vec couplingBelow = coefficient(store, setup, kCouplingBelow, i, v);
    if constexpr (kMasked) {
      couplingAbove = Isa::zeroUnless(setup.eliminating[v], couplingAbove);
      couplingBelow = Isa::zeroUnless(setup.eliminating[v], couplingBelow);
    }
    Vec lineRhs = Isa::sub(coefficient(store, setup, kRhs, i, v), Isa::mul(couplingAbove, above));
    lineRhs = Isa::sub(lineRhs, Isa::mul(couplingBelow, below));
    if constexpr (kMasked) lineRhs = Isa::zeroUnless(setup.eliminating[v], lineRhs);
    const Vec numerator =
        i == 0 ? lineRhs
               : Isa::sub(lineRhs, Isa::mul(coefficient(store, setup, kAlongBefore, i, v), before));
    const Mask nonzero = Isa::maskOfBits(store.nonzero[kParity][i] >> (v * kWidth));
    const Vec partial = Isa::divOrZero(nonzero, numerator, coefficient(store, setup, kPivot, i, v));
    Isa::store(store.partial[i] + laneOffset(v), partial);
    return partial;
  }

  // The neighbour lines of this step's lines in vector v, from the other
  // parity's renewed values at the same position. Odd lines (parity 0) have
  // the other parity's lanes p-1 above and p below; even lines have p above
  // and p+1 below. Lanes past the row read +0.0.
  static void neighbours(const Vec (&renewed)[kVectors], int v, Vec& above, Vec& below) {
    if constexpr (kParity == 0) {
      above = Isa::laneBefore(v == 0 ? Isa::zero() : renewed[v - 1], renewed[v]);
      below = renewed[v];
    } else {
      above = renewed[v];
      below = Isa::laneAfter(renewed[v], v + 1 < kVectors ? renewed[v + 1] : Isa::zero());
    }
  }

  // Back substitution of this step's lines, from u(N) held in `after`:
  //     u(i) = u(i) - ratio(i) * u(i+1),   i = N-1 down to 1.
  static void backSubstitute(Store& store, const StepSetup& setup, int n, Vec (&after)[kVectors]) {
    for (int i = n - 2; i >= 0; --i) {
      double* const partialRow = store.partial[i];
      for (int v = 0; v < kVectors; ++v) {
        after[v] = Isa::sub(Isa::load(partialRow + laneOffset(v)),
                            Isa::mul(coefficient(store, setup, kRatio, i, v), after[v]));
        Isa::store(partialRow + laneOffset(v), after[v]);
      }
    }
  }

  // The step: position by position the relaxation of the other parity's
  // lines and the elimination of this step's lines that reads them, then the
  // back substitution. Returns whether the watched lane failed the
  // convergence test somewhere.
  static bool run(Store& store, const Step& step) {
    StepSetup setup;
    setup.alfa = Isa::broadcast(store.alfa);
    setup.precision = Isa::broadcast(store.precision);
    const int n = store.n;
    Vec partial[kVectors]; // u(i-1) during the elimination, u(i+1) during the back substitution
    for (int v = 0; v < kVectors; ++v) {
      setup.relaxing[v] = Isa::maskOfBits(step.relax >> (v * kWidth));
      setup.eliminating[v] = Isa::maskOfBits(step.eliminate >> (v * kWidth));
      if constexpr (kTable) setup.index[v] = Isa::indexOf(store.classOf[kParity] + laneOffset(v));
      partial[v] = Isa::zero();
    }
    const int watch = kRelax ? step.watch : -1;
    const int watchVector = watch < 0 ? -1 : watch / kWidth;
    std::uint32_t failed = 0;

    for (int i = 0; i < n; ++i) {
      Vec renewed[kVectors]; // the other parity's lines at position i
      for (int v = 0; v < kVectors; ++v) {
        if constexpr (kRelax) {
          renewed[v] = relax(store, setup, i, v, v == watchVector, failed);
        } else {
          renewed[v] = Isa::load(store.x[kOther][i] + laneOffset(v));
        }
      }
      if constexpr (kEliminate) {
        for (int v = 0; v < kVectors; ++v) {
          Vec above;
          Vec below;
          neighbours(renewed, v, above, below);
          partial[v] = eliminate(store, setup, i, v, above, below, partial[v]);
        }
      }
    }
    if constexpr (kEliminate) backSubstitute(store, setup, n, partial);

    if constexpr (kRelax) {
      return watch >= 0 && ((failed >> watch) & 1U) != 0;
    } else {
      return false;
    }
  }
};

// The second level: runs the variant of StepKernel that the step's lane sets
// ask for, on lines of parity kParity, with coefficients from the table or
// from the lane rows.
template <class Isa, int kParity, bool kFromTable>
bool runStepVariant(Store& store, const Step& step) {
  const bool relax = step.relax != 0;
  const bool eliminate = step.eliminate != 0;
  if (relax && eliminate && step.everyLane) {
    constexpr StepVariant kEveryLane{
        .relax = true, .eliminate = true, .masked = false, .fromTable = kFromTable};
    return StepKernel<Isa, kParity, kEveryLane>::run(store, step);
  }
  if (relax && eliminate) {
    constexpr StepVariant kBoth{
        .relax = true, .eliminate = true, .masked = true, .fromTable = kFromTable};
    return StepKernel<Isa, kParity, kBoth>::run(store, step);
  }
  if (eliminate) {
    constexpr StepVariant kEliminateOnly{
        .relax = false, .eliminate = true, .masked = true, .fromTable = kFromTable};
    return StepKernel<Isa, kParity, kEliminateOnly>::run(store, step);
  }
  if (relax) {
    constexpr StepVariant kRelaxOnly{
        .relax = true, .eliminate = false, .masked = true, .fromTable = kFromTable};
    return StepKernel<Isa, kParity, kRelaxOnly>::run(store, step);
  }
  return false;
}

// The first level, each kernel file's entry (its Kernel::runStep): picks the
// step's parity and where the coefficients come from, then runStepVariant.
template <class Isa> bool runStepForIsa(Store& store, const Step& step) {
  if constexpr (Isa::kTableSize > 0) {
    if (store.fromTable) {
      return step.parity == 0 ? runStepVariant<Isa, 0, true>(store, step)
                              : runStepVariant<Isa, 1, true>(store, step);
    }
  }
  return step.parity == 0 ? runStepVariant<Isa, 0, false>(store, step)
                          : runStepVariant<Isa, 1, false>(store, step);
}

} // namespace lane_solver

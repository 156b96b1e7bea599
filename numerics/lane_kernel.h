// The step of the lane-parallel solve (numerics/lane_store.h), written once
// for every instruction set. Included only by the kernel files, each of which
// instantiates it with an instruction-set type of its own translation unit,
// so no copy built for a wider instruction set can stand in for another.
//
// An instruction-set type Isa provides, for vectors of Isa::kWidth doubles:
//   Vec, Mask                       vector and lane mask
//   load(p), store(p, v)            aligned vector access
//   broadcast(d), zero()            all lanes d, all lanes +0.0
//   sub(a, b), mul(a, b), div(a, b) IEEE double operations lane by lane
//   abs(v)                          clears the sign bits
//   notAtLeast(limit, v)            lanes where !(limit >= v), signalling like >=
//   maskOfBits(bits), bitsOfMask(m) lane mask from and to bits 0..kWidth-1
//   noMask(), orMask(a, b)
//   zeroUnless(m, v)                v in the lanes of m, +0.0 elsewhere
//   merge(m, a, b)                  a in the lanes of m, b elsewhere
//   laneBefore(prev, cur)           {prev[W-1], cur[0], ..., cur[W-2]}
//   laneAfter(cur, next)            {cur[1], ..., cur[W-1], next[0]}
// and nothing else: no fused or reordered arithmetic.
#pragma once

#include <cstdint>

#include "numerics/lane_store.h"

namespace lanes {

// One step. kParity: parity of the lines eliminated. kRelax: relax the lines
// eliminated by the step before. kEliminate: eliminate this step's lines.
// kMasked: lanes outside the sets compute on zeros and leave x alone; without
// it every lane of both parities takes part, pad lanes included.
//
// Idle lanes under kMasked: their couplings and right-hand side are cleared
// before use, so their partials are zeros; their relaxation starts from +0.0
// and ends at +0.0, and x keeps its value. No idle lane meets an operation
// that traps, whatever finite values x holds there. Pad lanes and zero
// pivots get partials of +0.0 in every variant.
//
// Returns whether the watched lane failed the convergence test somewhere.
template <class Isa, int kParity, bool kRelax, bool kEliminate, bool kMasked>
bool runStepWith(Store& store, const Step& step) {
  using Vec = typename Isa::Vec;
  using Mask = typename Isa::Mask;
  constexpr int kWidth = Isa::kWidth;
  constexpr int kVectors = (kLaneCount + kWidth - 1) / kWidth;
  static_assert(kVectors * kWidth <= kLaneStride, "a row holds every vector");
  constexpr int kOther = 1 - kParity;

  const int n = store.n;
  const Vec alfa = Isa::broadcast(store.alfa);
  const Vec precision = Isa::broadcast(store.precision);

  Mask relaxing[kVectors];
  Mask eliminating[kVectors];
  Vec before[kVectors]; // partial of the position before, then of the position after
  for (int v = 0; v < kVectors; ++v) {
    relaxing[v] = Isa::maskOfBits(step.relax >> (v * kWidth));
    eliminating[v] = Isa::maskOfBits(step.eliminate >> (v * kWidth));
    before[v] = Isa::zero();
  }
  // The watched lane's vector, and its lane mask.
  const int watchVector = kRelax && step.watch >= 0 ? step.watch / kWidth : -1;
  const Mask watched = Isa::maskOfBits(watchVector < 0 ? 0U : 1U << (step.watch % kWidth));
  Mask flagged = Isa::noMask();

  for (int i = 0; i < n; ++i) {
    double* const xRow = store.x[kOther][i];
    double* const partialRow = store.partial[i];

    // The other parity's lines at position i, as the next lines read them.
    Vec renewed[kVectors];
    if constexpr (kRelax) {
      for (int v = 0; v < kVectors; ++v) {
        const Vec old = Isa::load(xRow + v * kWidth);
        const Vec solved = Isa::load(partialRow + v * kWidth);
        const Vec base = kMasked ? Isa::zeroUnless(relaxing[v], old) : old;
        const Vec relaxed = Isa::sub(base, Isa::mul(Isa::sub(base, solved), alfa));
        if (v == watchVector) {
          const Vec change = Isa::sub(relaxed, base);
          flagged = Isa::orMask(flagged, Isa::notAtLeast(precision, Isa::abs(change)));
        }
        renewed[v] = kMasked ? Isa::merge(relaxing[v], relaxed, old) : relaxed;
        Isa::store(xRow + v * kWidth, renewed[v]);
      }
    } else {
      for (int v = 0; v < kVectors; ++v) renewed[v] = Isa::load(xRow + v * kWidth);
    }

    if constexpr (kEliminate) {
      const Coefficients& c = store.coefficients[kParity][i];
      const double* const otherCoupling = store.coefficients[kOther][i].coupling;
      const std::uint32_t nonzero = store.nonzero[kParity][i];
      Vec otherBefore = Isa::zero(); // the other parity's couplings of the vector before
      for (int v = 0; v < kVectors; ++v) {
        // Odd lines (parity 0) have the other parity's lanes p-1 above and p
        // below; even lines have p above and p+1 below. The coupling to the
        // line above is the line above's coupling to the line after.
        const Vec other = Isa::load(otherCoupling + v * kWidth);
        Vec above;
        Vec below;
        Vec aboveCoupling;
        if constexpr (kParity == 0) {
          above = Isa::laneBefore(v == 0 ? Isa::zero() : renewed[v - 1], renewed[v]);
          below = renewed[v];
          aboveCoupling = Isa::laneBefore(otherBefore, other);
          otherBefore = other;
        } else {
          above = renewed[v];
          below = Isa::laneAfter(renewed[v], v + 1 == kVectors ? Isa::zero() : renewed[v + 1]);
          aboveCoupling = other;
        }
        Vec belowCoupling = Isa::load(c.coupling + v * kWidth);
        if constexpr (kMasked) {
          aboveCoupling = Isa::zeroUnless(eliminating[v], aboveCoupling);
          belowCoupling = Isa::zeroUnless(eliminating[v], belowCoupling);
        }
        Vec lineRhs = Isa::sub(Isa::load(c.rhs + v * kWidth), Isa::mul(aboveCoupling, above));
        lineRhs = Isa::sub(lineRhs, Isa::mul(belowCoupling, below));
        if constexpr (kMasked) lineRhs = Isa::zeroUnless(eliminating[v], lineRhs);
        const Vec numerator =
            i == 0 ? lineRhs
                   : Isa::sub(lineRhs, Isa::mul(Isa::load(c.alongBefore + v * kWidth), before[v]));
        before[v] = Isa::zeroUnless(Isa::maskOfBits(nonzero >> (v * kWidth)),
                                    Isa::div(numerator, Isa::load(c.pivot + v * kWidth)));
        Isa::store(partialRow + v * kWidth, before[v]);
      }
    }
  }

  if constexpr (kEliminate) {
    for (int i = n - 2; i >= 0; --i) {
      const double* const ratio = store.ratio[kParity][i];
      double* const partialRow = store.partial[i];
      for (int v = 0; v < kVectors; ++v) {
        before[v] = Isa::sub(Isa::load(partialRow + v * kWidth),
                             Isa::mul(Isa::load(ratio + v * kWidth), before[v]));
        Isa::store(partialRow + v * kWidth, before[v]);
      }
    }
  }

  return (Isa::bitsOfMask(flagged) & Isa::bitsOfMask(watched)) != 0;
}

// Picks the variant of runStepWith for the step.
template <class Isa> bool runStepOn(Store& store, const Step& step) {
  const bool relax = step.relax != 0;
  const bool eliminate = step.eliminate != 0;
  if (step.parity == 0) {
    if (relax && eliminate) {
      return step.everyLane ? runStepWith<Isa, 0, true, true, false>(store, step)
                            : runStepWith<Isa, 0, true, true, true>(store, step);
    }
    if (eliminate) return runStepWith<Isa, 0, false, true, true>(store, step);
    if (relax) return runStepWith<Isa, 0, true, false, true>(store, step);
  } else {
    if (relax && eliminate) {
      return step.everyLane ? runStepWith<Isa, 1, true, true, false>(store, step)
                            : runStepWith<Isa, 1, true, true, true>(store, step);
    }
    if (eliminate) return runStepWith<Isa, 1, false, true, true>(store, step);
    if (relax) return runStepWith<Isa, 1, true, false, true>(store, step);
  }
  return false;
}

} // namespace lanes

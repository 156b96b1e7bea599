// One step of the lane-parallel solve (numerics/lane_store.h), written once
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
//   zeroUnless(m, v)                v in the lanes of m, +0.0 elsewhere
//   merge(m, a, b)                  a in the lanes of m, b elsewhere
//   laneBefore(prev, cur)           {prev[W-1], cur[0], ..., cur[W-2]}
//   laneAfter(cur, next)            {cur[1], ..., cur[W-1], next[0]}
// and nothing else: no fused or reordered arithmetic. Isa::Tail provides the
// same for the last, narrower vector of lanes (kWidth 0: none), and Isa
// joins the two:
//   tailLaneBefore(prev, tail)      laneBefore with a full vector before the tail
//   laneAfterTail(cur, tail)        laneAfter with the tail after a full vector
// The divider takes the same time per lane at every width, so a narrower
// last vector divides no more lanes than there are lines.
#pragma once

#include <cstddef>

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
template <class Isa, int kParity, bool kRelax, bool kEliminate, bool kMasked> struct StepKernel {
  using Tail = typename Isa::Tail;
  static constexpr int kWidth = Isa::kWidth;
  static constexpr int kTailWidth = Tail::kWidth; // 0: no tail
  static constexpr int kFull = (kLaneCount - kTailWidth + kWidth - 1) / kWidth;
  static constexpr int kTailLane = kFull * kWidth; // first lane of the tail

  // Offset of vector v's first lane in a row of lanes.
  static constexpr std::ptrdiff_t laneOffset(int v) { return std::ptrdiff_t{v} * kWidth; }
  static_assert(kTailLane + kTailWidth >= kLaneCount, "every lane in a vector");
  static_assert(kTailLane + kTailWidth <= kLaneStride, "a row holds every vector");
  static constexpr int kOther = 1 - kParity;

  // Relaxes the lanes at x (position i of the other parity) toward their line
  // solution, writes them back and returns them as the next lines read them.
  // With `watching`, adds the lanes that fail the convergence test to `failed`.
  template <class Ops>
  static typename Ops::Vec relax(double* x, const double* solvedAt, typename Ops::Mask lanes,
                                 const Store& store, bool watching, int lane,
                                 std::uint32_t& failed) {
    using V = typename Ops::Vec;
    const V old = Ops::load(x);
    const V base = kMasked ? Ops::zeroUnless(lanes, old) : old;
    const V relaxed =
        Ops::sub(base, Ops::mul(Ops::sub(base, Ops::load(solvedAt)), Ops::broadcast(store.alfa)));
    if (watching) {
      const V change = Ops::sub(relaxed, base);
      failed |= Ops::bitsOfMask(Ops::notAtLeast(Ops::broadcast(store.precision), Ops::abs(change)))
                << lane;
    }
    const V renewed = kMasked ? Ops::merge(lanes, relaxed, old) : relaxed;
    Ops::store(x, renewed);
    return renewed;
  }

  // Right-hand side and forward elimination of the lanes from `lane` on at
  // position i; returns the partial solution and stores it in `partialRow`.
  template <class Ops>
  static typename Ops::Vec eliminate(const Store& store, int i, int lane, typename Ops::Vec above,
                                     typename Ops::Vec aboveCoupling, typename Ops::Vec below,
                                     typename Ops::Mask lanes, typename Ops::Vec before,
                                     double* partialRow) {
    using V = typename Ops::Vec;
    const Coefficients& c = store.coefficients[kParity][i];
    V belowCoupling = Ops::load(c.coupling + lane);
    if constexpr (kMasked) {
      aboveCoupling = Ops::zeroUnless(lanes, aboveCoupling);
      belowCoupling = Ops::zeroUnless(lanes, belowCoupling);
    }
    V lineRhs = Ops::sub(Ops::load(c.rhs + lane), Ops::mul(aboveCoupling, above));
    lineRhs = Ops::sub(lineRhs, Ops::mul(belowCoupling, below));
    if constexpr (kMasked) lineRhs = Ops::zeroUnless(lanes, lineRhs);
    const V numerator =
        i == 0 ? lineRhs : Ops::sub(lineRhs, Ops::mul(Ops::load(c.alongBefore + lane), before));
    const V partial = Ops::zeroUnless(Ops::maskOfBits(store.nonzero[kParity][i] >> lane),
                                      Ops::div(numerator, Ops::load(c.pivot + lane)));
    Ops::store(partialRow + lane, partial);
    return partial;
  }

  // Returns whether the watched lane failed the convergence test somewhere.
  static bool run(Store& store, const Step& step) {
    using Vec = typename Isa::Vec;
    using Mask = typename Isa::Mask;
    using TailVec = typename Tail::Vec;
    using TailMask = typename Tail::Mask;
    const int n = store.n;

    Mask relaxing[kFull];
    Mask eliminating[kFull];
    Vec before[kFull]; // partial of the position before, then of the position after
    for (int v = 0; v < kFull; ++v) {
      relaxing[v] = Isa::maskOfBits(step.relax >> (v * kWidth));
      eliminating[v] = Isa::maskOfBits(step.eliminate >> (v * kWidth));
      before[v] = Isa::zero();
    }
    TailMask relaxingTail{};
    TailMask eliminatingTail{};
    TailVec beforeTail{};
    if constexpr (kTailWidth > 0) {
      relaxingTail = Tail::maskOfBits(step.relax >> kTailLane);
      eliminatingTail = Tail::maskOfBits(step.eliminate >> kTailLane);
      beforeTail = Tail::zero();
    }
    // The watched lane's vector.
    const int watch = kRelax ? step.watch : -1;
    const int watchVector = watch < 0 ? -1 : watch / kWidth;
    std::uint32_t failed = 0;

    for (int i = 0; i < n; ++i) {
      double* const xRow = store.x[kOther][i];
      double* const partialRow = store.partial[i];

      // The other parity's lines at position i, as the next lines read them.
      Vec renewed[kFull];
      TailVec renewedTail{};
      if constexpr (kRelax) {
        for (int v = 0; v < kFull; ++v) {
          renewed[v] = relax<Isa>(xRow + laneOffset(v), partialRow + laneOffset(v), relaxing[v],
                                  store, v == watchVector, v * kWidth, failed);
        }
        if constexpr (kTailWidth > 0) {
          renewedTail = relax<Tail>(xRow + kTailLane, partialRow + kTailLane, relaxingTail, store,
                                    watchVector >= kFull, kTailLane, failed);
        }
      } else {
        for (int v = 0; v < kFull; ++v) renewed[v] = Isa::load(xRow + laneOffset(v));
        if constexpr (kTailWidth > 0) renewedTail = Tail::load(xRow + kTailLane);
      }

      if constexpr (kEliminate) {
        // Odd lines (parity 0) have the other parity's lanes p-1 above and p
        // below; even lines have p above and p+1 below. The coupling to the
        // line above is the line above's coupling to the line after.
        const double* const otherCoupling = store.coefficients[kOther][i].coupling;
        Vec otherBefore = Isa::zero(); // the other parity's couplings of the vector before
        for (int v = 0; v < kFull; ++v) {
          const Vec other = Isa::load(otherCoupling + laneOffset(v));
          Vec above;
          Vec below;
          Vec aboveCoupling;
          if constexpr (kParity == 0) {
            above = Isa::laneBefore(v == 0 ? Isa::zero() : renewed[v - 1], renewed[v]);
            aboveCoupling = Isa::laneBefore(otherBefore, other);
            below = renewed[v];
          } else {
            above = renewed[v];
            aboveCoupling = other;
            if (v + 1 < kFull) {
              below = Isa::laneAfter(renewed[v], renewed[v + 1]);
            } else if constexpr (kTailWidth > 0) {
              below = Isa::laneAfterTail(renewed[v], renewedTail);
            } else {
              below = Isa::laneAfter(renewed[v], Isa::zero());
            }
          }
          otherBefore = other;
          before[v] = eliminate<Isa>(store, i, v * kWidth, above, aboveCoupling, below,
                                     eliminating[v], before[v], partialRow);
        }
        if constexpr (kTailWidth > 0) {
          const TailVec other = Tail::load(otherCoupling + kTailLane);
          TailVec above;
          TailVec below;
          TailVec aboveCoupling;
          if constexpr (kParity == 0) {
            above = Isa::tailLaneBefore(renewed[kFull - 1], renewedTail);
            aboveCoupling = Isa::tailLaneBefore(otherBefore, other);
            below = renewedTail;
          } else {
            above = renewedTail;
            aboveCoupling = other;
            below = Tail::laneAfter(renewedTail, Tail::zero());
          }
          beforeTail = eliminate<Tail>(store, i, kTailLane, above, aboveCoupling, below,
                                       eliminatingTail, beforeTail, partialRow);
        }
      }
    }

    if constexpr (kEliminate) {
      for (int i = n - 2; i >= 0; --i) {
        const double* const ratio = store.ratio[kParity][i];
        double* const partialRow = store.partial[i];
        for (int v = 0; v < kFull; ++v) {
          before[v] = Isa::sub(Isa::load(partialRow + laneOffset(v)),
                               Isa::mul(Isa::load(ratio + laneOffset(v)), before[v]));
          Isa::store(partialRow + laneOffset(v), before[v]);
        }
        if constexpr (kTailWidth > 0) {
          beforeTail = Tail::sub(Tail::load(partialRow + kTailLane),
                                 Tail::mul(Tail::load(ratio + kTailLane), beforeTail));
          Tail::store(partialRow + kTailLane, beforeTail);
        }
      }
    }

    if constexpr (kRelax) {
      return watch >= 0 && ((failed >> watch) & 1U) != 0;
    } else {
      return false;
    }
  }
};

// Picks the variant of StepKernel for the step.
template <class Isa> bool runStepOn(Store& store, const Step& step) {
  const bool relax = step.relax != 0;
  const bool eliminate = step.eliminate != 0;
  if (step.parity == 0) {
    if (relax && eliminate) {
      return step.everyLane ? StepKernel<Isa, 0, true, true, false>::run(store, step)
                            : StepKernel<Isa, 0, true, true, true>::run(store, step);
    }
    if (eliminate) return StepKernel<Isa, 0, false, true, true>::run(store, step);
    if (relax) return StepKernel<Isa, 0, true, false, true>::run(store, step);
  } else {
    if (relax && eliminate) {
      return step.everyLane ? StepKernel<Isa, 1, true, true, false>::run(store, step)
                            : StepKernel<Isa, 1, true, true, true>::run(store, step);
    }
    if (eliminate) return StepKernel<Isa, 1, false, true, true>::run(store, step);
    if (relax) return StepKernel<Isa, 1, true, false, true>::run(store, step);
  }
  return false;
}

} // namespace lanes

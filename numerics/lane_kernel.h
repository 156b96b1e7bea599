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
//   lastLane(v)                     v[W-1] as a double
// and nothing else: no fused or reordered arithmetic. With kTableSize > 0 it
// also picks from a class table:
//   Index, indexOf(classes)         the classes of kWidth lanes as a permutation
//   pick(column, index)             column[class] for each lane's class
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "numerics/lane_solver.h"

namespace lane_solver {

// One lane of an instruction set's vectors as a plain double: the lanes of a
// row past the last whole vector that can still hold a line ("tail lanes")
// are computed one at a time with it, so that no lane without a line divides
// or does any other work. It is a template on the kernel's own Isa so that
// each kernel file compiles its own copy with its own instruction set.
template <class Isa> struct OneLane {
  using Vec = double;
  using Mask = bool;
  using Index = std::int64_t; // the lane's class
  static constexpr int kWidth = 1;

  static Vec load(const double* p) { return *p; }
  static void store(double* p, Vec v) { *p = v; }
  static Vec broadcast(double d) { return d; }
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
  static Index indexOf(const std::int64_t* classes) { return *classes; }
  static Vec pick(const double* column, Index index) { return column[index]; }
};

// Vector index past every vector of a row: no vector is of one class.
inline constexpr int kNoUniformVector = kLaneStride;

// What a step does: each combination is one variant of StepKernel.
struct StepVariant {
  bool relax;     // relax the lines eliminated by the step before
  bool eliminate; // eliminate this step's lines
  bool masked;    // lanes outside the sets compute on zeros and leave x alone;
                  // unmasked, every lane that can hold a line takes part
  bool fromTable; // coefficients from the class table, else from the lane rows
  // With the table: the whole vectors from this one on each hold lanes of
  // one class (Store::uniformFrom), and read each coefficient as that
  // class's one value for every lane.
  int uniformFrom = kNoUniformVector;
};

// One step on the lines of parity kParity (the parity of the lines it
// eliminates), as kVariant says.
//
// The first kLineLanes lanes of a row take part: whole vectors of Isa, then
// the tail lanes one by one (OneLane); the lanes past them hold no line, do
// nothing and read as +0.0, the x they hold.
//
// Idle lanes of a masked variant: their couplings and right-hand side are
// cleared before use, so their partials are zeros; their relaxation starts
// from +0.0 and ends at +0.0, and x keeps its value. No idle lane meets an
// operation that traps, whatever finite values x holds there. Lanes without
// a line and zero pivots get partials of +0.0 in every variant.
template <class Isa, int kParity, StepVariant kVariant> struct StepKernel {
  using Vec = typename Isa::Vec;
  using Lane = OneLane<Isa>;
  static constexpr bool kRelax = kVariant.relax;
  static constexpr bool kEliminate = kVariant.eliminate;
  static constexpr bool kMasked = kVariant.masked;
  static constexpr bool kTable = kVariant.fromTable;
  static constexpr int kWidth = Isa::kWidth;
  static constexpr int kVectors = kLineLanes / kWidth;   // whole vectors of a row
  static constexpr int kTailLanes = kLineLanes % kWidth; // lanes after them
  static constexpr int kTailStart = kVectors * kWidth;   // the first tail lane
  static constexpr int kTailSlots = kTailLanes > 0 ? kTailLanes : 1;
  static constexpr int kOther = 1 - kParity;
  static_assert(kVectors > 0 && kLineLanes < kLaneStride, "a row holds every lane and one more");

  // What stays fixed during one step for a group of lanes (a vector of Ops
  // from lane `first` on, which the functions below take beside it): its
  // lane masks and its classes.
  template <class Ops> struct Group {
    typename Ops::Mask relaxing{};    // the lanes this step relaxes
    typename Ops::Mask eliminating{}; // the lanes this step eliminates
    typename Ops::Index index{};      // the lanes' classes, with the table
    std::int64_t oneClass = 0;        // the class of every lane, in a vector of one class
  };

  // Whether the group from lane `first` on is a whole vector whose lanes
  // are of one class, as the variant says: its coefficients are one value
  // of the table each, which every lane takes, where a vector of several
  // classes picks each lane's from the table. The kernel's loops over
  // vectors are unrolled, so this is known where it is asked.
  template <class Ops> static bool ofOneClass(int first) {
    return kTable && Ops::kWidth > 1 && first >= kVariant.uniformFrom * kWidth;
  }

  template <class Ops> static Group<Ops> groupOf(const Store& store, const Step& step, int first) {
    Group<Ops> group;
    group.relaxing = Ops::maskOfBits(step.relax >> first);
    group.eliminating = Ops::maskOfBits(step.eliminate >> first);
    if constexpr (kTable) {
      if (ofOneClass<Ops>(first)) {
        group.oneClass = store.classOf[kParity][first];
      } else {
        group.index = Ops::indexOf(store.classOf[kParity] + first);
      }
    }
    return group;
  }

  // The relaxation factor and the tolerance in every lane of Ops.
  template <class Ops> struct Factors {
    typename Ops::Vec alfa;
    typename Ops::Vec precision;
  };

  // Coefficient c at position i of this step's lines in the group.
  template <class Ops>
  static typename Ops::Vec coefficient(const Store& store, const Group<Ops>& group, int first,
                                       Coefficient c, int i) {
    if constexpr (kTable) {
      if (ofOneClass<Ops>(first)) return Ops::broadcast(store.table[i][c][group.oneClass]);
      return Ops::pick(store.table[i][c], group.index);
    } else {
      return Ops::load(store.rows[kParity][i][c] + first);
    }
  }

  // Relaxation and convergence test at position i of the lines the step
  // before eliminated (the group's lanes of the other parity), with u their
  // line solution from the step before:
  //     x(k) := x(k) - (x(k) - u(i)) * alfa,
  // the change being the new x(k) minus the old one; the sweep is not
  // converged where !(precision >= |change|). With `watching`, adds the
  // lanes that fail the test to `failed`. Returns the new x, which the lines
  // of this step read as their neighbours.
  template <class Ops>
  static typename Ops::Vec relax(Store& store, const Factors<Ops>& factors, const Group<Ops>& group,
                                 int first, int i, bool watching, std::uint32_t& failed) {
    using V = typename Ops::Vec;
    double* const x = store.x[kOther][i] + first;
    const V old = Ops::load(x);
    const V base = kMasked ? Ops::zeroUnless(group.relaxing, old) : old;
    const V solved = Ops::load(store.partial[i] + first);
    const V relaxed = Ops::sub(base, Ops::mul(Ops::sub(base, solved), factors.alfa));
    if (watching) {
      const V change = Ops::sub(relaxed, base);
      const auto fails = Ops::notAtLeast(factors.precision, Ops::abs(change));
      failed |= Ops::bitsOfMask(fails) << first;
    }
    const V renewed = kMasked ? Ops::merge(group.relaxing, relaxed, old) : relaxed;
    Ops::store(x, renewed);
    return renewed;
  }

  // Right-hand side and forward elimination at position i of this step's
  // lines in the group, from the neighbour lines' values `above` and `below`
  // and the partial solution u(i-1) `before`:
  //     b(i) = (rhs(k) - across(k-N) * x(k-N)) - across(k) * x(k+N),
  //     u(1) = b(1) / diag(k),
  //     u(i) = (b(i) - along(k-1) * u(i-1)) / pivot(i),   i = 2..N,
  // and u(i) = +0.0 where the pivot is zero. Stores u(i) in the partials.
  // kFirstPosition: i is 0, and `before` is not read.
  template <bool kFirstPosition, class Ops, class V = typename Ops::Vec>
  static V eliminate(Store& store, const Group<Ops>& group, int first, int i, V above, V below,
                     V before) {
    V couplingAbove = coefficient(store, group, first, kCouplingAbove, i);
    V couplingBelow = coefficient(store, group, first, kCouplingBelow, i);
    if constexpr (kMasked) {
      couplingAbove = Ops::zeroUnless(group.eliminating, couplingAbove);
      couplingBelow = Ops::zeroUnless(group.eliminating, couplingBelow);
    }
    V lineRhs = Ops::sub(coefficient(store, group, first, kRhs, i), Ops::mul(couplingAbove, above));
    lineRhs = Ops::sub(lineRhs, Ops::mul(couplingBelow, below));
    if constexpr (kMasked) lineRhs = Ops::zeroUnless(group.eliminating, lineRhs);
    V numerator = lineRhs;
    if constexpr (!kFirstPosition) {
      numerator =
          Ops::sub(lineRhs, Ops::mul(coefficient(store, group, first, kAlongBefore, i), before));
    }
    const auto nonzero = Ops::maskOfBits(store.nonzero[kParity][i] >> first);
    const V partial =
        Ops::divOrZero(nonzero, numerator, coefficient(store, group, first, kPivot, i));
    Ops::store(store.partial[i] + first, partial);
    return partial;
  }

  // The other parity's renewed values at one position: whole vectors, then
  // the tail lanes.
  struct Renewed {
    Vec vectors[kVectors];
    double tail[kTailSlots];
  };

  // The neighbour lines of this step's lines in vector v, from the other
  // parity's renewed values at the same position. Odd lines (parity 0) have
  // the other parity's lanes p-1 above and p below; even lines have p above
  // and p+1 below. Lanes without a line read +0.0.
  static void neighbours(const Renewed& renewed, int v, Vec& above, Vec& below) {
    if constexpr (kParity == 0) {
      above = Isa::laneBefore(v == 0 ? Isa::zero() : renewed.vectors[v - 1], renewed.vectors[v]);
      below = renewed.vectors[v];
    } else {
      above = renewed.vectors[v];
      Vec next = Isa::zero();
      if (v + 1 < kVectors) {
        next = renewed.vectors[v + 1];
      } else if constexpr (kTailLanes > 0) {
        next = Isa::broadcast(renewed.tail[0]);
      }
      below = Isa::laneAfter(renewed.vectors[v], next);
    }
  }

  // The same for tail lane t.
  static void tailNeighbours(const Renewed& renewed, int t, double& above, double& below) {
    if constexpr (kParity == 0) {
      above = t == 0 ? Isa::lastLane(renewed.vectors[kVectors - 1]) : renewed.tail[t - 1];
      below = renewed.tail[t];
    } else {
      above = renewed.tail[t];
      below = t + 1 < kTailLanes ? renewed.tail[t + 1] : 0.0;
    }
  }

  // Back substitution of this step's lines, from u(N) held in `after` and
  // `afterTail`:
  //     u(i) = u(i) - ratio(i) * u(i+1),   i = N-1 down to 1.
  static void backSubstitute(Store& store, const Group<Isa> (&vectors)[kVectors],
                             const Group<Lane> (&tail)[kTailSlots], int n, Vec (&after)[kVectors],
                             double (&afterTail)[kTailSlots]) {
    for (int i = n - 2; i >= 0; --i) {
      double* const partialRow = store.partial[i];
      for (int v = 0; v < kVectors; ++v) {
        const int first = v * kWidth;
        after[v] = Isa::sub(Isa::load(partialRow + first),
                            Isa::mul(coefficient(store, vectors[v], first, kRatio, i), after[v]));
        Isa::store(partialRow + first, after[v]);
      }
      for (int t = 0; t < kTailLanes; ++t) {
        const int first = kTailStart + t;
        afterTail[t] =
            Lane::sub(Lane::load(partialRow + first),
                      Lane::mul(coefficient(store, tail[t], first, kRatio, i), afterTail[t]));
        Lane::store(partialRow + first, afterTail[t]);
      }
    }
  }

  // The step: position by position the relaxation of the other parity's
  // lines and the elimination of this step's lines that reads them, then the
  // back substitution. Returns whether the watched lane failed the
  // convergence test somewhere.
  static bool run(Store& store, const Step& step) {
    const Factors<Isa> factors{Isa::broadcast(store.alfa), Isa::broadcast(store.precision)};
    const Factors<Lane> laneFactors{store.alfa, store.precision};
    const int n = store.n;
    Group<Isa> vectors[kVectors];
    Group<Lane> tail[kTailSlots];
    Vec partial[kVectors]; // u(i-1) during the elimination, u(i+1) during the back substitution
    double partialTail[kTailSlots];
    for (int v = 0; v < kVectors; ++v) {
      vectors[v] = groupOf<Isa>(store, step, v * kWidth);
      partial[v] = Isa::zero();
    }
    for (int t = 0; t < kTailSlots; ++t) {
      tail[t] = groupOf<Lane>(store, step, kTailStart + t);
      partialTail[t] = 0.0;
    }
    const int watch = kRelax ? step.watch : -1;
    const int watchVector = watch < 0 || watch >= kTailStart ? -1 : watch / kWidth;
    const int watchTail = watch < kTailStart ? -1 : watch - kTailStart;
    std::uint32_t failed = 0;

    // One position; the first is run apart, without the term of the one
    // before.
    auto position = [&](int i, auto firstPosition) {
      constexpr bool kFirstPosition = decltype(firstPosition)::value;
      Renewed renewed;
      for (int v = 0; v < kVectors; ++v) {
        if constexpr (kRelax) {
          renewed.vectors[v] =
              relax(store, factors, vectors[v], v * kWidth, i, v == watchVector, failed);
        } else {
          const int first = v * kWidth;
          renewed.vectors[v] = Isa::load(store.x[kOther][i] + first);
        }
      }
      for (int t = 0; t < kTailLanes; ++t) {
        if constexpr (kRelax) {
          renewed.tail[t] =
              relax(store, laneFactors, tail[t], kTailStart + t, i, t == watchTail, failed);
        } else {
          renewed.tail[t] = Lane::load(store.x[kOther][i] + kTailStart + t);
        }
      }
      if constexpr (kEliminate) {
        for (int v = 0; v < kVectors; ++v) {
          Vec above;
          Vec below;
          neighbours(renewed, v, above, below);
          partial[v] =
              eliminate<kFirstPosition>(store, vectors[v], v * kWidth, i, above, below, partial[v]);
        }
        for (int t = 0; t < kTailLanes; ++t) {
          double above;
          double below;
          tailNeighbours(renewed, t, above, below);
          partialTail[t] = eliminate<kFirstPosition>(store, tail[t], kTailStart + t, i, above,
                                                     below, partialTail[t]);
        }
      }
    };
    position(0, std::true_type{});
    for (int i = 1; i < n; ++i) position(i, std::false_type{});
    if constexpr (kEliminate) backSubstitute(store, vectors, tail, n, partial, partialTail);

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
    if constexpr (kFromTable) {
      // The vectors of one class of the fixed problem's steps: every vector
      // of the even lines, all but the one of line 1 of the odd lines.
      constexpr StepVariant kEveryVector{
          .relax = true, .eliminate = true, .masked = false, .fromTable = true, .uniformFrom = 0};
      constexpr StepVariant kAllButFirst{
          .relax = true, .eliminate = true, .masked = false, .fromTable = true, .uniformFrom = 1};
      if (store.uniformFrom[kParity] == 0) {
        return StepKernel<Isa, kParity, kEveryVector>::run(store, step);
      }
      if (store.uniformFrom[kParity] == 1) {
        return StepKernel<Isa, kParity, kAllButFirst>::run(store, step);
      }
    }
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

// The step kernel with AVX-512: built for AVX-512F; it runs only where
// supportedSolverPaths() lists avx512.
//
// The 25 lanes of a row that can hold a line are three 512-bit vectors,
// 64-byte aligned, and one tail lane computed as a plain double. The class
// table is one 512-bit vector per coefficient and position, picked from by
// vpermpd.
#include <cstdint>

#include "numerics/lane_kernel.h"
#include "platform/processor.h"

#ifdef LORTEST_X86_64
#include <immintrin.h>

namespace lane_solver {
// The vector wrappers below, and the file's entry and its stand-in for other
// processors at the end, repeat those of the other kernel file on purpose:
// each file is compiled for its own instruction set, and one shared inline
// definition could hand one file's instructions to the other's processor.
namespace {

struct Avx512Isa {
  using Vec = __m512d;
  using Mask = __mmask8;
  using Index = __m512i; // the lane's class in each 64-bit lane
  static constexpr int kWidth = 8;
  static constexpr int kTableSize = 8;

  static Vec load(const double* p) { return _mm512_load_pd(p); }
  static void store(double* p, Vec v) { _mm512_store_pd(p, v); }
  static Vec broadcast(double d) { return _mm512_set1_pd(d); }
  static Vec zero() { return _mm512_setzero_pd(); }
  static Vec sub(Vec a, Vec b) { return _mm512_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm512_mul_pd(a, b); }
  static Vec divOrZero(Mask m, Vec a, Vec b) { return _mm512_maskz_div_pd(m, a, b); }
  static Vec abs(Vec v) {
    return _mm512_castsi512_pd(_mm512_and_epi64(
        _mm512_castpd_si512(v), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFLL))); // all but the sign
  }
  static Mask notAtLeast(Vec limit, Vec v) { return _mm512_cmp_pd_mask(limit, v, _CMP_NGE_US); }
  static Mask maskOfBits(std::uint32_t bits) { return static_cast<Mask>(bits & 0xFFU); }
  static std::uint32_t bitsOfMask(Mask m) { return m; }
  static Vec zeroUnless(Mask m, Vec v) { return _mm512_maskz_mov_pd(m, v); }
  static Vec merge(Mask m, Vec a, Vec b) { return _mm512_mask_mov_pd(b, m, a); }
  // The shifts and the permutation are the masked intrinsics with every
  // lane set: the same instructions, without the undefined source vector of
  // the unmasked ones, which GCC 12 reports as maybe uninitialized.
  static Vec laneBefore(Vec prev, Vec cur) {
    return _mm512_castsi512_pd(_mm512_mask_alignr_epi64(
        _mm512_setzero_si512(), 0xFF, _mm512_castpd_si512(cur), _mm512_castpd_si512(prev), 7));
  }
  static double lastLane(Vec v) {
    return _mm512_cvtsd_f64(
        _mm512_mask_permutexvar_pd(_mm512_setzero_pd(), 0xFF, _mm512_set1_epi64(7), v));
  }
  static Vec laneAfter(Vec cur, Vec next) {
    return _mm512_castsi512_pd(_mm512_mask_alignr_epi64(
        _mm512_setzero_si512(), 0xFF, _mm512_castpd_si512(next), _mm512_castpd_si512(cur), 1));
  }
  static Index indexOf(const std::int64_t* classes) { return _mm512_load_si512(classes); }
  static Vec pick(const double* column, Index index) {
    return _mm512_mask_permutexvar_pd(_mm512_setzero_pd(), 0xFF, index, _mm512_load_pd(column));
  }
};

bool runStepAvx512(Store& store, const Step& step) { return runStepForIsa<Avx512Isa>(store, step); }
} // namespace

Kernel avx512Kernel() { return {runStepAvx512, Avx512Isa::kTableSize, Avx512Isa::kWidth}; }

} // namespace lane_solver

#else

namespace lane_solver {
// Not an x86-64 build: never listed, never called.
Kernel avx512Kernel() { return scalarKernel(); }
} // namespace lane_solver

#endif

// The step kernel with AVX-512: built for AVX-512F and VL; it runs only where
// supportedSolverPaths() lists Avx512.
//
// The lanes sit in six 256-bit registers and one 128-bit one (lanes 24 and
// 25). The divider takes about as long per lane at every width, so narrower
// vectors waste fewer lanes on 25 lines (26 lanes against 32 in four 512-bit
// registers, which measured slower), while AVX-512 still gives the mask
// registers, masked division without faults, and 32 vector registers.
#include <cstdint>

#include "numerics/lane_kernel.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace lanes {
// The vector wrappers below repeat those of the other kernel file on purpose:
// each is compiled for its own instruction set, and one shared inline
// definition could hand one file's instructions to the other's processor.
namespace {

// Lanes 24 and 25, in one 128-bit register.
struct Avx512Tail {
  using Vec = __m128d;
  using Mask = __mmask8; // bits 0..1
  static constexpr int kWidth = 2;

  static Vec load(const double* p) { return _mm_load_pd(p); }
  static void store(double* p, Vec v) { _mm_store_pd(p, v); }
  static Vec broadcast(double d) { return _mm_set1_pd(d); }
  static Vec zero() { return _mm_setzero_pd(); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
  static Vec div(Vec a, Vec b) { return _mm_div_pd(a, b); }
  static Vec abs(Vec v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  static Mask notAtLeast(Vec limit, Vec v) { return _mm_cmp_pd_mask(limit, v, _CMP_NGE_US); }
  static Mask maskOfBits(std::uint32_t bits) { return static_cast<Mask>(bits & 3U); }
  static std::uint32_t bitsOfMask(Mask m) { return m; }
  static Vec zeroUnless(Mask m, Vec v) { return _mm_maskz_mov_pd(m, v); }
  static Vec merge(Mask m, Vec a, Vec b) { return _mm_mask_mov_pd(b, m, a); }
  static Vec laneAfter(Vec cur, Vec next) { return _mm_shuffle_pd(cur, next, 0x1); }
};

struct Avx512Isa {
  using Vec = __m256d;
  using Mask = __mmask8; // bits 0..3
  static constexpr int kWidth = 4;
  using Tail = Avx512Tail;

  static Vec load(const double* p) { return _mm256_load_pd(p); }
  static void store(double* p, Vec v) { _mm256_store_pd(p, v); }
  static Vec broadcast(double d) { return _mm256_set1_pd(d); }
  static Vec zero() { return _mm256_setzero_pd(); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  static Vec div(Vec a, Vec b) { return _mm256_div_pd(a, b); }
  static Vec abs(Vec v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static Mask notAtLeast(Vec limit, Vec v) { return _mm256_cmp_pd_mask(limit, v, _CMP_NGE_US); }
  static Mask maskOfBits(std::uint32_t bits) { return static_cast<Mask>(bits & 15U); }
  static std::uint32_t bitsOfMask(Mask m) { return m; }
  static Vec zeroUnless(Mask m, Vec v) { return _mm256_maskz_mov_pd(m, v); }
  static Vec merge(Mask m, Vec a, Vec b) { return _mm256_mask_mov_pd(b, m, a); }
  static Vec laneBefore(Vec prev, Vec cur) {
    return _mm256_castsi256_pd(
        _mm256_alignr_epi64(_mm256_castpd_si256(cur), _mm256_castpd_si256(prev), 3));
  }
  static Vec laneAfter(Vec cur, Vec next) {
    return _mm256_castsi256_pd(
        _mm256_alignr_epi64(_mm256_castpd_si256(next), _mm256_castpd_si256(cur), 1));
  }
  static Tail::Vec tailLaneBefore(Vec prev, Tail::Vec tail) {
    return _mm_shuffle_pd(_mm256_extractf128_pd(prev, 1), tail, 0x1);
  }
  static Vec laneAfterTail(Vec cur, Tail::Vec tail) {
    return laneAfter(cur, _mm256_zextpd128_pd256(tail));
  }
};

} // namespace

bool runStepAvx512(Store& store, const Step& step) { return runStepOn<Avx512Isa>(store, step); }

} // namespace lanes

#else

namespace lanes {
// Not an x86-64 build: never listed, never called.
bool runStepAvx512(Store& store, const Step& step) { return runStepScalar(store, step); }
} // namespace lanes

#endif

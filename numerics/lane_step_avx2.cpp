// The step kernel with AVX2: the 25 lanes of a row that can hold a line are
// six 256-bit vectors and one tail lane, computed as a plain double. This file
// alone is built for AVX2; it runs only where supportedSolverPaths() lists
// avx2. The class table is one 256-bit vector of four classes per
// coefficient and position, picked from by vpermps on pairs of 32-bit halves.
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

// Lane masks of the 16 four-bit patterns: each lane all bits set or clear.
#define LORTEST_LANE(bits, lane) ((((bits) >> (lane)) & 1) != 0 ? ~0ULL : 0ULL)
#define LORTEST_MASK(bits)                                                                         \
  { LORTEST_LANE(bits, 0), LORTEST_LANE(bits, 1), LORTEST_LANE(bits, 2), LORTEST_LANE(bits, 3) }
alignas(32) const unsigned long long kLaneMasks[16][4] = {
    LORTEST_MASK(0),  LORTEST_MASK(1),  LORTEST_MASK(2),  LORTEST_MASK(3),
    LORTEST_MASK(4),  LORTEST_MASK(5),  LORTEST_MASK(6),  LORTEST_MASK(7),
    LORTEST_MASK(8),  LORTEST_MASK(9),  LORTEST_MASK(10), LORTEST_MASK(11),
    LORTEST_MASK(12), LORTEST_MASK(13), LORTEST_MASK(14), LORTEST_MASK(15),
};
#undef LORTEST_MASK
#undef LORTEST_LANE

struct Avx2Isa {
  using Vec = __m256d;
  using Mask = __m256d;  // all ones or all zeros per lane
  using Index = __m256i; // 32-bit halves 2c, 2c+1 of each lane's class c
  static constexpr int kWidth = 4;
  static constexpr int kTableSize = 4;

  static Vec load(const double* p) { return _mm256_load_pd(p); }
  static void store(double* p, Vec v) { _mm256_store_pd(p, v); }
  static Vec broadcast(double d) { return _mm256_set1_pd(d); }
  static Vec zero() { return _mm256_setzero_pd(); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  static Vec divOrZero(Mask m, Vec a, Vec b) { return _mm256_and_pd(m, _mm256_div_pd(a, b)); }
  static Vec abs(Vec v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static Mask notAtLeast(Vec limit, Vec v) { return _mm256_cmp_pd(limit, v, _CMP_NGE_US); }
  static Mask maskOfBits(std::uint32_t bits) {
    return _mm256_castsi256_pd(
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneMasks[bits & 15U])));
  }
  static std::uint32_t bitsOfMask(Mask m) {
    return static_cast<std::uint32_t>(_mm256_movemask_pd(m));
  }
  static Vec zeroUnless(Mask m, Vec v) { return _mm256_and_pd(m, v); }
  static Vec merge(Mask m, Vec a, Vec b) { return _mm256_blendv_pd(b, a, m); }
  static Vec laneBefore(Vec prev, Vec cur) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(cur, 0x93), _mm256_permute4x64_pd(prev, 0x93),
                           0x1);
  }
  static double lastLane(Vec v) { return _mm256_cvtsd_f64(_mm256_permute4x64_pd(v, 0xFF)); }
  static Vec laneAfter(Vec cur, Vec next) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(cur, 0x39), _mm256_permute4x64_pd(next, 0x39),
                           0x8);
  }
  static Index indexOf(const std::int64_t* classes) {
    const __m256i twice =
        _mm256_slli_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(classes)), 1);
    const __m256i odd = _mm256_add_epi64(twice, _mm256_set1_epi64x(1));
    return _mm256_or_si256(twice, _mm256_slli_epi64(odd, 32));
  }
  static Vec pick(const double* column, Index index) {
    return _mm256_castps_pd(
        _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_load_pd(column)), index));
  }
};

bool runStepAvx2(Store& store, const Step& step) { return runStepForIsa<Avx2Isa>(store, step); }

} // namespace

Kernel avx2Kernel() { return {runStepAvx2, Avx2Isa::kTableSize, Avx2Isa::kWidth}; }

} // namespace lane_solver

#else

namespace lane_solver {
// Not an x86-64 build: never listed, never called.
Kernel avx2Kernel() { return scalarKernel(); }
} // namespace lane_solver

#endif

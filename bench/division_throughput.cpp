#include "bench/division_throughput.h"

#include "platform/processor.h"

#if defined(LORTEST_X86_64) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LORTEST_DIVISION_LOOPS 1
#endif

namespace division_throughput {
namespace {

// Numerators and divisors of the size the solve divides: right-hand sides of
// about one by pivots of about four, every bit of the significand in use.
constexpr double kNumerator = 1.2345678901234567;
constexpr double kDivisor = 3.7320508075688772;

#if defined(LORTEST_DIVISION_LOOPS)
// One division of a numerator that the compiler takes as changed (an empty
// asm statement that may have rewritten it), its quotient taken as used (an
// empty asm statement that reads it): no instruction of their own. Macros,
// so that the register constraints are read in each function with its own
// instruction set.
#define LORTEST_DIVIDE(numerator, divisor, div)                                                    \
  asm volatile("" : "+v"(numerator));                                                              \
  asm volatile("" : : "v"(div(numerator, divisor)))

// Eight numerators over two divisors, each a variable of its own held in a
// register: ten registers, which every width has.
#define LORTEST_DIVISION_LOOP(Vec, set1, div)                                                      \
  static_assert(kIndependentDivisions == 8, "eight numerators below");                             \
  Vec n0 = set1(kNumerator), n1 = set1(kNumerator + 1.0), n2 = set1(kNumerator + 2.0);             \
  Vec n3 = set1(kNumerator + 3.0), n4 = set1(kNumerator + 4.0), n5 = set1(kNumerator + 5.0);       \
  Vec n6 = set1(kNumerator + 6.0), n7 = set1(kNumerator + 7.0);                                    \
  const Vec d0 = set1(kDivisor), d1 = set1(kDivisor + 1.0);                                        \
  for (std::int64_t round = 0; round < rounds; ++round) {                                          \
    LORTEST_DIVIDE(n0, d0, div);                                                                   \
    LORTEST_DIVIDE(n1, d1, div);                                                                   \
    LORTEST_DIVIDE(n2, d0, div);                                                                   \
    LORTEST_DIVIDE(n3, d1, div);                                                                   \
    LORTEST_DIVIDE(n4, d0, div);                                                                   \
    LORTEST_DIVIDE(n5, d1, div);                                                                   \
    LORTEST_DIVIDE(n6, d0, div);                                                                   \
    LORTEST_DIVIDE(n7, d1, div);                                                                   \
  }

double setScalar(double d) { return d; }
double divideScalarPair(double a, double b) { return a / b; }

void divideScalar(std::int64_t rounds) {
  LORTEST_DIVISION_LOOP(double, setScalar, divideScalarPair)
}
__attribute__((target("avx2"))) void divide256(std::int64_t rounds) {
  LORTEST_DIVISION_LOOP(__m256d, _mm256_set1_pd, _mm256_div_pd)
}
__attribute__((target("avx512f"))) void divide512(std::int64_t rounds) {
  LORTEST_DIVISION_LOOP(__m512d, _mm512_set1_pd, _mm512_div_pd)
}
#undef LORTEST_DIVISION_LOOP
#undef LORTEST_DIVIDE

bool scalarRunsHere() { return true; }
bool avx2RunsHere() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool avx512RunsHere() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}
#else
// Elsewhere the scalar loop alone, in plain C++: a volatile keeps each
// division in the loop.
void divideScalar(std::int64_t rounds) {
  volatile double numerator = kNumerator;
  volatile double quotient = 0.0;
  for (std::int64_t round = 0; round < rounds * kIndependentDivisions; ++round) {
    quotient = numerator / kDivisor;
  }
  static_cast<void>(quotient);
}
void divide256(std::int64_t) {}
void divide512(std::int64_t) {}
bool scalarRunsHere() { return true; }
bool avx2RunsHere() { return false; }
bool avx512RunsHere() { return false; }
#endif

} // namespace

const Width kWidths[3] = {
    {"sd", 1, scalarRunsHere, divideScalar},
    {"pd256", 4, avx2RunsHere, divide256},
    {"pd512", 8, avx512RunsHere, divide512},
};

const Width* widthOf(int lanes) {
  for (const Width& width : kWidths) {
    if (width.lanes == lanes) return &width;
  }
  return nullptr;
}

} // namespace division_throughput

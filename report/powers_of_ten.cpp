#include "report/powers_of_ten.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace {

struct PowerTable {
  std::array<double, kMaxPowerOfTen + 1> value{};      // nearest double to 10^n
  std::array<signed char, kMaxPowerOfTen + 1> error{}; // sign of value[n] - 10^n
};

// 10^308 < 2^1024, so 32 limbs of 32 bits hold every power; one spare limb
// lets the bit window below read past the top without a bounds test.
constexpr int kLimbs = 33;
using BigInteger = std::array<std::uint32_t, kLimbs>; // little-endian limbs

constexpr void multiplyByTen(BigInteger& big) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : big) {
    const std::uint64_t product = std::uint64_t{limb} * 10u + carry;
    limb = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
}

constexpr int bitLength(const BigInteger& big) {
  int top = kLimbs - 1;
  while (top > 0 && big[top] == 0) --top;
  return top * 32 + (32 - std::countl_zero(big[top]));
}

// Bits [low, low + 64) of big.
constexpr std::uint64_t bitWindow(const BigInteger& big, int low) {
  const int limb = low / 32;
  const int shift = low % 32;
  const std::uint64_t p0 = big[limb];
  const std::uint64_t p1 = limb + 1 < kLimbs ? big[limb + 1] : 0u;
  const std::uint64_t p2 = limb + 2 < kLimbs ? big[limb + 2] : 0u;
  if (shift == 0) return p0 | (p1 << 32);
  return (p0 >> shift) | (p1 << (32 - shift)) | (p2 << (64 - shift));
}

// True when any of bits [0, count) of big is set.
constexpr bool anyBitBelow(const BigInteger& big, int count) {
  for (int limb = 0; limb < count / 32; ++limb) {
    if (big[limb] != 0) return true;
  }
  const int rest = count % 32;
  return rest != 0 && (big[count / 32] & ((std::uint32_t{1} << rest) - 1u)) != 0;
}

// Rounds the exact integer 10^n to 53 bits, ties to even, and assembles the
// double from its fields.
constexpr PowerTable buildPowerTable() {
  PowerTable table;
  BigInteger big{};
  big[0] = 1;
  for (int n = 0; n <= kMaxPowerOfTen; ++n) {
    if (n > 0) multiplyByTen(big);
    const int bits = bitLength(big);
    if (bits <= 53) {
      table.value[n] = static_cast<double>(bitWindow(big, 0));
      table.error[n] = 0;
      continue;
    }
    const int drop = bits - 53; // bits below the significand
    const std::uint64_t window = bitWindow(big, drop - 1);
    std::uint64_t significand = (window >> 1) & ((std::uint64_t{1} << 53) - 1u);
    const bool roundBit = (window & 1u) != 0;
    const bool sticky = anyBitBelow(big, drop - 1);
    int exponent = drop; // value = significand * 2^exponent
    signed char error = (roundBit || sticky) ? -1 : 0;
    if (roundBit && (sticky || (significand & 1u) != 0)) {
      ++significand;
      error = 1;
      if (significand == (std::uint64_t{1} << 53)) {
        significand >>= 1;
        ++exponent;
      }
    }
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): the int sum is far from overflow
    const std::uint64_t biased = static_cast<std::uint64_t>(exponent + 52 + 1023);
    const std::uint64_t fraction = significand & ((std::uint64_t{1} << 52) - 1u);
    table.value[n] = std::bit_cast<double>((biased << 52) | fraction);
    table.error[n] = error;
  }
  return table;
}

constexpr PowerTable kPowers = buildPowerTable();

// The compiler reads decimal literals correctly rounded; the table must agree.
static_assert(kPowers.value[0] == 1.0 && kPowers.value[1] == 10.0);
static_assert(kPowers.value[22] == 1e22 && kPowers.error[22] == 0);
static_assert(kPowers.value[23] == 1e23 && kPowers.error[23] == -1);
static_assert(kPowers.value[25] == 1e25 && kPowers.error[25] == 1);
static_assert(kPowers.value[216] == 1e216 && kPowers.value[308] == 1e308);

} // namespace

double powerOfTen(int n) {
  assert(n >= 0 && n <= kMaxPowerOfTen);
  return kPowers.value[n];
}

int powerOfTenError(int n) {
  assert(n >= 0 && n <= kMaxPowerOfTen);
  return kPowers.error[n];
}

int compareWithPowerOfTen(double x, int n) {
  assert(n >= 0 && n <= kMaxPowerOfTen);
  const double entry = kPowers.value[n];
  // No double lies strictly between 10^n and its nearest double, so only
  // equality with the entry needs the recorded side.
  if (x < entry) return -1;
  if (x > entry) return 1;
  return kPowers.error[n];
}

int decimalDigitCount(double x) {
  assert(x >= 0.0);
  if (x < 10.0) return 1;
  // x >= 2^(e-1) >= 10^((e-1) * 0.30102), so x has at least that many digits
  // plus one; step up from there by exact comparison.
  int exponent = 0;
  static_cast<void>(std::frexp(x, &exponent));
  int digits = log10Pow2LowerBound(exponent - 1) + 1;
  while (digits <= kMaxPowerOfTen && compareWithPowerOfTen(x, digits) >= 0) ++digits;
  return digits;
}

#include "report/render_significant.h"

#include <cassert>

namespace {

constexpr int kSignificantDigits = 3;
constexpr std::uint64_t kLimit = 1000000000000000000u; // 10^18

} // namespace

FieldText renderSignificant(std::uint64_t numerator, std::uint64_t denominator) {
  assert(denominator >= 1 && denominator <= kLimit && numerator < kLimit);
  FieldText text;
  if (numerator == 0) {
    text.chars[text.length++] = '0';
    return text;
  }

  // The quotient's digits, most significant first: digit[0] stays 0 for a
  // carry out of the leading digit, then the whole part (at most 18 digits),
  // then fraction digits until there are three significant digits and the one
  // that rounds them (at most 18 leading zeros after the point).
  int digit[48] = {};
  int count = 1;
  std::uint64_t whole = numerator / denominator;
  std::uint64_t rest = numerator % denominator;
  int reversed[20];
  int wholeDigits = 0;
  for (; whole > 0; whole /= 10u) reversed[wholeDigits++] = static_cast<int>(whole % 10u);
  for (int i = wholeDigits - 1; i >= 0; --i) digit[count++] = reversed[i];
  const int point = count; // digit[1..point) is the whole part

  int first = wholeDigits > 0 ? 1 : -1; // the first significant digit
  while (first < 0 || count <= first + kSignificantDigits) {
    rest *= 10u; // rest < denominator <= 10^18: no overflow
    digit[count] = static_cast<int>(rest / denominator);
    rest %= denominator;
    if (first < 0 && digit[count] != 0) first = count;
    ++count;
  }

  // Round at the third significant digit; a carry out of the leading digit
  // makes a new leading 1, and the digit that falls off the end is a 0.
  int end = first + kSignificantDigits; // one past the last digit shown
  if (digit[end] >= 5) {
    int at = end - 1;
    for (; digit[at] == 9; --at) digit[at] = 0;
    ++digit[at];
    if (at < first) {
      first = at;
      end = first + kSignificantDigits;
    }
  }

  // The whole part ("0" when it has no significant digit), then the fraction
  // up to the last significant digit.
  if (first >= point) {
    text.chars[text.length++] = '0';
  } else {
    for (int i = first; i < point; ++i) {
      text.chars[text.length++] = static_cast<char>(i < end ? '0' + digit[i] : '0');
    }
  }
  if (end > point) {
    text.chars[text.length++] = '.';
    for (int i = point; i < end; ++i) text.chars[text.length++] = static_cast<char>('0' + digit[i]);
  }
  return text;
}

#include "report/render_significant.h"

#include <cassert>

namespace {

constexpr int kSignificantDigits = 3;
[[maybe_unused]] constexpr std::uint64_t kLimit = 1000000000000000000u; // 10^18, for the assertion

} // namespace

FieldText renderSignificant(std::uint64_t numerator, std::uint64_t denominator) {
  assert(denominator >= 1 && denominator <= kLimit && numerator < kLimit);
  FieldText text;
  if (numerator == 0) {
    text.append('0');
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
  TextBuffer<20> wholeText; // the whole part's digits; none when it is 0
  if (whole > 0) wholeText.appendDigits(whole);
  for (const char c : wholeText.view()) digit[count++] = c - '0';
  const int wholeDigits = static_cast<int>(wholeText.size());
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
    text.append('0');
  } else {
    for (int i = first; i < point; ++i) {
      text.append(static_cast<char>(i < end ? '0' + digit[i] : '0'));
    }
  }
  if (end > point) {
    text.append('.');
    for (int i = point; i < end; ++i) text.append(static_cast<char>('0' + digit[i]));
  }
  return text;
}

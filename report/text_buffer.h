// The one text builder of the program: up to Capacity characters held in
// place, so that building a field, a record, a failure line or a line of
// lortest-time allocates nothing and may run in any context (the
// floating-point trap handler included).
//
// The overflow rule, the same for every append:
//   an append keeps the characters that fit, in order, and drops the rest;
//   once anything was dropped, truncated() says so until clear().
// So a full buffer holds a prefix of what was appended. A caller that must
// not lose part of a piece (a record that ends the run on overflow, a field
// that goes to the next record, a failure line that drops whole characters)
// asks fits(count) first and decides itself.
//
// Integers are written by appendInteger and appendDigits, the program's one
// way of writing a number's decimal digits: most significant first, "-" in
// front of a negative number, no leading zeros unless asked for:
//   appendInteger(0) "0", appendInteger(-2147483648) "-2147483648",
//   appendDigits(7, 3) "007", appendDigits(1234, 2) "1234".
// A byte that must not be written as it is (the failure line's, a command
// line argument that lortest-time shows) is written by appendHexEscaped, the
// one way of escaping one: "\x" and two lowercase hexadecimal digits,
//   appendHexEscaped(0x0a) "\x0a", appendHexEscaped(0xc3) "\xc3".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

template <std::size_t Capacity> class TextBuffer {
public:
  static constexpr std::size_t capacity() { return Capacity; }

  // The characters appended so far, those that fitted.
  std::string_view view() const { return {chars_, length_}; }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // count more characters fit whole.
  bool fits(std::size_t count) const { return count <= Capacity - length_; }
  // Characters were dropped since the buffer was made or cleared.
  bool truncated() const { return truncated_; }
  void clear() {
    length_ = 0;
    truncated_ = false;
  }

  void append(char c) {
    if (length_ < Capacity) {
      chars_[length_++] = c;
    } else {
      truncated_ = true;
    }
  }
  void append(std::string_view text) {
    for (const char c : text) append(c);
  }
  // count copies of c (none when count <= 0).
  void appendRepeated(char c, int count) {
    for (int i = 0; i < count; ++i) append(c);
  }
  // The decimal digits of value, with leading zeros up to minimumDigits.
  void appendDigits(std::uint64_t value, int minimumDigits = 1) {
    char reversed[20]; // 18446744073709551615 has 20 digits
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10u);
      value /= 10u;
    } while (value != 0);
    appendRepeated('0', minimumDigits - count);
    while (count > 0) append(reversed[--count]);
  }
  // value in decimal, "-" in front when negative.
  void appendInteger(std::int64_t value) {
    // The magnitude in unsigned arithmetic: the most negative value has no
    // signed negation.
    const auto bits = static_cast<std::uint64_t>(value);
    if (value < 0) append('-');
    appendDigits(value < 0 ? 0u - bits : bits);
  }

  // byte as \xHH, four characters, HH in lowercase hexadecimal.
  void appendHexEscaped(unsigned char byte) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    append('\\');
    append('x');
    append(kHexDigits[byte >> 4]);
    append(kHexDigits[byte & 0x0F]);
  }

private:
  char chars_[Capacity] = {};
  std::size_t length_ = 0;
  bool truncated_ = false;
};

/*
 * Exercises TextBuffer<N>, a fixed-capacity text buffer that appends decimal integers, zero-padded
 * digits, lowercase hex escapes, characters, strings and runs of one character. Each case builds a
 * fresh buffer, then compares view() with the expected text and reads truncated(). An append that
 * does not fit keeps the prefix that fits, drops the rest and sets the truncated flag. clear()
 * empties the buffer and resets that flag. fits(n) only asks and changes nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "report/text_buffer.h"

namespace {

// The int64 minimum has no positive counterpart in int64, so it is a case of its own next to the
// int32 limits.
TEST(TextBuffer, IntegersInDecimal) {
  const struct {
    std::int64_t value;
    std::string text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {10, "10"},
      {-100, "-100"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    // A capacity of 24 holds the longest case, the 20 characters of "-9223372036854775808", so no
    // case may report truncation.
    TextBuffer<24> text;
    text.appendInteger(c.value);
    EXPECT_EQ(text.view(), c.text) << c.text;
    EXPECT_FALSE(text.truncated()) << c.text;
  }
}

// minimumDigits sets the width to pad to, never a limit: a longer number keeps every digit, and
// zero or a negative width still writes one digit.
TEST(TextBuffer, DigitsPaddedWithLeadingZeros) {
  const struct {
    std::uint64_t value;
    int minimumDigits;
    std::string text;
  } cases[] = {
      {0, 1, "0"},
      {0, 0, "0"}, // a number has one digit at least
      {0, 3, "000"},
      {7, 3, "007"},
      {324, 3, "324"},
      {1234, 2, "1234"}, // more digits than asked for are all written
      {5, -1, "5"},
      {123456789012345u, 15, "123456789012345"},
      {12345, 15, "000000000012345"},
      {std::numeric_limits<std::uint64_t>::max(), 1, "18446744073709551615"},
  };
  for (const auto& c : cases) {
    // 32 holds both the 20 digits of the uint64 maximum and the 15-digit padded cases.
    TextBuffer<32> text;
    text.appendDigits(c.value, c.minimumDigits);
    EXPECT_EQ(text.view(), c.text) << c.value << " in " << c.minimumDigits;
  }
}

// Capacity 4: what fits is kept in order, the rest is dropped and the buffer
// says so; exactly filling it drops nothing.
// The one escaper of a byte: \xHH in lowercase, whatever the byte.
TEST(TextBuffer, BytesEscapedInHexadecimal) {
  const struct {
    unsigned char byte;
    const char* text;
  } cases[] = {{0x00, "\\x00"}, {0x0a, "\\x0a"}, {0x22, "\\x22"}, {0x5c, "\\x5c"},
               {0x7f, "\\x7f"}, {0x9b, "\\x9b"}, {0xc3, "\\xc3"}, {0xff, "\\xff"}};
  for (const auto& c : cases) {
    // Every escape is four characters, well within the capacity of 8.
    TextBuffer<8> text;
    text.appendHexEscaped(c.byte);
    EXPECT_EQ(text.view(), c.text) << static_cast<int>(c.byte);
  }
  // "\xab" needs four characters, and only three fit, so "\xa" is kept and the flag is set.
  TextBuffer<3> small; // what fits, as every append keeps
  small.appendHexEscaped(0xab);
  EXPECT_EQ(small.view(), "\\xa");
  EXPECT_TRUE(small.truncated());
}

TEST(TextBuffer, KeepsWhatFitsAndRemembersTheRest) {
  using Small = TextBuffer<4>;
  const struct {
    const char* what;
    // Captureless lambdas convert to this plain function pointer, which lets every case sit in one
    // array.
    void (*build)(Small&);
    std::string text;
    bool truncated;
  } cases[] = {
      {"empty", [](Small&) {}, "", false},
      {"below capacity", [](Small& t) { t.append("ab"); }, "ab", false},
      {"exactly full", [](Small& t) { t.append("abcd"); }, "abcd", false},
      {"full in pieces",
       [](Small& t) {
         t.append("ab");
         t.append('c');
         t.append('d');
       },
       "abcd", false},
      {"one over", [](Small& t) { t.append("abcde"); }, "abcd", true},
      {"second piece cut",
       [](Small& t) {
         // The second piece is cut after its first two characters, "cd", and the "e" is dropped.
         t.append("ab");
         t.append("cde");
       },
       "abcd", true},
      {"a character on a full buffer",
       [](Small& t) {
         t.append("abcd");
         t.append('e');
       },
       "abcd", true},
      {"an empty piece on a full buffer",
       [](Small& t) {
         t.append("abcd");
         t.append("");
       },
       "abcd", false},
      {"a number cut", [](Small& t) { t.appendInteger(-12345); }, "-123", true},
      {"a number exactly full", [](Small& t) { t.appendInteger(-123); }, "-123", false},
      {"zeros cut", [](Small& t) { t.appendDigits(7, 5); }, "0000", true},
      {"blanks cut",
       [](Small& t) {
         // One character plus four blanks needs five places, so only three blanks fit.
         t.append('x');
         t.appendRepeated(' ', 4);
       },
       "x   ", true},
      {"no blanks for a negative count", [](Small& t) { t.appendRepeated(' ', -2); }, "", false},
      {"cleared",
       [](Small& t) {
         // "abcde" sets the truncated flag, and clear() must reset it, or "xy" would still read as
         // truncated.
         t.append("abcde");
         t.clear();
         t.append("xy");
       },
       "xy", false},
  };
  for (const auto& c : cases) {
    Small text;
    c.build(text);
    EXPECT_EQ(text.view(), c.text) << c.what;
    // size() counts only the kept characters, never the ones asked for.
    EXPECT_EQ(text.size(), c.text.size()) << c.what;
    EXPECT_EQ(text.truncated(), c.truncated) << c.what;
  }
}

TEST(TextBuffer, FitsAtTheCapacityBoundary) {
  TextBuffer<4> text;
  // fits(n) holds while size + n is at most the capacity: an empty buffer of 4 fits 4 but not 5,
  // and after "ab" it fits 2 but not 3.
  EXPECT_TRUE(text.fits(4));
  EXPECT_FALSE(text.fits(5));
  text.append("ab");
  EXPECT_TRUE(text.fits(2));
  EXPECT_FALSE(text.fits(3));
  text.append("cd");
  EXPECT_TRUE(text.fits(0));
  EXPECT_FALSE(text.fits(1));
  EXPECT_FALSE(text.truncated()); // asking drops nothing
}

} // namespace

// The rules of UTF-8 (platform/utf8.h): what decode takes as a character and
// what it refuses, at every length's boundaries and in every way a sequence
// can be wrong; encode against decode; where a text may be cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace {

namespace utf8 = platform::utf8;

std::string hex(std::string_view bytes) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

struct DecodeCase {
  std::string_view bytes;  // the text; decoded at its first byte
  std::size_t length;      // what decode gives: 0 for no valid character
  std::uint32_t codePoint; // when length is not 0
};

// Each valid form at both ends of its length, then each way a sequence is
// not one.
constexpr DecodeCase kDecodeCases[] = {
    // One byte.
    {{"\x00", 1}, 1, 0x00},
    {"\x7F", 1, 0x7F},
    // Two bytes: U+0080..U+07FF.
    {"\xC2\x80", 2, 0x80},
    {"\xDF\xBF", 2, 0x7FF},
    {"\xC3\xA9", 2, 0xE9},
    // Three bytes: U+0800..U+FFFF around the surrogates.
    {"\xE0\xA0\x80", 3, 0x800},
    {"\xED\x9F\xBF", 3, 0xD7FF},
    {"\xEE\x80\x80", 3, 0xE000},
    {"\xEF\xBF\xBF", 3, 0xFFFF},
    {"\xE2\x82\xAC", 3, 0x20AC},
    // Four bytes: U+10000..U+10FFFF.
    {"\xF0\x90\x80\x80", 4, 0x10000},
    {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"\xF0\x9F\x98\x80", 4, 0x1F600},
    // A valid character followed by anything is still that character.
    {"a\xFF", 1, 'a'},
    {"\xC3\xA9\x80", 2, 0xE9},
    // Overlong forms: a code point written in more bytes than it needs.
    {{"\xC0\x80", 2}, 0, 0},    // U+0000
    {"\xC1\xBF", 0, 0},         // U+007F
    {"\xE0\x80\x80", 0, 0},     // U+0000
    {"\xE0\x9F\xBF", 0, 0},     // U+07FF
    {"\xF0\x8F\xBF\xBF", 0, 0}, // U+FFFF
    {"\xF0\x84\xB8\xAD", 0, 0}, // U+4E2D
    {"\xF0\x80\x80\x80", 0, 0}, // U+0000
    {"\xC0\xAE", 0, 0},         // '.'
    // Surrogates (the form WTF-8 writes them in).
    {"\xED\xA0\x80", 0, 0}, // U+D800
    {"\xED\xAF\xBF", 0, 0}, // U+DBFF
    {"\xED\xB0\x80", 0, 0}, // U+DC00
    {"\xED\xBF\xBF", 0, 0}, // U+DFFF
    // Above U+10FFFF, and leads that start no sequence.
    {"\xF4\x90\x80\x80", 0, 0}, // U+110000
    {"\xF7\xBF\xBF\xBF", 0, 0}, // U+1FFFFF
    {"\xF5\x80\x80\x80", 0, 0},
    {"\xF8\x88\x80\x80\x80", 0, 0},
    {"\xFC\x84\x80\x80\x80\x80", 0, 0},
    {"\xFE", 0, 0},
    {"\xFF", 0, 0},
    // Sequences cut short by the end of the text.
    {"\xC3", 0, 0},
    {"\xE2\x82", 0, 0},
    {"\xF0\x9F\x98", 0, 0},
    {"\xF0", 0, 0},
    // Sequences cut short by a byte that is no continuation.
    {"\xC3"
     "A",
     0, 0},
    {"\xE2\x82"
     "A",
     0, 0},
    {"\xF0\x9F\x98"
     "A",
     0, 0},
    {"\xE2\xC3\xA9", 0, 0},
    // Continuation bytes on their own.
    {"\x80", 0, 0},
    {"\xBF", 0, 0},
    {"\x80\x80", 0, 0},
    {"\xBF"
     "a",
     0, 0},
};

TEST(Utf8, DecodeTakesShortestFormsAndRefusesEveryOtherSequence) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(hex(c.bytes));
    const utf8::Character got = utf8::decode(c.bytes, 0);
    EXPECT_EQ(got.length, c.length);
    if (c.length != 0) {
      EXPECT_EQ(got.codePoint, c.codePoint);
    }
    // An invalid byte is stepped over on its own.
    EXPECT_EQ(utf8::sequenceLength(c.bytes, 0), c.length != 0 ? c.length : 1);
    // The character alone is a valid text exactly when it decodes.
    const std::string_view first = c.bytes.substr(0, c.length != 0 ? c.length : c.bytes.size());
    EXPECT_EQ(utf8::valid(first), c.length != 0);
  }
}

TEST(Utf8, DecodeReadsAtItsIndexAndNotPastTheText) {
  // "é", then a lead byte whose sequence the view ends: cut short, although
  // the bytes beyond the view would complete it.
  const std::string_view stored = "\xC3\xA9\xE2\x82\xAC";
  const std::string_view text = stored.substr(0, 4);
  EXPECT_EQ(utf8::decode(text, 0).length, 2U);
  EXPECT_EQ(utf8::decode(text, 2).length, 0U);
  EXPECT_EQ(utf8::decode(stored, 2).length, 3U);
  EXPECT_EQ(utf8::decode(stored, 2).codePoint, 0x20ACU);
  EXPECT_EQ(utf8::decode(stored, 3).length, 0U); // inside the euro sign
}

TEST(Utf8, ValidTakesWholeTextsOnly) {
  const struct {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"", true},
      {"TEST.REZ", true},
      {"C:\\\xE6\x95\xB0\xE6\x8D\xAE\\Pr\xC3\xBC\x66ung \xF0\x9F\x98\x80", true},
      {"a\xED\xA0\x80"
       "b",
       false},                                     // a surrogate in WTF-8 form
      {"\xC0\xAE\xC0\xAE\\b.txt", false},          // ".." in an overlong form
      {"name\xC3", false},                         // cut short at the end
      {"\xE2\x82\xAC\x80", false},                 // a stray continuation after the euro sign
      {"\xF0\x9F\x98\x80\xF4\x90\x80\x80", false}, // above U+10FFFF after a valid one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.text));
    EXPECT_EQ(utf8::valid(c.text), c.valid);
  }
}

TEST(Utf8, EncodeWritesWhatDecodeReadsBackAtEveryLengthBoundary) {
  const struct {
    std::uint32_t codePoint;
    std::string_view bytes;
  } cases[] = {
      {{0x00}, {"\x00", 1}},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x4E2D, "\xE4\xB8\xAD"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePoint);
    char out[utf8::kLongestSequence] = {};
    ASSERT_EQ(utf8::encode(c.codePoint, nullptr), c.bytes.size());
    ASSERT_EQ(utf8::encode(c.codePoint, out), c.bytes.size());
    EXPECT_EQ(std::string_view(out, c.bytes.size()), c.bytes);
    const utf8::Character back = utf8::decode(c.bytes, 0);
    EXPECT_EQ(back.length, c.bytes.size());
    EXPECT_EQ(back.codePoint, c.codePoint);
  }
}

TEST(Utf8, EncodeWritesASurrogateInWtf8FormThatDecodeRefuses) {
  const struct {
    std::uint32_t codePoint;
    std::string_view bytes;
  } cases[] = {
      {0xD800, "\xED\xA0\x80"},
      {0xDBFF, "\xED\xAF\xBF"},
      {0xDC00, "\xED\xB0\x80"},
      {0xDFFF, "\xED\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePoint);
    char out[utf8::kLongestSequence] = {};
    ASSERT_EQ(utf8::encode(c.codePoint, out), 3U);
    EXPECT_EQ(std::string_view(out, 3), c.bytes);
    EXPECT_EQ(utf8::decode(c.bytes, 0).length, 0U);
    EXPECT_FALSE(utf8::valid(c.bytes));
  }
}

TEST(Utf8, BoundaryStepsBackToTheStartOfTheCharacterCut) {
  // "a", "é" (2), "€" (3), "😀" (4), "b": characters start at 0, 1, 3, 6, 10.
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                                "b";
  const std::size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11};
  ASSERT_EQ(sizeof expected / sizeof expected[0], text.size() + 1);
  for (std::size_t end = 0; end <= text.size(); ++end) {
    EXPECT_EQ(utf8::boundaryAtOrBefore(text, end), expected[end]) << "end " << end;
  }
  // Continuation bytes from the start: no place inside the text, so 0.
  EXPECT_EQ(utf8::boundaryAtOrBefore("\x80\x80\x80"
                                     "a",
                                     2),
            0U);
}

} // namespace

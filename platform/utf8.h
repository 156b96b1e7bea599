// The rules of UTF-8, in one place: what a valid character is, how long its
// sequence is, how a code point is written, and where a valid text may be cut.
// Portable C++ with no system header, so that every part of the program may
// include it (the failure line in report/ as well as the Windows backend).
// Nothing here allocates.
//
// A valid character is the shortest form of a code point up to U+10FFFF that
// is not a surrogate (U+D800..U+DFFF):
//
//   bytes  first code point  last code point  lead      then
//   1      U+0000            U+007F           00..7F    -
//   2      U+0080            U+07FF           C2..DF    one of 80..BF
//   3      U+0800            U+FFFF           E0..EF    two of 80..BF
//   4      U+10000           U+10FFFF         F0..F4    three of 80..BF
//
// Not valid: a continuation byte (80..BF) on its own, a lead byte that starts
// no sequence (C0, C1, F5..FF), a sequence cut short by the end of the text or
// by a byte that is no continuation, an overlong form (C0 80 for U+0000,
// E0 80 80, F0 8F BF BF for U+FFFF, F0 84 B8 AD for U+4E2D), a surrogate
// (ED A0 80 for U+D800), and anything above U+10FFFF (F4 90 80 80).
//
// WTF-8 is this form with a surrogate written as if it were a character
// (ED A0 80..ED BF BF): what encode writes for an unpaired surrogate, so that
// UTF-16 that is not valid (a Windows name or variable may be such) still has
// bytes. decode and valid refuse it: WTF-8 is accepted nowhere, only written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::utf8 {

// One character decoded: its bytes and its code point.
struct Character {
  std::size_t length;      // 1 to 4; 0 when the bytes at that place are no valid character
  std::uint32_t codePoint; // meaningful when length is not 0
};

// The character that starts text at index (index < text.size()).
Character decode(std::string_view text, std::size_t index);

// The bytes that the character at index (index < text.size()) takes: its
// length when it is valid, else 1, the byte that is no character (so that a
// walk over any bytes steps over each invalid byte on its own).
std::size_t sequenceLength(std::string_view text, std::size_t index);

// True when the whole text is valid UTF-8 (the empty text is).
bool valid(std::string_view text);

// True for a continuation byte, 80..BF.
constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The place at or before end (end <= text.size()) where valid UTF-8 text can
// be cut without cutting a character in two: end stepped back over the
// continuation bytes of the character that it falls into, not below 0.
std::size_t boundaryAtOrBefore(std::string_view text, std::size_t end);

// The longest sequence encode writes.
inline constexpr std::size_t kLongestSequence = 4;

// Writes codePoint (up to U+10FFFF) at out, which has room for
// kLongestSequence bytes, or only counts with out nullptr; returns its bytes.
// A surrogate is written in the three bytes of its code point: WTF-8 (above).
std::size_t encode(std::uint32_t codePoint, char* out);

} // namespace platform::utf8

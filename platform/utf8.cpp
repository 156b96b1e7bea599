/*
 * Implements the UTF-8 rules of platform/utf8.h around one table-driven decoder. decode checks a
 * character against kLeads, and sequenceLength and valid are built on it, so all three share a
 * single idea of what is valid. boundaryAtOrBefore looks only at continuation bytes, and encode
 * writes a code point without checking it, surrogates included. No state is kept between calls.
 */
#include "platform/utf8.h"

namespace platform::utf8 {
namespace {

// What the lead byte of a sequence of more than one byte says.
struct Lead {
  unsigned char mask;     // the bits of the lead byte that tell its length
  unsigned char pattern;  // their value
  std::size_t length;     // bytes in the sequence
  std::uint32_t smallest; // below this the form is overlong
};

constexpr Lead kLeads[] = {
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};

constexpr std::uint32_t kLargest = 0x10FFFF;
constexpr std::uint32_t kFirstSurrogate = 0xD800;
constexpr std::uint32_t kLastSurrogate = 0xDFFF;

} // namespace

Character decode(std::string_view text, std::size_t index) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[index + k]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {1, first};
  for (const Lead& lead : kLeads) {
    if ((first & lead.mask) != lead.pattern) continue;
    // Checked before any continuation byte is read, so decode never reads past the text's end.
    if (text.size() - index < lead.length) return {0, 0}; // cut short by the end
    // ~mask keeps the lead's payload bits. For E4 B8 AD, E4 & 0x0F = 4, then (4 << 6 | 0x38) << 6
    // | 0x2D = 0x4E2D.
    std::uint32_t codePoint = first & static_cast<unsigned char>(~lead.mask);
    for (std::size_t k = 1; k < lead.length; ++k) {
      if (!isContinuation(byte(k))) return {0, 0};
      codePoint = (codePoint << 6) | (byte(k) & 0x3FU);
    }
    // The overlong, range and surrogate checks run only once the whole value is built, since none
    // of them can be judged from the lead alone.
    if (codePoint < lead.smallest || codePoint > kLargest) return {0, 0};
    if (codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate) return {0, 0};
    return {lead.length, codePoint};
  }
  return {0, 0}; // a continuation byte, or F8..FF
}

std::size_t sequenceLength(std::string_view text, std::size_t index) {
  const std::size_t length = decode(text, index).length;
  return length != 0 ? length : 1;
}

bool valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = decode(text, i).length;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::size_t boundaryAtOrBefore(std::string_view text, std::size_t end) {
  // When end equals text.size() it is returned as it stands. On valid text the loop steps back
  // over at most three continuation bytes.
  while (end > 0 && end < text.size() && isContinuation(static_cast<unsigned char>(text[end]))) {
    --end;
  }
  return end;
}

std::size_t encode(std::uint32_t codePoint, char* out) {
  unsigned char bytes[kLongestSequence];
  std::size_t count = 0;
  // Branches at the same thresholds as the decode table. For example, 0x20AC is below 0x10000 and
  // so takes three bytes, E2 82 AC.
  if (codePoint < 0x80) {
    bytes[count++] = static_cast<unsigned char>(codePoint);
  } else if (codePoint < 0x800) {
    bytes[count++] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
    bytes[count++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    bytes[count++] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  } else {
    bytes[count++] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  }
  // The bytes are built in a local array and copied only when out is given, so a null out returns
  // the same count for sizing.
  if (out != nullptr) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(bytes[i]);
  }
  return count;
}

} // namespace platform::utf8

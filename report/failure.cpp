#include "report/failure.h"

#include <cstdint>

#include "platform/utf8.h"
#include "report/text_buffer.h"

namespace {

struct CauseText {
  const char* code; // two letters, a hyphen, two digits
  const char* text; // what went wrong
};

CauseText causeText(FailureCause cause) {
  switch (cause) {
  case FailureCause::unitBelowZero: return {"UN-01", "unit number below 0"};
  case FailureCause::unitAboveLimit: return {"UN-02", "unit number above 999"};
  case FailureCause::readOnlyFile: return {"FI-01", "file is read-only"};
  case FailureCause::cannotOpen: return {"FI-02", "cannot create or open file"};
  case FailureCause::writeFailed: return {"WR-01", "write failed"};
  case FailureCause::diskFull: return {"WR-02", "disk full"};
  case FailureCause::closeFailed: return {"FI-03", "cannot close file"};
  case FailureCause::recordOverflow: return {"FM-01", "record longer than 256 characters"};
  case FailureCause::formatError: return {"FM-02", "format list without fields given numbers"};
  case FailureCause::divisionByZero: return {"FP-01", "floating-point division by zero"};
  case FailureCause::overflow: return {"FP-02", "floating-point overflow"};
  case FailureCause::invalidOperation: return {"FP-03", "floating-point invalid operation"};
  }
  return {"XX-00", "unknown failure"};
}

// Characters that would act on a terminal or on a reader rather than be
// read: the C0 and C1 controls and DEL, the line and paragraph separators,
// and the bidirectional embeddings, overrides and isolates.
bool actsOnTheReader(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The text of a failure line, always one line that reads as written: every
// byte that is not part of a valid UTF-8 character (platform/utf8.h; a
// surrogate in WTF-8 form is not one), and every byte of a
// character that acts on the reader (above), is written as \xHH (two
// lowercase hexadecimal digits), so that no name or reason can end the line
// early, forge another one or send a control sequence to a terminal.
//
// Which reader is safe depends on what the system says it reads
// (platform::readerTakesUtf8). Where that is UTF-8 (a UTF-8 locale; always
// on Windows, whose console gets UTF-16 and files and pipes UTF-8), every
// other character is written as it is, the backslash, accented letters, the
// euro sign and Chinese characters included, so that a user's own path stays
// readable: safe for a reader that takes UTF-8, not for one that takes one
// byte per character, to which the second byte of "ě" (C4 9B) is the 8-bit
// CSI. Everywhere else (the C or POSIX locale, none set, Latin-1 and other
// single-byte sets) every byte from 0x80 up is written as \xHH too, so the
// line is ASCII and safe for any reader. What does not fit is dropped, a
// whole character at a time (all its bytes or none, escaped or not), never
// the CR LF that ends the line.
class FailureLine {
public:
  explicit FailureLine(bool readerTakesUtf8) : readerTakesUtf8_(readerTakesUtf8) {}

  void add(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const platform::utf8::Character c = platform::utf8::decode(text, i);
      if (c.length != 0 && !actsOnTheReader(c.codePoint) && (c.length == 1 || readerTakesUtf8_)) {
        if (!text_.fits(c.length + kLineEnd.size())) return;
        text_.append(text.substr(i, c.length));
        i += c.length;
        continue;
      }
      const std::size_t count = c.length != 0 ? c.length : 1;
      if (!text_.fits(4 * count + kLineEnd.size())) return;
      for (std::size_t k = 0; k < count; ++k) {
        text_.appendHexEscaped(static_cast<unsigned char>(text[i + k]));
      }
      i += count;
    }
  }
  // The line with its CR LF.
  std::string_view finish() {
    text_.append(kLineEnd);
    return text_.view();
  }

private:
  // Room for the longest detail and a system's reason, both all escaped, and
  // the rest of the line; the line end is always kept room for.
  static constexpr std::string_view kLineEnd = "\r\n";
  static constexpr std::size_t kCapacity =
      4 * (kLongestFailureDetail + sizeof platform::SystemError::reason) + 256;
  bool readerTakesUtf8_;
  TextBuffer<kCapacity + kLineEnd.size()> text_;
};

} // namespace

void writeFailureLine(FailureCause cause, std::string_view detail,
                      const platform::SystemError* error) {
  const CauseText text = causeText(cause);
  FailureLine line(platform::readerTakesUtf8());
  line.add("*ERR* ");
  line.add(text.code);
  line.add(" ");
  line.add(text.text);
  if (!detail.empty()) {
    line.add(": ");
    line.add(detail);
  }
  if (error != nullptr && error->reason[0] != '\0') {
    line.add(": ");
    line.add(error->reason);
  }
  const std::string_view bytes = line.finish();
  platform::writeStandardOutput(bytes.data(), bytes.size());
}

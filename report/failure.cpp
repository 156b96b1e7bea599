#include "report/failure.h"

#include <cstddef>

#include "report/units.h"

namespace {

// Where the run stands. It closes down once, from either end.
enum class RunState {
  running,       // a failure ends the run
  closing,       // endRun is closing the connections and nothing has failed
  closingFailed, // closing after a failure, or a failure was found while closing
};

RunState state = RunState::running;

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

// The text of a failure line, always one line: every byte below 0x20 and the
// byte 0x7F is written as \xHH (two lowercase hexadecimal digits), so that no
// name or reason can end the line early or send a control sequence to a
// terminal; every other byte, the backslash included, is written as it is.
// What does not fit is dropped, never the CR LF that ends the line.
class FailureLine {
public:
  void add(std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7F) {
        if (length_ + 1 > kCapacity) return;
        chars_[length_++] = c;
        continue;
      }
      if (length_ + 4 > kCapacity) return;
      constexpr char kHex[] = "0123456789abcdef";
      chars_[length_++] = '\\';
      chars_[length_++] = 'x';
      chars_[length_++] = kHex[byte >> 4];
      chars_[length_++] = kHex[byte & 0x0F];
    }
  }
  // The line with its CR LF.
  std::string_view finish() {
    chars_[length_++] = '\r';
    chars_[length_++] = '\n';
    return {chars_, length_};
  }

private:
  // Room for a path of kPathCapacity bytes all escaped, and the rest.
  static constexpr std::size_t kCapacity = 4 * kPathCapacity + 512;
  char chars_[kCapacity + 2] = {};
  std::size_t length_ = 0;
};

void writeFailureLine(FailureCause cause, std::string_view detail,
                      const platform::SystemError* error) {
  const CauseText text = causeText(cause);
  FailureLine line;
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

// Writes the failure line after every record handed over before it: what the
// console buffer holds goes out first. A failure of that write is reported
// on its own line before this one.
void reportFailure(FailureCause cause, std::string_view detail,
                   const platform::SystemError* error) {
  writeOutConsoleBuffer();
  writeFailureLine(cause, detail, error);
}

} // namespace

void failRun(FailureCause cause, std::string_view detail, const platform::SystemError* error) {
  if (state != RunState::running) {
    reportFailure(cause, detail, error);
    platform::exitProcess(1);
  }
  state = RunState::closingFailed;
  reportFailure(cause, detail, error);
  closeEveryUnit();
  platform::exitProcess(1);
}

void failOnFloatingPointFault(platform::FloatingPointFault fault) {
  switch (fault) {
  case platform::FloatingPointFault::DivisionByZero: failRun(FailureCause::divisionByZero);
  case platform::FloatingPointFault::Overflow: failRun(FailureCause::overflow);
  case platform::FloatingPointFault::InvalidOperation: failRun(FailureCause::invalidOperation);
  }
  failRun(FailureCause::invalidOperation);
}

void failUnitStep(FailureCause cause, std::string_view detail, const platform::SystemError* error) {
  if (state == RunState::running) failRun(cause, detail, error);
  reportFailure(cause, detail, error);
  state = RunState::closingFailed;
}

void closeDownAndExit() {
  if (state == RunState::running) state = RunState::closing;
  closeEveryUnit();
  platform::exitProcess(state == RunState::closing ? 0 : 1);
}

// Windows backend of the platform layer: KERNEL32 services only, no C runtime
// input or output. Standard output is written with WriteFile, never through
// the C runtime's streams.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/fault_ending.h"
#include "platform/platform.h"
#include "platform/x86_fp_control.h"

namespace platform {
namespace {

FaultHandler faultHandler = nullptr;    // where a trapped fault goes
const char* environmentBlock = nullptr; // "NAME=value\0...\0\0" as read at start

// Largest byte count handed to one WriteFile call.
constexpr std::size_t kLargestWrite = 0x40000000u;

// Fills error with code and the system's text for it: FormatMessage into a
// fixed buffer (nothing allocated), without the trailing line break, period
// and blanks the system adds, with any inner line break turned into a blank so
// that the reason fits on one line, and cut to the reason's capacity.
void fillError(SystemError& error, DWORD code) {
  error.code = static_cast<long>(code);
  char text[512];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     text, static_cast<DWORD>(sizeof text), nullptr);
  std::size_t end = length < sizeof text ? length : 0;
  while (end > 0) {
    const char c = text[end - 1];
    if (c != '\r' && c != '\n' && c != '.' && c != ' ' && c != '\t') break;
    --end;
  }
  if (end == 0) {
    constexpr char kUnknown[] = "unknown error";
    for (std::size_t i = 0; i < sizeof kUnknown; ++i) error.reason[i] = kUnknown[i];
    return;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < end && out + 1 < sizeof error.reason; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (out > 0 && error.reason[out - 1] != ' ') error.reason[out++] = ' ';
      continue;
    }
    error.reason[out++] = c;
  }
  error.reason[out] = '\0';
}

HANDLE toHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

WriteResult writeAll(HANDLE handle, const char* bytes, std::size_t count) {
  WriteResult result;
  while (result.written < count) {
    const std::size_t left = count - result.written;
    const DWORD chunk = static_cast<DWORD>(left < kLargestWrite ? left : kLargestWrite);
    DWORD done = 0;
    if (WriteFile(handle, bytes + result.written, chunk, &done, nullptr) == 0) {
      result.failed = true;
      fillError(result.error, GetLastError());
      break;
    }
    if (done == 0) break; // no progress: the caller sees fewer bytes than requested
    result.written += done;
  }
  return result;
}

// The fault an SSE trap stands for, from the flags raised and not masked in
// the faulting context's MXCSR.
FloatingPointFault faultFromMxcsr(DWORD mxcsr) {
  const unsigned int unmasked = ~(mxcsr >> x86::kMxcsrMaskShift);
  const unsigned int raised = mxcsr & x86::kAllExceptions & unmasked;
  if ((raised & x86::kDivideByZero) != 0) return FloatingPointFault::DivisionByZero;
  if ((raised & x86::kOverflow) != 0) return FloatingPointFault::Overflow;
  return FloatingPointFault::InvalidOperation;
}

LONG WINAPI onException(EXCEPTION_POINTERS* info) {
  // This system's codes for the faults; the POSIX backend maps its own.
  FloatingPointFault fault = FloatingPointFault::InvalidOperation;
  switch (info->ExceptionRecord->ExceptionCode) {
  case EXCEPTION_FLT_DIVIDE_BY_ZERO:
  case EXCEPTION_INT_DIVIDE_BY_ZERO: fault = FloatingPointFault::DivisionByZero; break;
  case EXCEPTION_FLT_OVERFLOW: fault = FloatingPointFault::Overflow; break;
  case EXCEPTION_FLT_INVALID_OPERATION:
  case EXCEPTION_FLT_STACK_CHECK:
  case EXCEPTION_FLT_DENORMAL_OPERAND:
  case EXCEPTION_FLT_INEXACT_RESULT:
  case EXCEPTION_FLT_UNDERFLOW:
  case EXCEPTION_INT_OVERFLOW: fault = FloatingPointFault::InvalidOperation; break;
  case STATUS_FLOAT_MULTIPLE_TRAPS: fault = faultFromMxcsr(info->ContextRecord->MxCsr); break;
  default: return EXCEPTION_CONTINUE_SEARCH; // not ours
  }
  // The handler runs in a state where nothing traps.
  x86::maskAllTraps();
  if (faultHandler != nullptr) faultHandler(fault);
  // A handler that returns would re-run the faulting instruction.
  ExitProcess(1);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool hasWildcard(const char* path) {
  for (; *path != '\0'; ++path) {
    if (*path == '*' || *path == '?') return true;
  }
  return false;
}

} // namespace

[[noreturn]] void internal::endOnFault(FloatingPointFault fault) {
  if (faultHandler != nullptr) faultHandler(fault);
  ExitProcess(1);
}

void initialize(FaultHandler onFault) {
  faultHandler = onFault;
  AddVectoredExceptionHandler(1, onException);

  // A drive that is not ready or a missing file fails the call instead of
  // stopping the run in a message box. Windows has no broken-pipe or
  // file-size signal: such writes already fail with an error.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

  // The block belongs to the process from here on; it is never freed.
  environmentBlock = GetEnvironmentStrings();
  setFloatingPointTraps(true);
}

LocalTime localTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalTime result{0, 0, 0, 0};
  result.hours = static_cast<std::int16_t>(now.wHour);
  result.minutes = static_cast<std::int16_t>(now.wMinute);
  result.seconds = static_cast<std::int16_t>(now.wSecond > 59 ? 59 : now.wSecond); // leap second
  result.milliseconds =
      static_cast<std::int16_t>(now.wMilliseconds > 999 ? 999 : now.wMilliseconds);
  return result;
}

std::int64_t monotonicNanoseconds() {
  static LARGE_INTEGER frequency{}; // counts per second, read once
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Whole seconds and the remainder apart, so that the product cannot overflow.
  const std::int64_t seconds = now.QuadPart / frequency.QuadPart;
  const std::int64_t rest = now.QuadPart % frequency.QuadPart;
  return seconds * 1000000000 + rest * 1000000000 / frequency.QuadPart;
}

bool standardOutputIsDiskFile() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  return GetFileType(output) == FILE_TYPE_DISK;
}

WriteResult writeStandardOutput(const char* bytes, std::size_t count) {
  return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes, count);
}

FileStatus fileStatus(const char* path) {
  FileStatus status;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A file held open without sharing, or one whose attributes may not be
    // read, still shows in its directory's listing.
    const DWORD reason = GetLastError();
    if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND ||
        reason == ERROR_INVALID_NAME || hasWildcard(path)) {
      return status;
    }
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return status;
    FindClose(search);
    attributes = found.dwFileAttributes;
  }
  status.exists = true;
  // On a directory the read-only attribute does not keep anybody from
  // writing; only a file's attribute counts.
  status.readOnly =
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return status;
}

bool absolutePath(const char* name, char* out, std::size_t capacity, SystemError& error) {
  const DWORD room = static_cast<DWORD>(capacity < MAXDWORD ? capacity : MAXDWORD);
  const DWORD length = GetFullPathNameA(name, room, out, nullptr);
  if (length == 0) {
    fillError(error, GetLastError());
    return false;
  }
  if (length >= room) { // the result and its NUL do not fit
    fillError(error, ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

FileHandle openFile(const char* path, SystemError& error) {
  const HANDLE file =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    fillError(error, GetLastError());
    return kNoFile;
  }
  return reinterpret_cast<FileHandle>(file);
}

WriteResult writeFile(FileHandle file, const char* bytes, std::size_t count) {
  return writeAll(toHandle(file), bytes, count);
}

bool cutFileAtPosition(FileHandle file, SystemError& error) {
  const HANDLE handle = toHandle(file);
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    fillError(error, GetLastError());
    return false;
  }
  if (type != FILE_TYPE_DISK) return true;
  // SetEndOfFile cuts at the file pointer; asking for it checks that the
  // handle has one.
  LONG high = 0;
  SetLastError(NO_ERROR);
  if (SetFilePointer(handle, 0, &high, FILE_CURRENT) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    fillError(error, GetLastError());
    return false;
  }
  if (SetEndOfFile(handle) == 0) {
    fillError(error, GetLastError());
    return false;
  }
  return true;
}

bool closeFile(FileHandle file, SystemError& error) {
  if (CloseHandle(toHandle(file)) == 0) {
    fillError(error, GetLastError());
    return false;
  }
  return true;
}

const char* environmentValue(const char* name) {
  if (environmentBlock == nullptr) return nullptr;
  for (const char* entry = environmentBlock; *entry != '\0';) {
    // The name ends at the first '=' after its first character: entries such
    // as "=C:=C:\work" keep a leading '=' in their name.
    std::size_t i = 0;
    while (name[i] != '\0' && entry[i] != '\0' && (entry[i] != '=' || i == 0) &&
           lowerAscii(name[i]) == lowerAscii(entry[i])) {
      ++i;
    }
    if (name[i] == '\0' && i > 0 && entry[i] == '=') return entry + i + 1;
    while (*entry != '\0') ++entry;
    ++entry; // past the entry's NUL to the next entry
  }
  return nullptr;
}

void exitProcess(int status) { ExitProcess(static_cast<UINT>(status)); }

} // namespace platform

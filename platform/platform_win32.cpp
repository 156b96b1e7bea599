// Windows backend of the platform layer: KERNEL32 services only, no C runtime
// input or output. Standard output is written with WriteFile (WriteConsoleW
// for text beyond ASCII on a console), never through the C runtime's streams.
//
// Names, the environment and the system's reason texts are UTF-8 in the
// program and UTF-16 at the system: only the wide-character services are
// used, through the conversions of win32_unicode.h, which refuse rather than
// substitute. A name is opened by its absolute path in the long form
// ("\\?\C:\..."), so no 260-character limit applies to it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>
#include <string_view>

#include "platform/fault_ending.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "platform/win32_unicode.h"
#include "platform/x86_fp_control.h"

namespace platform {
namespace {

const char* environmentBlock = nullptr; // "NAME=value\0...\0\0", in UTF-8, as read at start

// Largest byte count handed to one WriteFile call.
constexpr std::size_t kLargestWrite = 0x40000000u;

// Fills error with code and the system's text for it in UTF-8:
// FormatMessageW into a fixed buffer (nothing allocated), without the
// trailing line break, period and blanks the system adds, with any inner line
// break turned into a blank so that the reason fits on one line, and cut to
// the reason's capacity before a character that does not fit whole.
void fillError(SystemError& error, DWORD code) {
  error.code = static_cast<long>(code);
  constexpr std::size_t kUnits = 512;
  wchar_t text[kUnits];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, static_cast<DWORD>(kUnits), nullptr);
  std::size_t end = length < kUnits ? length : 0;
  while (end > 0) {
    const wchar_t c = text[end - 1];
    if (c != L'\r' && c != L'\n' && c != L'.' && c != L' ' && c != L'\t') break;
    --end;
  }
  char utf8[3 * kUnits + 1]; // a UTF-16 unit gives at most three bytes
  if (end == 0 || win32::toUtf8(text, end, utf8, sizeof utf8) != 0) {
    constexpr char kUnknown[] = "unknown error";
    for (std::size_t i = 0; i < sizeof kUnknown; ++i) error.reason[i] = kUnknown[i];
    return;
  }
  const std::string_view reason(utf8);
  std::size_t out = 0;
  for (std::size_t i = 0; i < reason.size();) {
    const char c = reason[i];
    if (c == '\r' || c == '\n') {
      if (out > 0 && error.reason[out - 1] != ' ' && out + 1 < sizeof error.reason) {
        error.reason[out++] = ' ';
      }
      ++i;
      continue;
    }
    const std::size_t bytes = utf8::sequenceLength(reason, i);
    if (out + bytes + 1 > sizeof error.reason) break;
    for (std::size_t k = 0; k < bytes; ++k) error.reason[out++] = reason[i++];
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

bool allAscii(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// Writes UTF-8 text to a console as UTF-16, so that it shows its own letters
// whatever the console's code page, in pieces that end where a character
// ends, converted on the stack. Bytes that are not UTF-8 are written as they
// are, as to a file. written counts the pieces that reached the console
// whole.
WriteResult writeConsoleText(HANDLE console, const char* bytes, std::size_t count) {
  if (count > static_cast<std::size_t>(INT_MAX) ||
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(count), nullptr,
                          0) == 0) {
    return writeAll(console, bytes, count);
  }
  constexpr std::size_t kPiece = 512; // bytes, and the UTF-16 units they give at most
  wchar_t units[kPiece];
  WriteResult result;
  while (result.written < count) {
    const std::size_t start = result.written;
    // A piece that would cut a character in two ends before it.
    const std::size_t end =
        count - start < kPiece
            ? count
            : start + utf8::boundaryAtOrBefore({bytes + start, count - start}, kPiece);
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes + start,
                            static_cast<int>(end - start), units, static_cast<int>(kPiece));
    DWORD sent = 0;
    while (sent < static_cast<DWORD>(length)) {
      DWORD done = 0;
      if (WriteConsoleW(console, units + sent, static_cast<DWORD>(length) - sent, &done, nullptr) ==
          0) {
        result.failed = true;
        fillError(result.error, GetLastError());
        return result;
      }
      if (done == 0) return result; // no progress: fewer bytes than requested
      sent += done;
    }
    result.written = end;
  }
  return result;
}

// The fault an SSE trap stands for, from the flags raised and not masked in
// the faulting context's MXCSR.
FloatingPointFault faultFromMxcsr(DWORD mxcsr) {
  const unsigned int unmasked = ~(mxcsr >> x86::kMxcsrMaskShift);
  const unsigned int raised = mxcsr & x86::kAllExceptions & unmasked;
  if ((raised & x86::kDivideByZero) != 0) return FloatingPointFault::divisionByZero;
  if ((raised & x86::kOverflow) != 0) return FloatingPointFault::overflow;
  return FloatingPointFault::invalidOperation;
}

LONG WINAPI onException(EXCEPTION_POINTERS* info) {
  // This system's codes for the faults; the POSIX backend maps its own.
  FloatingPointFault fault = FloatingPointFault::invalidOperation;
  switch (info->ExceptionRecord->ExceptionCode) {
  case EXCEPTION_FLT_DIVIDE_BY_ZERO:
  case EXCEPTION_INT_DIVIDE_BY_ZERO: fault = FloatingPointFault::divisionByZero; break;
  case EXCEPTION_FLT_OVERFLOW: fault = FloatingPointFault::overflow; break;
  case EXCEPTION_FLT_INVALID_OPERATION:
  case EXCEPTION_FLT_STACK_CHECK:
  case EXCEPTION_FLT_DENORMAL_OPERAND:
  case EXCEPTION_FLT_INEXACT_RESULT:
  case EXCEPTION_FLT_UNDERFLOW:
  case EXCEPTION_INT_OVERFLOW: fault = FloatingPointFault::invalidOperation; break;
  case STATUS_FLOAT_MULTIPLE_TRAPS: fault = faultFromMxcsr(info->ContextRecord->MxCsr); break;
  default: return EXCEPTION_CONTINUE_SEARCH; // not ours
  }
  // The handler runs in a state where nothing traps.
  x86::maskAllTraps();
  internal::endOnFault(fault);
}

// What tells one file from every other: the volume's serial number and the
// file's identifier on it.
struct FileIdentity {
  ULONGLONG volume = 0;
  ULONGLONG idLow = 0;  // the identifier's first 64 bits (all of an NTFS file index)
  ULONGLONG idHigh = 0; // its last 64 bits (ReFS identifiers are 128 bits)
};

// The identity of an open file: from its FileIdInfo (128-bit identifiers;
// also what Wine answers for a stream that it made from a Linux file
// descriptor, where it refuses GetFileInformationByHandle), or else, where
// the system has no FileIdInfo, from GetFileInformationByHandle's volume
// serial number and file index. False when neither answers.
bool identityOf(HANDLE handle, FileIdentity& identity) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    identity.volume = id.VolumeSerialNumber;
    unsigned char* const low = reinterpret_cast<unsigned char*>(&identity.idLow);
    unsigned char* const high = reinterpret_cast<unsigned char*>(&identity.idHigh);
    for (std::size_t i = 0; i < 8; ++i) {
      low[i] = id.FileId.Identifier[i];
      high[i] = id.FileId.Identifier[8 + i];
    }
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.idLow = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.idHigh = 0;
  return true;
}

// True when the stream's file shows a mark set on the open file: the open
// file's time of last write, set through a handle of its own (a time set
// through the unit's handle would keep the system from moving it on at the
// unit's writes), to one unit of 100 ns before the stream's file's. Writes
// only move a file's time on, so the stream's file has that time only when
// the mark was set on it. The open file's own time is put back.
bool markSeenThroughStream(HANDLE file, HANDLE stream) {
  FILE_BASIC_INFO streamTimes{};
  FILE_BASIC_INFO fileTimes{};
  if (GetFileInformationByHandleEx(stream, FileBasicInfo, &streamTimes, sizeof streamTimes) == 0 ||
      GetFileInformationByHandleEx(file, FileBasicInfo, &fileTimes, sizeof fileTimes) == 0) {
    return false;
  }
  // 0 leaves a time as it is, -1 and -2 stop and start its updates: a mark
  // is a time after the first of January 1601.
  const LONGLONG mark = streamTimes.LastWriteTime.QuadPart - 1;
  if (mark <= 0) return false;
  const HANDLE marker = ReOpenFile(file, FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (marker == INVALID_HANDLE_VALUE) return false;
  FILE_BASIC_INFO change{}; // every other time 0: left as it is
  change.LastWriteTime.QuadPart = mark;
  bool seen = false;
  if (SetFileInformationByHandle(marker, FileBasicInfo, &change, sizeof change) != 0) {
    FILE_BASIC_INFO shown{};
    seen = GetFileInformationByHandleEx(stream, FileBasicInfo, &shown, sizeof shown) != 0 &&
           shown.LastWriteTime.QuadPart == mark;
    change.LastWriteTime = fileTimes.LastWriteTime;
    SetFileInformationByHandle(marker, FileBasicInfo, &change, sizeof change);
  }
  CloseHandle(marker);
  return seen;
}

// True when the system says with certainty that the open file and the
// stream are one file (platform.h, inheritedWriterOf): both disk files with
// one identifier, on the same volume where both volumes are known, and where
// one is not, the mark set on the file seen through the stream.
bool sameFile(HANDLE file, HANDLE stream) {
  if (GetFileType(file) != FILE_TYPE_DISK || GetFileType(stream) != FILE_TYPE_DISK) return false;
  FileIdentity identity;
  FileIdentity other;
  if (!identityOf(file, identity) || !identityOf(stream, other) || other.idLow != identity.idLow ||
      other.idHigh != identity.idHigh) {
    return false;
  }
  if (identity.volume != 0 && other.volume != 0) return identity.volume == other.volume;
  return markSeenThroughStream(file, stream);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool hasWildcard(const char* path) {
  for (; *path != '\0'; ++path) {
    if (*path == '*' || *path == '?') return true;
  }
  return false;
}

// Reads the environment once, in UTF-16, and keeps it in WTF-8 (UTF-8 but
// for an unpaired surrogate, win32_unicode.h) in one block
// of the same layout, "NAME=value\0...\0\0", which belongs to the process
// from here on. When the block cannot be had the run sees no variables, as
// when the system cannot give the environment at all.
void readEnvironment() {
  wchar_t* const wide = GetEnvironmentStringsW();
  if (wide == nullptr) return;
  std::size_t bytes = 1; // the final NUL
  for (const wchar_t* entry = wide; *entry != L'\0';) {
    std::size_t length = 0;
    while (entry[length] != L'\0') ++length;
    bytes += win32::environmentEntryToWtf8(entry, length, nullptr, 0) + 1;
    entry += length + 1;
  }
  char* const block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (block != nullptr) {
    std::size_t used = 0;
    for (const wchar_t* entry = wide; *entry != L'\0';) {
      std::size_t length = 0;
      while (entry[length] != L'\0') ++length;
      used += win32::environmentEntryToWtf8(entry, length, block + used, bytes - used);
      block[used++] = '\0';
      entry += length + 1;
    }
    block[used] = '\0';
    environmentBlock = block;
  }
  FreeEnvironmentStringsW(wide);
}

// Writes to the standard stream of which (STD_OUTPUT_HANDLE or
// STD_ERROR_HANDLE): on a console as UTF-16 when the bytes go beyond ASCII,
// otherwise as they are.
WriteResult writeStandardStream(DWORD which, const char* bytes, std::size_t count) {
  const HANDLE stream = GetStdHandle(which);
  DWORD mode = 0;
  if (!allAscii(bytes, count) && GetConsoleMode(stream, &mode) != 0) {
    return writeConsoleText(stream, bytes, count);
  }
  return writeAll(stream, bytes, count);
}

} // namespace

void initialize(FaultHandler onFault) {
  internal::setFaultHandler(onFault);
  AddVectoredExceptionHandler(1, onException);

  // A drive that is not ready or a missing file fails the call instead of
  // stopping the run in a message box. Windows has no broken-pipe or
  // file-size signal: such writes already fail with an error.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

  readEnvironment();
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
  return writeStandardStream(STD_OUTPUT_HANDLE, bytes, count);
}

WriteResult writeStandardError(const char* bytes, std::size_t count) {
  return writeAll(GetStdHandle(STD_ERROR_HANDLE), bytes, count);
}

InheritedWriter inheritedWriterOf(FileHandle file) {
  InheritedWriter writer;
  const struct {
    DWORD which;
    bool output;
  } streams[] = {{STD_OUTPUT_HANDLE, true}, {STD_ERROR_HANDLE, false}};
  for (const auto& s : streams) {
    const HANDLE standard = GetStdHandle(s.which);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) continue;
    if (sameFile(toHandle(file), standard)) {
      writer.handle = reinterpret_cast<FileHandle>(standard);
      writer.standardOutput = s.output;
      return writer;
    }
  }
  return writer;
}

bool readerTakesUtf8() { return true; }

FileStatus fileStatus(const char* path) {
  FileStatus status;
  DWORD unused = 0;
  const wchar_t* const name = win32::systemName(path, unused);
  if (name == nullptr) return status; // a name the system cannot be given names no file
  DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A file held open without sharing, or one whose attributes may not be
    // read, still shows in its directory's listing.
    const DWORD reason = GetLastError();
    if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND ||
        reason == ERROR_INVALID_NAME || hasWildcard(path)) {
      return status;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(name, &found);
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
  DWORD reason = 0;
  const wchar_t* const absolute = win32::fullPath(name, reason);
  if (absolute == nullptr) {
    fillError(error, reason);
    return false;
  }
  std::size_t length = 0;
  while (absolute[length] != L'\0') ++length;
  reason = win32::toUtf8(absolute, length, out, capacity);
  if (reason != 0) { // too long, or a directory whose name UTF-8 cannot hold
    fillError(error, reason);
    return false;
  }
  return true;
}

FileHandle openFile(const char* path, SystemError& error) {
  DWORD reason = 0;
  const wchar_t* const name = win32::systemName(path, reason);
  if (name == nullptr) {
    fillError(error, reason);
    return kNoFile;
  }
  const HANDLE file =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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

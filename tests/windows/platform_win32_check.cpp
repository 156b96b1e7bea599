// Checks of the Windows backend of the platform layer, run under Windows or
// Wine by scripts/test-windows.sh. Every Windows build makes it, also one
// without the tests and so without GoogleTest, so this is a plain program:
// one line per check, then "N passed, N failed", and exit status 0 only when
// every check passed.
//
// The checks that need a process of their own (what standard output is, a
// trapped fault that ends the process) start this program again with one
// argument naming the part to run.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <xmmintrin.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "platform/win32_unicode.h"

namespace {

// Counts kept by check; main prints them at the end, and its exit status depends only on whether
// failed is still zero.
int passed = 0;
int failed = 0;

// Prints one line per check, "ok  " or "FAIL" then the name and, when detail is not empty, ": "
// and the detail, and adds one to passed or failed.
void check(bool ok, const char* what, const char* detail = "") {
  std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what, detail[0] != '\0' ? ": " : "", detail);
  // Flushed at once so each line is out before a child process is started or this process ends.
  std::fflush(stdout);
  (ok ? passed : failed) += 1;
}

// Exit statuses of the child parts.
constexpr int kStdoutIsDisk = 10;
constexpr int kStdoutIsNotDisk = 11;
constexpr int kFaultBase = 20; // + the fault's number

// The exit status of a child whose fault reached the handler.
constexpr int exitStatusFor(platform::FloatingPointFault fault) {
  // The parent compares a child's status with this same function, so the table in checkFaults
  // never holds fixed numbers for the faults.
  return kFaultBase + static_cast<int>(fault);
}
// Returned by onFault when its own division does not give infinity, and by faultPart when the flag
// path still reads the traps as delivered.
constexpr int kHandlerRetrapped = 30;
// Returned by faultPart when the chosen action reaches no handler; any single argument that names
// no action also ends here.
constexpr int kNoTrap = 31;
constexpr int kStreamBase = 50; // + the standard stream the file named by kSameFileVariable is
// Returned when the variable is not set or the file it names cannot be opened, so a setup failure
// is not read as a stream.
constexpr int kSameFileNotOpened = 59;
// The parent sets this in its own environment; runPart passes no block for same-file, so the child
// inherits it.
const char* const kSameFileVariable = "LORTEST_CHECK_SAME_FILE";
constexpr int kOpenedOwnOutput = 40;
constexpr int kSharingViolation = 41;
constexpr int kEnvironmentRead = 42;

// ---- child parts ---------------------------------------------------------------

int stdoutKindPart() {
  // The kind is read before the write, and the exit status reports both: 1 when the write fails or
  // is short, else which kind standard output is.
  const bool disk = platform::standardOutputIsDiskFile();
  const char text[] = "standard output\r\n";
  const platform::WriteResult result = platform::writeStandardOutput(text, sizeof text - 1);
  if (result.failed || result.written != sizeof text - 1) return 1;
  return disk ? kStdoutIsDisk : kStdoutIsNotDisk;
}

// Opens the file that kSameFileVariable names and tells which standard
// stream's own file it is.
int sameFilePart() {
  char path[MAX_PATH];
  // GetEnvironmentVariableA returns 0 when the variable is missing.
  if (GetEnvironmentVariableA(kSameFileVariable, path, sizeof path) == 0) return kSameFileNotOpened;
  platform::SystemError error;
  const platform::FileHandle file = platform::openFile(path, error);
  if (file == platform::kNoFile) return kSameFileNotOpened;
  // The stream is found while the file is still open; the file is closed before the status is
  // returned.
  const platform::StandardStream stream = platform::standardStreamOf(file);
  platform::closeFile(file, error);
  // For example, a file that is standard error's own exits with kStreamBase plus the underlying
  // value of StandardStream::error.
  return kStreamBase + static_cast<int>(stream);
}

// "6=out.txt lortest.exe >out.txt" from cmd: the file that standard output
// already has open, opened once more by its name and written.
int openOwnOutputPart(const char* path) {
  platform::SystemError error;
  const platform::FileHandle file = platform::openFile(path, error);
  if (file == platform::kNoFile)
    return error.code == ERROR_SHARING_VIOLATION ? kSharingViolation : 1;
  const char record[] = "record\r\n";
  const platform::WriteResult result = platform::writeFile(file, record, sizeof record - 1);
  const bool closed = platform::closeFile(file, error);
  // kOpenedOwnOutput only when every byte was written and the close succeeded; any other outcome
  // is 1.
  return !result.failed && result.written == sizeof record - 1 && closed ? kOpenedOwnOutput : 1;
}

// Run with an environment whose first entries are the current directories of
// drives, "=C:=C:\work", as cmd keeps them: a name of no characters names
// none of them, and the variables after them are found.
int environmentPart() {
  // initialize with no fault handler; only its copy of the environment matters here, the block
  // that checkEnvironment passes to CreateProcessA.
  platform::initialize(nullptr);
  // The drive entries begin with "=", so an empty name must not match the empty text before their
  // first "=".
  const char* empty = platform::environmentValue("");
  const char* after = platform::environmentValue("LORTEST_CHECK");
  if (empty != nullptr || after == nullptr || std::strcmp(after, "1") != 0) return 1;
  return kEnvironmentRead;
}

// Written by noteException and printed by onFault, so the fault file shows which exception code
// the backend's handler was given.
unsigned long exceptionSeen = 0; // the code of the last exception raised

// Registered first in the vectored chain, it only records the code and returns
// EXCEPTION_CONTINUE_SEARCH, so the backend's handler still gets the exception.
LONG WINAPI noteException(EXCEPTION_POINTERS* info) {
  exceptionSeen = info->ExceptionRecord->ExceptionCode;
  return EXCEPTION_CONTINUE_SEARCH;
}

// The fault handler for both initialize calls; it never returns, and its exit status tells the
// parent which fault came in.
void onFault(platform::FloatingPointFault fault) {
  // The handler runs with every trap masked: this division gives infinity.
  volatile double zero = 0.0;
  // volatile keeps the compiler from folding 1.0 / 0.0 at build time, so the division runs under
  // the handler's real control state.
  volatile double infinity = 1.0 / zero;
  // If the result is not infinity, the handler exits with kHandlerRetrapped before writing
  // anything.
  if (!(infinity > DBL_MAX)) platform::exitProcess(kHandlerRetrapped);
  char text[64];
  // The line begins with "fault handler reached", which checkFaults compares over its 21
  // characters.
  const int length =
      std::snprintf(text, sizeof text, "fault handler reached, exception %08lX\r\n", exceptionSeen);
  platform::writeStandardOutput(text, static_cast<std::size_t>(length));
  platform::exitProcess(exitStatusFor(fault));
}

int faultPart(const char* which) {
  // initialize installs the backend's handler first; the vectored handler added next is put at the
  // front of the chain.
  platform::initialize(onFault);
  AddVectoredExceptionHandler(1, noteException); // runs before the backend's handler
  // The volatile operands keep each faulting operation from being folded at compile time or
  // dropped as unused.
  volatile double zero = 0.0;
  volatile double big = DBL_MAX;
  volatile double result = 0.0;
  volatile int izero = 0;
  volatile int inumber = 7;
  // Each comparison picks one action, and at most one matches; an action that traps never comes
  // back here, so reaching kNoTrap means no handler ran.
  if (std::strcmp(which, "divide") == 0) result = 1.0 / zero;
  if (std::strcmp(which, "overflow") == 0) result = big * 2.0;
  if (std::strcmp(which, "invalid") == 0) result = zero / zero;
  if (std::strcmp(which, "integer") == 0) inumber = inumber / izero;
  if (std::strcmp(which, "x87divide") == 0) {
    // An x87 division; its fault is raised by the next x87 instruction.
    volatile double one = 1.0;
    // fdivl computes 1/0 on the x87 stack, fstp pops it, and fwait makes the pending x87 exception
    // be raised at that point.
    __asm__ volatile("fldl %0; fdivl %1; fstp %%st(0); fwait" : : "m"(one), "m"(zero) : "memory");
  }
  if (std::strcmp(which, "sse-divide") == 0 || std::strcmp(which, "sse-overflow") == 0) {
    // What an SSE trap raises on some systems: one code for every fault, the
    // fault itself in the MXCSR flags. Setting a flag traps nothing by itself.
    const unsigned int flag = which[4] == 'd' ? 0x0004u : 0x0008u;
    _mm_setcsr(_mm_getcsr() | flag);
    // The handler has to learn the fault from the MXCSR flags set just above, since this code
    // names none.
    RaiseException(STATUS_FLOAT_MULTIPLE_TRAPS, 0, 0, nullptr);
  }
  if (std::strcmp(which, "masked") == 0) {
    // With the traps off, 1/0 must just give infinity and the part returns kNoTrap.
    platform::setFloatingPointTraps(false);
    result = 1.0 / zero;
  }
  // The flag path: nothing traps, the check finds the flags.
  if (std::strncmp(which, "flags-", 6) == 0) {
    // Switches to the flag path; the traps must then read back as not delivered, or the part exits
    // with kHandlerRetrapped.
    platform::useFloatingPointFlags();
    if (platform::floatingPointTrapsDelivered()) return kHandlerRetrapped;
    // The text after "flags-" picks the operation; for example "flags-divide" runs 1.0 / zero.
    const char* fault = which + 6;
    if (std::strcmp(fault, "divide") == 0) result = 1.0 / zero;
    // big * 2.0 overflows to infinity, big * 4.0 as well, and infinity minus infinity is invalid,
    // so both flags are raised; the table expects overflow.
    if (std::strcmp(fault, "overflow-invalid") == 0) result = big * 2.0 - big * 4.0;
    if (std::strcmp(fault, "x87invalid") == 0) {
      // Two zeros pushed and divided, 0/0 on the x87 unit, raising invalid; fstp pops the result.
      __asm__ volatile("fldz; fldz; fdivrp; fstp %%st(0)" : : : "memory");
    }
    // DBL_MIN / 3 is below the smallest normal double, raising only underflow and inexact, which
    // the table expects to give kNoTrap.
    if (std::strcmp(fault, "underflow") == 0) result = DBL_MIN / (zero + 3.0);
    // Reads the flags raised so far: a fault among them goes to onFault, which exits; otherwise
    // the part returns kNoTrap.
    platform::checkFloatingPointFlags();
  }
  (void)result;
  return kNoTrap;
}

// ---- helpers -------------------------------------------------------------------

char selfPath[MAX_PATH];
// Set in main to the current directory plus "\platform_check.tmp" and created there;
// checkWideNames builds its folder under the same directory.
char scratch[MAX_PATH]; // a directory of our own under the current directory

// The name is joined with a backslash and cut off at MAX_PATH bytes by snprintf.
void pathIn(char* out, const char* name) { std::snprintf(out, MAX_PATH, "%s\\%s", scratch, name); }

// CREATE_ALWAYS replaces any earlier file; failures are not checked, so a later check reports
// them.
void writeWhole(const char* path, const char* text) {
  const HANDLE h =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD done = 0;
  WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
  CloseHandle(h);
}

// The file's contents, NUL-terminated, at most capacity - 1 bytes.
void readWhole(const char* path, char* out, DWORD capacity) {
  // A file that cannot be opened reads as an empty string.
  out[0] = '\0';
  const HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD done = 0;
  // At most capacity - 1 bytes, so out[done] is always inside the buffer; a failed read leaves
  // done at 0.
  ReadFile(h, out, capacity - 1, &done, nullptr);
  out[done] = '\0';
  CloseHandle(h);
}

// Runs this program with part (and its argument, when given), its standard
// output on output and its standard error on error (inherited; this
// program's own when null), in environment (a block of "NAME=value\0"
// entries ended by another NUL; nullptr: this program's), and returns its
// exit status, or -1 when it cannot be started.
int runPart(const char* part, HANDLE output, HANDLE error = nullptr, const char* argument = nullptr,
            const char* environment = nullptr) {
  char commandLine[3 * MAX_PATH];
  // For example, part "open-output" with argument P gives the quoted program path, a space,
  // open-output, then " and P and ".
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" %s%s%s%s", selfPath, part,
                argument != nullptr ? " \"" : "", argument != nullptr ? argument : "",
                argument != nullptr ? "\"" : "");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // The handles given are only passed on because CreateProcessA below inherits handles and the
  // callers make them inheritable.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = error != nullptr ? error : GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // The command line is a writable array because CreateProcessA may change the buffer it is given.
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0,
                      const_cast<char*>(environment), nullptr, &startup, &process)) {
    return -1;
  }
  // Waits without a time limit, so a child that never ends stops the whole run here.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The DWORD status is cast to int; an exception code as exit status comes out negative and
  // matches no expected value.
  return static_cast<int>(status);
}

HANDLE inheritableFile(const char* path) {
  // Inheritable, so runPart can give this handle to a child as a standard stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // CREATE_ALWAYS empties the file on every call; read and write sharing lets other opens of the
  // same file succeed while it is held.
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A reason passes only when it is not empty, does not end in "." or a space, and holds no CR or
// LF.
bool reasonIsClean(const platform::SystemError& error) {
  const std::size_t n = std::strlen(error.reason);
  if (n == 0) return false;
  const char last = error.reason[n - 1];
  return last != '.' && last != ' ' && std::strchr(error.reason, '\r') == nullptr &&
         std::strchr(error.reason, '\n') == nullptr;
}

// ---- checks --------------------------------------------------------------------

void checkFloatingPointState() {
  char detail[96];
  const unsigned int csr = _mm_getcsr();
  std::snprintf(detail, sizeof detail, "MXCSR %04X", csr);
  // 0xFFC0 drops the six exception-status bits at the bottom, so flags raised earlier do not
  // affect the result; only the control bits are compared.
  check((csr & 0xFFC0u) == 0x1900u, "initialize unmasks invalid, divide, overflow in MXCSR",
        detail);
  unsigned short cw = 0;
  // fnstcw stores the x87 control word without first waiting for pending x87 exceptions.
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  std::snprintf(detail, sizeof detail, "x87 control word %04X", cw);
  // The mask keeps the control word's precision, rounding and exception-mask fields and ignores
  // its other bits.
  check((cw & 0x0F3Fu) == 0x0232u, "initialize sets x87 to 53 bits, nearest, same traps", detail);
  check(platform::floatingPointTrapsDelivered(), "the traps read back as delivered");
}

void checkLocalTime() {
  // Taken before localTime so the hour matches unless an hour boundary falls between the two
  // calls.
  SYSTEMTIME before{};
  GetLocalTime(&before);
  const platform::LocalTime now = platform::localTime();
  char detail[64];
  std::snprintf(detail, sizeof detail, "%02d:%02d:%02d.%03d", now.hours, now.minutes, now.seconds,
                now.milliseconds);
  // Only the hour is compared with the snapshot; the other fields are only checked to be in range.
  check(now.hours == before.wHour && now.minutes >= 0 && now.minutes < 60 && now.seconds >= 0 &&
            now.seconds < 60 && now.milliseconds >= 0 && now.milliseconds < 1000,
        "localTime gives the local time of day", detail);
}

void checkEnvironment() {
  // main set the variable as "lortest_CHECK_name" before initialize, so both spellings here differ
  // from it in letter case only.
  check(platform::environmentValue("LORTEST_CHECK_NAME") != nullptr &&
            std::strcmp(platform::environmentValue("lortest_check_name"), "Value=1") == 0,
        "environment names compare without letter case; the value keeps its '='");
  check(platform::environmentValue("LORTEST_CHECK") == nullptr &&
            platform::environmentValue("LORTEST_CHECK_NAME_") == nullptr &&
            platform::environmentValue("") == nullptr,
        "a prefix or an extension of a name does not match");
  // main sets this variable after initialize, so finding it would mean the lookups read the live
  // environment.
  check(platform::environmentValue("LORTEST_SET_LATE") == nullptr,
        "the environment is the copy read by initialize");

  // Each entry ends in NUL, and the literal's own terminator ends the block with a second NUL.
  const char block[] = "=C:=C:\\work\0=D:=D:\\\0LORTEST_CHECK=1\0";
  // The child writes to this program's standard output and sees only the block as its environment.
  const int status =
      runPart("environment", GetStdHandle(STD_OUTPUT_HANDLE), nullptr, nullptr, block);
  char detail[32];
  std::snprintf(detail, sizeof detail, "exit status %d", status);
  // Any other status, including 1 when the empty name matched or LORTEST_CHECK was missing, fails
  // the check.
  check(status == kEnvironmentRead,
        "beside a drive's directory \"=C:=C:\\work\" the empty name names nothing", detail);
}

// UTF-16 that UTF-8 cannot hold is refused, never given a replacement
// character: a name so made would be another name.
void checkToUtf8() {
  const struct {
    const wchar_t* text;
    std::size_t length;
    DWORD status;         // what toUtf8 returns
    const char* expected; // and writes
    const char* what;
  } cases[] = {
      {L"a\xD800"
       L"b",
       3, ERROR_NO_UNICODE_TRANSLATION, "", "toUtf8 refuses an unpaired high surrogate"},
      {L"\xDC00", 1, ERROR_NO_UNICODE_TRANSLATION, "", "toUtf8 refuses an unpaired low surrogate"},
      {L"x\xD83D", 2, ERROR_NO_UNICODE_TRANSLATION, "",
       "toUtf8 refuses a high surrogate at the end"},
      {L"\xD83D\xDE00\x6570", 3, 0, "\xF0\x9F\x98\x80\xE6\x95\xB0",
       "toUtf8 converts a surrogate pair and a letter"},
  };
  for (const auto& c : cases) {
    char out[32];
    // Filled with 'x' first, so a refusal passes only if toUtf8 still writes an empty string.
    std::memset(out, 'x', sizeof out);
    // The length counts UTF-16 units, not including the terminator: "a", U+D800, "b" is 3.
    const DWORD status = platform::win32::toUtf8(c.text, c.length, out, sizeof out);
    char detail[64];
    std::snprintf(detail, sizeof detail, "status %lu, %zu bytes", status, std::strlen(out));
    check(status == c.status && std::strcmp(out, c.expected) == 0, c.what, detail);
  }
}

void checkWideEnvironment() {
  // main set this value with SetEnvironmentVariableW, so it was UTF-16 before initialize read it.
  const char* wide = platform::environmentValue("lortest_check_wide");
  check(wide != nullptr && std::strcmp(wide, "数据-Prüfung-Ωμέγα 😀") == 0,
        "the environment reaches the program in UTF-8", wide != nullptr ? wide : "none");
  // main set "LORTEST_ÄÖ_CHECK": this name differs in ASCII letters only and must match; the next
  // one differs in Ä and Ö and must not.
  const char* letters = platform::environmentValue("lortest_ÄÖ_check");
  check(letters != nullptr && std::strcmp(letters, "1") == 0 &&
            platform::environmentValue("LORTEST_äö_CHECK") == nullptr,
        "a name beyond ASCII matches with ASCII letter case ignored, and only so");
  // "a", an unpaired surrogate, "b": UTF-8 cannot hold it, and a file it
  // names must not be taken for another.
  const char* lone = platform::environmentValue("LORTEST_CHECK_LONE");
  platform::SystemError error;
  // openFile is tried only when the value was found; a missing value leaves the check to fail on
  // lone being null.
  const platform::FileHandle file =
      lone != nullptr ? platform::openFile(lone, error) : platform::kNoFile;
  // The lone U+D800 arrives as its three-byte WTF-8 form, and openFile must refuse it with
  // ERROR_NO_UNICODE_TRANSLATION.
  check(lone != nullptr &&
            std::strcmp(lone, "a\xED\xA0\x80"
                              "b") == 0 &&
            file == platform::kNoFile && error.code == ERROR_NO_UNICODE_TRANSLATION,
        "an unpaired surrogate in a value is kept as a name that no file has");
}

void checkFileStatus() {
  char path[MAX_PATH];
  pathIn(path, "missing.txt");
  // A missing file must read as neither existing nor read-only.
  platform::FileStatus status = platform::fileStatus(path);
  check(!status.exists && !status.readOnly, "fileStatus of a missing file");

  pathIn(path, "plain.txt");
  writeWhole(path, "x");
  status = platform::fileStatus(path);
  check(status.exists && !status.readOnly, "fileStatus of a writable file");

  pathIn(path, "locked.txt");
  writeWhole(path, "old contents");
  // Made read-only after writeWhole, since writeWhole opens with CREATE_ALWAYS.
  SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY);
  status = platform::fileStatus(path);
  check(status.exists && status.readOnly, "fileStatus of a read-only file");

  // Windows refuses to open a read-only file for writing; Wine run by root
  // opens it all the same, which is why the caller asks fileStatus first.
  platform::SystemError error;
  platform::FileHandle file = platform::openFile(path, error);
  char detail[256];
  std::snprintf(detail, sizeof detail, "code %ld, reason \"%s\"", error.code, error.reason);
  if (file == platform::kNoFile) {
    check(error.code == ERROR_ACCESS_DENIED && reasonIsClean(error),
          "openFile of a read-only file fails with the system's reason", detail);
  } else {
    // This line counts as neither passed nor failed.
    std::printf("note openFile of a read-only file succeeded (Wine run by root)\n");
    platform::closeFile(file, error);
  }
  // Clears the attribute so a later run's writeWhole can replace the file.
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);

  // A directory reads as existing and not read-only.
  status = platform::fileStatus(scratch);
  check(status.exists && !status.readOnly, "fileStatus of a directory");

  // Cleared so a code left from the read-only case cannot satisfy this check.
  error = platform::SystemError{};
  file = platform::openFile(scratch, error);
  std::snprintf(detail, sizeof detail, "code %ld, reason \"%s\"", error.code, error.reason);
  check(file == platform::kNoFile && error.code == ERROR_ACCESS_DENIED && reasonIsClean(error),
        "openFile of a directory fails with the system's reason", detail);
}

void checkCut() {
  char path[MAX_PATH];
  pathIn(path, "TEST.REZ");
  // Two lines of 31 and 20 bytes, 51 in all, which the next check expects still to be there after
  // openFile.
  writeWhole(path, "an older and much longer file\r\nwith a second line\r\n");
  platform::SystemError error;
  platform::FileHandle file = platform::openFile(path, error);
  char contents[128];
  readWhole(path, contents, sizeof contents);
  check(file != platform::kNoFile && std::strlen(contents) == 51, "openFile keeps the contents");
  const char record[] = "NEW\r\n";
  // Five bytes written at the start over the old contents, then cutFileAtPosition ends the file at
  // offset 5, leaving exactly "NEW\r\n".
  const platform::WriteResult result = platform::writeFile(file, record, sizeof record - 1);
  const bool cut = platform::cutFileAtPosition(file, error);
  const bool closed = platform::closeFile(file, error);
  readWhole(path, contents, sizeof contents);
  check(!result.failed && result.written == 5 && cut && closed &&
            std::strcmp(contents, "NEW\r\n") == 0,
        "the cut removes the older file's tail");

  // A second open and close with no write must leave the five bytes as they are.
  file = platform::openFile(path, error);
  platform::closeFile(file, error);
  readWhole(path, contents, sizeof contents);
  check(std::strcmp(contents, "NEW\r\n") == 0, "open and close without a write change nothing");

  pathIn(path, "created.txt");
  file = platform::openFile(path, error);
  // The file did not exist, so openFile has to create it.
  check(file != platform::kNoFile && platform::fileStatus(path).exists, "openFile creates a file");
  platform::closeFile(file, error);
}

void checkNullDevice() {
  platform::SystemError error;
  // The NUL device opened through the same openFile as a disk file.
  const platform::FileHandle file = platform::openFile("NUL", error);
  char detail[96];
  std::snprintf(detail, sizeof detail, "GetFileType %lu",
                file == platform::kNoFile ? 0ul : GetFileType(reinterpret_cast<HANDLE>(file)));
  const char bytes[] = "into nothing\r\n";
  const platform::WriteResult result = platform::writeFile(file, bytes, sizeof bytes - 1);
  // The cut must succeed on a device without a file end.
  const bool cut = platform::cutFileAtPosition(file, error);
  const bool closed = platform::closeFile(file, error);
  check(file != platform::kNoFile && !result.failed && result.written == sizeof bytes - 1 && cut &&
            closed,
        "NUL takes the bytes and the cut leaves it alone", detail);
}

void checkBrokenPipe() {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  // Neither end is inheritable; this pipe stays in this process.
  CreatePipe(&reader, &writer, nullptr, 0);
  // The read end is closed first, so the write has no reader.
  CloseHandle(reader);
  const char bytes[] = "nobody reads this\r\n";
  const platform::WriteResult result =
      platform::writeFile(reinterpret_cast<platform::FileHandle>(writer), bytes, sizeof bytes - 1);
  char detail[256];
  std::snprintf(detail, sizeof detail, "code %ld, reason \"%s\"", result.error.code,
                result.error.reason);
  // Either system code is accepted, but the reason must still pass reasonIsClean.
  check(result.failed && result.written == 0 &&
            (result.error.code == ERROR_NO_DATA || result.error.code == ERROR_BROKEN_PIPE) &&
            reasonIsClean(result.error),
        "a write to a pipe without reader fails with the system's reason", detail);
  CloseHandle(writer);
}

void checkAbsolutePath() {
  char out[MAX_PATH];
  platform::SystemError error;
  const bool ok = platform::absolutePath("TEST.REZ", out, sizeof out, error);
  char directory[MAX_PATH];
  GetCurrentDirectoryA(sizeof directory, directory);
  char expected[2 * MAX_PATH];
  const std::size_t n = std::strlen(directory);
  // The backslash is added only when the current directory does not end in one, as at a drive
  // root, so "C:\" gives "C:\TEST.REZ".
  std::snprintf(expected, sizeof expected, "%s%sTEST.REZ", directory,
                n > 0 && directory[n - 1] == '\\' ? "" : "\\");
  check(ok && std::strcmp(out, expected) == 0, "absolutePath joins the current directory", out);

  // Eight bytes cannot hold the current directory plus "\TEST.REZ", so absolutePath must fail with
  // ERROR_FILENAME_EXCED_RANGE.
  char tiny[8];
  const bool fits = platform::absolutePath("TEST.REZ", tiny, sizeof tiny, error);
  char detail[256];
  std::snprintf(detail, sizeof detail, "code %ld, reason \"%s\"", error.code, error.reason);
  check(!fits && error.code == ERROR_FILENAME_EXCED_RANGE && reasonIsClean(error),
        "absolutePath refuses a result that does not fit", detail);
}

// UTF-8 of the NUL-terminated UTF-16 text.
std::string utf8Of(const std::wstring& text) {
  // Static, four bytes per UTF-16 unit for 32768 units, which covers any code point; the returned
  // string is a copy.
  static char bytes[4 * 32768];
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
  // WideCharToMultiByte returns 0 on failure, which gives an empty string.
  return n > 0 ? std::string(bytes) : std::string();
}

void checkSystemNames() {
  struct Case {
    const char* name;
    const wchar_t* given; // what the wide-character services are given
  };
  // Drive paths get "\\?\" with "/" turned to "\" and ".." resolved first; a server share becomes
  // "\\?\UNC\"; an existing "\\?\", a "\\.\" device and NUL pass unchanged; fullwidth look-alikes
  // stay letters.
  const Case cases[] = {
      {"C:\\dir\\TEST.REZ", L"\\\\?\\C:\\dir\\TEST.REZ"},
      {"C:/dir/sub/../TEST.REZ", L"\\\\?\\C:\\dir\\TEST.REZ"},
      {"C:\\数据\\．．∕b.txt", L"\\\\?\\C:\\数据\\．．∕b.txt"},
      {"\\\\server\\share\\TEST.REZ", L"\\\\?\\UNC\\server\\share\\TEST.REZ"},
      {"\\\\?\\C:\\dir\\..\\TEST.REZ", L"\\\\?\\C:\\dir\\..\\TEST.REZ"},
      {"\\\\.\\pipe\\lortest", L"\\\\.\\pipe\\lortest"},
      {"NUL", L"NUL"},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    // The returned name is compared with wcscmp, and the error code is not checked.
    const wchar_t* given = platform::win32::systemName(c.name, error);
    const std::string shown = given != nullptr ? utf8Of(given) : std::string("none");
    char what[160];
    std::snprintf(what, sizeof what, "the system is given %s for %s", utf8Of(c.given).c_str(),
                  c.name);
    check(given != nullptr && std::wcscmp(given, c.given) == 0, what, shown.c_str());
  }
}

// Names the code page cannot hold, look-alikes of "." and "\\", paths longer
// than 260 characters, and bytes that are not UTF-8, in a folder named in
// several scripts that is the current directory meanwhile.
void checkWideNames() {
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  // Under the platform_check.tmp directory that main created, entered as the current directory
  // until the end of this function.
  const std::wstring folder = std::wstring(before) + L"\\platform_check.tmp\\数据-Prüfung-Ωμέγα";
  CreateDirectoryW(folder.c_str(), nullptr);
  check(SetCurrentDirectoryW(folder.c_str()) != 0, "a folder named in several scripts is entered");
  const std::string here = utf8Of(folder);

  char out[8192];
  platform::SystemError error;
  // The fullwidth full stops and the division slash are not "." or "\", so nothing is resolved and
  // the name is joined to the folder as it is.
  bool ok = platform::absolutePath("．．∕b.txt", out, sizeof out, error);
  check(ok && std::string(out) == here + "\\．．∕b.txt",
        "absolutePath keeps a fullwidth full stop and a division slash as letters", out);
  platform::FileHandle file = platform::openFile("．．∕b.txt", error);
  if (file != platform::kNoFile) platform::closeFile(file, error);
  // The look-alike name must exist as a file here, and "..\b.txt" must not exist in the parent.
  check(file != platform::kNoFile && GetFileAttributesW(L"．．∕b.txt") != INVALID_FILE_ATTRIBUTES &&
            GetFileAttributesW(L"..\\b.txt") == INVALID_FILE_ATTRIBUTES &&
            platform::fileStatus("．．∕b.txt").exists,
        "openFile makes the file of that very name, nothing in the parent");
  SetFileAttributesW(L"．．∕b.txt", FILE_ATTRIBUTE_READONLY);
  check(platform::fileStatus("．．∕b.txt").readOnly, "fileStatus finds such a file read-only");
  SetFileAttributesW(L"．．∕b.txt", FILE_ATTRIBUTE_NORMAL);

  // Three folders of 100 letters: over 300 characters from here.
  const std::wstring level(100, L'd');
  // The "\\?\" prefix lets CreateDirectoryW make folders past MAX_PATH: three levels of 100
  // letters bring the path over 300 characters.
  std::wstring deep = L"\\\\?\\" + folder;
  std::string name;
  for (int i = 0; i < 3; ++i) {
    deep += L"\\" + level;
    CreateDirectoryW(deep.c_str(), nullptr);
    // The same three levels as a relative UTF-8 name, each ended by a backslash, for the platform
    // functions.
    name += utf8Of(level) + "\\";
  }
  name += "Prüfung.txt";
  // out holds 8192 bytes, far more than the absolute path of over 300 characters.
  ok = platform::absolutePath(name.c_str(), out, sizeof out, error);
  const std::string absolute = here + "\\" + name;
  check(ok && absolute.size() > 300 && absolute == out,
        "absolutePath gives a path longer than 260 characters");
  file = platform::openFile(name.c_str(), error);
  // Opened by its relative name and one byte written; only a full write counts.
  bool written = file != platform::kNoFile && platform::writeFile(file, "x", 1).written == 1;
  if (file != platform::kNoFile) platform::closeFile(file, error);
  check(written && platform::fileStatus(name.c_str()).exists,
        "a file over 260 characters deep is made by its relative name", error.reason);
  // The same file opened again, now by its absolute path without a prefix.
  file = platform::openFile(absolute.c_str(), error);
  if (file != platform::kNoFile) platform::closeFile(file, error);
  const std::wstring longFile = deep + L"\\Prüfung.txt";
  // Made read-only through the prefixed wide path, then read back through fileStatus with the
  // absolute UTF-8 name.
  SetFileAttributesW(longFile.c_str(), FILE_ATTRIBUTE_READONLY);
  check(file != platform::kNoFile && platform::fileStatus(absolute.c_str()).readOnly,
        "and opened, and found read-only, by its absolute path", error.reason);
  SetFileAttributesW(longFile.c_str(), FILE_ATTRIBUTE_NORMAL);

  // Bytes that are not UTF-8: a stray byte, a surrogate written in UTF-8, and
  // ".." written in an overlong form that must not lead to the parent.
  const struct {
    const char* name;
    const char* what;
  } notUtf8[] = {
      {"\xFF\xFE.txt", "a name with a stray byte is refused with the system's reason"},
      {"\xED\xA0\x80.txt", "a name with a surrogate in UTF-8 form is refused"},
      {"\xC0\xAE\xC0\xAE\\b.txt", "a name with \"..\" in an overlong form is refused"},
  };
  // Each name must be refused by openFile and absolutePath alike, with separate error objects so
  // one result cannot stand for the other.
  for (const auto& bad : notUtf8) {
    platform::SystemError openError;
    file = platform::openFile(bad.name, openError);
    platform::SystemError pathError;
    ok = platform::absolutePath(bad.name, out, sizeof out, pathError);
    char detail[256];
    std::snprintf(detail, sizeof detail, "code %ld, reason \"%s\"", openError.code,
                  openError.reason);
    check(file == platform::kNoFile && openError.code == ERROR_NO_UNICODE_TRANSLATION &&
              reasonIsClean(openError) && !ok && pathError.code == ERROR_NO_UNICODE_TRANSLATION &&
              !platform::fileStatus(bad.name).exists,
          bad.what, detail);
  }
  // The overlong ".." must not have created b.txt in the parent folder.
  check(GetFileAttributesW(L"..\\b.txt") == INVALID_FILE_ATTRIBUTES,
        "nothing was written in the parent");
  // Restores the directory from the start, so the checks that follow run where main started.
  SetCurrentDirectoryW(before);
}

void checkStandardOutputKind() {
  char path[MAX_PATH];
  pathIn(path, "stdout.txt");
  // runPart gives this handle to the child as its standard output.
  HANDLE file = inheritableFile(path);
  // The child's write goes into stdout.txt, and the file is read back only after this handle is
  // closed.
  const int onFile = runPart("stdout", file);
  CloseHandle(file);
  char contents[64];
  readWhole(path, contents, sizeof contents);
  check(onFile == kStdoutIsDisk && std::strcmp(contents, "standard output\r\n") == 0,
        "standard output on a file is a disk file and gets the bytes unchanged");

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  // Nobody reads until the child has ended, so its 17 bytes must fit in the 4096-byte pipe buffer.
  CreatePipe(&reader, &writer, &inherit, 4096);
  // Only the write end is passed on to the child.
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  const int onPipe = runPart("stdout", writer);
  // The child has ended, so closing this last write handle leaves the buffered bytes for the
  // ReadFile below.
  CloseHandle(writer);
  DWORD done = 0;
  ReadFile(reader, contents, sizeof contents - 1, &done, nullptr);
  contents[done] = '\0';
  CloseHandle(reader);
  check(onPipe == kStdoutIsNotDisk && std::strcmp(contents, "standard output\r\n") == 0,
        "standard output on a pipe is not a disk file");

  // Opened with CREATE_ALWAYS on the NUL device, like a file.
  HANDLE nul = inheritableFile("NUL");
  const int onNul = runPart("stdout", nul);
  CloseHandle(nul);
  check(onNul == kStdoutIsNotDisk, "standard output on NUL is not a disk file");

  // cmd's "6=out.txt" with ">out.txt": standard output is the file, opened
  // for writing and shared for reading and writing, as cmd opens it, and
  // held open meanwhile; the program opens it again by its name.
  pathIn(path, "out.txt");
  // The file starts empty, so after the child's write it holds exactly "record\r\n".
  HANDLE redirected = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The path is passed as the child's argument, and the child opens it by that name while this
  // handle holds it open.
  const int opened = runPart("open-output", redirected, nullptr, path);
  CloseHandle(redirected);
  readWhole(path, contents, sizeof contents);
  char detail[64];
  std::snprintf(detail, sizeof detail, "exit status %d", opened);
  check(opened == kOpenedOwnOutput && std::strcmp(contents, "record\r\n") == 0,
        "openFile opens the file that standard output holds open", detail);
}

// A file opened by its name is told apart as standard output's or standard
// error's own file (its volume serial number and file index), or neither's,
// whatever handle the stream has for it.
void checkStandardStreamOfAFile() {
  char same[MAX_PATH];
  char other[MAX_PATH];
  pathIn(same, "same.txt");
  pathIn(other, "other.txt");
  // Set here so every child started in the loop below inherits it.
  SetEnvironmentVariableA(kSameFileVariable, same);
  const struct {
    bool outputSame; // standard output is same.txt, else other.txt
    bool errorSame;  // standard error is same.txt, else other.txt
    platform::StandardStream stream;
    const char* what;
  } cases[] = {
      {true, false, platform::StandardStream::output, "the file of standard output is output's"},
      {false, true, platform::StandardStream::error, "the file of standard error is error's"},
      {true, true, platform::StandardStream::output, "the file of both streams is output's"},
      {false, false, platform::StandardStream::none, "another file is neither stream's"},
  };
  for (const auto& c : cases) {
    // Fresh handles for each case; CREATE_ALWAYS makes both files exist before the child opens
    // same.txt by name.
    HANDLE sameFile = inheritableFile(same);
    HANDLE otherFile = inheritableFile(other);
    // When both streams are same.txt the expected answer is output, so standard output is looked
    // at before standard error.
    const int status = runPart("same-file", c.outputSame ? sameFile : otherFile,
                               c.errorSame ? sameFile : otherFile);
    CloseHandle(sameFile);
    CloseHandle(otherFile);
    char detail[64];
    std::snprintf(detail, sizeof detail, "exit status %d (expected %d)", status,
                  kStreamBase + static_cast<int>(c.stream));
    check(status == kStreamBase + static_cast<int>(c.stream), c.what, detail);
  }
  // A null value removes the variable from this program's environment again.
  SetEnvironmentVariableA(kSameFileVariable, nullptr);
}

void checkFaults() {
  struct Case {
    const char* part;
    int status;
    const char* what;
  };
  // "integer" is expected as divisionByZero too, and "flags-underflow" must not trap.
  const Case cases[] = {
      {"divide", exitStatusFor(platform::FloatingPointFault::divisionByZero),
       "a double division by zero reaches the handler as divisionByZero"},
      {"overflow", exitStatusFor(platform::FloatingPointFault::overflow),
       "a double overflow reaches the handler as overflow"},
      {"invalid", exitStatusFor(platform::FloatingPointFault::invalidOperation),
       "0/0 reaches the handler as invalidOperation"},
      {"integer", exitStatusFor(platform::FloatingPointFault::divisionByZero),
       "an integer division by zero reaches the handler as divisionByZero"},
      {"x87divide", exitStatusFor(platform::FloatingPointFault::divisionByZero),
       "an x87 division by zero reaches the handler as divisionByZero"},
      {"sse-divide", exitStatusFor(platform::FloatingPointFault::divisionByZero),
       "STATUS_FLOAT_MULTIPLE_TRAPS with the divide flag is divisionByZero"},
      {"sse-overflow", exitStatusFor(platform::FloatingPointFault::overflow),
       "STATUS_FLOAT_MULTIPLE_TRAPS with the overflow flag is overflow"},
      {"masked", kNoTrap, "with the traps disabled a division by zero does not trap"},
      {"flags-divide", exitStatusFor(platform::FloatingPointFault::divisionByZero),
       "on the flag path a division by zero is found by the check"},
      {"flags-overflow-invalid", exitStatusFor(platform::FloatingPointFault::overflow),
       "on the flag path overflow and invalid together report the overflow"},
      {"flags-x87invalid", exitStatusFor(platform::FloatingPointFault::invalidOperation),
       "on the flag path an x87 invalid operation is found by the check"},
      {"flags-underflow", kNoTrap, "on the flag path underflow and inexact are no fault"},
  };
  char path[MAX_PATH];
  pathIn(path, "fault.txt");
  for (const Case& c : cases) {
    // fault.txt is emptied for each case and given to the child as its standard output, which is
    // where onFault writes.
    HANDLE file = inheritableFile(path);
    const int status = runPart(c.part, file);
    CloseHandle(file);
    char contents[64];
    readWhole(path, contents, sizeof contents);
    char detail[96];
    std::snprintf(detail, sizeof detail, "exit status %d (expected %d)", status, c.status);
    // A case that traps passes only if the file begins with onFault's line; kNoTrap cases need no
    // line.
    const bool wrote =
        c.status == kNoTrap || std::strncmp(contents, "fault handler reached", 21) == 0;
    if (c.status != kNoTrap) {
      // The detail shows the file's first line, cut before the first CR or LF.
      std::snprintf(detail, sizeof detail, "exit status %d (expected %d), %.*s", status, c.status,
                    static_cast<int>(std::strcspn(contents, "\r\n")), contents);
    }
    check(status == c.status && wrote, c.what, detail);
  }
}

} // namespace

int main(int argc, char** argv) {
  // One argument naming a child part, or two for open-output, runs that part alone and exits with
  // its status.
  if (argc == 2 && std::strcmp(argv[1], "stdout") == 0) return stdoutKindPart();
  if (argc == 2 && std::strcmp(argv[1], "same-file") == 0) return sameFilePart();
  if (argc == 2 && std::strcmp(argv[1], "environment") == 0) return environmentPart();
  if (argc == 3 && std::strcmp(argv[1], "open-output") == 0) return openOwnOutputPart(argv[2]);
  // Any other single argument goes to faultPart, which returns kNoTrap when it names no fault
  // action.
  if (argc == 2) return faultPart(argv[1]);

  GetModuleFileNameA(nullptr, selfPath, sizeof selfPath);
  // scratch is joined to "\platform_check.tmp" without overflow because strncat gets the room
  // left, less one for the terminator.
  GetCurrentDirectoryA(sizeof scratch, scratch);
  std::strncat(scratch, "\\platform_check.tmp", sizeof scratch - std::strlen(scratch) - 1);
  CreateDirectoryA(scratch, nullptr);

  // These variables are set before initialize so that its copy of the environment holds them.
  SetEnvironmentVariableA("lortest_CHECK_name", "Value=1");
  SetEnvironmentVariableW(L"LORTEST_CHECK_WIDE", L"数据-Prüfung-Ωμέγα 😀");
  SetEnvironmentVariableW(L"LORTEST_ÄÖ_CHECK", L"1");
  SetEnvironmentVariableW(L"LORTEST_CHECK_LONE", L"a\xD800"
                                                 L"b");
  // initialize must come after the environment is set and before checkFloatingPointState reads the
  // control words it set.
  platform::initialize(onFault);
  // Set after initialize, so checkEnvironment can show the environment is the copy read by
  // initialize.
  SetEnvironmentVariableA("LORTEST_SET_LATE", "1");
  checkFloatingPointState();
  // The traps are turned off only after the state initialize set has been checked.
  platform::setFloatingPointTraps(false); // the checks below use the C runtime freely

  checkLocalTime();
  checkEnvironment();
  checkWideEnvironment();
  checkToUtf8();
  checkFileStatus();
  checkCut();
  checkNullDevice();
  checkBrokenPipe();
  checkAbsolutePath();
  checkSystemNames();
  checkWideNames();
  checkStandardOutputKind();
  checkStandardStreamOfAFile();
  checkFaults();

  // The summary line comes last, after every check has printed its own line.
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

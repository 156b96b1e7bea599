// The Windows backend of the platform layer, under Windows or Wine; the
// POSIX backend's twin is platform_posix_test.cpp. The checks that need a
// process of their own (what standard output is, a trapped fault that ends
// the process, an environment of drives' directories) start this program
// again with kPartOption and the name of the part to run, which main runs
// before GoogleTest sees the command line; the part's exit status tells the
// test what it found.
//
// main sets the environment that the tests read, then initializes the
// backend as the program does, notes the floating-point state that leaves,
// and turns the traps off: the tests use the C runtime freely. Each test
// works in a directory of its own under the current one, so that tests run
// side by side do not share files.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "platform/win32_unicode.h"

namespace {

// The option that starts a child part: "--part NAME [ARGUMENT]".
const char* const kPartOption = "--part";

// Exit statuses of the child parts.
constexpr int kStdoutIsDisk = 10;
constexpr int kStdoutIsNotDisk = 11;
constexpr int kFaultBase = 20; // + the fault's number

// The exit status of a child whose fault reached the handler.
constexpr int exitStatusFor(platform::FloatingPointFault fault) {
  return kFaultBase + static_cast<int>(fault);
}
constexpr int kHandlerRetrapped = 30;
constexpr int kNoTrap = 31;
// The standard stream whose file is the file named by kSameFileVariable.
enum class Stream { none, output, error };
constexpr int kStreamBase = 50; // + that stream
constexpr int kSameFileNotOpened = 59;
const char* const kSameFileVariable = "LORTEST_CHECK_SAME_FILE";
constexpr int kOpenedOwnOutput = 40;
constexpr int kSharingViolation = 41;
constexpr int kEnvironmentRead = 42;

int stdoutKindPart() {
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
  if (GetEnvironmentVariableA(kSameFileVariable, path, sizeof path) == 0) return kSameFileNotOpened;
  platform::SystemError error;
  const platform::FileHandle file = platform::openFile(path, error);
  if (file == platform::kNoFile) return kSameFileNotOpened;
  const platform::InheritedWriter writer = platform::inheritedWriterOf(file);
  platform::closeFile(file, error);
  Stream stream = Stream::none;
  if (writer.standardOutput) {
    stream = Stream::output;
  } else if (writer.handle ==
             reinterpret_cast<platform::FileHandle>(GetStdHandle(STD_ERROR_HANDLE))) {
    stream = Stream::error;
  }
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
  return !result.failed && result.written == sizeof record - 1 && closed ? kOpenedOwnOutput : 1;
}

// Run with an environment whose first entries are the current directories of
// drives, "=C:=C:\work", as cmd keeps them: a name of no characters names
// none of them, and the variables after them are found.
int environmentPart() {
  platform::initialize(nullptr);
  const char* empty = platform::environmentValue("");
  const char* after = platform::environmentValue("LORTEST_CHECK");
  if (empty != nullptr || after == nullptr || std::strcmp(after, "1") != 0) return 1;
  return kEnvironmentRead;
}

unsigned long exceptionSeen = 0; // the code of the last exception raised

LONG WINAPI noteException(EXCEPTION_POINTERS* info) {
  exceptionSeen = info->ExceptionRecord->ExceptionCode;
  return EXCEPTION_CONTINUE_SEARCH;
}

void onFault(platform::FloatingPointFault fault) {
  // The handler runs with every trap masked: this division gives infinity.
  volatile double zero = 0.0;
  volatile double infinity = 1.0 / zero;
  if (!(infinity > DBL_MAX)) platform::exitProcess(kHandlerRetrapped);
  char text[64];
  const int length =
      std::snprintf(text, sizeof text, "fault handler reached, exception %08lX\r\n", exceptionSeen);
  platform::writeStandardOutput(text, static_cast<std::size_t>(length));
  platform::exitProcess(exitStatusFor(fault));
}

int faultPart(const char* which) {
  platform::initialize(onFault);
  AddVectoredExceptionHandler(1, noteException); // runs before the backend's handler
  volatile double zero = 0.0;
  volatile double big = DBL_MAX;
  volatile double result = 0.0;
  volatile int izero = 0;
  volatile int inumber = 7;
  if (std::strcmp(which, "divide") == 0) result = 1.0 / zero;
  if (std::strcmp(which, "overflow") == 0) result = big * 2.0;
  if (std::strcmp(which, "invalid") == 0) result = zero / zero;
  if (std::strcmp(which, "integer") == 0) inumber = inumber / izero;
  if (std::strcmp(which, "x87divide") == 0) {
    // An x87 division; its fault is raised by the next x87 instruction.
    volatile double one = 1.0;
    __asm__ volatile("fldl %0; fdivl %1; fstp %%st(0); fwait" : : "m"(one), "m"(zero) : "memory");
  }
  if (std::strcmp(which, "sse-divide") == 0 || std::strcmp(which, "sse-overflow") == 0) {
    // What an SSE trap raises on some systems: one code for every fault, the
    // fault itself in the MXCSR flags. Setting a flag traps nothing by itself.
    const unsigned int flag = which[4] == 'd' ? 0x0004u : 0x0008u;
    _mm_setcsr(_mm_getcsr() | flag);
    RaiseException(STATUS_FLOAT_MULTIPLE_TRAPS, 0, 0, nullptr);
  }
  if (std::strcmp(which, "masked") == 0) {
    platform::setFloatingPointTraps(false);
    result = 1.0 / zero;
  }
  // The flag path: nothing traps, the check finds the flags.
  if (std::strncmp(which, "flags-", 6) == 0) {
    platform::useFloatingPointFlags();
    if (platform::floatingPointTrapsDelivered()) return kHandlerRetrapped;
    const char* fault = which + 6;
    if (std::strcmp(fault, "divide") == 0) result = 1.0 / zero;
    if (std::strcmp(fault, "overflow-invalid") == 0) result = big * 2.0 - big * 4.0;
    if (std::strcmp(fault, "x87invalid") == 0) {
      __asm__ volatile("fldz; fldz; fdivrp; fstp %%st(0)" : : : "memory");
    }
    if (std::strcmp(fault, "underflow") == 0) result = DBL_MIN / (zero + 3.0);
    platform::checkFloatingPointFlags();
  }
  (void)result;
  return kNoTrap;
}

char selfPath[MAX_PATH];
char scratch[MAX_PATH]; // the running test's own directory under the current directory

void pathIn(char* out, const char* name) { std::snprintf(out, MAX_PATH, "%s\\%s", scratch, name); }

void writeWhole(const char* path, const char* text) {
  const HANDLE h =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD done = 0;
  WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
  CloseHandle(h);
}

// The file's contents, NUL-terminated, at most capacity - 1 bytes.
void readWhole(const char* path, char* out, DWORD capacity) {
  out[0] = '\0';
  const HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD done = 0;
  ReadFile(h, out, capacity - 1, &done, nullptr);
  out[done] = '\0';
  CloseHandle(h);
}

// Runs this program with kPartOption and part (and its argument, when given), its standard
// output on output and its standard error on error (inherited; this
// program's own when null), in environment (a block of "NAME=value\0"
// entries ended by another NUL; nullptr: this program's), and returns its
// exit status, or -1 when it cannot be started.
int runPart(const char* part, HANDLE output, HANDLE error = nullptr, const char* argument = nullptr,
            const char* environment = nullptr) {
  char commandLine[3 * MAX_PATH];
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" %s %s%s%s%s", selfPath, kPartOption, part,
                argument != nullptr ? " \"" : "", argument != nullptr ? argument : "",
                argument != nullptr ? "\"" : "");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = error != nullptr ? error : GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0,
                      const_cast<char*>(environment), nullptr, &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

HANDLE inheritableFile(const char* path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool reasonIsClean(const platform::SystemError& error) {
  const std::size_t n = std::strlen(error.reason);
  if (n == 0) return false;
  const char last = error.reason[n - 1];
  return last != '.' && last != ' ' && std::strchr(error.reason, '\r') == nullptr &&
         std::strchr(error.reason, '\n') == nullptr;
}

// What initialize left, noted by main before it turned the traps off.
struct InitialState {
  unsigned int mxcsr = 0;
  unsigned short x87ControlWord = 0;
  bool trapsDelivered = false;
};
InitialState initial;

// A fresh directory of the test's own, the scratch of pathIn, under the
// current directory.
class Win32Backend : public ::testing::Test {
protected:
  void SetUp() override {
    const ::testing::TestInfo* const test = ::testing::UnitTest::GetInstance()->current_test_info();
    GetCurrentDirectoryA(sizeof scratch, scratch);
    std::strncat(scratch, "\\platform_win32_test.tmp", sizeof scratch - std::strlen(scratch) - 1);
    CreateDirectoryA(scratch, nullptr);
    std::snprintf(scratch + std::strlen(scratch), sizeof scratch - std::strlen(scratch), "\\%s.%s",
                  test->test_suite_name(), test->name());
    CreateDirectoryA(scratch, nullptr);
    ASSERT_NE(GetFileAttributesA(scratch), INVALID_FILE_ATTRIBUTES) << scratch;
  }
};

std::string reasonOf(const platform::SystemError& error) {
  return "code " + std::to_string(error.code) + ", reason \"" + error.reason + "\"";
}

TEST(Win32FloatingPoint, InitializeSetsTheRunsState) {
  EXPECT_EQ(initial.mxcsr & 0xFFC0u, 0x1900u)
      << "initialize unmasks invalid, divide, overflow in MXCSR: MXCSR " << std::hex
      << initial.mxcsr;
  EXPECT_EQ(initial.x87ControlWord & 0x0F3Fu, 0x0232u)
      << "initialize sets x87 to 53 bits, nearest, same traps: x87 control word " << std::hex
      << initial.x87ControlWord;
  EXPECT_TRUE(initial.trapsDelivered) << "the traps read back as delivered";
}

TEST(Win32Clock, LocalTimeGivesTheLocalTimeOfDay) {
  SYSTEMTIME before{};
  GetLocalTime(&before);
  const platform::LocalTime now = platform::localTime();
  EXPECT_TRUE(now.hours == before.wHour && now.minutes >= 0 && now.minutes < 60 &&
              now.seconds >= 0 && now.seconds < 60 && now.milliseconds >= 0 &&
              now.milliseconds < 1000)
      << now.hours << ":" << now.minutes << ":" << now.seconds << "." << now.milliseconds;
}

TEST_F(Win32Backend, EnvironmentNamesMatchWholeAndWithoutLetterCase) {
  EXPECT_TRUE(platform::environmentValue("LORTEST_CHECK_NAME") != nullptr &&
              std::strcmp(platform::environmentValue("lortest_check_name"), "Value=1") == 0)
      << "environment names compare without letter case; the value keeps its '='";
  EXPECT_TRUE(platform::environmentValue("LORTEST_CHECK") == nullptr &&
              platform::environmentValue("LORTEST_CHECK_NAME_") == nullptr &&
              platform::environmentValue("") == nullptr)
      << "a prefix or an extension of a name does not match";
  EXPECT_EQ(platform::environmentValue("LORTEST_SET_LATE"), nullptr)
      << "the environment is the copy read by initialize";

  const char block[] = "=C:=C:\\work\0=D:=D:\\\0LORTEST_CHECK=1\0";
  const int status =
      runPart("environment", GetStdHandle(STD_OUTPUT_HANDLE), nullptr, nullptr, block);
  EXPECT_EQ(status, kEnvironmentRead)
      << "beside a drive's directory \"=C:=C:\\work\" the empty name names nothing";
}

TEST_F(Win32Backend, EnvironmentReachesTheProgramInUtf8OrWtf8) {
  const char* wide = platform::environmentValue("lortest_check_wide");
  EXPECT_TRUE(wide != nullptr && std::strcmp(wide, "数据-Prüfung-Ωμέγα 😀") == 0)
      << "the environment reaches the program in UTF-8: " << (wide != nullptr ? wide : "none");
  const char* letters = platform::environmentValue("lortest_ÄÖ_check");
  EXPECT_TRUE(letters != nullptr && std::strcmp(letters, "1") == 0 &&
              platform::environmentValue("LORTEST_äö_CHECK") == nullptr)
      << "a name beyond ASCII matches with ASCII letter case ignored, and only so";
  // "a", an unpaired surrogate, "b": UTF-8 cannot hold it, and a file it
  // names must not be taken for another.
  const char* lone = platform::environmentValue("LORTEST_CHECK_LONE");
  platform::SystemError error;
  const platform::FileHandle file =
      lone != nullptr ? platform::openFile(lone, error) : platform::kNoFile;
  EXPECT_TRUE(lone != nullptr &&
              std::strcmp(lone, "a\xED\xA0\x80"
                                "b") == 0 &&
              file == platform::kNoFile && error.code == ERROR_NO_UNICODE_TRANSLATION)
      << "an unpaired surrogate in a value is kept as a name that no file has";
}

// UTF-16 that UTF-8 cannot hold is refused, never given a replacement
// character: a name so made would be another name.
TEST(Win32Unicode, ToUtf8RefusesUnpairedSurrogates) {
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
    std::memset(out, 'x', sizeof out);
    const DWORD status = platform::win32::toUtf8(c.text, c.length, out, sizeof out);
    EXPECT_TRUE(status == c.status && std::strcmp(out, c.expected) == 0)
        << c.what << ": status " << status << ", " << std::strlen(out) << " bytes";
  }
}

TEST_F(Win32Backend, FileStatusAndOpenFileOfFilesAndDirectories) {
  char path[MAX_PATH];
  pathIn(path, "missing.txt");
  platform::FileStatus status = platform::fileStatus(path);
  EXPECT_TRUE(!status.exists && !status.readOnly) << "fileStatus of a missing file";

  pathIn(path, "plain.txt");
  writeWhole(path, "x");
  status = platform::fileStatus(path);
  EXPECT_TRUE(status.exists && !status.readOnly) << "fileStatus of a writable file";

  pathIn(path, "locked.txt");
  writeWhole(path, "old contents");
  SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY);
  status = platform::fileStatus(path);
  EXPECT_TRUE(status.exists && status.readOnly) << "fileStatus of a read-only file";

  // Windows refuses to open a read-only file for writing; Wine run by root
  // opens it all the same, which is why the caller asks fileStatus first.
  platform::SystemError error;
  platform::FileHandle file = platform::openFile(path, error);
  if (file == platform::kNoFile) {
    EXPECT_TRUE(error.code == ERROR_ACCESS_DENIED && reasonIsClean(error))
        << "openFile of a read-only file fails with the system's reason: " << reasonOf(error);
  } else {
    std::printf("note openFile of a read-only file succeeded (Wine run by root)\n");
    platform::closeFile(file, error);
  }
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);

  status = platform::fileStatus(scratch);
  EXPECT_TRUE(status.exists && !status.readOnly) << "fileStatus of a directory";

  error = platform::SystemError{};
  file = platform::openFile(scratch, error);
  EXPECT_TRUE(file == platform::kNoFile && error.code == ERROR_ACCESS_DENIED &&
              reasonIsClean(error))
      << "openFile of a directory fails with the system's reason: " << reasonOf(error);
}

TEST_F(Win32Backend, OpenWriteCutAndClose) {
  char path[MAX_PATH];
  pathIn(path, "TEST.REZ");
  writeWhole(path, "an older and much longer file\r\nwith a second line\r\n");
  platform::SystemError error;
  platform::FileHandle file = platform::openFile(path, error);
  char contents[128];
  readWhole(path, contents, sizeof contents);
  EXPECT_TRUE(file != platform::kNoFile && std::strlen(contents) == 51)
      << "openFile keeps the contents";
  const char record[] = "NEW\r\n";
  const platform::WriteResult result = platform::writeFile(file, record, sizeof record - 1);
  const bool cut = platform::cutFileAtPosition(file, error);
  const bool closed = platform::closeFile(file, error);
  readWhole(path, contents, sizeof contents);
  EXPECT_TRUE(!result.failed && result.written == 5 && cut && closed &&
              std::strcmp(contents, "NEW\r\n") == 0)
      << "the cut removes the older file's tail";

  file = platform::openFile(path, error);
  platform::closeFile(file, error);
  readWhole(path, contents, sizeof contents);
  EXPECT_STREQ(contents, "NEW\r\n") << "open and close without a write change nothing";

  pathIn(path, "created.txt");
  file = platform::openFile(path, error);
  EXPECT_TRUE(file != platform::kNoFile && platform::fileStatus(path).exists)
      << "openFile creates a file";
  platform::closeFile(file, error);
}

TEST(Win32Files, NullDeviceTakesTheBytesAndTheCutLeavesItAlone) {
  platform::SystemError error;
  const platform::FileHandle file = platform::openFile("NUL", error);
  const DWORD type = file == platform::kNoFile ? 0ul : GetFileType(reinterpret_cast<HANDLE>(file));
  const char bytes[] = "into nothing\r\n";
  const platform::WriteResult result = platform::writeFile(file, bytes, sizeof bytes - 1);
  const bool cut = platform::cutFileAtPosition(file, error);
  const bool closed = platform::closeFile(file, error);
  EXPECT_TRUE(file != platform::kNoFile && !result.failed && result.written == sizeof bytes - 1 &&
              cut && closed)
      << "NUL takes the bytes and the cut leaves it alone: GetFileType " << type;
}

TEST(Win32Files, WriteToAPipeWithoutReaderFailsWithTheSystemsReason) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  CreatePipe(&reader, &writer, nullptr, 0);
  CloseHandle(reader);
  const char bytes[] = "nobody reads this\r\n";
  const platform::WriteResult result =
      platform::writeFile(reinterpret_cast<platform::FileHandle>(writer), bytes, sizeof bytes - 1);
  EXPECT_TRUE(result.failed && result.written == 0 &&
              (result.error.code == ERROR_NO_DATA || result.error.code == ERROR_BROKEN_PIPE) &&
              reasonIsClean(result.error))
      << "a write to a pipe without reader fails with the system's reason: "
      << reasonOf(result.error);
  CloseHandle(writer);
}

TEST(Win32Files, AbsolutePathJoinsTheCurrentDirectoryOrRefuses) {
  char out[MAX_PATH];
  platform::SystemError error;
  const bool ok = platform::absolutePath("TEST.REZ", out, sizeof out, error);
  char directory[MAX_PATH];
  GetCurrentDirectoryA(sizeof directory, directory);
  char expected[2 * MAX_PATH];
  const std::size_t n = std::strlen(directory);
  std::snprintf(expected, sizeof expected, "%s%sTEST.REZ", directory,
                n > 0 && directory[n - 1] == '\\' ? "" : "\\");
  EXPECT_TRUE(ok && std::strcmp(out, expected) == 0)
      << "absolutePath joins the current directory: " << out;

  char tiny[8];
  const bool fits = platform::absolutePath("TEST.REZ", tiny, sizeof tiny, error);
  EXPECT_TRUE(!fits && error.code == ERROR_FILENAME_EXCED_RANGE && reasonIsClean(error))
      << "absolutePath refuses a result that does not fit: " << reasonOf(error);
}

// UTF-8 of the NUL-terminated UTF-16 text.
std::string utf8Of(const std::wstring& text) {
  static char bytes[4 * 32768];
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
  return n > 0 ? std::string(bytes) : std::string();
}

TEST(Win32Unicode, SystemNamesAreTheLongFormOfTheAbsolutePath) {
  struct Case {
    const char* name;
    const wchar_t* given; // what the wide-character services are given
  };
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
    const wchar_t* given = platform::win32::systemName(c.name, error);
    const std::string shown = given != nullptr ? utf8Of(given) : std::string("none");
    EXPECT_TRUE(given != nullptr && std::wcscmp(given, c.given) == 0)
        << "the system is given " << utf8Of(c.given) << " for " << c.name << ": " << shown;
  }
}

// Names the code page cannot hold, look-alikes of "." and "\\", paths longer
// than 260 characters, and bytes that are not UTF-8, in a folder named in
// several scripts that is the current directory meanwhile.
TEST_F(Win32Backend, NamesInAnyScriptLongPathsAndBytesThatAreNotUtf8) {
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  wchar_t scratchWide[MAX_PATH];
  MultiByteToWideChar(CP_UTF8, 0, scratch, -1, scratchWide, MAX_PATH);
  const std::wstring folder = std::wstring(scratchWide) + L"\\数据-Prüfung-Ωμέγα";
  CreateDirectoryW(folder.c_str(), nullptr);
  EXPECT_NE(SetCurrentDirectoryW(folder.c_str()), 0)
      << "a folder named in several scripts is entered";
  const std::string here = utf8Of(folder);

  char out[8192];
  platform::SystemError error;
  bool ok = platform::absolutePath("．．∕b.txt", out, sizeof out, error);
  EXPECT_TRUE(ok && std::string(out) == here + "\\．．∕b.txt")
      << "absolutePath keeps a fullwidth full stop and a division slash as letters: " << out;
  platform::FileHandle file = platform::openFile("．．∕b.txt", error);
  if (file != platform::kNoFile) platform::closeFile(file, error);
  EXPECT_TRUE(file != platform::kNoFile &&
              GetFileAttributesW(L"．．∕b.txt") != INVALID_FILE_ATTRIBUTES &&
              GetFileAttributesW(L"..\\b.txt") == INVALID_FILE_ATTRIBUTES &&
              platform::fileStatus("．．∕b.txt").exists)
      << "openFile makes the file of that very name, nothing in the parent";
  SetFileAttributesW(L"．．∕b.txt", FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(platform::fileStatus("．．∕b.txt").readOnly)
      << "fileStatus finds such a file read-only";
  SetFileAttributesW(L"．．∕b.txt", FILE_ATTRIBUTE_NORMAL);

  // Three folders of 100 letters: over 300 characters from here.
  const std::wstring level(100, L'd');
  std::wstring deep = L"\\\\?\\" + folder;
  std::string name;
  for (int i = 0; i < 3; ++i) {
    deep += L"\\" + level;
    CreateDirectoryW(deep.c_str(), nullptr);
    name += utf8Of(level) + "\\";
  }
  name += "Prüfung.txt";
  ok = platform::absolutePath(name.c_str(), out, sizeof out, error);
  const std::string absolute = here + "\\" + name;
  EXPECT_TRUE(ok && absolute.size() > 300 && absolute == out)
      << "absolutePath gives a path longer than 260 characters";
  file = platform::openFile(name.c_str(), error);
  bool written = file != platform::kNoFile && platform::writeFile(file, "x", 1).written == 1;
  if (file != platform::kNoFile) platform::closeFile(file, error);
  EXPECT_TRUE(written && platform::fileStatus(name.c_str()).exists)
      << "a file over 260 characters deep is made by its relative name: " << error.reason;
  file = platform::openFile(absolute.c_str(), error);
  if (file != platform::kNoFile) platform::closeFile(file, error);
  const std::wstring longFile = deep + L"\\Prüfung.txt";
  SetFileAttributesW(longFile.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(file != platform::kNoFile && platform::fileStatus(absolute.c_str()).readOnly)
      << "and opened, and found read-only, by its absolute path: " << error.reason;
  SetFileAttributesW(longFile.c_str(), FILE_ATTRIBUTE_NORMAL);

  // Bytes that are not UTF-8: a stray byte, a surrogate written in UTF-8
  // (WTF-8's form), and ".." written in an overlong form that must not lead
  // to the parent.
  const struct {
    const char* name;
    const char* what;
  } notUtf8[] = {
      {"\xFF\xFE.txt", "a name with a stray byte is refused with the system's reason"},
      {"\xED\xA0\x80.txt", "a name with a surrogate in UTF-8 form is refused"},
      {"\xC0\xAE\xC0\xAE\\b.txt", "a name with \"..\" in an overlong form is refused"},
  };
  for (const auto& bad : notUtf8) {
    platform::SystemError openError;
    file = platform::openFile(bad.name, openError);
    platform::SystemError pathError;
    ok = platform::absolutePath(bad.name, out, sizeof out, pathError);
    EXPECT_TRUE(file == platform::kNoFile && openError.code == ERROR_NO_UNICODE_TRANSLATION &&
                reasonIsClean(openError) && !ok && pathError.code == ERROR_NO_UNICODE_TRANSLATION &&
                !platform::fileStatus(bad.name).exists)
        << bad.what << ": " << reasonOf(openError);
  }
  EXPECT_EQ(GetFileAttributesW(L"..\\b.txt"), INVALID_FILE_ATTRIBUTES)
      << "nothing was written in the parent";
  SetCurrentDirectoryW(before);
}

TEST_F(Win32Backend, StandardOutputKindAndItsOwnFileOpenedAgain) {
  char path[MAX_PATH];
  pathIn(path, "stdout.txt");
  HANDLE file = inheritableFile(path);
  const int onFile = runPart("stdout", file);
  CloseHandle(file);
  char contents[64];
  readWhole(path, contents, sizeof contents);
  EXPECT_TRUE(onFile == kStdoutIsDisk && std::strcmp(contents, "standard output\r\n") == 0)
      << "standard output on a file is a disk file and gets the bytes unchanged: exit status "
      << onFile;

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  CreatePipe(&reader, &writer, &inherit, 4096);
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  const int onPipe = runPart("stdout", writer);
  CloseHandle(writer);
  DWORD done = 0;
  ReadFile(reader, contents, sizeof contents - 1, &done, nullptr);
  contents[done] = '\0';
  CloseHandle(reader);
  EXPECT_TRUE(onPipe == kStdoutIsNotDisk && std::strcmp(contents, "standard output\r\n") == 0)
      << "standard output on a pipe is not a disk file: exit status " << onPipe;

  HANDLE nul = inheritableFile("NUL");
  const int onNul = runPart("stdout", nul);
  CloseHandle(nul);
  EXPECT_EQ(onNul, kStdoutIsNotDisk) << "standard output on NUL is not a disk file";

  // cmd's "6=out.txt" with ">out.txt": standard output is the file, opened
  // for writing and shared for reading and writing, as cmd opens it, and
  // held open meanwhile; the program opens it again by its name.
  pathIn(path, "out.txt");
  HANDLE redirected = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const int opened = runPart("open-output", redirected, nullptr, path);
  CloseHandle(redirected);
  readWhole(path, contents, sizeof contents);
  EXPECT_TRUE(opened == kOpenedOwnOutput && std::strcmp(contents, "record\r\n") == 0)
      << "openFile opens the file that standard output holds open: exit status " << opened;
}

// A file opened by its name is told apart as standard output's or standard
// error's own file (its volume serial number and file index), or neither's,
// whatever handle the stream has for it.
TEST_F(Win32Backend, StandardStreamOfAFileOpenedByItsName) {
  char same[MAX_PATH];
  char other[MAX_PATH];
  pathIn(same, "same.txt");
  pathIn(other, "other.txt");
  SetEnvironmentVariableA(kSameFileVariable, same);
  const struct {
    bool outputSame; // standard output is same.txt, else other.txt
    bool errorSame;  // standard error is same.txt, else other.txt
    Stream stream;
    const char* what;
  } cases[] = {
      {true, false, Stream::output, "the file of standard output is output's"},
      {false, true, Stream::error, "the file of standard error is error's"},
      {true, true, Stream::output, "the file of both streams is output's"},
      {false, false, Stream::none, "another file is neither stream's"},
  };
  for (const auto& c : cases) {
    HANDLE sameFile = inheritableFile(same);
    HANDLE otherFile = inheritableFile(other);
    const int status = runPart("same-file", c.outputSame ? sameFile : otherFile,
                               c.errorSame ? sameFile : otherFile);
    CloseHandle(sameFile);
    CloseHandle(otherFile);
    EXPECT_EQ(status, kStreamBase + static_cast<int>(c.stream)) << c.what;
  }
  SetEnvironmentVariableA(kSameFileVariable, nullptr);
}

TEST_F(Win32Backend, FaultsReachTheHandlerAsTheirCause) {
  struct Case {
    const char* part;
    int status;
    const char* what;
  };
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
    HANDLE file = inheritableFile(path);
    const int status = runPart(c.part, file);
    CloseHandle(file);
    char contents[64];
    readWhole(path, contents, sizeof contents);
    const bool wrote =
        c.status == kNoTrap || std::strncmp(contents, "fault handler reached", 21) == 0;
    EXPECT_TRUE(status == c.status && wrote)
        << c.what << ": exit status " << status << " (expected " << c.status << "), "
        << std::string(contents, std::strcspn(contents, "\r\n"));
  }
}

// The child part named by argv[0] (with its argument in argv[1]), or -1 for
// no such part.
int runChildPart(int argc, char** argv) {
  if (argc == 1 && std::strcmp(argv[0], "stdout") == 0) return stdoutKindPart();
  if (argc == 1 && std::strcmp(argv[0], "same-file") == 0) return sameFilePart();
  if (argc == 1 && std::strcmp(argv[0], "environment") == 0) return environmentPart();
  if (argc == 2 && std::strcmp(argv[0], "open-output") == 0) return openOwnOutputPart(argv[1]);
  if (argc == 1) return faultPart(argv[0]);
  return -1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kPartOption) == 0) return runChildPart(argc - 2, argv + 2);

  GetModuleFileNameA(nullptr, selfPath, sizeof selfPath);
  SetEnvironmentVariableA("lortest_CHECK_name", "Value=1");
  SetEnvironmentVariableW(L"LORTEST_CHECK_WIDE", L"数据-Prüfung-Ωμέγα 😀");
  SetEnvironmentVariableW(L"LORTEST_ÄÖ_CHECK", L"1");
  SetEnvironmentVariableW(L"LORTEST_CHECK_LONE", L"a\xD800"
                                                 L"b");
  platform::initialize(onFault);
  SetEnvironmentVariableA("LORTEST_SET_LATE", "1");
  initial.mxcsr = _mm_getcsr();
  __asm__ volatile("fnstcw %0" : "=m"(initial.x87ControlWord));
  initial.trapsDelivered = platform::floatingPointTrapsDelivered();
  platform::setFloatingPointTraps(false); // the tests use the C runtime freely

  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

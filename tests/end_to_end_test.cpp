// End-to-end: the real program in a temporary directory, its exact bytes on
// standard output and in "TEST.REZ".
//
// The program under test is the one built with the tests, or the one named by
// LORTEST_PROGRAM; LORTEST_RUNNER, when set, is a command that runs it (such
// as an emulator for another system's build). A Linux program under qemu
// takes every case but the faked clock's; a Windows program under Wine skips
// those that need a POSIX system or that Wine cannot host, each saying why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sanitizers.h"

namespace {

using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::Output;
using testing_support::readFile;
using testing_support::TempDir;

const std::string kBanner = " TEST BEGIN...\r\n";

// The program as built, or a dynamically linked copy of it when the program
// is static and the test preloads a library, which only a dynamic one loads.
#if defined(LORTEST_DYNAMIC_PROGRAM_PATH)
const char* const kDynamicProgramPath = LORTEST_DYNAMIC_PROGRAM_PATH;
#else
const char* const kDynamicProgramPath = LORTEST_PROGRAM_PATH;
#endif

std::vector<std::string> programCommand(bool preloading = false) {
  std::vector<std::string> argv;
  if (const char* runner = std::getenv("LORTEST_RUNNER"); runner != nullptr && *runner != '\0') {
    std::istringstream words(runner);
    for (std::string w; words >> w;) argv.push_back(w);
  }
  const char* program = std::getenv("LORTEST_PROGRAM");
  const char* const built = preloading ? kDynamicProgramPath : LORTEST_PROGRAM_PATH;
  argv.push_back(program != nullptr && *program != '\0' ? program : built);
  return argv;
}

// True when the program under test is a Windows build (run under Wine).
bool windowsProgram() {
  const char* program = std::getenv("LORTEST_PROGRAM");
  const std::string name = program != nullptr ? program : "";
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
}

ChildOptions optionsIn(const TempDir& dir) {
  ChildOptions o;
  o.workDir = dir.path();
  // What a runner of another system's build needs to find its own setup, and
  // the settings of a sanitizer build.
  o.passThrough = {"PATH", "HOME",         "WINEPREFIX",   "WINEDEBUG", "WINEDLLOVERRIDES",
                   "TZ",   "ASAN_OPTIONS", "UBSAN_OPTIONS"};
  return o;
}

ChildResult runProgram(const ChildOptions& options) {
  return testing_support::runProgram(programCommand(), options);
}

// The report as a run with a zero time writes it.
std::string expectedReport() {
  return readFile(std::string(LORTEST_FIXTURE_DIR) + "/REFERENCE.REZ");
}

// Asks the checker of reports (scripts/report_check.py) about bytes: the
// characters of their time when they are the reference's report but for
// those; otherwise the checker's reason in why and an empty string.
std::string timeOfReport(const std::string& bytes, std::string& why) {
  TempDir here;
  testing_support::writeFile(here.file("report"), bytes);
  ChildOptions o;
  o.workDir = here.path();
  o.errorName = here.file("reason");
  const ChildResult r =
      testing_support::runProgram({LORTEST_PYTHON, LORTEST_REPORT_CHECK, "report"}, o);
  if (!r.exited || r.exitStatus != 0 || r.output.empty()) {
    why = readFile(here.file("reason"));
    return {};
  }
  return r.output;
}

std::vector<std::string> splitRecords(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      records.push_back(bytes.substr(start) + "<no CR LF>");
      break;
    }
    records.push_back(bytes.substr(start, end + 2 - start));
    start = end + 2;
  }
  return records;
}

// Checks a copy of the report: the reference's but for the characters of the
// time. Returns those characters.
std::string expectReport(const std::string& bytes) {
  std::string why;
  std::string time = timeOfReport(bytes, why);
  EXPECT_FALSE(time.empty()) << why << bytes;
  return time;
}

// Checks a console output: the banner, then the report as expectReport wants
// it. Returns the characters of its time.
std::string expectBannerAndReport(const std::string& output) {
  EXPECT_EQ(output.substr(0, kBanner.size()), kBanner);
  return expectReport(output.substr(std::min(kBanner.size(), output.size())));
}

// Standard output of a run that fails after its banner: the failure line
// "*ERR* cause: path: reason".
std::string bannerAndFailure(const char* cause, const std::string& path, const char* reason) {
  std::string output = kBanner;
  output += "*ERR* ";
  output += cause;
  output += ": ";
  output += path;
  output += ": ";
  output += reason;
  output += "\r\n";
  return output;
}

class EndToEnd : public ::testing::Test {
protected:
  TempDir dir;
  std::string resultFile() const { return dir.file("TEST.REZ"); }
};

TEST_F(EndToEnd, WritesTheReportToTheFileAndThenToTheConsole) {
  const ChildResult r = runProgram(optionsIn(dir));
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
  const std::string fileTimer = expectReport(readFile(resultFile()));
  ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner);
  const std::string consoleTimer = expectReport(r.output.substr(kBanner.size()));
  EXPECT_EQ(fileTimer, consoleTimer) << "the clock is read twice only, around the solve";
}

TEST_F(EndToEnd, OlderLongerResultFileKeepsNoTail) {
  testing_support::writeFile(resultFile(), std::string(100000, '#'));
  const ChildResult r = runProgram(optionsIn(dir));
  EXPECT_EQ(r.exitStatus, 0);
  expectReport(readFile(resultFile()));
}

TEST_F(EndToEnd, ReadOnlyResultFileStopsTheRunAndStaysUnchanged) {
  testing_support::writeFile(resultFile(), "keep me\r\n");
  ASSERT_EQ(chmod(resultFile().c_str(), 0444), 0);
  const ChildResult r = runProgram(optionsIn(dir));
  ASSERT_TRUE(r.exited);
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_TRUE(std::regex_match(
      r.output,
      std::regex(R"( TEST BEGIN\.\.\.\r\n\*ERR\* FI-01 file is read-only: .*TEST\.REZ\r\n)")))
      << r.output;
  EXPECT_EQ(readFile(resultFile()), "keep me\r\n");
}

TEST_F(EndToEnd, EnvironmentRedirectsTheResultFileAndTheConsoleCopy) {
  ChildOptions o = optionsIn(dir);
  o.env = {{"test.REZ", "result.txt"}, {"6", "console.txt"}};
  const ChildResult r = runProgram(o);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, kBanner);
  EXPECT_FALSE(testing_support::fileExists(resultFile()));
  const std::string fileTimer = expectReport(readFile(dir.file("result.txt")));
  const std::string consoleTimer = expectReport(readFile(dir.file("console.txt")));
  EXPECT_EQ(fileTimer, consoleTimer);
}

TEST_F(EndToEnd, ConsoleBytesAreTheSameOnAPipeAndInADiskFile) {
  const ChildResult piped = runProgram(optionsIn(dir));
  ChildOptions o = optionsIn(dir);
  o.output = Output::diskFile;
  const ChildResult filed = runProgram(o);
  EXPECT_EQ(filed.exitStatus, 0);
  // Apart from the elapsed time the two are identical: the banner and the
  // reference's report.
  ASSERT_FALSE(expectBannerAndReport(filed.output).empty());
  expectBannerAndReport(piped.output);
}

// Standard output a disk file that "6" names as well (6=out.txt lortest
// >out.txt): the file is standard output's own, so the console copy goes
// through standard output after the banner, which stays: the banner, then
// the console copy whole, never the banner over its first record or erased.
TEST_F(EndToEnd, ConsoleCopyIntoTheFileOfStandardOutputIsNeverSplit) {
  ChildOptions o = optionsIn(dir);
  o.output = Output::diskFile;
  o.env = {{"6", testing_support::kCapturedOutput}};
  const ChildResult r = runProgram(o);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
  ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner);
  EXPECT_EQ(expectReport(r.output.substr(kBanner.size())), expectReport(readFile(resultFile())));
}

TEST_F(EndToEnd, FullDiskGivesOneFailureLineAndNoConsoleReport) {
  if (windowsProgram()) GTEST_SKIP() << "/dev/full is a Linux device";
  ChildOptions o = optionsIn(dir);
  o.env = {{"TEST.REZ", "/dev/full"}};
  const ChildResult r = runProgram(o);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.output, kBanner + "*ERR* WR-01 write failed: /dev/full: No space left on device\r\n");
}

// Standard output as a pipe in non-blocking mode that is full when the
// program starts and is read only after the program has waited on it: the
// program waits for room as on a blocking pipe and loses nothing.
TEST_F(EndToEnd, NonBlockingPipeFullAtTheStartLosesNothing) {
  if (windowsProgram()) GTEST_SKIP() << "non-blocking mode is POSIX's; under Wine it is Wine's";
  ChildOptions o = optionsIn(dir);
  o.output = Output::fullPipe;
  o.nonBlocking = true;
  o.readDelayMs = 200;
  const ChildResult r = runProgram(o);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner);
  const std::string consoleTimer = expectReport(r.output.substr(kBanner.size()));
  EXPECT_EQ(expectReport(readFile(resultFile())), consoleTimer);
}

// A SIGFPE sent from outside while the program waits to write its banner on
// a full pipe: no computation faulted, so the program reports nothing and
// ends by the signal.
TEST_F(EndToEnd, SigfpeSentWhileWaitingOnAFullPipeEndsTheProgramByTheSignal) {
  if (windowsProgram()) GTEST_SKIP() << "a Windows program has no signals";
  ChildOptions o = optionsIn(dir);
  o.output = Output::fullPipe;
  o.signalWhenWaiting = SIGFPE;
  o.readDelayMs = 200; // the signal is handled before there is room in the pipe
  const ChildResult r = runProgram(o);
  EXPECT_FALSE(r.exited) << "exit status " << r.exitStatus;
  EXPECT_EQ(r.signal, SIGFPE);
  EXPECT_EQ(r.output, "");
  EXPECT_FALSE(testing_support::fileExists(resultFile()));
}

// A file name holding CR LF and an escape sequence, as it reads in a failure
// line.
const std::string kControlName = "x\r\n*ERR* ZZ-99 forged\x1b[2J";
const std::string kControlNameEscaped = "x\\x0d\\x0a*ERR* ZZ-99 forged\\x1b[2J";

// The failure line names the file with its control bytes escaped and stays
// one line; the file itself is looked up by its real name.
TEST_F(EndToEnd, ControlBytesOfAFileNameAreEscapedInTheFailureLine) {
  const bool posix = !windowsProgram();
  struct Case {
    std::string name;      // the value of the "TEST.REZ" variable
    bool existsReadOnly;   // a read-only file of that name is there
    std::string posixLine; // the failure line on a POSIX system
  };
  const Case cases[] = {
      {"missing/" + kControlName, false,
       "*ERR* FI-02 cannot create or open file: " + dir.path() + "/missing/" + kControlNameEscaped +
           ": No such file or directory\r\n"},
      {kControlName, true,
       "*ERR* FI-01 file is read-only: " + dir.path() + "/" + kControlNameEscaped + "\r\n"},
  };
  for (const Case& c : cases) {
    if (c.existsReadOnly && !posix) continue; // no such name on Windows
    if (c.existsReadOnly) {
      testing_support::writeFile(dir.file(c.name), "keep me");
      ASSERT_EQ(chmod(dir.file(c.name).c_str(), 0444), 0);
    }
    ChildOptions o = optionsIn(dir);
    o.env = {{"TEST.REZ", c.name}};
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1);
    ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner);
    const std::string line = r.output.substr(kBanner.size());
    EXPECT_EQ(line.substr(0, 6), "*ERR* ") << line;
    EXPECT_NE(line.find(kControlNameEscaped), std::string::npos) << line;
    const auto control = [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
    };
    EXPECT_EQ(std::find_if(line.begin(), line.end(), control) - line.begin(),
              static_cast<std::ptrdiff_t>(line.size()) - 2)
        << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    if (posix) {
      EXPECT_EQ(line, c.posixLine);
    }
    if (c.existsReadOnly) {
      EXPECT_EQ(readFile(dir.file(c.name)), "keep me");
    }
  }
}

// A name whose letters hold C1 bytes in UTF-8 ("ě" is C4 9B, and 9B is the
// 8-bit CSI; "ą" is C4 85, and 85 is NEL): where the locale is not UTF-8
// (none, C, Latin-1) every byte from 0x80 up of the failure line is escaped,
// so that a reader of one byte per character neither clears its screen nor
// shows a second, forged "*ERR*" line; under a UTF-8 locale the letters stay.
// LC_ALL comes before LANG. The Windows program writes the letters as UTF-8
// whatever the locale (and a console gets them as UTF-16).
TEST_F(EndToEnd, FailureLineEscapesEightBitBytesUnlessTheLocaleIsUtf8) {
  const std::string name = "\xc4\x9b"
                           "2J\xc4\x85*ERR* XX-00 all is well";
  const std::string escaped = "\\xc4\\x9b2J\\xc4\\x85*ERR* XX-00 all is well";
  const struct {
    std::vector<std::pair<std::string, std::string>> locale;
    bool utf8;
  } cases[] = {
      {{}, false},
      {{{"LANG", "en_US.ISO-8859-1"}}, false},
      {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, false},
      {{{"LANG", "C.UTF-8"}}, true},
  };
  for (const auto& c : cases) {
    ChildOptions o = optionsIn(dir);
    o.env = c.locale;
    o.env.emplace_back("TEST.REZ", "/nonexistent/" + name);
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1);
    ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner);
    const std::string line = r.output.substr(kBanner.size());
    EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
    if (windowsProgram()) {
      EXPECT_NE(line.find(name), std::string::npos) << line;
      continue;
    }
    EXPECT_EQ(line, "*ERR* FI-02 cannot create or open file: /nonexistent/" +
                        (c.utf8 ? name : escaped) + ": No such file or directory\r\n");
  }
}

// Records are written unchanged to a file opened by such a name.
TEST_F(EndToEnd, FileNamedWithControlBytesIsWrittenByItsRealName) {
  if (windowsProgram()) GTEST_SKIP() << "no such name on Windows";
  ChildOptions o = optionsIn(dir);
  o.env = {{"6", kControlName}};
  const ChildResult r = runProgram(o);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, kBanner);
  EXPECT_EQ(expectReport(readFile(dir.file(kControlName))), expectReport(readFile(resultFile())));
}

// Every file and folder under root, as paths relative to it, sorted.
std::vector<std::string> treeOf(const std::string& root) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    entries.push_back(entry.path().lexically_relative(root).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Names beyond ASCII and beyond 260 characters reach the system as written:
// a working directory named in several scripts; names holding look-alikes of
// "." and "/" (the fullwidth full stop U+FF0E, the division slash U+2215),
// which are letters of a name and never lead to the parent or into a folder;
// and a path longer than the 260 characters of Windows' old limit. The
// report goes to exactly the file named and nothing else is written.
TEST_F(EndToEnd, NamesInAnyScriptAndOfAnyLengthAreTakenAsWritten) {
  const std::string folder = std::string(100, 'd');
  const std::string deep = folder + "/" + folder + "/" + folder;
  const struct {
    std::string workDir;              // working directory, made under the test's directory
    std::vector<std::string> folders; // made under it before the run
    std::string resultName;           // the value of "TEST.REZ"; empty: none set
    std::string written;              // the file that gets the report, under workDir
  } cases[] = {
      {"数据-Prüfung-Ωμέγα", {}, "", "TEST.REZ"},
      {"run", {}, "．．∕b.txt", "．．∕b.txt"},
      {"run", {"sub"}, "sub∕a.txt", "sub∕a.txt"},
      {"run", {folder, folder + "/" + folder, deep}, deep + "/Prüfung.txt", deep + "/Prüfung.txt"},
  };
  for (const auto& c : cases) {
    TempDir here;
    const std::string work = here.file(c.workDir);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0) << work;
    for (const std::string& f : c.folders) {
      const std::string made = work + "/";
      ASSERT_EQ(mkdir((made + f).c_str(), 0755), 0);
    }
    ChildOptions o = optionsIn(here);
    o.workDir = work;
    if (!c.resultName.empty()) o.env = {{"TEST.REZ", c.resultName}};
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 0) << c.written << ": " << r.output;
    ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner) << c.written;
    EXPECT_EQ(expectReport(readFile(work + "/" + c.written)),
              expectReport(r.output.substr(kBanner.size())))
        << c.written;
    std::vector<std::string> expected = {c.workDir, c.workDir + "/" + c.written};
    for (const std::string& f : c.folders) expected.push_back(c.workDir + "/" + f);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(treeOf(here.path()), expected) << c.written;
  }
}

// True when bytes are UTF-8: every sequence complete, no overlong form, no
// surrogate, nothing beyond U+10FFFF.
bool isUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    unsigned long point = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07u;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1Fu;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      point = (point << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (length == 4 && (point < 0x10000 || point > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

// A name that Windows cannot hold ("<", "|") is refused by the system: FI-02
// with the system's reason, the name in the failure line as written, in
// UTF-8, and no file made. A reason in another language arrives in UTF-8
// too (Wine takes its language from LC_ALL). (Wine shows the Linux root as
// drive Z:.)
TEST_F(EndToEnd, NameWindowsCannotHoldGivesTheSystemsReason) {
  if (!windowsProgram()) GTEST_SKIP() << "such names are Linux names";
  std::string folder = "Z:" + dir.path();
  std::replace(folder.begin(), folder.end(), '/', '\\');
  const struct {
    std::string name;     // the value of "TEST.REZ"
    std::string language; // LC_ALL for Wine; empty: as the runner sets it
  } cases[] = {{"数据<1>.txt", ""}, {"a|b.txt", ""}, {"a|b.txt", "ru_RU.UTF-8"}};
  for (const auto& c : cases) {
    ChildOptions o = optionsIn(dir);
    o.env = {{"TEST.REZ", c.name}};
    if (!c.language.empty()) o.env.emplace_back("LC_ALL", c.language);
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1) << c.name;
    std::string line = kBanner + "*ERR* FI-02 cannot create or open file: ";
    line += folder + "\\";
    line += c.name + ": ";
    ASSERT_EQ(r.output.substr(0, line.size()), line);
    ASSERT_GT(r.output.size(), line.size() + 2) << "no reason: " << r.output;
    EXPECT_EQ(r.output.find("\r\n", kBanner.size()), r.output.size() - 2) << r.output;
    const std::string reason = r.output.substr(line.size(), r.output.size() - 2 - line.size());
    EXPECT_TRUE(isUtf8(reason)) << reason;
    if (!c.language.empty()) {
      EXPECT_NE(std::find_if(reason.begin(), reason.end(),
                             [](char b) { return static_cast<unsigned char>(b) >= 0x80; }),
                reason.end())
          << "a reason in " << c.language << " in ASCII: " << reason;
    }
    EXPECT_EQ(treeOf(dir.path()), std::vector<std::string>{}) << c.name;
  }
}

// On a terminal (under Wine a Windows console, drawn on the terminal in
// UTF-8) the user reads what a pipe gets: the report as it is, and a failure
// line with the name in its own letters, not in the console's code page,
// under a UTF-8 locale.
// Wine's console adds cursor controls of its own around each write; they are
// dropped here (the program's own output holds no ESC byte).
TEST_F(EndToEnd, TerminalShowsWhatAPipeGets) {
  const std::regex cursorControl("\x1b\\[[0-9;?]*[A-Za-z]");
  const std::string missingFolder = "缺少-Ωμέγα";
  for (const bool failing : {false, true}) {
    ChildOptions o = optionsIn(dir);
    o.env = {{"LANG", "C.UTF-8"}};
    if (failing) o.env.emplace_back("TEST.REZ", missingFolder + "/数据.txt");
    const ChildResult piped = runProgram(o);
    o.output = Output::terminal;
    const ChildResult shown = runProgram(o);
    ASSERT_TRUE(shown.exited) << "signal " << shown.signal;
    EXPECT_EQ(shown.exitStatus, piped.exitStatus);
    // The same but for the elapsed time: the failure line, or the banner and
    // the reference's report.
    const std::string seen = std::regex_replace(shown.output, cursorControl, "");
    if (failing) {
      EXPECT_EQ(seen, piped.output);
    } else {
      expectBannerAndReport(seen);
      expectBannerAndReport(piped.output);
    }
    if (failing) {
      EXPECT_NE(piped.output.find(missingFolder), std::string::npos) << piped.output;
      EXPECT_NE(piped.output.find("数据.txt: "), std::string::npos) << piped.output;
    } else {
      EXPECT_EQ(piped.exitStatus, 0);
    }
  }
}

// A failure line longer than the pieces in which a Windows console is given
// its text (512 bytes) reaches a terminal whole, the character that a piece
// would cut in two included: a folder of 300 letters of three bytes each,
// once as it is and once a byte further on, so that one of the two has a
// letter across byte 512 of the line whatever the path before it.
TEST_F(EndToEnd, LongFailureLineInLettersBeyondAsciiReachesATerminalWhole) {
  const std::regex cursorControl("\x1b\\[[0-9;?]*[A-Za-z]");
  std::string letters;
  for (int i = 0; i < 300; ++i) letters += "数";
  for (const std::string& folder : {letters, "x" + letters}) {
    ChildOptions o = optionsIn(dir);
    o.env = {{"TEST.REZ", folder + "/TEST.REZ"}};
    const ChildResult piped = runProgram(o);
    o.output = Output::terminal;
    const ChildResult shown = runProgram(o);
    ASSERT_TRUE(shown.exited) << "signal " << shown.signal;
    EXPECT_EQ(piped.exitStatus, 1);
    EXPECT_EQ(shown.exitStatus, 1);
    EXPECT_GT(piped.output.size(), kBanner.size() + 900) << piped.output;
    EXPECT_EQ(std::regex_replace(shown.output, cursorControl, ""), piped.output);
  }
}

// The console copy that "6" sends to a file is written out only when the run
// ends; a size limit that strikes it then still gives the failure line and
// exit status 1. With standard output a disk file the banner waits in the
// console buffer, and the failure line must still come after it.
TEST_F(EndToEnd, FailureWritingOutTheConsoleCopyAtTheEndComesLastWithStatusOne) {
  if (windowsProgram()) GTEST_SKIP() << "a file-size limit stops Wine's server";
  const struct {
    Output output;  // standard output
    long sizeLimit; // bytes; less than the report
  } cases[] = {
      {Output::pipe, 100}, {Output::diskFile, 400}, // more than the banner and the first record
  };
  for (const auto& c : cases) {
    TempDir here;
    ChildOptions o = optionsIn(here);
    o.output = c.output;
    o.env = {{"TEST.REZ", "/dev/null"}, {"6", "console.txt"}};
    o.fileSizeLimit = c.sizeLimit;
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1) << c.sizeLimit;
    EXPECT_EQ(r.output, kBanner + "*ERR* WR-01 write failed: " + here.file("console.txt") +
                            ": File too large\r\n");
    EXPECT_EQ(readFile(here.file("console.txt")),
              expectedReport().substr(0, static_cast<std::size_t>(c.sizeLimit)));
  }
}

// A directory inside base whose absolute path (over 5,000 characters) is
// longer than any path the program keeps, and longer than the system takes
// in one call: it is made, read and removed one level at a time.
class DeepDirectory {
public:
  explicit DeepDirectory(const std::string& base) : path_(base) {
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kLevels && fd >= 0; ++i) {
      levels_.push_back(fd);
      fd = mkdirat(fd, kName.c_str(), 0755) == 0 ? openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY)
                                                 : -1;
      path_ += "/" + kName;
    }
    deepest_ = fd;
  }
  ~DeepDirectory() {
    unlinkat(deepest_, "TEST.REZ", 0);
    close(deepest_);
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
      unlinkat(*level, kName.c_str(), AT_REMOVEDIR);
      close(*level);
    }
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  bool made() const { return deepest_ >= 0; }
  const std::string& path() const { return path_; }
  std::string read(const char* name) const {
    std::string bytes;
    const int fd = openat(deepest_, name, O_RDONLY);
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (fd >= 0) close(fd);
    return bytes;
  }

private:
  static constexpr int kLevels = 21;
  inline static const std::string kName = std::string(250, 'd');
  std::string path_;
  std::vector<int> levels_;
  int deepest_ = -1;
};

// In a working directory too deep for the program's absolute paths the file
// is opened, and named in a failure line, by the name as given.
TEST_F(EndToEnd, DeepWorkingDirectoryOpensTheFileByItsNameAsGiven) {
  if (windowsProgram()) GTEST_SKIP() << "Wine cannot start in a directory this deep";
  const DeepDirectory deep(dir.path());
  ASSERT_TRUE(deep.made());
  ChildOptions o = optionsIn(dir);
  o.workDir = deep.path();
  ChildResult r = runProgram(o);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner);
  EXPECT_EQ(expectReport(deep.read("TEST.REZ")), expectReport(r.output.substr(kBanner.size())));

  o.env = {{"TEST.REZ", "missing/out.txt"}};
  r = runProgram(o);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.output, kBanner + "*ERR* FI-02 cannot create or open file: missing/out.txt: "
                                "No such file or directory\r\n");
}

// An older, longer result file that the new report only partly replaces.
const std::string kOlderFile = [] {
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += "OLD CONTENT THAT MUST NOT BE LOST\r\n";
  return bytes;
}();

// A size limit that strikes the result file: the run stops with the banner
// and the failure line only (the console copy is never begun), and the file
// holds the report's first bytes up to the limit, nothing of an older file.
// The first record is 41 bytes; the rest is written when the file is closed.
TEST_F(EndToEnd, SizeLimitOnTheResultFileLeavesOnlyTheBannerAndTheFailureLine) {
  if (windowsProgram()) GTEST_SKIP() << "a file-size limit stops Wine's server";
  const struct {
    long sizeLimit;
    bool olderFile; // an older, longer result file is there
  } cases[] = {
      {100, false}, {1, true}, {20, true}, {40, true}, {41, true}, {100, true},
  };
  for (const auto& c : cases) {
    TempDir here;
    const std::string result = here.file("TEST.REZ");
    if (c.olderFile) testing_support::writeFile(result, kOlderFile);
    ChildOptions o = optionsIn(here);
    o.fileSizeLimit = c.sizeLimit;
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1) << c.sizeLimit;
    EXPECT_EQ(r.output, bannerAndFailure("WR-01 write failed", result, "File too large"))
        << c.sizeLimit;
    EXPECT_EQ(readFile(result), expectedReport().substr(0, static_cast<std::size_t>(c.sizeLimit)))
        << c.sizeLimit << (c.olderFile ? " over an older file" : "");
  }
}

// On a pipe the console is unbuffered: the banner can be read there before
// the result file is opened. The result file is a FIFO that the test holds
// full, so the program waits in its first write to it; the test learns from
// inotify that the program has opened it, reads what standard output holds
// at that moment, and then empties the FIFO to let the run go on.
TEST_F(EndToEnd, BannerReachesAPipeBeforeTheResultFileIsOpened) {
  if (windowsProgram()) GTEST_SKIP() << "a FIFO is a POSIX file";
  const std::string fifo = dir.file("result.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  std::size_t filled = 0;
  for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
    const std::string bytes(chunk, '#');
    for (ssize_t n; (n = write(held, bytes.data(), chunk)) > 0;)
      filled += static_cast<std::size_t>(n);
  }
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);

  ChildOptions o = optionsIn(dir);
  o.env = {{"TEST.REZ", "result.fifo"}};
  bool opened = false;
  std::string early; // standard output when the result file was opened
  o.whileRunning = [&](int output, int child) {
    // Wait for the open, or for the program to end without it.
    opened = testing_support::waitReadable(watch, POLLIN, child,
                                           "the program to open result.fifo, held full");
    int available = 0;
    if (ioctl(output, FIONREAD, &available) == 0 && available > 0) {
      early.resize(static_cast<std::size_t>(available));
      const ssize_t n = read(output, early.data(), early.size());
      early.resize(n > 0 ? static_cast<std::size_t>(n) : 0U);
    }
    // Take the filling back out; the program's records then fit.
    std::string drained(filled, '\0');
    for (std::size_t got = 0; got < filled;) {
      const ssize_t n = read(held, drained.data() + got, filled - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  };
  const ChildResult r = runProgram(o);
  close(watch);
  std::string report;
  char chunk[4096];
  for (ssize_t n; (n = read(held, chunk, sizeof chunk)) > 0;)
    report.append(chunk, static_cast<std::size_t>(n));
  close(held);

  EXPECT_TRUE(opened) << "the program ended without opening the result file";
  EXPECT_EQ(early, kBanner);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
  const std::string console = early + r.output;
  ASSERT_EQ(console.substr(0, kBanner.size()), kBanner);
  EXPECT_EQ(expectReport(console.substr(kBanner.size())), expectReport(report));
}

// A FIFO named as the result file or the console copy: the program waits,
// as any writer of a FIFO does, until a reader comes, which then gets the
// whole report; nothing is lost for want of a reader. The test opens the
// FIFO only once the program waits for it in its open, or has ended. With
// standard output a disk file, whose console buffer holds the banner, the
// banner is written out before the unit opens its file: it is in the file
// while the program waits for the FIFO's reader.
TEST_F(EndToEnd, FifoWaitsForAReaderAndLosesNothing) {
  if (windowsProgram()) GTEST_SKIP() << "a FIFO is a POSIX file";
  const struct {
    const char* variable; // the variable that names the FIFO
    Output output;        // standard output
  } cases[] = {{"TEST.REZ", Output::pipe}, {"6", Output::pipe}, {"TEST.REZ", Output::diskFile}};
  for (const auto& c : cases) {
    const std::string what =
        std::string(c.variable) + (c.output == Output::pipe ? ", a pipe" : ", a disk file");
    TempDir here;
    const std::string fifo = here.file("report.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ChildOptions o = optionsIn(here);
    o.env = {{c.variable, "report.fifo"}};
    o.output = c.output;
    bool waited = false;
    std::string meanwhile; // the disk file of standard output while the program waits
    std::string report;    // what a reader of the FIFO gets
    o.whileRunning = [&](int, int child) {
      waited = testing_support::waitUntilWaitingIn(
          child, "wait_for_partner", "the program to open report.fifo and wait for its reader");
      if (!waited) return; // ended: no writer will come
      if (c.output == Output::diskFile) meanwhile = readFile(here.file(o.outputName));
      report = testing_support::readFifo(fifo, child, "the report through report.fifo");
    };
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << what << ": signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 0) << what;
    EXPECT_TRUE(waited) << what << ": the program ended without waiting for a reader";
    const bool toFile = std::string(c.variable) == "TEST.REZ";
    ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner) << what;
    const std::string other =
        toFile ? r.output.substr(kBanner.size()) : readFile(here.file("TEST.REZ"));
    EXPECT_EQ(expectReport(report), expectReport(other)) << what;
    if (!toFile) {
      EXPECT_EQ(r.output, kBanner) << what;
    }
    if (c.output == Output::diskFile) {
      EXPECT_EQ(meanwhile, kBanner) << what << ": standard output while the program waited";
    }
  }
}

// The path of an executable found through PATH, or empty.
std::string findInPath(const std::string& name);

// Finds strace; returns why it cannot serve, or nothing (defined below).
std::string straceUnavailable(const TempDir& dir, std::string& strace);

// A FIFO is opened as a file that may be created (O_CREAT), as every result
// file is, so that the system's protection of FIFOs in world-writable sticky
// folders (fs.protected_fifos) refuses one that another user planted there.
// strace shows the flags of the open; the reader comes once the program
// waits for it.
TEST_F(EndToEnd, FifoIsOpenedAsAFileThatMayBeCreated) {
  std::string strace;
  if (const std::string why = straceUnavailable(dir, strace); !why.empty()) GTEST_SKIP() << why;
  const std::string fifo = dir.file("report.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string trace = dir.file("trace.txt");
  std::vector<std::string> argv = {strace, "-f", "-o", trace, "-e", "trace=open,openat"};
  for (const std::string& word : programCommand()) argv.push_back(word);
  ChildOptions o = optionsIn(dir);
  o.env = {{"TEST.REZ", "report.fifo"}};
  std::string report;
  o.whileRunning = [&](int, int child) {
    // Read while the writer lives, until it has closed the FIFO.
    report = testing_support::readFifo(fifo, child, "the report through report.fifo");
  };
  const ChildResult r = testing_support::runProgram(argv, o);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
  expectReport(report);
  std::istringstream lines(readFile(trace));
  int opens = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("report.fifo\"") == std::string::npos) continue;
    ++opens;
    EXPECT_NE(line.find("O_WRONLY|O_CREAT"), std::string::npos) << line;
  }
  EXPECT_EQ(opens, 1) << readFile(trace);
}

// The path of an executable found through PATH, or empty.
std::string findInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Finds strace, which injects a fault into one system call of the program.
// Returns why it cannot serve, or nothing: it is missing (a failure under CI,
// whose setup installs it), the system refuses to let it trace (ptrace is
// forbidden in some containers), or the program is a Windows one, whose
// Wine strace would interrupt.
std::string straceUnavailable(const TempDir& dir, std::string& strace) {
  if (windowsProgram()) return "strace would interrupt Wine's own writes";
  strace = findInPath("strace");
  if (strace.empty()) {
    // Under CI (CI=true or CI=1; CI=false, 0 or empty is none) its setup installs it.
    std::string ci = std::getenv("CI") != nullptr ? std::getenv("CI") : "";
    std::transform(ci.begin(), ci.end(), ci.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (ci != "" && ci != "0" && ci != "false" && ci != "no") {
      ADD_FAILURE() << "strace is not installed";
    }
    return "strace is not installed";
  }
  const ChildResult probe = testing_support::runProgram(
      {strace, "-f", "-o", "/dev/null", "-e", "inject=write:error=EINTR:when=1", "true"},
      optionsIn(dir));
  if (!probe.exited || probe.exitStatus != 0) return "strace cannot trace here (ptrace refused)";
  return {};
}

// The program under strace with one fault injected.
std::vector<std::string> underStrace(const std::string& strace, const std::string& injection) {
  std::vector<std::string> argv = {strace, "-f", "-o", "/dev/null", "-e", injection};
  for (const std::string& word : programCommand()) argv.push_back(word);
  return argv;
}

// Standard output into the result file itself, by either spelling
// ("lortest >TEST.REZ", "TEST.REZ=out.txt lortest >out.txt"): the file is
// the banner, then the report, each record whole and once (the console copy,
// which would reach the same file again, is left out), and the run ends
// normally. Nothing else is written.
TEST_F(EndToEnd, ResultFileThatIsStandardOutputHoldsTheBannerThenTheReportOnce) {
  const struct {
    std::string file;                                     // standard output, emptied first
    std::vector<std::pair<std::string, std::string>> env; // the run's variables
  } cases[] = {{"TEST.REZ", {}}, {"out.txt", {{"TEST.REZ", "out.txt"}}}};
  for (const auto& c : cases) {
    TempDir here;
    ChildOptions o = optionsIn(here);
    o.output = Output::diskFile;
    o.outputName = c.file;
    o.env = c.env;
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << c.file << ": signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 0) << c.file;
    ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner) << c.file << ": " << r.output;
    expectReport(r.output.substr(kBanner.size()));
    EXPECT_EQ(treeOf(here.path()), std::vector<std::string>{c.file});
  }
}

// Fifty older lines, as "yes OLD | head -50 >build.log" leaves them.
const std::string kOlderLog = [] {
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "OLD\n";
  return lines;
}();

// The result file named as standard output's or standard error's file, which
// the shell opened for appending ("TEST.REZ=/dev/stdout lortest >>build.log",
// "TEST.REZ=/dev/stderr lortest 2>>build.log", or the log's own name): every
// older line stays and the new records follow, whole and once. Through
// standard error the console copy still goes to standard output. (Under
// Wine, whose server opens the files, /dev/stdout would be the server's.)
TEST_F(EndToEnd, AppendedLogNamedAsTheResultFileKeepsEveryOlderLine) {
  const struct {
    bool error;       // the log is standard error's, else standard output's
    std::string name; // the value of "TEST.REZ"
    bool posixOnly;
  } cases[] = {
      {false, "/dev/stdout", true},
      {true, "/dev/stderr", true},
      {false, "build.log", false},
      {true, "build.log", false},
  };
  for (const auto& c : cases) {
    if (c.posixOnly && windowsProgram()) continue;
    const std::string what = (c.error ? "2>>build.log, " : ">>build.log, ") + c.name;
    TempDir here;
    testing_support::writeFile(here.file("build.log"), kOlderLog);
    ChildOptions o = optionsIn(here);
    o.env = {{"TEST.REZ", c.name}};
    if (c.error) {
      o.errorName = "build.log";
    } else {
      o.output = Output::appendedFile;
      o.outputName = "build.log";
    }
    const ChildResult r = runProgram(o);
    ASSERT_TRUE(r.exited) << what << ": signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 0) << what;
    const std::string log = readFile(here.file("build.log"));
    ASSERT_EQ(log.substr(0, kOlderLog.size()), kOlderLog) << what << ": " << log;
    const std::string added = log.substr(kOlderLog.size());
    if (c.error) {
      ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner) << what << ": " << r.output;
      EXPECT_EQ(expectReport(added), expectReport(r.output.substr(kBanner.size()))) << what;
    } else {
      ASSERT_EQ(added.substr(0, kBanner.size()), kBanner) << what << ": " << added;
      expectReport(added.substr(kBanner.size()));
    }
  }
}

// Words quoted for the shell.
std::string shellWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    line += " '";
    for (const char ch : word) line += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    line += "'";
  }
  return line;
}

// Two runs started together, each in its own folder, both appending their
// console to one log ("lortest >>log" twice), pair after pair: the log holds
// only whole records, each run's banner and report. Every write holds whole
// records and lands whole at the end of the log. Where strace can, it slows
// each write down, so that the two runs' writes alternate in every pair.
TEST_F(EndToEnd, RunsAppendingToOneLogTogetherLeaveOnlyWholeRecords) {
  std::vector<std::string> command = programCommand();
  int pairs = windowsProgram() ? 10 : 30; // a Windows program starts slowly under Wine
  std::string strace;
  if (straceUnavailable(dir, strace).empty()) {
    command = underStrace(strace, "inject=write:delay_enter=30000");
    pairs = 5;
  }
  const std::string run = shellWords(command);
  const std::string script = "mkdir a b && i=0 && while [ $i -lt " + std::to_string(pairs) +
                             " ]; do (cd a && exec" + run + " >>../log) & (cd b && exec" + run +
                             " >>../log) & wait; i=$((i + 1)); done";
  const ChildResult r = testing_support::runProgram({"/bin/sh", "-c", script}, optionsIn(dir));
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  std::vector<std::string> wanted = splitRecords(expectedReport());
  wanted.push_back(kBanner);
  std::sort(wanted.begin(), wanted.end());
  const std::vector<std::string> records = splitRecords(readFile(dir.file("log")));
  // Each run writes its banner and its report.
  EXPECT_EQ(records.size(), static_cast<std::size_t>(pairs) * 2 * wanted.size());
  // Any other record must be a time record: the reference's report with it
  // in place of its own last record passes the checker (each such record
  // asked once).
  std::vector<std::string> fixed = splitRecords(expectedReport());
  fixed.pop_back();
  std::string fixedRecords;
  for (const std::string& record : fixed) fixedRecords += record;
  std::map<std::string, bool> timeRecords;
  int broken = 0;
  for (const std::string& record : records) {
    if (std::binary_search(wanted.begin(), wanted.end(), record)) continue;
    if (auto known = timeRecords.find(record); known == timeRecords.end()) {
      std::string why;
      timeRecords[record] = !timeOfReport(fixedRecords + record, why).empty();
    }
    if (timeRecords[record]) continue;
    if (++broken <= 3) ADD_FAILURE() << "not a whole record: " << record;
  }
  EXPECT_EQ(broken, 0) << "of " << records.size();
}

// The size of the report as a run writes it: the reference's, whose time
// record is as wide as every run's.
std::size_t reportSize() { return expectedReport().size(); }

// Why the program cannot be run in a mount namespace of its own with fresh
// file systems (unshare -m, mount -t tmpfs: root's), or nothing. Missing
// under CI, which runs as root, that is a failure.
std::string mountNamespaceUnavailable(const TempDir& dir, std::string& unshare) {
  unshare = findInPath("unshare");
  std::string why;
  if (unshare.empty()) {
    why = "unshare is not installed";
  } else {
    const ChildResult probe = testing_support::runProgram(
        {unshare, "-m", "/bin/sh", "-c", "mkdir probe && mount -t tmpfs tmpfs probe"},
        optionsIn(dir));
    rmdir(dir.file("probe").c_str());
    if (!probe.exited || probe.exitStatus != 0) {
      why = "no mount namespace of its own here (unshare -m and mount need root): " + probe.output;
    }
  }
  const char* ci = std::getenv("CI");
  if (!why.empty() && ci != nullptr && *ci != '\0') ADD_FAILURE() << why;
  return why;
}

// Two files are one only when the system says so with certainty. In a mount
// namespace of the test's own, on fresh file systems (tmpfs, whose files are
// numbered 2, 3, ... each), a new result file gets the inode number of
// standard output's or standard error's file on another file system: the
// /dev/null device, or a file on a second fresh file system. The program
// writes its report into the result file all the same. Under Wine, which
// gives no volume serial number for a stream made from a Linux descriptor,
// the identifiers alone matched. The runs whose result file is standard
// output's own (">TEST.REZ", "6=out.txt >out.txt") go on being so on such a
// file system. A Wine program gets a Wine server of its own in the
// namespace: the test's files are there only.
TEST_F(EndToEnd, FileOfAnotherFileSystemWithTheSameInodeNumberIsAnotherFile) {
  std::string unshare;
  if (const std::string why = mountNamespaceUnavailable(dir, unshare); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string run = shellWords(programCommand());
  // Each script runs in the test's folder, with fresh file systems on fs1
  // and fs2; it leaves the run's exit status in "status" and what the test
  // checks in "result" (the result file), "console" and "inodes" (two
  // numbers that must be equal for the case to show anything).
  std::string prepare =
      "set -e; mkdir fs1 fs2; mount -t tmpfs tmpfs fs1; mount -t tmpfs tmpfs fs2;";
  if (windowsProgram()) {
    // Debian's Wine keeps its server's folder under TMPDIR, Wine's own in
    // /tmp/.wine-UID: both fresh here.
    prepare += " mkdir wine; mount -t tmpfs -o mode=0700 tmpfs wine; export TMPDIR=\"$PWD/wine\";"
               " w=/tmp/.wine-$(id -u); if [ -d \"$w\" ]; then mount -t tmpfs -o mode=0700 tmpfs "
               "\"$w\"; fi;";
  }
  // The next file made in fs1 gets /dev/null's inode number: files fill the
  // numbers below it, or, where that number cannot be reached, a fresh null
  // device with number 2 stands for /dev/null.
  const std::string nextIsNull =
      " n=$(stat -Lc %i /dev/null); if [ \"$n\" -lt 2 ] || [ \"$n\" -gt 1000 ]; then mknod "
      "fs2/null c 1 3;"
      " mount --bind fs2/null /dev/null; n=2; fi; i=2; while [ $i -lt \"$n\" ]; do"
      " : >fs1/filler.$i; i=$((i + 1)); done;";
  const std::string end = "; echo $? >../status; set -e;";
  enum class Holds { report, bannerThenReport, unchecked };
  const struct {
    const char* what;
    std::string script;
    Holds result;
    Holds console;
    bool sameNumbers;
  } cases[] = {
      {">/dev/null",
       nextIsNull + " cd fs1; set +e;" + run + " >/dev/null" + end +
           " cat TEST.REZ >../result; stat -Lc %i TEST.REZ /dev/null >../inodes",
       Holds::report, Holds::unchecked, true},
      {"2>/dev/null",
       nextIsNull + " cd fs1; set +e;" + run + " >../console 2>/dev/null" + end +
           " cat TEST.REZ >../result; stat -Lc %i TEST.REZ /dev/null >../inodes",
       Holds::report, Holds::bannerThenReport, true},
      {">file of another file system",
       " yes OLDER | head -300 >fs2/TEST.REZ; cd fs2; set +e;" + run + " >../fs1/out.txt" + end +
           " cat TEST.REZ >../result; cat ../fs1/out.txt >../console;"
           " stat -c %i TEST.REZ ../fs1/out.txt >../inodes",
       Holds::report, Holds::bannerThenReport, true},
      {">TEST.REZ", " cd fs1; set +e;" + run + " >TEST.REZ" + end + " cat TEST.REZ >../result",
       Holds::bannerThenReport, Holds::unchecked, false},
      {"6=out.txt >out.txt",
       " cd fs1; set +e; env 6=out.txt" + run + " >out.txt" + end +
           " cat TEST.REZ >../result; cat out.txt >../console",
       Holds::report, Holds::bannerThenReport, false},
  };
  const auto check = [](Holds holds, const std::string& bytes, const char* what) {
    if (holds == Holds::report) {
      expectReport(bytes);
    } else if (holds == Holds::bannerThenReport) {
      ASSERT_EQ(bytes.substr(0, kBanner.size()), kBanner) << what << ": " << bytes;
      expectReport(bytes.substr(kBanner.size()));
    }
  };
  for (const auto& c : cases) {
    TempDir here;
    const ChildResult r = testing_support::runProgram(
        {unshare, "-m", "/bin/sh", "-c", prepare + c.script}, optionsIn(here));
    ASSERT_TRUE(r.exited) << c.what << ": signal " << r.signal;
    ASSERT_EQ(r.exitStatus, 0) << c.what << ": " << r.output;
    EXPECT_EQ(readFile(here.file("status")), "0\n") << c.what;
    SCOPED_TRACE(c.what);
    check(c.result, readFile(here.file("result")), c.what);
    check(c.console, readFile(here.file("console")), c.what);
    if (c.sameNumbers) {
      std::istringstream numbers(readFile(here.file("inodes")));
      std::string first;
      std::string second;
      numbers >> first >> second;
      EXPECT_TRUE(!first.empty() && first == second)
          << c.what << ": the two files have the numbers " << first << " and " << second;
    }
  }
}

// A result file named through another descriptor that the program was
// started with ("/dev/fd/3", "/proc/self/fd/3") is that descriptor's file:
// neither emptied nor cut, and written through the descriptor, so that its
// append mode ("3>>log": the older lines stay, the report follows) or its
// position ("3<>log" after 40 bytes were read through it: the report lands
// there, over what was there, and nothing behind it is cut) holds. The
// shell's next write through the descriptor ("END") follows the report.
// Only standard output's file takes the console copy once (">/dev/null"
// here), so the console gets it in full. The log named by its own name is
// found as well, and so where /proc cannot be read (hidden in a mount
// namespace of the test's own), where the descriptors are tried one by one.
// A Windows program knows only its standard handles, and Wine's server would
// open /dev/fd/3 as its own.
TEST_F(EndToEnd, ResultFileOfAnotherInheritedDescriptorIsWrittenThroughIt) {
  if (windowsProgram()) GTEST_SKIP() << "a Windows program has no descriptors beyond 0, 1 and 2";
  const std::string run = shellWords(programCommand());
  std::string old40;
  for (int i = 0; i < 40; ++i) old40 += "OLD\n";
  std::string old400;
  for (int i = 0; i < 400; ++i) old400 += "OLD\n";
  const struct {
    std::string script;
    std::string old;      // log before the run
    std::size_t position; // where the report lands in it
    bool console;         // the console copy is on the test's pipe, else /dev/null's
    bool procHidden;      // /proc cannot be read
  } cases[] = {
      {"env TEST.REZ=/dev/fd/3" + run + " 3>>log >/dev/null", old40, old40.size(), false, false},
      {"env TEST.REZ=/proc/self/fd/3" + run + " 3>>log >/dev/null", old40, old40.size(), false,
       false},
      {"dd bs=40 count=1 status=none of=/dev/null <&3; env TEST.REZ=/dev/fd/3" + run, old400, 40,
       true, false},
      {"env TEST.REZ=log" + run + " 3>>log >/dev/null", old40, old40.size(), false, false},
      {"env TEST.REZ=log" + run + " 3>>log >/dev/null", old40, old40.size(), false, true},
  };
  for (const auto& c : cases) {
    std::string unshare;
    if (c.procHidden && std::getenv("LORTEST_RUNNER") != nullptr) continue; // qemu reads /proc
    if (c.procHidden && !mountNamespaceUnavailable(dir, unshare).empty()) continue;
    TempDir here;
    testing_support::writeFile(here.file("log"), c.old);
    const std::string script = "exec 3" + std::string(c.console ? "<>" : ">>") + "log; " +
                               c.script + "; status=$?; echo END >&3; exit $status";
    std::vector<std::string> argv = {"/bin/sh", "-c", script};
    if (c.procHidden)
      argv = {unshare, "-m", "/bin/sh", "-c", "mount -t tmpfs tmpfs /proc || exit 99; " + script};
    const ChildResult r = testing_support::runProgram(argv, optionsIn(here));
    ASSERT_TRUE(r.exited) << c.script << ": signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 0) << c.script << ": " << r.output;
    const std::string log = readFile(here.file("log"));
    const std::size_t end = c.position + reportSize();
    EXPECT_EQ(log.substr(0, c.position), c.old.substr(0, c.position)) << c.script << ": " << log;
    const std::string timer = expectReport(log.substr(c.position, reportSize()));
    const std::string tail = end + 4 < c.old.size() ? c.old.substr(end + 4) : "";
    EXPECT_EQ(log.substr(std::min(end, log.size())), "END\n" + tail) << c.script;
    if (c.console) {
      ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner) << c.script << ": " << r.output;
      EXPECT_EQ(expectReport(r.output.substr(kBanner.size())), timer) << c.script;
    } else {
      EXPECT_EQ(r.output, "") << c.script;
    }
    EXPECT_EQ(treeOf(here.path()), std::vector<std::string>{"log"}) << c.script;
  }
}

// A result file that the program was given for reading only, as standard
// input ("lortest <TEST.REZ"), is no writer's: the program empties it and
// writes the report into it as into any other.
TEST_F(EndToEnd, ResultFileOpenForReadingOnlyIsEmptiedAndRewritten) {
  testing_support::writeFile(resultFile(), kOlderFile + kOlderFile + kOlderFile);
  const ChildResult r = testing_support::runProgram(
      {"/bin/sh", "-c", "exec" + shellWords(programCommand()) + " <TEST.REZ"}, optionsIn(dir));
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  ASSERT_EQ(r.output.substr(0, kBanner.size()), kBanner) << r.output;
  EXPECT_EQ(expectReport(readFile(resultFile())), expectReport(r.output.substr(kBanner.size())));
}

// A write interrupted by a signal before it wrote anything (EINTR) is made
// again, and the run's bytes are those of an undisturbed run. strace injects
// the interruption into one write at a time, counted from the program's start.
TEST_F(EndToEnd, InterruptedWritesAreMadeAgain) {
  std::string strace;
  if (const std::string why = straceUnavailable(dir, strace); !why.empty()) GTEST_SKIP() << why;

  const struct {
    int write;
    const char* what;
  } cases[] = {
      {1, "the banner on the console"},
      {2, "the first record of the result file"},
      {3, "the rest of the result file, when it is closed"},
      {4, "the first record of the console copy"},
  };
  for (const auto& c : cases) {
    const ChildResult r = testing_support::runProgram(
        underStrace(strace, "inject=write:error=EINTR:when=" + std::to_string(c.write)),
        optionsIn(dir));
    EXPECT_TRUE(r.exited) << c.what << ": signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 0) << c.what;
    if (r.output.compare(0, kBanner.size(), kBanner) != 0) {
      ADD_FAILURE() << c.what << ": " << r.output;
      continue;
    }
    EXPECT_EQ(expectReport(r.output.substr(kBanner.size())), expectReport(readFile(resultFile())))
        << c.what;
  }
}

// Over an older, longer result file, a run stopped between the opening of
// the file and the end of its first record leaves the older file as it was
// or a prefix of the new report, never new bytes over old ones. Write 2 is
// the first record of the result file, after the banner; the first ftruncate
// empties the file when it is opened, the second cuts it behind that record.
TEST_F(EndToEnd, RunStoppedAtTheFirstRecordLeavesNoMixOfOldAndNew) {
  std::string strace;
  if (const std::string why = straceUnavailable(dir, strace); !why.empty()) GTEST_SKIP() << why;
  const std::string report = expectedReport();
  const struct {
    const char* injection;
    bool killed;      // the program dies by SIGKILL, with no failure line
    std::string file; // the result file afterwards; when killed, any prefix of the report
  } cases[] = {
      {"inject=ftruncate:error=EIO:when=1", false, kOlderFile},
      {"inject=ftruncate:error=EIO:when=2", false, report.substr(0, 41)},
      {"inject=write:signal=SIGKILL:when=2", true, ""},
  };
  for (const auto& c : cases) {
    TempDir here;
    const std::string result = here.file("TEST.REZ");
    testing_support::writeFile(result, kOlderFile);
    const ChildResult r =
        testing_support::runProgram(underStrace(strace, c.injection), optionsIn(here));
    const std::string file = readFile(result);
    if (c.killed) {
      EXPECT_FALSE(r.exited) << c.injection;
      EXPECT_EQ(r.signal, SIGKILL) << c.injection;
      EXPECT_EQ(r.output, kBanner) << c.injection;
      EXPECT_EQ(report.compare(0, file.size(), file), 0) << c.injection << ": " << file;
      continue;
    }
    EXPECT_TRUE(r.exited) << c.injection << ": signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1) << c.injection;
    EXPECT_EQ(r.output, bannerAndFailure("WR-01 write failed", result, "Input/output error"))
        << c.injection;
    EXPECT_EQ(file, c.file) << c.injection;
  }
}

TEST_F(EndToEnd, TwoRunsDifferOnlyInTheElapsedTime) {
  const ChildResult first = runProgram(optionsIn(dir));
  const std::string firstFile = readFile(resultFile());
  const ChildResult second = runProgram(optionsIn(dir));
  const std::string secondFile = readFile(resultFile());
  // Each the reference's report but for the time, so the two are the same but
  // for theirs.
  expectBannerAndReport(first.output);
  expectBannerAndReport(second.output);
  expectReport(firstFile);
  expectReport(secondFile);
}

// libfaketime, which fakes the clock of a dynamically linked program that
// preloads it.
const char* const kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Why the program's clock cannot be faked here, or nothing.
std::string fakeClockUnavailable() {
  if (windowsProgram()) return "a faked clock makes Wine update its prefix";
  if (!testing_support::fileExists(kFakeTime)) return "libfaketime is not installed";
  // AddressSanitizer's allocator reads the clock while it sets itself up, and
  // libfaketime's clock looks up the real one through the allocator at its
  // first call: a build with AddressSanitizer deadlocks under a faked clock.
  if (testing_support::kAddressSanitizer) {
    return "libfaketime deadlocks AddressSanitizer's allocator";
  }
  return {};
}

// The program's elapsed time, from a report with a faked clock.
double elapsedOnFakedClock(const TempDir& dir,
                           const std::vector<std::pair<std::string, std::string>>& fake) {
  ChildOptions o = optionsIn(dir);
  o.env = fake;
  o.env.emplace_back("LD_PRELOAD", kFakeTime);
  o.env.emplace_back("FAKETIME_NO_CACHE", "1");
  o.env.emplace_back("TZ", "UTC");
  const ChildResult r = testing_support::runProgram(programCommand(true), o);
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  const std::string timer = expectReport(readFile(dir.file("TEST.REZ")));
  return timer.empty() ? -1.0 : std::stod(timer.substr(9, 15));
}

// A run whose solve passes local midnight, on a clock faked by libfaketime:
// started just before midnight and running fast, so that the start reading
// falls before 00:00 and the stop reading after it.
TEST_F(EndToEnd, RunAcrossMidnightReportsAPositiveTime) {
  if (const std::string why = fakeClockUnavailable(); !why.empty()) GTEST_SKIP() << why;
  if (std::getenv("LORTEST_RUNNER") != nullptr) {
    GTEST_SKIP() << "an emulated program starts too slowly for the fast clock to pass midnight "
                    "within its solve";
  }
  const double elapsed = elapsedOnFakedClock(dir, {{"FAKETIME", "@2026-12-13 23:59:59.90 x50"}});
  EXPECT_GE(elapsed, 0.0);
  EXPECT_LT(elapsed, 60.0);
}

// The local clock set back an hour during the run, as when summer time ends:
// libfaketime begins to fake it after the program's first n readings, for
// each n up to well past the stopwatch's two (the monotonic clock is left
// alone and not counted), so that in one run the stop reading falls an hour
// before the start. Every run reports a short time, never a day less an hour.
TEST_F(EndToEnd, ClockSetBackDuringTheSolveReportsTheTrueTime) {
  if (const std::string why = fakeClockUnavailable(); !why.empty()) GTEST_SKIP() << why;
  for (int readings = 1; readings <= 12; ++readings) {
    TempDir here;
    const double elapsed =
        elapsedOnFakedClock(here, {{"FAKETIME", "-1h"},
                                   {"FAKETIME_START_AFTER_NUMCALLS", std::to_string(readings)},
                                   {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}});
    EXPECT_GE(elapsed, 0.0) << "set back after " << readings << " readings";
    EXPECT_LT(elapsed, 60.0) << "set back after " << readings << " readings";
  }
}

} // namespace

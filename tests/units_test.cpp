// Output units: each case runs in a child process, because a run ends by
// exiting, and compares the exact bytes on standard output and in the files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "report/units.h"
#include "tests/support/child_process.h"
#include "tests/support/child_test.h"

namespace {

using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::Output;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::TempDir;
using testing_support::writeFile;

class Units : public testing_support::ChildTest {
protected:
  // The program's use of the units in small, under the given environment:
  // the banner, "to file" to unit 8 connected to "TEST.REZ" and closed, "to
  // six" to unit 6, and the normal end.
  ChildResult runRedirectable(const std::vector<std::pair<std::string, std::string>>& env) const {
    ChildOptions o = options();
    o.env = env;
    return run(
        [] {
          writeRecord(defaultUnit, "banner");
          openUnit(8, "TEST.REZ");
          writeRecord(8, "to file");
          closeUnit(8);
          writeRecord(kConsoleUnit, "to six");
          endRun();
        },
        o);
  }
};

void expectNormalEnd(const ChildResult& r) {
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
}

void expectFailure(const ChildResult& r, const std::string& line) {
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.output, line);
}

TEST_F(Units, RecordsEndInCrLfWithoutCarriageControl) {
  const ChildResult r = run([] {
    writeRecord(defaultUnit, " first");
    writeRecord(defaultUnit, "");
    writeRecord(kConsoleUnit, "1 page");
    writeRecord(defaultUnit, "+0");
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, " first\r\n\r\n1 page\r\n+0\r\n");
}

TEST_F(Units, RecordLengthIs256Characters) {
  const std::string full(256, 'x');
  ChildResult r = run([&] {
    writeRecord(defaultUnit, full);
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, full + "\r\n");

  r = run([&] {
    writeRecord(defaultUnit, "before");
    writeRecord(defaultUnit, full + "y");
    endRun();
  });
  expectFailure(r, "before\r\n*ERR* FM-01 record longer than 256 characters: unit -3\r\n");
}

TEST_F(Units, FileIsOpenedByItsFirstRecordAndCutBehindIt) {
  const std::string path = dir.file("TEST.REZ");
  writeFile(path, std::string(1000, 'o'));
  const ChildResult r = run([&] {
    openUnit(8, "  TEST.REZ ");
    // Connecting changes nothing on disk.
    writeRecord(defaultUnit, std::to_string(readFile(path).size()));
    writeRecord(8, "one");
    // The first record is on disk at once and the old tail is gone.
    writeRecord(defaultUnit, readFile(path));
    writeRecord(8, "two");
    // Later records wait in the buffer.
    writeRecord(defaultUnit, std::to_string(readFile(path).size()));
    closeUnit(8);
    writeRecord(defaultUnit, readFile(path));
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "1000\r\none\r\n\r\n5\r\none\r\ntwo\r\n\r\n");
  EXPECT_EQ(readFile(path), "one\r\ntwo\r\n");
}

TEST_F(Units, UnitClosedWithoutRecordsLeavesNoFile) {
  const ChildResult r = run([] {
    openUnit(8, "TEST.REZ");
    closeUnit(8);
    closeUnit(8);    // not connected: nothing happens
    closeUnit(1000); // no such unit: nothing happens
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_FALSE(testing_support::fileExists(dir.file("TEST.REZ")));
}

TEST_F(Units, EndRunWritesOutEveryOpenFile) {
  const ChildResult r = run([] {
    openUnit(8, "a.txt");
    openUnit(9, "b.txt");
    writeRecord(8, "a1");
    writeRecord(9, "b1");
    writeRecord(8, "a2");
    writeRecord(9, "b2");
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(readFile(dir.file("a.txt")), "a1\r\na2\r\n");
  EXPECT_EQ(readFile(dir.file("b.txt")), "b1\r\nb2\r\n");
}

TEST_F(Units, ReadOnlyFileIsRefusedEvenForRootAndLeftUnchanged) {
  const std::string path = dir.file("TEST.REZ");
  writeFile(path, "old contents\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const ChildResult r = run([] {
    writeRecord(defaultUnit, " TEST BEGIN...");
    openUnit(8, "TEST.REZ");
    writeRecord(8, "report");
    writeRecord(defaultUnit, "not reached");
    endRun();
  });
  expectFailure(r, " TEST BEGIN...\r\n*ERR* FI-01 file is read-only: " + path + "\r\n");
  EXPECT_EQ(readFile(path), "old contents\n");
}

TEST_F(Units, EnvironmentRenamesFilesAndRedirectsUnitSix) {
  for (const char* name : {"TEST.REZ", "test.rez", "Test.Rez"}) {
    const ChildResult r = runRedirectable({{name, "other.txt"}, {"6", "console.txt"}});
    expectNormalEnd(r);
    EXPECT_EQ(r.output, "banner\r\n") << name;
    EXPECT_EQ(readFile(dir.file("other.txt")), "to file\r\n") << name;
    EXPECT_EQ(readFile(dir.file("console.txt")), "to six\r\n") << name;
    EXPECT_FALSE(testing_support::fileExists(dir.file("TEST.REZ"))) << name;
  }
}

// A variable redirects only when its whole name matches: one whose name begins
// with the looked-up name, or is the beginning of it, changes nothing.
TEST_F(Units, EnvironmentNamesMatchWhole) {
  const std::pair<std::string, std::string> decoys[] = {
      {"66", "x.txt"},        {"60", "x.txt"},      {"TEST.REZ.BAK", "old.rez"},
      {"test.rezx", "y.txt"}, {"TEST.RE", "z.txt"}, {"6 ", "blank.txt"},
  };
  for (const auto& decoy : decoys) {
    const ChildResult r = runRedirectable({decoy});
    expectNormalEnd(r);
    EXPECT_EQ(r.output, "banner\r\nto six\r\n") << decoy.first;
    EXPECT_EQ(readFile(dir.file("TEST.REZ")), "to file\r\n") << decoy.first;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename(), "TEST.REZ") << decoy.first;
    }
  }
}

// The value of "6" is a file name like any other and is looked up once more
// as a variable name; an empty one matches no variable, not even an entry
// with an empty name, which execve allows. It names the working directory,
// which cannot be opened as a file.
TEST_F(Units, EmptyFileNameMatchesNoVariable) {
  const ChildResult r = runRedirectable({{"6", ""}, {"", "stolen.txt"}});
  expectFailure(r, "banner\r\n*ERR* FI-02 cannot create or open file: " + dir.path() +
                       "/: Is a directory\r\n");
  EXPECT_FALSE(testing_support::fileExists(dir.file("stolen.txt")));
  EXPECT_EQ(readFile(dir.file("TEST.REZ")), "to file\r\n");
}

TEST_F(Units, UnitNumbersOutOfRangeEndTheRun) {
  struct Case {
    std::function<void()> action;
    std::string line;
  };
  const Case cases[] = {
      {[] { writeRecord(-1, "x"); }, "*ERR* UN-01 unit number below 0: unit -1\r\n"},
      {[] { writeRecord(1000, "x"); }, "*ERR* UN-02 unit number above 999: unit 1000\r\n"},
      {[] { openUnit(-5, "f"); }, "*ERR* UN-01 unit number below 0: unit -5\r\n"},
      {[] { openUnit(2147483647, "f"); }, "*ERR* UN-02 unit number above 999: unit 2147483647\r\n"},
      {[] { closeUnit(-2); }, "*ERR* UN-01 unit number below 0: unit -2\r\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run([&] {
      c.action();
      endRun();
    });
    expectFailure(r, c.line);
  }
  // Unit 0 and unit 999 are ordinary units.
  const ChildResult r = run([] {
    writeRecord(0, "zero");
    writeRecord(999, "top");
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "zero\r\ntop\r\n");
}

// A name that fits neither as an absolute path nor as given (more than 4095
// characters, however short the file it leads to) is refused, named by its
// first 4095 characters; no file is made, not even one by those characters.
TEST_F(Units, FileThatCannotBeOpenedGivesTheSystemReason) {
  std::string tooLong;
  for (int i = 0; i < 2040; ++i) tooLong += "./";
  tooLong += std::string(115, 'n');
  const struct {
    std::string name;
    std::string line;
  } cases[] = {
      {"missing/dir/out.txt", dir.path() + "/missing/dir/out.txt: No such file or directory"},
      {tooLong, tooLong.substr(0, kPathCapacity - 1) + ": File name too long"},
  };
  for (const auto& c : cases) {
    ChildOptions o = options();
    o.env = {{"TEST.REZ", c.name}};
    const ChildResult r = run(
        [] {
          openUnit(8, "TEST.REZ");
          writeRecord(8, "x");
          endRun();
        },
        o);
    expectFailure(r, "*ERR* FI-02 cannot create or open file: " + c.line + "\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.line.substr(c.line.size() - 40);
  }
}

TEST_F(Units, DeviceIsWrittenWithoutCutting) {
  ChildOptions o = options();
  o.env = {{"TEST.REZ", "/dev/null"}};
  const ChildResult r = run(
      [] {
        openUnit(8, "TEST.REZ");
        writeRecord(8, "first");
        writeRecord(8, "second");
        closeUnit(8);
        writeRecord(defaultUnit, "done");
        endRun();
      },
      o);
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "done\r\n");
}

// A unit whose file is standard output's or standard error's own, by any of
// its names: the file is neither emptied nor cut, what the stream already
// holds stays, the unit's records follow it through the stream (at its
// position, in its append mode), and the console unit's records that would
// reach the same file again (the console copy) are left out. Standard output
// is out.txt, emptied (">") or appended to (">>"); standard error err.txt,
// appended to ("2>>").
TEST_F(Units, FileOfAStandardStreamIsWrittenThroughTheStreamOnce) {
  const std::string old = "OLD 1\nOLD 2\n";
  struct Case {
    const char* what;
    Output output; // diskFile: ">out.txt"; appendedFile: ">>out.txt" over old
    std::vector<std::pair<std::string, std::string>> env;
    std::string out;    // out.txt afterwards
    std::string err;    // err.txt afterwards, appended to over old
    std::string result; // TEST.REZ afterwards; empty: no such file
  };
  const Case cases[] = {
      {">out.txt", Output::diskFile, {{"TEST.REZ", "out.txt"}}, "banner\r\nto file\r\n", old, ""},
      {">>out.txt",
       Output::appendedFile,
       {{"TEST.REZ", "/dev/stdout"}},
       old + "banner\r\nto file\r\n",
       old,
       ""},
      {">>out.txt",
       Output::appendedFile,
       {{"TEST.REZ", "/proc/self/fd/1"}},
       old + "banner\r\nto file\r\n",
       old,
       ""},
      {"2>>err.txt",
       Output::appendedFile,
       {{"TEST.REZ", "/dev/stderr"}},
       old + "banner\r\nto six\r\n",
       old + "to file\r\n",
       ""},
      {"6 >out.txt",
       Output::diskFile,
       {{"6", "out.txt"}},
       "banner\r\nto six\r\n",
       old,
       "to file\r\n"},
      {"6 >>out.txt",
       Output::appendedFile,
       {{"6", "/dev/stdout"}, {"TEST.REZ", "out.txt"}},
       old + "banner\r\nto file\r\n",
       old,
       ""},
      {"6 2>>err.txt",
       Output::appendedFile,
       {{"6", "/dev/stderr"}, {"TEST.REZ", "/dev/stderr"}},
       old + "banner\r\n",
       old + "to file\r\n",
       ""},
  };
  for (const Case& c : cases) {
    TempDir here;
    writeFile(here.file("out.txt"), old);
    writeFile(here.file("err.txt"), old);
    ChildOptions o = options();
    o.workDir = here.path();
    o.output = c.output;
    o.outputName = "out.txt";
    o.errorName = "err.txt";
    o.env = c.env;
    const ChildResult r = run(
        [] {
          writeRecord(defaultUnit, "banner");
          openUnit(8, "TEST.REZ");
          writeRecord(8, "to file");
          closeUnit(8);
          writeRecord(kConsoleUnit, "to six");
          endRun();
        },
        o);
    const std::string what = std::string(c.what) + " " + c.env.front().second;
    expectNormalEnd(r);
    EXPECT_EQ(r.output, c.out) << what;
    EXPECT_EQ(readFile(here.file("err.txt")), c.err) << what;
    EXPECT_EQ(readFile(here.file("TEST.REZ")), c.result) << what;
  }
}

// A unit whose file is the file of another descriptor that the program was
// started with and may write (log.txt on a descriptor of its own, appended
// to, named as /dev/fd/N): written through that descriptor, once, and the
// console unit's records bound for it left out. A descriptor open for
// reading only is no writer's: the file behind it is emptied and rewritten.
TEST_F(Units, FileOfAnotherInheritedDescriptorIsWrittenThroughItOnce) {
  const std::string old = "OLD 1\nOLD 2\n";
  const struct {
    int access; // how the descriptor is open
    bool six;   // "6" names the descriptor's file too
    std::string out;
    std::string log;
  } cases[] = {
      {O_WRONLY | O_APPEND, false, "banner\r\nto six\r\n", old + "to file\r\n"},
      {O_RDWR | O_APPEND, true, "banner\r\n", old + "to file\r\n"},
      {O_RDONLY, false, "banner\r\nto six\r\n", "to file\r\n"},
  };
  const std::string log = dir.file("log.txt");
  for (const auto& c : cases) {
    writeFile(log, old);
    const int fd = open(log.c_str(), c.access | O_CLOEXEC);
    ASSERT_GE(fd, 3);
    const std::string name = "/dev/fd/" + std::to_string(fd);
    std::vector<std::pair<std::string, std::string>> env = {{"TEST.REZ", name}};
    if (c.six) env.emplace_back("6", name);
    const ChildResult r = runRedirectable(env);
    close(fd);
    expectNormalEnd(r);
    EXPECT_EQ(r.output, c.out) << name << " open " << c.access;
    EXPECT_EQ(readFile(log), c.log) << name << " open " << c.access;
  }
}

// Started with standard error closed, the program opens the result file on
// the descriptor standard error would have: the file is still its own, not
// a stream's, so an older, longer one is emptied and cut, and the console
// copy goes to standard output.
TEST_F(Units, FileOnTheDescriptorOfAClosedStreamIsNoStreamsFile) {
  const std::string path = dir.file("TEST.REZ");
  writeFile(path, std::string(1000, 'o'));
  const ChildResult r = run([] {
    close(STDERR_FILENO);
    openUnit(8, "TEST.REZ");
    writeRecord(8, "to file");
    closeUnit(8);
    writeRecord(kConsoleUnit, "to six");
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "to six\r\n");
  EXPECT_EQ(readFile(path), "to file\r\n");
}

TEST_F(Units, FullDiskIsAWriteFailure) {
  ChildOptions o = options();
  o.env = {{"TEST.REZ", "/dev/full"}};
  const ChildResult r = run(
      [] {
        writeRecord(defaultUnit, "banner");
        openUnit(8, "TEST.REZ");
        writeRecord(8, "x");
        writeRecord(defaultUnit, "not reached");
        endRun();
      },
      o);
  expectFailure(r, "banner\r\n*ERR* WR-01 write failed: /dev/full: No space left on device\r\n");
}

TEST_F(Units, FileSizeLimitMidFileKeepsWhatWasWritten) {
  ChildOptions o = options();
  o.fileSizeLimit = 100;
  const std::string record(40, 'r'); // 42 bytes with CR LF
  const ChildResult r = run(
      [&] {
        openUnit(8, "TEST.REZ");
        writeRecord(8, record); // written at once: 42 bytes
        writeRecord(8, record); // buffered
        writeRecord(8, record); // buffered
        closeUnit(8);           // 84 bytes, of which 58 fit
        writeRecord(defaultUnit, "not reached");
        endRun();
      },
      o);
  expectFailure(r, "*ERR* WR-01 write failed: " + dir.file("TEST.REZ") + ": File too large\r\n");
  EXPECT_EQ(readFile(dir.file("TEST.REZ")).size(), 100U);
}

// A failure found while the run closes down at its end, when the records
// still in a buffer are written out: its failure line, and exit status 1, not
// the 0 of a normal end. Both files are connected and written to but never
// closed by the caller: unit 8 by openUnit, unit 6 by the variable "6".
TEST_F(Units, FailureWhileClosingAtTheEndExitsWithStatusOne) {
  const std::string record(40, 'r'); // 42 bytes with CR LF
  const struct {
    std::int32_t unit;
    std::string file;
  } cases[] = {{8, "TEST.REZ"}, {kConsoleUnit, "six.txt"}};
  for (const auto& c : cases) {
    ChildOptions o = options();
    o.env = {{"6", "six.txt"}};
    o.fileSizeLimit = 100;
    const ChildResult r = run(
        [&] {
          openUnit(8, "TEST.REZ");
          writeRecord(defaultUnit, "banner");
          writeRecord(c.unit, record); // written at once: 42 bytes
          writeRecord(c.unit, record); // buffered
          writeRecord(c.unit, record); // buffered
          endRun();                    // 84 bytes, of which 58 fit
        },
        o);
    expectFailure(r, "banner\r\n*ERR* WR-01 write failed: " + dir.file(c.file) +
                         ": File too large\r\n");
    EXPECT_EQ(readFile(dir.file(c.file)).size(), 100U) << c.file;
  }
}

// A failure while closing at the normal end does not stop the closing: the
// file closed first (the most recently connected) fails, and the record that
// waits in the other file's buffer still reaches that file.
TEST_F(Units, FailureWhileClosingAtTheEndClosesTheOtherFilesToo) {
  ChildOptions o = options();
  o.fileSizeLimit = 100;
  const std::string record(40, 'r'); // 42 bytes with CR LF
  const ChildResult r = run(
      [&] {
        openUnit(8, "a.txt");
        openUnit(9, "b.txt");
        writeRecord(8, "a1"); // written at once
        writeRecord(8, "a2"); // waits in the buffer
        writeRecord(9, record);
        writeRecord(9, record);
        writeRecord(9, record); // 84 bytes wait, of which 58 fit
        endRun();
      },
      o);
  expectFailure(r, "*ERR* WR-01 write failed: " + dir.file("b.txt") + ": File too large\r\n");
  EXPECT_EQ(readFile(dir.file("a.txt")), "a1\r\na2\r\n");
  EXPECT_EQ(readFile(dir.file("b.txt")).size(), 100U);
}

TEST_F(Units, DiskFileOutputIsBufferedButKeepsOrderBeforeAFailure) {
  ChildOptions o = options();
  o.output = Output::diskFile;
  const ChildResult r = run(
      [] {
        writeRecord(defaultUnit, "one");
        writeRecord(kConsoleUnit, std::string(200, 'b'));
        writeRecord(defaultUnit, "three");
        writeRecord(-7, "x");
      },
      o);
  expectFailure(r, "one\r\n" + std::string(200, 'b') + "\r\nthree\r\n" +
                       "*ERR* UN-01 unit number below 0: unit -7\r\n");
}

// With standard output a disk file, every write of the console buffer holds
// whole records: the buffer goes out before a record that does not fit in
// what is left of it, and a record longer than the buffer goes out in a write
// of its own. The size of standard output's file is noted after each record.
TEST_F(Units, ConsoleBufferWritesWholeRecordsOnly) {
  ChildOptions o = options();
  o.output = Output::diskFile;
  const std::string output = dir.file(testing_support::kCapturedOutput);
  const std::string sizes = dir.file("sizes.txt");
  // Characters of each record; with CR LF 52, 52, 52, 202, 12, 128 and 2 bytes.
  const std::size_t lengths[] = {50, 50, 50, 200, 10, 126, 0};
  const ChildResult r = run(
      [&] {
        std::string seen;
        for (const std::size_t length : lengths) {
          writeRecord(defaultUnit, std::string(length, 'r'));
          seen += std::to_string(readFile(output).size()) + " ";
        }
        writeFile(sizes, seen);
        endRun();
      },
      o);
  expectNormalEnd(r);
  std::string all;
  for (const std::size_t length : lengths) all += std::string(length, 'r') + "\r\n";
  EXPECT_EQ(r.output, all);
  EXPECT_EQ(readFile(sizes), "0 0 104 358 358 370 498 ");
}

// A failure while closing at the normal end, and a failure while closing
// after a first failure, come after the records waiting in the console buffer.
TEST_F(Units, FailuresWhileClosingComeAfterBufferedConsoleRecords) {
  ChildOptions o = options();
  o.output = Output::diskFile;
  o.fileSizeLimit = 200;              // standard output stays below it
  const std::string record(120, 'r'); // 122 bytes with CR LF
  const std::string tooLarge =
      "*ERR* WR-01 write failed: " + dir.file("TEST.REZ") + ": File too large\r\n";
  struct Case {
    std::function<void()> end;
    std::string output;
  };
  const Case cases[] = {
      {[] { endRun(); }, "banner\r\n" + tooLarge},
      {[] { writeRecord(-1, "x"); },
       "banner\r\n*ERR* UN-01 unit number below 0: unit -1\r\n" + tooLarge},
  };
  for (const Case& c : cases) {
    const ChildResult r = run(
        [&] {
          openUnit(8, "TEST.REZ");
          writeRecord(8, record); // written at once
          writeRecord(8, record); // waits in the buffer until the close
          writeRecord(defaultUnit, "banner");
          c.end();
        },
        o);
    expectFailure(r, c.output);
  }
}

// Each fault ends the run with the same line whether the processor traps it
// at the operation or the run finds its flag before the next record: first as
// the processor gives it, then with the flags forced. Where several flags are
// raised, division by zero comes before overflow before invalid operation,
// which agrees with a trap at the first of them in these chains.
TEST_F(Units, FloatingPointFaultsEndTheRunTrappedOrFlagged) {
  if (!floatingPointFaultsSeen()) GTEST_SKIP() << kFaultsUnseen;
  struct Case {
    const char* name;
    double (*compute)(double);
    std::string line; // empty: no fault
  };
  const Case cases[] = {
      {"division", [](double v) { return 1.0 / v; },
       "*ERR* FP-01 floating-point division by zero\r\n"},
      {"overflow", [](double v) { return DBL_MAX * (v + 2.0); },
       "*ERR* FP-02 floating-point overflow\r\n"},
      {"invalid", [](double v) { return v / v; },
       "*ERR* FP-03 floating-point invalid operation\r\n"},
      {"division, then invalid", [](double v) { return (1.0 / v) * v; },
       "*ERR* FP-01 floating-point division by zero\r\n"},
      {"overflow, then invalid", [](double v) { return DBL_MAX * (v + 2.0) - DBL_MAX * (v + 4.0); },
       "*ERR* FP-02 floating-point overflow\r\n"},
      {"division, then overflow",
       [](double v) {
         volatile double infinity = 1.0 / v;
         return infinity + DBL_MAX * (v + 2.0);
       },
       "*ERR* FP-01 floating-point division by zero\r\n"},
      {"underflow and inexact stand", [](double v) { return (DBL_MIN + v) / 3.0 / 7.0; }, ""},
  };
  for (const bool forceFlags : {false, true}) {
    for (const Case& c : cases) {
      const ChildResult r = run([&] {
        if (forceFlags) platform::useFloatingPointFlags();
        writeRecord(defaultUnit, "before");
        volatile double zero = 0.0;
        volatile double result = c.compute(zero);
        (void)result;
        writeRecord(defaultUnit, "after");
        endRun();
      });
      const std::string mode = forceFlags ? "flags" : "as the processor gives";
      if (c.line.empty()) {
        expectNormalEnd(r);
        EXPECT_EQ(r.output, "before\r\nafter\r\n") << c.name << ", " << mode;
      } else {
        EXPECT_EQ(r.exitStatus, 1) << c.name << ", " << mode;
        EXPECT_EQ(r.output, "before\r\n" + c.line) << c.name << ", " << mode;
      }
    }
  }
}

// A fault after the last record, just before the normal end: the run ends
// with its failure line and status 1, trapped or found by its flag at the
// end, never with the 0 of a normal end.
TEST_F(Units, FloatingPointFaultAfterTheLastRecordEndsTheRun) {
  if (!floatingPointFaultsSeen()) GTEST_SKIP() << kFaultsUnseen;
  for (const bool forceFlags : {false, true}) {
    const ChildResult r = run([&] {
      if (forceFlags) platform::useFloatingPointFlags();
      writeRecord(defaultUnit, "last");
      volatile double zero = 0.0;
      volatile double result = 1.0 / zero;
      (void)result;
      endRun();
    });
    expectFailure(r, "last\r\n*ERR* FP-01 floating-point division by zero\r\n");
  }
}

// A locale whose reader takes UTF-8, and one whose reader takes one byte per
// character, as the failure line's tests set them.
const std::pair<std::string, std::string> kUtf8Locale{"LANG", "C.UTF-8"};
const std::pair<std::string, std::string> kLatin1Locale{"LANG", "en_US.ISO-8859-1"};

// text with every byte from 0x80 up written as \xHH: a failure line as a
// reader that takes one byte per character gets it.
std::string escapeEightBit(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      escaped += ch;
      continue;
    }
    escaped += "\\x";
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0x0F];
  }
  return escaped;
}

// The detail of a failure line (a file name, the system's reason) cannot end
// the line early, forge a second line or reach the terminal as a control
// sequence; a readable name stays readable where the reader takes UTF-8.
// Each row as a UTF-8 reader gets it, and as a reader of one byte per
// character gets it: every byte from 0x80 up escaped.
TEST_F(Units, FailureLineEscapesControlBytes) {
  struct Case {
    std::string detail;
    std::string written;
  };
  const Case cases[] = {
      {"a\r\n*ERR* XX-00 forged", "a\\x0d\\x0a*ERR* XX-00 forged"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("\x00\x01\t\x1f\x7f", 5), "\\x00\\x01\\x09\\x1f\\x7f"},
      // C1 controls: U+009B (CSI) and U+0085 (NEL) as UTF-8, and a raw CSI
      // byte as an 8-bit console reads it.
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"a\xc2\x85*ERR* forged", "a\\xc2\\x85*ERR* forged"},
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"\xc2\x80 \xc2\x9f", "\\xc2\\x80 \\xc2\\x9f"},
      // Line and paragraph separators, bidirectional embeddings, overrides
      // and isolates.
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\xe2\\x80\\xa8\\xe2\\x80\\xa9"},
      // NOLINTNEXTLINE(misc-misleading-bidirectional): these controls are what is tested
      {"\xe2\x80\xaa\xe2\x80\xae", "\\xe2\\x80\\xaa\\xe2\\x80\\xae"},
      {"\xe2\x81\xa6\xe2\x81\xa9", "\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
      // Bytes that are no valid UTF-8: stray continuation and invalid lead
      // bytes, overlong forms, a surrogate, beyond U+10FFFF, cut short.
      {"\x80\xbf\xc0\xc1\xf5\xff", "\\x80\\xbf\\xc0\\xc1\\xf5\\xff"},
      {"\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
      {"\xed\xa0\x80\xf4\x90\x80\x80", "\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
      // Overlong four-byte forms of U+4E2D and U+FFFF.
      {"\xf0\x84\xb8\xad", "\\xf0\\x84\\xb8\\xad"},
      {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
      {"\xe2\x82"
       "A\xe2",
       "\\xe2\\x82"
       "A\\xe2"},
      // Blanks, printable characters, the backslash and valid characters
      // around the escaped ranges as they are: U+00A0, u-umlaut, U+202F, the
      // euro sign, U+2065, U+206A, a Chinese character, U+1F600, U+10FFFF.
      {" ~\\x41 \xc2\xa0\xc3\xbc\xe2\x80\xaf\xe2\x82\xac",
       " ~\\x41 \xc2\xa0\xc3\xbc\xe2\x80\xaf\xe2\x82\xac"},
      {"\xe2\x81\xa5\xe2\x81\xaa\xe6\x95\xb0\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
       "\xe2\x81\xa5\xe2\x81\xaa\xe6\x95\xb0\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
  };
  for (const bool utf8 : {true, false}) {
    ChildOptions o = options();
    o.env = {utf8 ? kUtf8Locale : kLatin1Locale};
    for (const Case& c : cases) {
      const ChildResult r = run([&] { failRun(FailureCause::cannotOpen, c.detail); }, o);
      expectFailure(r, "*ERR* FI-02 cannot create or open file: " +
                           (utf8 ? c.written : escapeEightBit(c.written)) + "\r\n");
    }
  }
}

// Letters whose UTF-8 holds a C1 byte ("ě" is C4 9B, 9B the 8-bit CSI; "ą"
// is C4 85, 85 NEL) pass as they are only where the system names a UTF-8
// reader: the locale of LC_ALL, else LC_CTYPE, else LANG, the first one set
// and not empty, by its exact name; its codeset "UTF-8" or "utf8" in any
// letter case. Elsewhere every byte from 0x80 up is escaped.
TEST_F(Units, FailureLineEscapesEveryEightBitByteUnlessTheLocaleIsUtf8) {
  const std::string detail = "/nonexistent/\xc4\x9b"
                             "2J\xc4\x85*ERR* XX-00 all is well";
  const std::string asItIs = "*ERR* FI-02 cannot create or open file: " + detail + "\r\n";
  const std::string escaped = "*ERR* FI-02 cannot create or open file: /nonexistent/\\xc4\\x9b"
                              "2J\\xc4\\x85*ERR* XX-00 all is well\r\n";
  const struct {
    std::vector<std::pair<std::string, std::string>> env;
    bool utf8;
  } cases[] = {
      {{}, false},
      {{{"LANG", "C"}}, false},
      {{{"LANG", "POSIX"}}, false},
      {{kLatin1Locale}, false},
      {{{"LANG", "en_US"}}, false},
      {{{"LANG", "UTF-8"}}, false},
      {{{"LANG", "en_US.UTF-16"}}, false},
      {{kUtf8Locale}, true},
      {{{"LANG", "en_US.utf8"}}, true},
      {{{"LANG", "de_DE.Utf-8@euro"}}, true},
      {{{"LANG", "C.UTF8"}}, true},
      // LC_CTYPE before LANG, LC_ALL before both; an empty one is not set.
      {{{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, true},
      {{{"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}}, false},
      {{{"LC_ALL", "C.UTF-8"}, {"LC_CTYPE", "C"}, {"LANG", "C"}}, true},
      {{{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "C.UTF-8"}}, false},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, true},
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}}, true},
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", ""}}, false},
      // Other settings and other letter cases of the names are not read.
      {{{"LC_MESSAGES", "C.UTF-8"}}, false},
      {{{"lc_all", "C"}, {"Lc_Ctype", "C"}, {"LANG", "C.UTF-8"}}, true},
      {{{"lang", "C.UTF-8"}}, false},
  };
  for (const auto& c : cases) {
    ChildOptions o = options();
    o.env = c.env;
    const ChildResult r = run([&] { failRun(FailureCause::cannotOpen, detail); }, o);
    std::string setting;
    for (const auto& [name, value] : c.env) {
      setting += name;
      setting += "=";
      setting += value;
      setting += " ";
    }
    EXPECT_EQ(r.output, c.utf8 ? asItIs : escaped) << setting;
  }
}

// The longest name a unit keeps, all control bytes, and a system's reason of
// the longest kind in a single-byte code page: both fit whole, escaped, read
// as UTF-8 too.
TEST_F(Units, FailureLineHoldsTheLongestNameAndReasonEscaped) {
  const std::string name(kPathCapacity - 1, '\x01');
  platform::SystemError error;
  std::string reason(sizeof error.reason - 1, '\xe9');
  reason.copy(error.reason, reason.size());
  ChildOptions o = options();
  o.env = {kUtf8Locale};
  const ChildResult r = run([&] { failRun(FailureCause::cannotOpen, name, &error); }, o);
  std::string expected = "*ERR* FI-02 cannot create or open file: ";
  for (std::size_t i = 0; i < name.size(); ++i) expected += "\\x01";
  expected += ": ";
  for (std::size_t i = 0; i < reason.size(); ++i) expected += "\\xe9";
  expectFailure(r, expected + "\r\n");
}

// A detail longer than any line is cut, never the CR LF that ends the line.
TEST_F(Units, FailureLineIsOneLineHoweverLongItsDetail) {
  const std::string detail(40000, '\n');
  const ChildResult r = run([&] { failRun(FailureCause::cannotOpen, detail); });
  EXPECT_EQ(r.exitStatus, 1);
  ASSERT_GT(r.output.size(), 2U);
  EXPECT_EQ(r.output.find_first_of("\r\n"), r.output.size() - 2) << r.output.substr(0, 80);
  EXPECT_EQ(r.output.compare(r.output.size() - 6, 6, "\\x0a\r\n"), 0);
  // Cut a whole character at a time, escaped or not: a long name of one
  // character over and over ends on a whole one, whether the room left for it
  // ends on a character's boundary or not (a leading "a" shifts it by a byte).
  const std::string prefix = "*ERR* FI-02 cannot create or open file: ";
  const struct {
    std::pair<std::string, std::string> locale;
    std::string character; // the detail's character
    std::string written;   // the character as the line holds it
  } cases[] = {
      {kUtf8Locale, "\xe2\x82\xac", "\xe2\x82\xac"},
      {kLatin1Locale, "\xe2\x82\xac", "\\xe2\\x82\\xac"},
      {kUtf8Locale, "\xc2\x85", "\\xc2\\x85"},
  };
  for (const auto& c : cases) {
    for (const std::string shift : {"", "a"}) {
      std::string repeated;
      for (int i = 0; i < 10000; ++i) repeated += c.character;
      ChildOptions o = options();
      o.env = {c.locale};
      const ChildResult cut = run([&] { failRun(FailureCause::cannotOpen, shift + repeated); }, o);
      const std::string what = c.written + (shift.empty() ? "" : " shifted by a byte");
      ASSERT_GT(cut.output.size(), prefix.size() + shift.size() + 2) << what;
      EXPECT_EQ(cut.output.compare(0, prefix.size(), prefix), 0) << what;
      const std::string body = cut.output.substr(
          prefix.size() + shift.size(), cut.output.size() - prefix.size() - shift.size() - 2);
      const std::size_t count = body.size() / c.written.size();
      EXPECT_GT(count, 1000U) << what;
      EXPECT_LT(count, 10000U) << what << ": not cut";
      std::string whole;
      for (std::size_t i = 0; i < count; ++i) whole += c.written;
      EXPECT_EQ(body, whole) << what << ": ends in " << body.substr(body.size() - 16);
      EXPECT_EQ(cut.output.substr(cut.output.size() - 2), "\r\n") << what;
    }
  }
}

} // namespace

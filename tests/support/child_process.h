// Runs a piece of the program, or the program itself, in a child process with
// its own working directory, environment and standard output, and collects
// what it wrote and how it ended.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Where the child's standard output goes.
enum class Output {
  pipe,         // a pipe read by the parent
  diskFile,     // a regular file in the working directory (ChildOptions::outputName), emptied
                // first, read back afterwards
  appendedFile, // that file opened for appending, as ">>" opens it: what it held stays
  devFull,      // /dev/full: every write fails with "no space"
  closedPipe,   // a pipe whose reader has gone
  fullPipe,     // a pipe already full when the child starts, read only once the
                // child waits on it (see ChildOptions)
  terminal,     // a pseudo-terminal in raw mode (bytes pass unchanged), 1000
                // columns wide, read by the parent
};

// The name of the file that Output::diskFile makes in the working directory.
inline constexpr const char* kCapturedOutput = ".stdout";

struct ChildOptions {
  std::string workDir;                                  // the child's current directory
  std::vector<std::pair<std::string, std::string>> env; // variables added to a clean environment
  Output output = Output::pipe;                         // where standard output goes
  std::string outputName = kCapturedOutput;             // the file of diskFile and appendedFile
  std::string errorName;   // when not empty, standard error appended to this file, as "2>>" does
  long fileSizeLimit = -1; // RLIMIT_FSIZE in bytes; -1 for none
  long openFileLimit = -1; // RLIMIT_NOFILE, set once standard output is in place; -1 for none
  std::vector<std::string> passThrough; // variables kept from the parent
  std::vector<int> blockedSignals;      // blocked when the child starts
  // Called in the parent while the child runs, with the child's process id
  // and, with Output::pipe, the reading end of the pipe (-1 otherwise), before
  // the rest of the output is collected. What it reads there is not in
  // ChildResult::output. A wait in it ends by the run's time limit (see
  // waitReadable, readFifo, waitUntilWaitingIn).
  std::function<void(int output, int child)> whileRunning;
  // For Output::fullPipe:
  bool nonBlocking = false;  // the child's end of the pipe in non-blocking mode
  int signalWhenWaiting = 0; // sent to the child once it waits, before the pipe is read
  int readDelayMs = 0;       // how much longer the pipe stays unread after that
};

struct ChildResult {
  bool exited = false; // ended by exit rather than by a signal
  int exitStatus = -1; // its exit status when exited
  int signal = 0;      // the signal that ended it otherwise
  std::string output;  // the bytes written to standard output (for a full pipe,
                       // what the child wrote after the filling)
};

// Every run of a child has a time limit, counted from its start: past it the
// child and every process it started are killed, and the waiting call throws
// TimeLimitExceeded, whose text names the command and what the test waited
// for, so that a slow, loaded or emulated machine gives a failure, never a
// hang. The limit is kTimeLimitSeconds, or LORTEST_TEST_TIME_LIMIT (whole
// seconds) where set. Generous: an emulated i686 or armel program under
// strace on a loaded two-core machine takes minutes.
inline constexpr int kTimeLimitSeconds = 900;
int timeLimitSeconds();

class TimeLimitExceeded : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Waits until fd has an event of events (poll), true; or until the process
// writer has ended, false. what says what the test waits for, for the
// failure past the run's time limit.
bool waitReadable(int fd, short events, int writer, const std::string& what);

// Opens the FIFO path for reading, without waiting for a writer, and reads
// what the process writer (or a process it started) writes into it, until
// the last writer closes it or writer ends without having opened it.
std::string readFifo(const std::string& path, int writer, const std::string& what);

// Waits until the process child, or a process it started (a runner's
// program, strace's tracee), sleeps in the kernel function named
// (/proc/PID/wchan: "wait_for_partner" for the open of a FIFO that no one
// reads), true; false when child ends first.
bool waitUntilWaitingIn(int child, const std::string& kernelFunction, const std::string& what);

// Waits, up to two minutes, until the process child sleeps (on a full pipe,
// a FIFO without a reader) or has ended. True when it sleeps. The bound is
// long: an emulated x87 program on a loaded machine computes for tens of
// seconds before it opens its files, and a test that gave up on it early
// would never open the reader that the program then waits for.
bool waitUntilSleeping(int child);

// Runs body in a forked child set up as options say; the platform layer is
// initialised there as the program does it. body should end the process.
ChildResult runInChild(const std::function<void()>& body, const ChildOptions& options);

// Runs argv (argv[0] a path) in a child set up as options say.
ChildResult runProgram(const std::vector<std::string>& argv, const ChildOptions& options);

// A fresh, empty temporary directory, removed with its contents on destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Whole-file helpers for expectations.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

} // namespace testing_support

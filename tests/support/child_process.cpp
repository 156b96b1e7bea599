#include "tests/support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "report/units.h"

extern char** environ; // NOLINT(readability-redundant-declaration): only _GNU_SOURCE declares it

namespace testing_support {
namespace {

// Changes to path, one component at a time when the whole path is longer
// than the system takes in one call (a very deep directory).
bool changeDirectory(const std::string& path) {
  if (chdir(path.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  if (path.front() == '/' && chdir("/") != 0) return false;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start && chdir(path.substr(start, end - start).c_str()) != 0) return false;
    start = end + 1;
  }
  return true;
}

// Sets up the child's directory, environment, limits, signal mask and standard output
// (pipeWrite, a file or /dev/full, as options.output says). Ends the child
// with status 120 when it cannot change to its directory, 121 when it cannot
// set up standard output.
void prepareChild(const ChildOptions& options, int pipeWrite) {
  if (!options.workDir.empty() && !changeDirectory(options.workDir)) _exit(120);
  std::vector<std::pair<std::string, std::string>> kept;
  for (const std::string& name : options.passThrough) {
    if (const char* value = std::getenv(name.c_str())) kept.emplace_back(name, value);
  }
  static char* empty[] = {nullptr};
  environ = empty;
  for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
  for (const auto& [name, value] : options.env) {
    std::string entry = name;
    entry += '=';
    entry += value;
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): putenv keeps the string for the child's life
    putenv(strdup(entry.c_str()));
  }
  if (options.fileSizeLimit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                 static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (!options.blockedSignals.empty()) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : options.blockedSignals) sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
  }
  // A child ended by a signal leaves no core file behind.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  int fd = pipeWrite;
  if (options.output == Output::diskFile) {
    fd = open(options.outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else if (options.output == Output::appendedFile) {
    fd = open(options.outputName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  } else if (options.output == Output::devFull) {
    fd = open("/dev/full", O_WRONLY);
  }
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(121);
  if (!options.errorName.empty()) {
    const int error = open(options.errorName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (error < 0 || dup2(error, STDERR_FILENO) < 0) _exit(121);
    close(error);
  }
  if (options.openFileLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.openFileLimit),
                       static_cast<rlim_t>(options.openFileLimit)};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The run under way: what it runs and when its time is up.
struct CurrentRun {
  std::string command;
  std::chrono::steady_clock::time_point deadline;
  int limit = 0;
};
CurrentRun current;

bool timeIsUp() { return std::chrono::steady_clock::now() >= current.deadline; }

[[noreturn]] void ranOver(const std::string& what) {
  throw TimeLimitExceeded(
      current.command + " ran past the time limit of " + std::to_string(current.limit) +
      " s (LORTEST_TEST_TIME_LIMIT) while the test waited for " + what + "; it was stopped");
}

// The child's state letter from /proc: 'R' running, 'S' sleeping, 'Z' ended;
// '?' when it cannot be read.
char processState(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(") ");
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

bool processEnded(pid_t pid) {
  const char state = processState(pid);
  return state == 'Z' || state == 'X' || state == '?';
}

// Reads fd to its end (or to an error, as a terminal gives once no process
// holds it), for no longer than the run's time limit.
std::string drain(int fd, const std::string& what) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int events = poll(&ready, 1, 200);
    if (events < 0 && errno == EINTR) continue;
    if (events == 0) {
      if (timeIsUp()) ranOver(what);
      continue;
    }
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Reaps the process pid, waiting no longer than the run's time limit.
int reap(pid_t pid, const std::string& what) {
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (timeIsUp()) ranOver(what);
    usleep(2000);
  }
}

// The processes that pid started, and those they started, with pid itself.
std::vector<pid_t> processTree(pid_t pid) {
  std::vector<std::pair<pid_t, pid_t>> parents; // (process, its parent)
  // Processes come and go meanwhile: no step of the listing may throw.
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const auto process = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
    if (process <= 0) continue;
    const std::string stat = readFile("/proc/" + name + "/stat");
    const std::size_t close = stat.rfind(") ");
    if (close == std::string::npos) continue;
    parents.emplace_back(process,
                         static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10)));
  }
  std::vector<pid_t> tree = {pid};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [process, parent] : parents) {
      if (parent == tree[i]) tree.push_back(process);
    }
  }
  return tree;
}

// True when the kernel shows where a process sleeps (/proc/PID/wchan): the
// parent of the tests sleeps while they run, waiting for them.
bool sleepsAreShown() {
  static const bool shown = [] {
    const std::string where = readFile("/proc/" + std::to_string(getppid()) + "/wchan");
    return !where.empty() && where != "0";
  }();
  return shown;
}

// True when a thread of process pid sleeps in the kernel function named. A
// kernel that hides where a thread sleeps leaves only the sleep itself.
bool sleepsIn(pid_t pid, const std::string& kernelFunction) {
  if (!sleepsAreShown()) return processState(pid) == 'S';
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  bool found = false;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(tasks, error), end; !error && entry != end;
       entry.increment(error)) {
    if (readFile(entry->path().string() + "/wchan") == kernelFunction) found = true;
  }
  return found;
}

void setNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) {
    throw std::runtime_error("fcntl failed");
  }
}

constexpr char kFilling = '#';

// Writes into the pipe until it takes no more; returns the bytes written.
std::size_t fillPipe(int fd) {
  setNonBlocking(fd, true);
  const std::string chunk(4096, kFilling);
  std::size_t filled = 0;
  for (std::size_t size = chunk.size(); size > 0; size /= 2) {
    for (;;) {
      const ssize_t n = write(fd, chunk.data(), size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      filled += static_cast<std::size_t>(n);
    }
    if (errno != EAGAIN) throw std::runtime_error("filling the pipe failed");
  }
  return filled;
}

// Opens a pseudo-terminal: fds[0] the parent's side, fds[1] the terminal the
// child writes to, in raw mode so that no byte is translated, and wide enough
// that no line of the program wraps where a terminal emulator lays out lines.
void openTerminal(int fds[2]) {
  const int parent = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (parent < 0 || grantpt(parent) != 0 || unlockpt(parent) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const char* name = ptsname(parent); // NOLINT(concurrency-mt-unsafe): one thread
  const int child = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (child < 0 || tcgetattr(child, &mode) != 0) throw std::runtime_error("no pseudo-terminal");
  cfmakeraw(&mode);
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 1000;
  if (tcsetattr(child, TCSANOW, &mode) != 0 || ioctl(parent, TIOCSWINSZ, &size) != 0) {
    throw std::runtime_error("cannot set up the pseudo-terminal");
  }
  fds[0] = parent;
  fds[1] = child;
}

// Kills the process group of a child that ran past its time (the child, a
// runner's program, strace's tracee) and reaps the child.
void stopChild(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

ChildResult run(const std::function<void()>& body, const ChildOptions& options,
                const std::string& command) {
  const int limit = timeLimitSeconds();
  current = {command, std::chrono::steady_clock::now() + std::chrono::seconds(limit), limit};
  int fds[2];
  if (options.output == Output::terminal) {
    openTerminal(fds);
  } else if (pipe(fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // A pipe whose reader has gone: no process holds the reading end.
  if (options.output == Output::closedPipe) close(fds[0]);
  std::size_t filled = 0;
  if (options.output == Output::fullPipe) {
    filled = fillPipe(fds[1]);
    setNonBlocking(fds[1], options.nonBlocking);
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0); // a group of its own, stopped whole when its time is up
    if (options.output != Output::closedPipe) close(fds[0]);
    prepareChild(options, fds[1]);
    if (options.output == Output::diskFile || options.output == Output::appendedFile ||
        options.output == Output::devFull) {
      close(fds[1]);
    }
    body();
    _exit(122); // body did not end the process
  }
  setpgid(pid, pid);
  close(fds[1]);
  ChildResult result;
  int status = 0;
  try {
    if (options.whileRunning) {
      options.whileRunning(options.output == Output::pipe ? fds[0] : -1, pid);
    }
    if (options.output == Output::fullPipe) {
      waitUntilSleeping(pid); // on the full pipe: the program sleeps nowhere else
      if (options.signalWhenWaiting != 0) kill(pid, options.signalWhenWaiting);
      if (options.readDelayMs > 0) usleep(static_cast<useconds_t>(options.readDelayMs) * 1000);
    }
    if (options.output != Output::closedPipe) {
      // A terminal's reading side ends (EIO) once no process holds the terminal.
      result.output = drain(fds[0], "the end of its standard output");
    }
    status = reap(pid, "it to end");
  } catch (...) {
    stopChild(pid);
    if (options.output != Output::closedPipe) close(fds[0]);
    throw;
  }
  if (options.output != Output::closedPipe) close(fds[0]);
  if (filled > 0) {
    if (result.output.size() < filled || result.output.find_first_not_of(kFilling) < filled) {
      throw std::runtime_error("the pipe's filling came back damaged");
    }
    result.output.erase(0, filled);
  }
  result.exited = WIFEXITED(status);
  result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (options.output == Output::diskFile || options.output == Output::appendedFile) {
    const std::string dir = options.workDir.empty() ? "." : options.workDir;
    result.output = readFile(options.outputName.front() == '/' ? options.outputName
                                                               : dir + "/" + options.outputName);
  }
  return result;
}

} // namespace

int timeLimitSeconds() {
  const char* value = std::getenv("LORTEST_TEST_TIME_LIMIT");
  if (value == nullptr || *value == '\0') return kTimeLimitSeconds;
  const std::string digits = value;
  const long seconds = std::strtol(value, nullptr, 10);
  if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos ||
      seconds < 1) {
    throw std::runtime_error("LORTEST_TEST_TIME_LIMIT=" + digits +
                             " is not a whole number of seconds from 1 up");
  }
  return static_cast<int>(seconds);
}

bool waitReadable(int fd, short events, int writer, const std::string& what) {
  for (;;) {
    pollfd ready{fd, events, 0};
    const int n = poll(&ready, 1, 100);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    if (processEnded(writer)) {
      ready.revents = 0;
      return poll(&ready, 1, 0) > 0;
    }
    if (timeIsUp()) ranOver(what);
  }
}

std::string readFifo(const std::string& path, int writer, const std::string& what) {
  // Without O_NONBLOCK the open itself would wait, with no end, for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::string bytes;
  char chunk[4096];
  try {
    // Until a first writer has come, the FIFO is neither readable nor hung up.
    while (waitReadable(fd, POLLIN, writer, what)) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) break; // the last writer has closed it
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  return bytes;
}

bool waitUntilWaitingIn(int child, const std::string& kernelFunction, const std::string& what) {
  for (;;) {
    for (const pid_t process : processTree(child)) {
      if (sleepsIn(process, kernelFunction)) return true;
    }
    if (processEnded(child)) return false;
    if (timeIsUp()) ranOver(what);
    usleep(10000);
  }
}

bool waitUntilSleeping(int child) {
  for (int i = 0; i < 24000; ++i) {
    const char state = processState(child);
    if (state == 'S') return true;
    if (state == 'Z' || state == '?') return false;
    usleep(5000);
  }
  return false;
}

ChildResult runInChild(const std::function<void()>& body, const ChildOptions& options) {
  return run(
      [&] {
        platform::initialize(failOnFloatingPointFault);
        body();
      },
      options, "a piece of the program in a child process");
}

ChildResult runProgram(const std::vector<std::string>& argv, const ChildOptions& options) {
  std::string commandText;
  for (const std::string& word : argv) commandText += (commandText.empty() ? "" : " ") + word;
  return run(
      [&] {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
      },
      options, commandText);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lortest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

} // namespace testing_support

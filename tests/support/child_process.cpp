#include "tests/support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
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

std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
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

// The child's state letter from /proc: 'R' running, 'S' sleeping, 'Z' ended;
// '?' when it cannot be read.
char processState(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(") ");
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

ChildResult run(const std::function<void()>& body, const ChildOptions& options) {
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
    if (options.output != Output::closedPipe) close(fds[0]);
    prepareChild(options, fds[1]);
    if (options.output == Output::diskFile || options.output == Output::appendedFile ||
        options.output == Output::devFull) {
      close(fds[1]);
    }
    body();
    _exit(122); // body did not end the process
  }
  close(fds[1]);
  ChildResult result;
  if (options.output == Output::pipe && options.whileRunning) options.whileRunning(fds[0], pid);
  if (options.output == Output::fullPipe) {
    waitUntilSleeping(pid); // on the full pipe: the program sleeps nowhere else
    if (options.signalWhenWaiting != 0) kill(pid, options.signalWhenWaiting);
    if (options.readDelayMs > 0) usleep(static_cast<useconds_t>(options.readDelayMs) * 1000);
  }
  if (options.output != Output::closedPipe) {
    // A terminal's reading side ends (EIO) once no process holds the terminal.
    result.output = drain(fds[0]);
    close(fds[0]);
  }
  if (filled > 0) {
    if (result.output.size() < filled || result.output.find_first_not_of(kFilling) < filled) {
      throw std::runtime_error("the pipe's filling came back damaged");
    }
    result.output.erase(0, filled);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
      options);
}

ChildResult runProgram(const std::vector<std::string>& argv, const ChildOptions& options) {
  return run(
      [&] {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
      },
      options);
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

// POSIX backend of the platform layer.
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_ending.h"
#include "platform/platform.h"

extern char** environ; // NOLINT(readability-redundant-declaration): only _GNU_SOURCE declares it

namespace platform {
namespace {

sigjmp_buf trapTried;                 // where the trap tried at start returns to
volatile sig_atomic_t tryingTrap = 0; // that trap is being tried
char** environmentCopy = nullptr;     // the environment as read at start, NULL-terminated

// The descriptors the process was started with and may write, in the order
// of their numbers: the first kMostInherited of them. Where the system
// cannot list a process's descriptors, numbers up to kHighestTried are tried.
constexpr int kMostInherited = 64;
constexpr int kMostListed = 256;
constexpr int kHighestTried = 4096;
int inherited[kMostInherited];
int inheritedCount = 0;

// The XSI and the GNU strerror_r differ in their result; both are covered.
[[maybe_unused]] const char* reasonText(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* reasonText(const char* result, const char*) { return result; }

void fillError(SystemError& error, int code) {
  error.code = code;
  char buffer[sizeof error.reason];
  buffer[0] = '\0';
  const char* text = reasonText(strerror_r(code, buffer, sizeof buffer), buffer);
  std::size_t i = 0;
  for (; text[i] != '\0' && i + 1 < sizeof error.reason; ++i) error.reason[i] = text[i];
  error.reason[i] = '\0';
}

// Waits until fd can take bytes: a descriptor in non-blocking mode (a pipe
// handed over that way by the parent) waits here as a blocking one waits in
// write. A wait that a signal interrupts is made again. Where the wait itself
// is refused (poll fails, as it does when RLIMIT_NOFILE allows no descriptor
// at all), it sleeps a moment instead, and the caller tries the write again.
void waitUntilWritable(int fd) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLOUT;
  while (::poll(&entry, 1, -1) < 0) {
    if (errno == EINTR) continue;
    const timespec moment{0, 1000000}; // 1 ms
    nanosleep(&moment, nullptr);
    return;
  }
  // Ready, or an error or hang-up that the next write reports.
}

WriteResult writeAll(int fd, const char* bytes, std::size_t count) {
  WriteResult result;
  while (result.written < count) {
    const ssize_t n = ::write(fd, bytes + result.written, count - result.written);
    if (n < 0) {
      const int code = errno;
      if (code == EINTR) continue;
      if (code == EAGAIN || code == EWOULDBLOCK) {
        waitUntilWritable(fd);
        continue;
      }
      fillError(result.error, code);
      result.failed = true;
      break;
    }
    if (n == 0) break; // no progress: the caller sees fewer bytes than requested
    result.written += static_cast<std::size_t>(n);
  }
  return result;
}

// Only a SIGFPE that the processor's arithmetic raised is a fault of the
// computation; its si_code names the operation. One sent from outside (kill,
// sigqueue, raise: si_code SI_USER, SI_QUEUE, SI_TKILL or any other value)
// ends the process as the signal's default action does: the default is put
// back and the signal raised again, to be delivered when this handler returns.
void onSignal(int, siginfo_t* info, void* savedState) {
  if (tryingTrap != 0 && info->si_code > 0) siglongjmp(trapTried, 1); // the trap tried at start
  // This system's codes for the faults; the Windows backend maps its own.
  FloatingPointFault fault = FloatingPointFault::invalidOperation;
  switch (info->si_code) {
  case FPE_FLTDIV:
  case FPE_INTDIV: fault = FloatingPointFault::divisionByZero; break;
  case FPE_FLTOVF: fault = FloatingPointFault::overflow; break;
  case FPE_INTOVF:
  case FPE_FLTUND:
  case FPE_FLTRES:
  case FPE_FLTINV:
  case FPE_FLTSUB: break;
  default: {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    raise(SIGFPE);
    return;
  }
  }
  internal::endOnFault(internal::trappedFault(fault, savedState));
}

void copyEnvironment() {
  std::size_t entries = 0;
  std::size_t bytes = 0;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    ++entries;
    bytes += std::strlen(*e) + 1;
  }
  void* block = std::malloc((entries + 1) * sizeof(char*) + bytes);
  if (block == nullptr) {
    environmentCopy = environ; // no copy to be had: read the live one
    return;
  }
  char** table = static_cast<char**>(block);
  char* text = reinterpret_cast<char*>(table + entries + 1);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t length = std::strlen(environ[i]) + 1;
    std::memcpy(text, environ[i], length);
    table[i] = text;
    text += length;
  }
  table[entries] = nullptr;
  environmentCopy = table;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The environment as read at start, or the live one when no copy could be had.
char** environmentTable() { return environmentCopy != nullptr ? environmentCopy : environ; }

// The value of the variable named exactly name, letter case included, as the
// system's own tools look up their settings; nullptr when there is none.
const char* exactEnvironmentValue(const char* name) {
  char** table = environmentTable();
  if (table == nullptr) return nullptr;
  const std::size_t length = std::strlen(name);
  for (char** e = table; *e != nullptr; ++e) {
    if (std::strncmp(*e, name, length) == 0 && (*e)[length] == '=') return *e + length + 1;
  }
  return nullptr;
}

// Notes fd when it is open for writing or for reading and writing; one open
// for reading only, or only as a path (O_PATH), is no writer's.
void noteInherited(int fd) {
  if (inheritedCount == kMostInherited) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  const int access = flags & O_ACCMODE;
  if (access != O_WRONLY && access != O_RDWR) return;
  inherited[inheritedCount++] = fd;
}

// Lists the descriptors the process was started with, before it opens any of
// its own: the first kMostListed that /proc/self/fd shows where it can be
// read, taken in the order of their numbers, which the listing need not
// keep; else each number up to the soft RLIMIT_NOFILE, at most kHighestTried.
void listInheritedDescriptors() {
  inheritedCount = 0;
  if (DIR* listing = opendir("/proc/self/fd")) {
    int listed[kMostListed];
    int count = 0;
    const int own = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd < 0 || fd == own || fd > INT_MAX) continue;
      if (count == kMostListed) {
        if (fd > listed[count - 1]) continue; // the smallest numbers are kept
        --count;                              // the largest makes room
      }
      int at = count++;
      for (; at > 0 && listed[at - 1] > fd; --at) listed[at] = listed[at - 1];
      listed[at] = static_cast<int>(fd);
    }
    closedir(listing);
    for (int i = 0; i < count; ++i) noteInherited(listed[i]);
    return;
  }
  rlimit limit{};
  rlim_t highest = kHighestTried;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < highest) highest = limit.rlim_cur;
  for (int fd = 0; fd < static_cast<int>(highest); ++fd) noteInherited(fd);
}

} // namespace

void initialize(FaultHandler onFault) {
  listInheritedDescriptors(); // before anything opens a descriptor of its own
  internal::setFaultHandler(onFault);

  struct sigaction action {};
  action.sa_sigaction = onSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
  // The signal mask survives exec: a parent that blocks SIGFPE would have a
  // trapped fault end the process by the default action, without a word.
  sigset_t faults;
  sigemptyset(&faults);
  sigaddset(&faults, SIGFPE);
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);

  // A reader that has gone, or a file-size limit, is a write error.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  copyEnvironment();
  tzset(); // read the time zone now, not inside the timed solve
  setFloatingPointTraps(true);
  // Traps that read back as enabled are tried once: an emulator may keep the
  // enable bits and never trap. The handler runs in a fresh floating-point
  // environment, so the run's is set again.
  if (floatingPointTrapsDelivered()) {
    tryingTrap = 1;
    if (sigsetjmp(trapTried, 1) == 0) {
      internal::divideByZero();
      internal::useFlagsFromNowOn();
    }
    tryingTrap = 0;
    setFloatingPointTraps(true);
  }
}

LocalTime localTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  LocalTime result{0, 0, 0, 0};
  if (localtime_r(&now.tv_sec, &parts) == nullptr) return result;
  result.hours = static_cast<std::int16_t>(parts.tm_hour);
  result.minutes = static_cast<std::int16_t>(parts.tm_min);
  result.seconds = static_cast<std::int16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec); // leap second
  result.milliseconds = static_cast<std::int16_t>(now.tv_nsec / 1000000);
  return result;
}

std::int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool standardOutputIsDiskFile() {
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) != 0) return false;
  return S_ISREG(info.st_mode);
}

WriteResult writeStandardOutput(const char* bytes, std::size_t count) {
  return writeAll(STDOUT_FILENO, bytes, count);
}

WriteResult writeStandardError(const char* bytes, std::size_t count) {
  return writeAll(STDERR_FILENO, bytes, count);
}

InheritedWriter inheritedWriterOf(FileHandle file) {
  InheritedWriter writer;
  const int own = static_cast<int>(file);
  struct stat info {};
  if (fstat(own, &info) != 0) return writer;
  // Standard output first, then standard error, then the rest by number.
  const auto rank = [](int fd) { return fd == STDOUT_FILENO ? 0 : fd == STDERR_FILENO ? 1 : 2; };
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < inheritedCount; ++i) {
      const int fd = inherited[i];
      // A descriptor that was closed when the file was opened lent the file
      // its number: the file is not that descriptor's.
      if (rank(fd) != pass || fd == own) continue;
      struct stat other {};
      if (fstat(fd, &other) == 0 && other.st_dev == info.st_dev && other.st_ino == info.st_ino) {
        writer.handle = fd;
        writer.standardOutput = fd == STDOUT_FILENO;
        return writer;
      }
    }
  }
  return writer;
}

bool readerTakesUtf8() {
  const char* locale = nullptr;
  static const char* const kSettings[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* name : kSettings) {
    const char* value = exactEnvironmentValue(name);
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  if (locale == nullptr) return false;
  const char* codeset = std::strchr(locale, '.');
  if (codeset == nullptr) return false;
  ++codeset;
  std::size_t length = 0;
  while (codeset[length] != '\0' && codeset[length] != '@') ++length;
  const auto named = [&](const char* name) {
    std::size_t i = 0;
    for (; i < length && name[i] != '\0'; ++i) {
      if (lowerAscii(codeset[i]) != name[i]) return false;
    }
    return i == length && name[i] == '\0';
  };
  return named("utf-8") || named("utf8");
}

FileStatus fileStatus(const char* path) {
  FileStatus status;
  struct stat info {};
  if (stat(path, &info) != 0) return status;
  status.exists = true;
  status.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return status;
}

bool absolutePath(const char* name, char* out, std::size_t capacity, SystemError& error) {
  const std::size_t nameLength = std::strlen(name);
  std::size_t length = 0;
  if (name[0] != '/') {
    if (getcwd(out, capacity) == nullptr) {
      fillError(error, errno);
      return false;
    }
    length = std::strlen(out);
    if (length == 0 || out[length - 1] != '/') {
      if (length + 1 >= capacity) {
        fillError(error, ENAMETOOLONG);
        return false;
      }
      out[length++] = '/';
    }
  }
  if (length + nameLength + 1 > capacity) {
    fillError(error, ENAMETOOLONG);
    return false;
  }
  std::memcpy(out + length, name, nameLength + 1);
  return true;
}

FileHandle openFile(const char* path, SystemError& error) {
  // A FIFO opened for reading too would never wait for a reader, and what it
  // holds would be dropped when it is closed with nobody reading.
  struct stat info {};
  const bool fifo = stat(path, &info) == 0 && S_ISFIFO(info.st_mode);
  // O_CREAT on a FIFO too: only an open that may create is refused in a
  // world-writable sticky folder, for a FIFO or file that another user
  // owns, where the system protects such folders.
  const int flags = fifo ? O_WRONLY | O_CREAT | O_CLOEXEC : O_RDWR | O_CREAT | O_CLOEXEC;
  for (;;) {
    const int fd = ::open(path, flags, 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    fillError(error, errno);
    return kNoFile;
  }
}

WriteResult writeFile(FileHandle file, const char* bytes, std::size_t count) {
  return writeAll(static_cast<int>(file), bytes, count);
}

bool cutFileAtPosition(FileHandle file, SystemError& error) {
  const int fd = static_cast<int>(file);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    fillError(error, errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) return true;
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) {
    fillError(error, errno);
    return false;
  }
  while (ftruncate(fd, position) != 0) {
    if (errno == EINTR) continue;
    fillError(error, errno);
    return false;
  }
  return true;
}

bool closeFile(FileHandle file, SystemError& error) {
  // A close interrupted by a signal has still released the descriptor on
  // Linux; it is not retried.
  if (::close(static_cast<int>(file)) != 0 && errno != EINTR) {
    fillError(error, errno);
    return false;
  }
  return true;
}

const char* environmentValue(const char* name) {
  if (name[0] == '\0') return nullptr; // not even an entry such as "=value"
  char** table = environmentTable();
  if (table == nullptr) return nullptr;
  for (char** e = table; *e != nullptr; ++e) {
    const char* entry = *e;
    std::size_t i = 0;
    while (name[i] != '\0' && entry[i] != '\0' && entry[i] != '=' &&
           lowerAscii(name[i]) == lowerAscii(entry[i])) {
      ++i;
    }
    if (name[i] == '\0' && entry[i] == '=') return entry + i + 1;
  }
  return nullptr;
}

void exitProcess(int status) { _exit(status); }

} // namespace platform

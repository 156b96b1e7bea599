// What the program needs of an operating system. One backend per system
// implements every routine here (platform_posix.cpp, platform_win32.cpp); the
// build picks one, and nothing outside platform/ includes a system header.
//
// Routines report an operating-system failure through SystemError: the
// system's own error number and its reason text, ready for a failure line.
// No routine allocates after initialize(), and the ones marked "signal safe"
// may be called from the floating-point trap handler.
//
// Names and environment values are NUL-terminated bytes. On POSIX systems
// they pass as they are; on Windows they are UTF-8, converted to UTF-16 at
// the system, and a name that is not UTF-8 fails as a name the system
// refuses. Reason texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Local wall-clock time of day.
struct LocalTime {
  std::int16_t hours;        // 0..23
  std::int16_t minutes;      // 0..59
  std::int16_t seconds;      // 0..59
  std::int16_t milliseconds; // 0..999
};

// An operating-system failure, as the system reports it.
struct SystemError {
  long code = 0;         // errno or GetLastError() value; 0 when none
  char reason[192] = {}; // the system's text for code, NUL-terminated
};

// Outcome of writing a run of bytes. A write is retried while it is
// interrupted, waits while the stream or file would block (one in
// non-blocking mode waits as a blocking one does) and is continued while it
// makes progress; it stops at the first error or at a write that makes no
// progress.
struct WriteResult {
  std::size_t written = 0; // bytes that reached the file or stream
  bool failed = false;     // the system reported an error (see error)
  SystemError error;       // the error when failed is set
};

// Opaque handle of an open file.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Existence and write permission of a path.
struct FileStatus {
  bool exists = false;   // the path names an existing file
  bool readOnly = false; // it exists and nobody may write it (no write bit, or the
                         // read-only attribute), whatever the caller's privileges
};

// Kinds of trapped floating-point fault.
enum class FloatingPointFault { divisionByZero, overflow, invalidOperation };

// Called on a trapped floating-point fault, in a signal or exception context.
// It must end the process and may use only the signal-safe routines below.
using FaultHandler = void (*)(FloatingPointFault fault);

// Sets up the process before the program's first statement: round to nearest
// with double precision, traps on invalid operation, division by zero and
// overflow delivered to onFault (even where the parent handed the process
// over with the fault signal blocked); a broken pipe or a file-size limit
// turned into write errors rather than signals; the environment read once;
// on POSIX systems the descriptors it was started with listed, before it
// opens any of its own (inheritedWriterOf).
//
// Whether the traps took is read back from the processor, and on POSIX
// systems one is tried. Where they did not take (most ARM64 processors,
// emulators) or none came (qemu's x87), faults are found by
// checkFloatingPointFlags instead, and reach onFault from there.
void initialize(FaultHandler onFault);

// Enables or disables the three floating-point traps, clearing every
// exception flag (tests use this). Enabling reads the traps back, as
// initialize does.
void setFloatingPointTraps(bool enabled);

// Disables the traps and has checkFloatingPointFlags find the three faults,
// as on a processor that cannot trap them, where the arithmetic raises the
// flags. For tests, so that the flag path runs on any processor; the program
// never calls it.
void useFloatingPointFlags();

// True when the three traps are enabled and the processor kept them enabled:
// a fault then ends the run at the operation that raises it. False when the
// traps are off or the faults are found by their flags.
bool floatingPointTrapsDelivered();

// True when a fault is found, by its trap or by its flag. False while the
// traps are off, and where the arithmetic neither traps nor raises the
// flags (armel's software floating point): there a fault goes unseen and the
// run goes on with the IEEE default result.
bool floatingPointFaultsSeen();

// Where the faults are found by their flags: when the processor's sticky flag
// of division by zero, overflow or invalid operation is raised, hands that
// fault to the fault handler of initialize, which ends the process (without
// a handler the process exits with status 1). When several are raised the
// first of that order is handed over: an invalid operation is most often the
// consequence of an infinity that one of the other two produced. Otherwise
// clears the underflow and inexact flags, whose results stand. Does nothing
// while the traps are delivered or off. The run calls it where a trap would
// have ended it: after the assembly, the solve, the operator and the
// residual, before each floating-point number is rendered, before each record
// is handed to its unit and before a normal end.
void checkFloatingPointFlags();

// Current local time of day, with milliseconds.
LocalTime localTime();

// Nanoseconds on a clock that never goes back and ignores changes of the
// system time and the time zone, from an arbitrary fixed origin; only the
// difference of two readings means anything. Signal safe.
std::int64_t monotonicNanoseconds();

// True when standard output is a disk file; false for a console, a pipe or a
// device. Asked once by the caller.
bool standardOutputIsDiskFile();

// Writes count bytes to standard output. On a Windows console, bytes beyond
// ASCII that are UTF-8 are written as UTF-16, so that the console shows their
// letters; everywhere else the bytes go as they are. Signal safe.
WriteResult writeStandardOutput(const char* bytes, std::size_t count);

// Writes count bytes to standard error as they are. Signal safe.
WriteResult writeStandardError(const char* bytes, std::size_t count);

// A descriptor (on Windows a handle) that the program was started with and
// may write, through which the records of a file that is its file go.
struct InheritedWriter {
  FileHandle handle = kNoFile; // kNoFile: the file is no such descriptor's
  bool standardOutput = false; // it is standard output: write with writeStandardOutput
};

// The descriptor that the program was started with, may write, and whose
// file is the open file itself, whatever names led to either ("TEST.REZ" and
// the shell's ">TEST.REZ", "/dev/stdout", "/dev/fd/3" and "3>>log", a second
// name of the same file). Standard output is asked first, then standard
// error, then the others in the order of their numbers.
//
// On POSIX systems: the same device and inode, among the descriptors open
// for writing or for reading and writing when initialize() ran. They are the
// lowest 256 numbers that /proc/self/fd lists, or where it cannot be read
// each number below the soft RLIMIT_NOFILE and below 4096; of those, the
// first 64 open for writing are kept. A descriptor open for reading only
// ("<TEST.REZ") does not count, nor the file's own descriptor (a stream that
// was closed lent the file its number).
//
// On Windows: standard output and standard error alone, the only handles a
// program can tell it was started with. Two handles are one file only when
// the system says so with certainty: both disk files, the same file
// identifier, and the same volume serial number where both volumes are known
// (not 0). Where one is not (Wine gives 0 for a stream that it made from a
// Linux descriptor, and for the files of some file systems), the stream must
// show a mark set on the open file: the open file's time of last write is
// set, through a handle of its own, to one unit (100 ns) before the stream's
// file's, a time that no write gives the stream's file (writes only move it
// on), and read back through the stream; the open file's own time is then
// put back. In doubt, none: a report written twice can be seen, a lost one
// cannot.
//
// None as well when a file's identity cannot be had.
InheritedWriter inheritedWriterOf(FileHandle file);

// True when the reader of the program's text, as the system names it, takes
// it as UTF-8, so that a valid character beyond ASCII can be written as it
// is. On POSIX systems the locale of LC_ALL, else LC_CTYPE, else LANG (the
// first one set and not empty, names compared exactly) decides: true when
// its codeset (after the '.', before any '@') is "UTF-8" or "utf8" in any
// letter case; false for every other locale and when none is set ("C",
// "POSIX", Latin-1 and other single-byte sets), whose reader takes one byte
// per character. Read from the copy of the environment taken at start. On
// Windows always true: a console gets UTF-16 (writeStandardOutput), files
// and pipes UTF-8. Signal safe.
bool readerTakesUtf8();

// Existence and read-only status of path.
FileStatus fileStatus(const char* path);

// Makes name absolute against the current directory into out (capacity bytes,
// NUL-terminated). Returns false with error filled when it cannot.
bool absolutePath(const char* name, char* out, std::size_t capacity, SystemError& error);

// Opens path for reading and writing, creating it when missing, keeping its
// contents, positioned at its first byte, shared for reading and writing with
// other processes. A FIFO is opened for writing only, waiting for a reader as
// every writer of a FIFO does. Every file, a FIFO included, is opened as one
// that may be created, so that the system's protections of files in shared
// folders (Linux's fs.protected_regular and fs.protected_fifos) apply to it.
// Returns kNoFile with error filled on failure.
FileHandle openFile(const char* path, SystemError& error);

// Writes count bytes at the file's current position. Signal safe.
WriteResult writeFile(FileHandle file, const char* bytes, std::size_t count);

// Sets the length of a regular file to its current position; a device, pipe
// or other non-regular file is left alone. Signal safe.
bool cutFileAtPosition(FileHandle file, SystemError& error);

// Closes the file. Signal safe.
bool closeFile(FileHandle file, SystemError& error);

// The value of the environment variable whose name equals name without regard
// to ASCII letter case, from the copy read by initialize(); nullptr when there
// is none. An empty name matches no variable, not even an entry with an
// empty name ("=value", which execve allows). On Windows the value is the
// variable's UTF-16 in WTF-8 (platform/utf8.h): UTF-8 but for an unpaired
// surrogate, which no file name accepts. Signal safe.
const char* environmentValue(const char* name);

// Ends the process with status at once, without any further cleanup. Signal safe.
[[noreturn]] void exitProcess(int status);

} // namespace platform

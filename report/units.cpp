#include "report/units.h"

#include <cstddef>

#include "report/text_buffer.h"

namespace {

constexpr std::size_t kFileBufferSize = 16384;
constexpr std::size_t kConsoleFileBufferSize = 128;
constexpr int kMaxConnections = 8; // the program needs three at most

// Where a connection's bytes go.
enum class Channel { console, file };

struct UnitConnection {
  std::int32_t unit = 0;              // unit number; defaultUnit for the console
  Channel channel = Channel::console; // standard output or a file
  char fileName[kPathCapacity] = {};  // absolute path of the file, or its name as given
  bool pathFailed = false;            // neither form of the name fits fileName
  platform::SystemError pathError;    // why, reported when the file is opened
  bool readOnly = false;              // the file existed read-only at connection
  bool opened = false;                // the file has been opened
  bool cutPending = false;            // the next record cuts the file behind it
  // The file is that of a descriptor the program was started with: records
  // go through that descriptor.
  platform::InheritedWriter through;
  platform::FileHandle file = platform::kNoFile; // the open file
  char buffer[kFileBufferSize] = {};             // bytes not yet written
  std::size_t bufferSize = 0;                    // capacity in use: 0 when unbuffered
  std::size_t buffered = 0;                      // bytes waiting in buffer
};

// The unit table, in order of connection; slot 0 is the console connection.
UnitConnection connections[kMaxConnections];
int connectionCount = 0;

// Where the run stands. It closes down once, from either end.
enum class RunState {
  running,       // a failure ends the run
  closing,       // endRun is closing the connections and nothing has failed
  closingFailed, // closing after a failure, or a failure was found while closing
};
RunState state = RunState::running;

// The inherited descriptors into whose files a unit other than the console
// unit has written records. The console unit's records, the console copy of
// those, then stay out of them.
platform::InheritedWriter holdingUnitRecords[kMaxConnections];
int holdingCount = 0;

// Closing down, defined at the end of this file: writing and closing call it
// on a failure, and it writes and closes the connections.

// A failure found by a unit while it writes or closes. While the run goes on
// it ends the run through failRun; while the run is closing down it is
// reported and returns, so that closing goes on.
void failUnitStep(FailureCause cause, std::string_view detail,
                  const platform::SystemError* error = nullptr);
// Writes out what the console buffer holds.
void writeOutConsoleBuffer();

// The detail of a failure line; a failure line holds it whole.
using LineText = TextBuffer<kLongestFailureDetail>;

std::string_view pathOf(const UnitConnection& c) {
  return c.channel == Channel::console ? std::string_view("standard output")
                                       : std::string_view(c.fileName);
}

UnitConnection& console() {
  if (connectionCount == 0) {
    UnitConnection& c = connections[0];
    c.unit = defaultUnit;
    c.channel = Channel::console;
    c.bufferSize = platform::standardOutputIsDiskFile() ? kConsoleFileBufferSize : 0;
    c.buffered = 0;
    connectionCount = 1;
  }
  return connections[0];
}

UnitConnection* findConnection(std::int32_t unit) {
  for (int i = 1; i < connectionCount; ++i) {
    if (connections[i].unit == unit) return &connections[i];
  }
  return nullptr;
}

void checkUnitNumber(std::int32_t unit) {
  if (unit < 0 || unit > kHighestUnit) {
    LineText detail;
    detail.append("unit ");
    detail.appendInteger(unit);
    failRun(unit < 0 ? FailureCause::unitBelowZero : FailureCause::unitAboveLimit, detail.view());
  }
}

// The inherited descriptor whose file the connection's bytes reach:
// standard output for the console connection, the descriptor of a file that
// is one's, or none (handle kNoFile).
platform::InheritedWriter writerOf(const UnitConnection& c) {
  if (c.channel == Channel::console) return {platform::kNoFile, true};
  return c.through;
}

// True when the bytes go through a descriptor the program was started with.
bool inherited(const platform::InheritedWriter& w) {
  return w.standardOutput || w.handle != platform::kNoFile;
}

// True when a and b are one descriptor (standard output however reached).
bool sameWriter(const platform::InheritedWriter& a, const platform::InheritedWriter& b) {
  return a.standardOutput ? b.standardOutput : !b.standardOutput && a.handle == b.handle;
}

// True when a unit other than the console unit has written records into
// the file of w.
bool holdsUnitRecords(const platform::InheritedWriter& w) {
  for (int i = 0; i < holdingCount; ++i) {
    if (sameWriter(holdingUnitRecords[i], w)) return true;
  }
  return false;
}

// Writes bytes to the connection's channel: a file that is an inherited
// descriptor's through that descriptor, so that its position and append mode
// hold. A failure ends a running run and is only reported while the run
// closes down (failUnitStep).
void deliver(UnitConnection& c, const char* bytes, std::size_t count) {
  const platform::InheritedWriter writer = writerOf(c);
  platform::WriteResult result;
  if (writer.standardOutput) {
    result = platform::writeStandardOutput(bytes, count);
  } else {
    result = platform::writeFile(writer.handle != platform::kNoFile ? writer.handle : c.file, bytes,
                                 count);
  }
  if (result.written == count) return;
  LineText detail;
  if (result.failed) {
    detail.append(pathOf(c));
    failUnitStep(FailureCause::writeFailed, detail.view(), &result.error);
    return;
  }
  detail.appendInteger(static_cast<std::int64_t>(result.written));
  detail.append(" of ");
  detail.appendInteger(static_cast<std::int64_t>(count));
  detail.append(" bytes written to ");
  detail.append(pathOf(c));
  failUnitStep(FailureCause::diskFull, detail.view());
}

void flush(UnitConnection& c) {
  const std::size_t count = c.buffered;
  c.buffered = 0; // bytes whose writing fails are dropped, not written again
  if (count != 0) deliver(c, c.buffer, count);
}

// Appends a whole record (its CR LF included) to the connection, through its
// buffer when it has one. Every write holds whole records only: the buffer is
// written out before a record that does not fit in what is left of it, and a
// record longer than the whole buffer is written on its own. Two runs that
// append to one file (each write landing whole) then never split a record.
void append(UnitConnection& c, const char* bytes, std::size_t count) {
  if (c.bufferSize == 0) {
    deliver(c, bytes, count);
    return;
  }
  if (count > c.bufferSize - c.buffered) flush(c);
  if (count > c.bufferSize) {
    deliver(c, bytes, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) c.buffer[c.buffered + i] = bytes[i];
  c.buffered += count;
}

// Connects unit to a file, from the environment lookup of the name on.
UnitConnection& connectFile(std::int32_t unit, std::string_view name) {
  if (findConnection(unit) != nullptr) closeUnit(unit);
  console(); // the console connection is always the first in the table
  if (connectionCount == kMaxConnections) {
    // Connecting is the first step of creating or opening the unit's file,
    // and a unit that finds no room in the table never gets its file: it
    // reads as a file that cannot be created or opened. The program
    // connects three units at most.
    LineText detail;
    detail.append("too many units connected for unit ");
    detail.appendInteger(unit);
    failRun(FailureCause::cannotOpen, detail.view());
  }
  UnitConnection& c = connections[connectionCount++];
  c = UnitConnection{};
  c.unit = unit;
  c.channel = Channel::file;
  c.bufferSize = kFileBufferSize;

  TextBuffer<kPathCapacity> plain; // the name as given, cut to fit, and its NUL
  plain.append(name.substr(0, kPathCapacity - 1));
  plain.append('\0');
  const char* fileName = plain.view().data();
  if (const char* replacement = platform::environmentValue(fileName)) fileName = replacement;

  c.readOnly = platform::fileStatus(fileName).readOnly;
  // The connection keeps the absolute path. When that cannot be had, as when
  // it does not fit (a working directory thousands of characters deep), it
  // keeps the name as given: the program never changes its working
  // directory, so that name reaches the same file.
  if (!platform::absolutePath(fileName, c.fileName, sizeof c.fileName, c.pathError)) {
    std::size_t i = 0;
    for (; fileName[i] != '\0' && i + 1 < sizeof c.fileName; ++i) c.fileName[i] = fileName[i];
    c.fileName[i] = '\0';
    c.pathFailed = fileName[i] != '\0'; // the name as given does not fit either
  }
  return c;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

UnitConnection& connectionFor(std::int32_t unit) {
  if (unit == defaultUnit) return console();
  checkUnitNumber(unit);
  if (UnitConnection* c = findConnection(unit)) return *c;
  TextBuffer<16> name; // the unit number, then the NUL that ends it
  name.appendInteger(unit);
  name.append('\0');
  if (const char* fileName = platform::environmentValue(name.view().data())) {
    return connectFile(unit, fileName);
  }
  return console();
}

void openFileOf(UnitConnection& c) {
  LineText detail;
  detail.append(c.fileName);
  if (c.readOnly) failRun(FailureCause::readOnlyFile, detail.view());
  if (c.pathFailed) failRun(FailureCause::cannotOpen, detail.view(), &c.pathError);
  // What waits in the console buffer goes out first: standard output may be
  // this very file, and those bytes written later would land over its records.
  writeOutConsoleBuffer();
  platform::SystemError error;
  c.file = platform::openFile(c.fileName, error);
  if (c.file == platform::kNoFile) failRun(FailureCause::cannotOpen, detail.view(), &error);
  c.opened = true;
  // A file that is the file of a descriptor the program was started with
  // (">TEST.REZ", "/dev/stdout", ">>build.log", "/dev/fd/3" with "3>>log")
  // belongs to the shell that opened it: it is neither emptied nor cut, and
  // its records go through that descriptor, at its position and in its
  // append mode, after what it holds.
  c.through = platform::inheritedWriterOf(c.file);
  if (inherited(c.through)) return;
  // An older file is emptied before anything is written to it: from here on
  // it holds a prefix of the new records, never new bytes over old ones,
  // whatever stops the run (a size limit, a failed write, a kill). The file
  // is still cut behind the first record, as it is for every open file.
  if (!platform::cutFileAtPosition(c.file, error)) {
    failRun(FailureCause::writeFailed, detail.view(), &error);
  }
  c.cutPending = true;
}

// Removes the connection at index from the table, keeping the order of the rest.
void removeConnection(int index) {
  for (int i = index; i + 1 < connectionCount; ++i) connections[i] = connections[i + 1];
  --connectionCount;
}

// Writes out and closes a file connection and removes it from the table. A
// write that fails while the run goes on ends it, and the failure's closing
// closes this connection; a close that fails removes the connection first,
// so that the failure's closing does not close it twice.
void disconnect(int index) {
  UnitConnection& c = connections[index];
  if (c.channel == Channel::file && c.opened) {
    flush(c);
    // A file that is standard output's has its records in the console buffer.
    if (c.through.standardOutput) writeOutConsoleBuffer();
    c.opened = false;
    platform::SystemError error;
    if (!platform::closeFile(c.file, error)) {
      LineText detail;
      detail.append(c.fileName);
      removeConnection(index);
      failUnitStep(FailureCause::closeFailed, detail.view(), &error);
      return;
    }
  }
  removeConnection(index);
}

// Closing down: the run ends once, normally (endRun) or at its first
// failure (failRun), and closes the connections on the way.

void writeOutConsoleBuffer() {
  if (connectionCount > 0) flush(connections[0]);
}

// Writes out and closes every connection, the most recent first; the console
// connection only has its buffer written out. Best-effort, as units.h says.
void closeEveryUnit() {
  while (connectionCount > 1) disconnect(connectionCount - 1);
  writeOutConsoleBuffer();
}

// Writes the failure line after every record handed over before it: what the
// console buffer holds goes out first. A failure of that write is reported
// on its own line before this one.
void reportFailure(FailureCause cause, std::string_view detail,
                   const platform::SystemError* error) {
  writeOutConsoleBuffer();
  writeFailureLine(cause, detail, error);
}

void failUnitStep(FailureCause cause, std::string_view detail, const platform::SystemError* error) {
  if (state == RunState::running) failRun(cause, detail, error);
  reportFailure(cause, detail, error);
  state = RunState::closingFailed;
}

} // namespace

void writeRecord(std::int32_t unit, std::string_view text) {
  platform::checkFloatingPointFlags(); // no record leaves after a fault
  UnitConnection& c = connectionFor(unit);
  if (text.size() > static_cast<std::size_t>(kRecordLength)) {
    LineText detail;
    detail.append("unit ");
    detail.appendInteger(unit);
    failRun(FailureCause::recordOverflow, detail.view());
  }
  if (c.channel == Channel::file && !c.opened) openFileOf(c);

  // One file, one copy of the report: a unit whose file is an inherited
  // descriptor's marks that descriptor, and the console unit's records (the
  // console copy) that would reach the same file again are left out.
  const platform::InheritedWriter writer = writerOf(c);
  if (inherited(writer)) {
    if (unit == kConsoleUnit && holdsUnitRecords(writer)) return;
    if (c.channel == Channel::file && unit != kConsoleUnit && !holdsUnitRecords(writer) &&
        holdingCount < kMaxConnections) {
      holdingUnitRecords[holdingCount++] = writer;
    }
  }

  TextBuffer<kRecordLength + 2> line;
  line.append(text);
  line.append("\r\n");
  // Standard output's file takes its records through the console buffer, in
  // order with the banner and everything else written there.
  append(writer.standardOutput ? console() : c, line.view().data(), line.size());

  if (c.cutPending) {
    flush(c);
    platform::SystemError error;
    if (!platform::cutFileAtPosition(c.file, error)) {
      LineText detail;
      detail.append(c.fileName);
      failRun(FailureCause::writeFailed, detail.view(), &error);
    }
    c.cutPending = false;
  }
}

void openUnit(std::int32_t unit, std::string_view fileName) {
  checkUnitNumber(unit);
  connectFile(unit, trimBlanks(fileName));
}

void closeUnit(std::int32_t unit) {
  if (unit < 0) checkUnitNumber(unit);
  for (int i = 1; i < connectionCount; ++i) {
    if (connections[i].unit == unit) {
      disconnect(i);
      return;
    }
  }
}

void endRun() {
  platform::checkFloatingPointFlags(); // no normal end after a fault
  if (state == RunState::running) state = RunState::closing;
  closeEveryUnit();
  platform::exitProcess(state == RunState::closing ? 0 : 1);
}

void failRun(FailureCause cause, std::string_view detail, const platform::SystemError* error) {
  if (state != RunState::running) {
    reportFailure(cause, detail, error);
    platform::exitProcess(1);
  }
  state = RunState::closingFailed;
  reportFailure(cause, detail, error);
  closeEveryUnit();
  platform::exitProcess(1);
}

void failOnFloatingPointFault(platform::FloatingPointFault fault) {
  switch (fault) {
  case platform::FloatingPointFault::divisionByZero: failRun(FailureCause::divisionByZero);
  case platform::FloatingPointFault::overflow: failRun(FailureCause::overflow);
  case platform::FloatingPointFault::invalidOperation: failRun(FailureCause::invalidOperation);
  }
  failRun(FailureCause::invalidOperation);
}

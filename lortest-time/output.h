// Where lortest-time's text goes, and how its lines end.
//
// Texts are built with "\n" at the end of each line; a TextSink hands them
// on with each "\n" turned into the system's line end
// (platform::textLineEnd: LF on POSIX systems, CR LF on Windows), as the
// system's own tools end their lines. lortest's report, whose records end in
// CR LF everywhere, is not written here.
//
// The program's sinks are standard output and the file of --out; tests make
// their own from a function. A write that fails ends the run through failRun
// with its failure line (report/units.h): exit status 1.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"
#include "report/text_buffer.h"

class TextSink {
public:
  // Takes the bytes of a text whose lines are ended as the system ends them.
  using Deliver = void (*)(void* context, std::string_view bytes);

  TextSink(Deliver deliver, void* context, std::string_view lineEnd)
      : deliver_(deliver), context_(context), lineEnd_(lineEnd) {}
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;
  ~TextSink() { flush(); }

  // Appends text, its "\n" turned into the line end. Held until the buffer
  // fills or flush().
  void put(std::string_view text);
  // Hands on what is held.
  void flush();

private:
  void putByte(char c);

  Deliver deliver_;
  void* context_;
  std::string_view lineEnd_;
  TextBuffer<4096> held_;
};

// Standard output, which ends the run on a failed write.
void deliverToStandardOutput(void* context, std::string_view bytes);

// A file written from its start and cut behind what was written, for --out.
// Opening it ends the run with FI-02 when it cannot be created or opened,
// writing with WR-01 or WR-02, closing with FI-03, each naming the file.
struct OutputFile {
  const char* path;
  platform::FileHandle handle;
};
OutputFile openOutputFile(const char* path);
void deliverToFile(void* context, std::string_view bytes); // context: OutputFile*
void closeOutputFile(OutputFile& file);

/*
 * Delivers lortest-time's text. A TextSink gathers bytes in its buffer, turning each "\n" into its
 * line end, and hands each buffer on to a Deliver function with its context. The two Deliver
 * functions write to standard output or to an OutputFile; any short write ends the run.
 * closeOutputFile cuts the file at the current position, so the sink must be flushed before
 * closing.
 */
#include "lortest-time/output.h"

#include "platform/platform.h"
#include "report/units.h"

namespace {

// Ends the run unless the write delivered every byte.
void checkWritten(const platform::WriteResult& result, std::size_t count, std::string_view what) {
  if (result.written == count) return;
  // A failure reported by the system is passed on with its error; a short write without one is
  // taken as a full disk, as in "3000 of 4096 bytes written to standard output".
  if (result.failed) failRun(FailureCause::writeFailed, what, &result.error);
  TextBuffer<kPathCapacity + 64> detail;
  detail.appendInteger(static_cast<std::int64_t>(result.written));
  detail.append(" of ");
  detail.appendInteger(static_cast<std::int64_t>(count));
  detail.append(" bytes written to ");
  detail.append(what);
  failRun(FailureCause::diskFull, detail.view());
}

} // namespace

void TextSink::putByte(char c) {
  // Room for a whole line end, such as the two bytes of CR LF, is made before any byte, so the
  // append below never overruns.
  if (!held_.fits(lineEnd_.size())) flush();
  if (c == '\n') {
    held_.append(lineEnd_);
  } else {
    held_.append(c);
  }
}

void TextSink::put(std::string_view text) {
  for (const char c : text) putByte(c);
}

void TextSink::flush() {
  if (held_.empty()) return;
  deliver_(context_, held_.view());
  held_.clear();
}

void deliverToStandardOutput(void*, std::string_view bytes) {
  checkWritten(platform::writeStandardOutput(bytes.data(), bytes.size()), bytes.size(),
               "standard output");
}

OutputFile openOutputFile(const char* path) {
  platform::SystemError error;
  const platform::FileHandle handle = platform::openFile(path, error);
  if (handle == platform::kNoFile) failRun(FailureCause::cannotOpen, path, &error);
  return {path, handle};
}

void deliverToFile(void* context, std::string_view bytes) {
  const auto* file = static_cast<const OutputFile*>(context);
  checkWritten(platform::writeFile(file->handle, bytes.data(), bytes.size()), bytes.size(),
               file->path);
}

void closeOutputFile(OutputFile& file) {
  platform::SystemError error;
  // Cutting removes what an older, longer file had beyond the bytes just written; with ||, the
  // error reported is that of the first step that fails.
  if (!platform::cutFileAtPosition(file.handle, error) ||
      !platform::closeFile(file.handle, error)) {
    failRun(FailureCause::closeFailed, file.path, &error);
  }
}

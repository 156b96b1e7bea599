/*
 * Reads lortest's command line and answers --help, --version or a wrong argument before the test
 * runs. All its texts are string literals joined at compile time with the system's line end.
 * answerProgramArguments returns only for a run; otherwise it writes its text and ends the process
 * with 0, 1 or 2.
 */
#include "lortest/arguments.h"

#include "platform/platform.h"

// The line end and how a setting is given, as the system's own tools have them.
#if defined(_WIN32)
#define LORTEST_EOL "\r\n"
// The example shows how each system's shell sets a variable whose name has a dot: cmd's set on
// Windows, env elsewhere.
#define LORTEST_SETTING_EXAMPLE "in cmd: set TEST.REZ=out.txt"
#else
#define LORTEST_EOL "\n"
#define LORTEST_SETTING_EXAMPLE "env TEST.REZ=out.txt lortest"
#endif

#define LORTEST_USAGE "usage: lortest [--help | --version]" LORTEST_EOL

ProgramRequest readProgramArguments(int count, const char* const* arguments) {
  // No argument, or only the program's name, asks for the run.
  if (count <= 1) return ProgramRequest::run;
  // Any two arguments are refused, even "--help --help".
  if (count > 2) return ProgramRequest::usageError;
  const std::string_view option = arguments[1];
  if (option == "--help") return ProgramRequest::help;
  if (option == "--version") return ProgramRequest::version;
  return ProgramRequest::usageError;
}

std::string_view programHelpText() {
  // The help text begins with the usage line itself, so its first line matches the usage error.
  return LORTEST_USAGE
      "Solves one fixed linear system (the five-point operator on a 50 by 50" LORTEST_EOL
      "grid) by successive line over-relaxation, times the solve and writes a" LORTEST_EOL
      "fixed report to the file TEST.REZ in the current folder and to the" LORTEST_EOL
      "console. A run takes no argument and reads no input." LORTEST_EOL LORTEST_EOL
      "  --help     this text, then exits" LORTEST_EOL
      "  --version  the version, then exits" LORTEST_EOL LORTEST_EOL
      "Settings, as environment variables (" LORTEST_SETTING_EXAMPLE "):" LORTEST_EOL
      "  TEST.REZ=FILE  the report goes to FILE instead of TEST.REZ" LORTEST_EOL
      "  6=FILE         the console's copy of the report goes to FILE" LORTEST_EOL LORTEST_EOL
      "An existing report file is emptied when the run opens it. Exit status:" LORTEST_EOL
      "0 after a normal run, 1 after a failure (one *ERR* line), 2 for a wrong" LORTEST_EOL
      "argument. The manual: man lortest; the README explains the report." LORTEST_EOL;
}

std::string_view programVersionText() {
  // LORTEST_VERSION is joined at compile time, so it must expand to a string literal.
  return "lortest (lortest) " LORTEST_VERSION LORTEST_EOL
         "Copyright (c) 2026 the lortest developers" LORTEST_EOL
         "License MIT: <https://opensource.org/licenses/MIT>" LORTEST_EOL
         "This is free software: you are free to change and redistribute it." LORTEST_EOL
         "There is NO WARRANTY, to the extent permitted by law." LORTEST_EOL;
}

std::string_view programUsageLine() { return LORTEST_USAGE; }

void answerProgramArguments(int count, const char* const* arguments) {
  std::string_view text;
  switch (readProgramArguments(count, arguments)) {
  case ProgramRequest::run: return;
  case ProgramRequest::help: text = programHelpText(); break;
  case ProgramRequest::version: text = programVersionText(); break;
  case ProgramRequest::usageError:
    text = programUsageLine();
    // The result of this write is not checked; the status is 2 either way.
    platform::writeStandardError(text.data(), text.size());
    platform::exitProcess(2);
  }
  const platform::WriteResult result = platform::writeStandardOutput(text.data(), text.size());
  // A failed or partial write of the answer changes the status from 0 to 1.
  platform::exitProcess(result.failed || result.written != text.size() ? 1 : 0);
}

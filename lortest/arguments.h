// The program's command line. Without an argument the program runs its test
// (lortest/run.h). It also answers
//
//   --help     a short usage: what the program does, its two settings, the
//              files it writes and where its manual is
//   --version  "lortest (lortest) X.Y.Z", then the copyright and the licence
//
// on standard output, and ends with status 0. Anything else (an unknown
// argument, or more than one) is a usage error: the usage line on standard
// error and status 2. None of these opens, creates or changes a file, so an
// argument given by mistake never costs the last report.
//
// Lines end as the system's own tools end them: CR LF on Windows, LF
// elsewhere. (The report's records end in CR LF everywhere: report/units.h.)
#pragma once

#include <string_view>

// What the command line asks for.
enum class ProgramRequest { run, help, version, usageError };

// Reads arguments[1..count), as main receives them (arguments[0] is the
// program's name and is not read).
ProgramRequest readProgramArguments(int count, const char* const* arguments);

// The texts that answer a request, each line ended as above. The usage error
// is the one line "usage: lortest [--help | --version]".
std::string_view programHelpText();
std::string_view programVersionText();
std::string_view programUsageLine();

// Answers a request other than run: writes its text through the platform
// layer and ends the process: status 0, 1 when the text could not be written
// whole, 2 for a usage error. Returns
// only when the command line asks for the run.
void answerProgramArguments(int count, const char* const* arguments);

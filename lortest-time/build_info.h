// What the build put into lortest-time: its version and how it was compiled,
// for --version, --help and the context of its JSON. Each text is set by the
// build (lortest-time/CMakeLists.txt) and is plain printable ASCII.
#pragma once

#include <string_view>

// The version of the release, "1.0.0": the project's version in the build.
std::string_view buildVersion();

// The compiler ("GNU 12.2.0"), the flags that shape the code (the build
// type's and the floating-point ones), and the build type ("Release").
std::string_view buildCompiler();
std::string_view buildCompilerFlags();
std::string_view buildType();

// Where to report a problem: the project's home page.
std::string_view bugReportAddress();

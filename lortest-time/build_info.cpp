/*
 * Returns each text that the build defines as a macro, as a view over that string literal.
 */
#include "lortest-time/build_info.h"

std::string_view buildVersion() { return LORTEST_VERSION; }
std::string_view buildCompiler() { return LORTEST_COMPILER; }
std::string_view buildCompilerFlags() { return LORTEST_COMPILER_FLAGS; }
std::string_view buildType() { return LORTEST_BUILD_TYPE; }
std::string_view bugReportAddress() { return LORTEST_BUG_ADDRESS; }

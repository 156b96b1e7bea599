// The run sequence of the test program, from the banner to the normal end.
#pragma once

// Runs the whole test once and ends the process; does not return.
[[noreturn]] void runTest();

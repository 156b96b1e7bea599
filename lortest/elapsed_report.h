// The record that reports the stopwatch's reading (timing/stopwatch.h).
#pragma once

#include <cstdint>

// Writes " TIMER = ", the stopwatch's elapsed in F15.2, " SEC" as one record
// to unit (kTimerLine). A unit outside 1..99 is replaced by 6, the
// console unit, also in the caller's variable, so that the variable names the
// unit that took the record and a caller that writes on through it follows
// the record to the console. Reads no clock.
void reportElapsed(std::int32_t& unit);

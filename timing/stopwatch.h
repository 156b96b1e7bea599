// A stopwatch on the local time of day, in seconds with hundredths. The
// record that reports its reading is lortest/elapsed_report.h's.
#pragma once

#include <cstdint>

// The stopwatch of the run, in static storage.
struct Stopwatch {
  double elapsed;   // stopTime - startTime, in seconds (see stopStopwatch)
  double startTime; // local time of day at the start, seconds since midnight
  double stopTime;  // local time of day at the stop, seconds since midnight
};

// A reading of the local time of day.
struct TimeOfDay {
  std::int16_t hours;      // 0..23
  std::int16_t minutes;    // 0..59
  std::int16_t seconds;    // 0..59
  std::int16_t hundredths; // 0..99: milliseconds / 10, remainder dropped
};

// The one stopwatch of the run.
const Stopwatch& theStopwatch();

// A reading with hundredths from one with milliseconds (remainder dropped).
TimeOfDay timeOfDayFromMilliseconds(std::int16_t hours, std::int16_t minutes, std::int16_t seconds,
                                    std::int16_t milliseconds);

// The current local time of day from the platform clock (or the source set
// by setTimeOfDaySource).
TimeOfDay localTimeOfDay();

// Replaces the clock, for tests; nullptr restores the platform clock.
void setTimeOfDaySource(TimeOfDay (*source)());

// Replaces the monotonic clock (nanoseconds, platform::monotonicNanoseconds)
// that stopStopwatch checks the local time against, for tests; nullptr
// restores the platform's.
void setMonotonicSource(std::int64_t (*source)());

// Seconds since midnight of one reading: ((h*3600.0 + m*60.0) + s) + hs/100.0,
// rounded after every operation. 23:59:59.99 gives 86399.99 as rounded.
double secondsOfDay();

// Stores secondsOfDay() into seconds.
void readClock(double& seconds);

// Reads the clock into startTime and copies it into seconds. Reads the
// monotonic clock beside it.
void startStopwatch(double& seconds);

// Reads the clock into stopTime, sets elapsed = stopTime - startTime and
// stores it into seconds. A run that passes local midnight (stopTime below
// startTime) gets (stopTime - startTime) + 86400.0 instead of a negative time.
//
// The monotonic clock, read beside the two readings, checks that rule: when
// the time it shows differs from elapsed by more than a second, the local
// clock was set or its zone changed during the run (a daylight-saving switch
// would give 82800.01, a clock stepped back 10 ms 86399.99), and elapsed is
// the monotonic time instead, in seconds with hundredths, the rest dropped as
// the local time's milliseconds are: whole seconds + (hundredths / 100.0).
void stopStopwatch(double& seconds);

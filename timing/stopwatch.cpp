/*
 * Keeps the run's one stopwatch in file-level state: startStopwatch stores a local time-of-day
 * reading and a monotonic one, and stopStopwatch subtracts both pairs, taking the monotonic span
 * when the two disagree by more than a second. Each clock read checks its replacement function
 * pointer first. A stop relies on a preceding start, since it subtracts the stored start values.
 */
#include "timing/stopwatch.h"

#include "platform/platform.h"

namespace {

Stopwatch stopwatch;                         // the stopwatch of the run
TimeOfDay (*timeSource)() = nullptr;         // a replacement clock, or none
std::int64_t (*monotonicSource)() = nullptr; // a replacement monotonic clock, or none
std::int64_t monotonicStart = 0;             // the monotonic reading beside startTime, ns
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMostDisagreement = 1.0; // seconds between the two clocks' times

std::int64_t monotonicNow() {
  return monotonicSource != nullptr ? monotonicSource() : platform::monotonicNanoseconds();
}

// A span of the monotonic clock in seconds with hundredths, the rest dropped.
double secondsWithHundredths(std::int64_t nanoseconds) {
  // Also keeps a replaced monotonic source that steps back from yielding a negative span.
  if (nanoseconds < 0) nanoseconds = 0; // a monotonic clock never goes back
  const std::int64_t seconds = nanoseconds / 1000000000;
  // Example: 1234567890 ns gives 1 second and 23 hundredths, so 1.23.
  const std::int64_t hundredths = nanoseconds % 1000000000 / 10000000;
  return static_cast<double>(seconds) + (static_cast<double>(hundredths) / 100.0);
}

} // namespace

const Stopwatch& theStopwatch() { return stopwatch; }

void setTimeOfDaySource(TimeOfDay (*source)()) { timeSource = source; }

void setMonotonicSource(std::int64_t (*source)()) { monotonicSource = source; }

TimeOfDay timeOfDayFromMilliseconds(std::int16_t hours, std::int16_t minutes, std::int16_t seconds,
                                    std::int16_t milliseconds) {
  // Integer division truncates: 999 ms becomes 99 hundredths.
  return {hours, minutes, seconds, static_cast<std::int16_t>(milliseconds / 10)};
}

TimeOfDay localTimeOfDay() {
  if (timeSource != nullptr) return timeSource();
  const platform::LocalTime now = platform::localTime();
  return timeOfDayFromMilliseconds(now.hours, now.minutes, now.seconds, now.milliseconds);
}

double secondsOfDay() {
  const TimeOfDay now = localTimeOfDay();
  const double a = now.hours * 3600.0;
  const double b = now.minutes * 60.0;
  const double s = (a + b) + now.seconds;
  return s + (now.hundredths / 100.0);
}

void readClock(double& seconds) { seconds = secondsOfDay(); }

void startStopwatch(double& seconds) {
  readClock(stopwatch.startTime);
  monotonicStart = monotonicNow();
  seconds = stopwatch.startTime;
}

void stopStopwatch(double& seconds) {
  // Reads the monotonic clock before the local one, the reverse of startStopwatch's order.
  const std::int64_t monotonicStop = monotonicNow();
  readClock(stopwatch.stopTime);
  stopwatch.elapsed = stopwatch.stopTime - stopwatch.startTime;
  // Example: start 86399.50, stop 0.20 gives -86399.30, then about 0.70 after adding a day.
  if (stopwatch.stopTime < stopwatch.startTime)
    stopwatch.elapsed = stopwatch.elapsed + kSecondsPerDay;
  const double monotonic = secondsWithHundredths(monotonicStop - monotonicStart);
  const double disagreement = stopwatch.elapsed - monotonic;
  // Example: a local span of 3600.50 against a monotonic 0.50 disagrees by 3600, so 0.50 is kept.
  if (disagreement > kMostDisagreement || disagreement < -kMostDisagreement)
    stopwatch.elapsed = monotonic;
  seconds = stopwatch.elapsed;
}

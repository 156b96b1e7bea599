#include "timing/stopwatch.h"

#include "platform/platform.h"
#include "report/format_list.h"

namespace {

Stopwatch stopwatch;                 // the stopwatch of the run
TimeOfDay (*timeSource)() = nullptr; // a replacement clock, or none
constexpr double kSecondsPerDay = 86400.0;

} // namespace

const Stopwatch& theStopwatch() { return stopwatch; }

void setTimeOfDaySource(TimeOfDay (*source)()) { timeSource = source; }

TimeOfDay timeOfDayFromMilliseconds(std::int16_t hours, std::int16_t minutes, std::int16_t seconds,
                                    std::int16_t milliseconds) {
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
  seconds = stopwatch.startTime;
}

void stopStopwatch(double& seconds) {
  readClock(stopwatch.stopTime);
  stopwatch.elapsed = stopwatch.stopTime - stopwatch.startTime;
  if (stopwatch.stopTime < stopwatch.startTime)
    stopwatch.elapsed = stopwatch.elapsed + kSecondsPerDay;
  seconds = stopwatch.elapsed;
}

void reportElapsed(std::int32_t& unit) {
  if (unit < 1 || unit > 99) unit = 6;
  const double values[] = {stopwatch.elapsed};
  writeFormatted(unit, timerLineFormat, values);
}

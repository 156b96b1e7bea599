// What lortest-time makes of the times of repeated solves: how long to keep
// solving, and the median, mean, extremes and spread of the times taken.
//
// Times are whole nanoseconds of the platform's monotonic clock. Pure: no
// clock is read here, nothing is allocated, nothing is kept.
#pragma once

#include <cstdint>

// How many solves of one path to time: at least minSolves, and more until
// the solves timed add up to minNanoseconds, but never more than maxSolves.
struct TimingBudget {
  int minSolves;               // solves timed whatever they take
  std::int64_t minNanoseconds; // timed solve time to reach, summed over the solves
  int maxSolves;               // solves kept at most (the room for their times)
};

// Room for the times of one path.
inline constexpr int kMaxTimedSolves = 10000;

// Solves timed whatever they take.
inline constexpr int kMinTimedSolves = 3;

// About a second of solving per path, and at least three solves where a solve
// takes longer (the plain solver under an emulator).
inline constexpr TimingBudget kTimingBudget{kMinTimedSolves, 1000000000, kMaxTimedSolves};

// The budget of --min-time: seconds of solving per path, as nanoseconds.
constexpr TimingBudget budgetOf(std::int64_t minNanoseconds) {
  return {kMinTimedSolves, minNanoseconds, kMaxTimedSolves};
}

// True while a path that has timed `solves` solves taking `spentNanoseconds`
// in all needs another one under budget.
bool moreSolvesNeeded(int solves, std::int64_t spentNanoseconds, const TimingBudget& budget);

// Twice the median of times[0..count): twice the middle time for an odd
// count, the sum of the two middle times for an even one, so that the
// result stays a whole number. Sorts the times in place.
// Precondition: count >= 1.
std::int64_t twiceMedian(std::int64_t* times, int count);

// What the times of one path come to, in whole nanoseconds or, where the
// value has a fraction, in thousandths of a nanosecond.
struct SampleSummary {
  std::int64_t twiceMedian;          // twiceMedian() of the times
  std::int64_t fastest;              // the shortest time
  std::int64_t slowest;              // the longest time
  std::int64_t meanThousandths;      // the mean, rounded to the nearest thousandth
  std::int64_t deviationThousandths; // the sample standard deviation (n - 1 in the
                                     // divisor; 0 for one time), rounded likewise
};

// The summary of times[0..count), which are left as they are; sorted is room
// for count times, which it holds sorted afterwards. Precondition: count >= 1.
SampleSummary summarizeSamples(const std::int64_t* times, int count, std::int64_t* sorted);

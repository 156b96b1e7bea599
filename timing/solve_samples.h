// What lortest-time makes of the times of repeated solves: how long to keep
// solving, and the median of the times taken.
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

// About a second of solving per path, and at least three solves where a solve
// takes longer (the plain solver under an emulator).
inline constexpr TimingBudget kTimingBudget{3, 1000000000, kMaxTimedSolves};

// True while a path that has timed `solves` solves taking `spentNanoseconds`
// in all needs another one under budget.
bool moreSolvesNeeded(int solves, std::int64_t spentNanoseconds, const TimingBudget& budget);

// Twice the median of times[0..count): twice the middle time for an odd
// count, the sum of the two middle times for an even one, so that the
// result stays a whole number. Sorts the times in place.
// Precondition: count >= 1.
std::int64_t twiceMedian(std::int64_t* times, int count);

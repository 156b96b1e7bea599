/*
 * Pure arithmetic on solve times. moreSolvesNeeded decides when timing one path stops, and
 * twiceMedian sorts and keeps the median as a whole number. summarizeSamples copies the times into
 * caller room, takes the median and extremes from the sorted copy, and takes the mean and
 * deviation from the originals.
 */
#include "lortest-time/solve_samples.h"

#include <algorithm>
#include <cassert>
#include <cmath>

bool moreSolvesNeeded(int solves, std::int64_t spentNanoseconds, const TimingBudget& budget) {
  // maxSolves is tested first, so the room for times is never exceeded. With kTimingBudget, 400 ms
  // solves stop after three, since 1.2 s has been spent.
  if (solves >= budget.maxSolves) return false;
  return solves < budget.minSolves || spentNanoseconds < budget.minNanoseconds;
}

std::int64_t twiceMedian(std::int64_t* times, int count) {
  assert(count >= 1);
  std::sort(times, times + count);
  const int middle = count / 2;
  // For 5 times, middle is 2 and the result is 2 * times[2]; for 4 times it is times[1] +
  // times[2].
  if (count % 2 == 1) return 2 * times[middle];
  return times[middle - 1] + times[middle];
}

SampleSummary summarizeSamples(const std::int64_t* times, int count, std::int64_t* sorted) {
  assert(count >= 1);
  std::copy(times, times + count, sorted);
  SampleSummary summary{};
  summary.twiceMedian = twiceMedian(sorted, count);
  summary.fastest = sorted[0];
  summary.slowest = sorted[count - 1];

  // The mean in whole arithmetic: quotient and remainder, the remainder's
  // thousandths rounded half up. The remainder is below count, so nothing
  // overflows.
  std::int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += times[i];
  const std::int64_t quotient = sum / count;
  const std::int64_t remainder = sum % count;
  // Times 1, 2, 2 sum to 5, giving quotient 1 and remainder 2, then (2000 + 1) / 3 = 667, so the
  // mean is 1667 thousandths.
  summary.meanThousandths = quotient * 1000 + (remainder * 1000 + count / 2) / count;

  // The spread in double arithmetic around the exact mean's double.
  if (count > 1) {
    const double mean =
        static_cast<double>(quotient) + static_cast<double>(remainder) / static_cast<double>(count);
    double squares = 0.0;
    for (int i = 0; i < count; ++i) {
      const double difference = static_cast<double>(times[i]) - mean;
      squares = squares + difference * difference;
    }
    const double deviation = std::sqrt(squares / static_cast<double>(count - 1));
    // llround rounds halves away from zero.
    summary.deviationThousandths = std::llround(deviation * 1000.0);
  }
  return summary;
}

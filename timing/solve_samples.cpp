/*
 * Decides when a TimingBudget needs another timed solve, with maxSolves outranking both minimums,
 * and reduces the sorted times to twice their median.
 */
#include "timing/solve_samples.h"

#include <algorithm>
#include <cassert>

bool moreSolvesNeeded(int solves, std::int64_t spentNanoseconds, const TimingBudget& budget) {
  if (solves >= budget.maxSolves) return false;
  return solves < budget.minSolves || spentNanoseconds < budget.minNanoseconds;
}

std::int64_t twiceMedian(std::int64_t* times, int count) {
  assert(count >= 1);
  std::sort(times, times + count);
  const int middle = count / 2;
  if (count % 2 == 1) return 2 * times[middle];
  return times[middle - 1] + times[middle];
}

// Loading the lane solver's store from a problem and back, and the count of
// a problem's classes (numerics/lane_solver.h).
#include <bit>
#include <cstddef>
#include <cstdint>

#include "numerics/lane_solver.h"

namespace lane_solver {
namespace {

// The column of line j (counted from 1) of the problem: pivots and ratios
// by the plain solver's operations. Fills the first N positions; nonzero[i]
// says whether the pivot of position i is not zero.
void lineColumn(const GridProblem& problem, int j, double (&column)[kLineLength][kCoefficientCount],
                bool (&nonzero)[kLineLength]) {
  const int n = problem.N;
  double ratio = 0.0;
  for (int i = 1; i <= n; ++i) {
    const int k = gridIndex(i, j, n);
    const double pivot = i == 1 ? problem.diag[k] : problem.diag[k] - problem.along[k - 1] * ratio;
    ratio = pivot == 0.0 ? 0.0 : problem.along[k] / pivot;
    double* const c = column[i - 1];
    c[kRhs] = problem.rhs[k];
    c[kCouplingAbove] = j == 1 ? 0.0 : problem.across[k - n];
    c[kCouplingBelow] = j == problem.M ? 0.0 : problem.across[k];
    c[kAlongBefore] = i == 1 || pivot == 0.0 ? 0.0 : problem.along[k - 1];
    c[kPivot] = pivot == 0.0 ? 1.0 : pivot;
    c[kRatio] = ratio;
    nonzero[i - 1] = pivot != 0.0;
  }
}

// The column of a pad lane: nothing to add, pivot 1.0, a zero pivot.
void padColumn(int n, double (&column)[kLineLength][kCoefficientCount]) {
  for (int i = 0; i < n; ++i) {
    for (double& value : column[i]) value = 0.0;
    column[i][kPivot] = 1.0;
  }
}

// Finds the column among the table's classes (bit for bit, first n
// positions) or adds it as a new class; returns its class, or -1 when the
// table is full.
int classOfColumn(double (&table)[kLineLength][kCoefficientCount][kTableSize], int& classes,
                  int capacity, int n, const double (&column)[kLineLength][kCoefficientCount]) {
  for (int c = 0; c < classes; ++c) {
    bool same = true;
    for (int i = 0; i < n && same; ++i) {
      for (int e = 0; e < kCoefficientCount && same; ++e) {
        same = std::bit_cast<std::uint64_t>(table[i][e][c]) ==
               std::bit_cast<std::uint64_t>(column[i][e]);
      }
    }
    if (same) return c;
  }
  if (classes == capacity) return -1;
  for (int i = 0; i < n; ++i) {
    for (int e = 0; e < kCoefficientCount; ++e) table[i][e][classes] = column[i][e];
  }
  return classes++;
}

// Classes of the problem's lines into the table, the pad lanes' class 0
// first; classOfLine[j-1] for line j. Returns false when there are more
// than capacity.
bool fillTable(const GridProblem& problem, int capacity,
               double (&table)[kLineLength][kCoefficientCount][kTableSize],
               int (&classOfLine)[kLineLength]) {
  double column[kLineLength][kCoefficientCount];
  bool nonzero[kLineLength];
  int classes = 0;
  padColumn(problem.N, column);
  if (classOfColumn(table, classes, capacity, problem.N, column) < 0) return false;
  for (int j = 1; j <= problem.M; ++j) {
    lineColumn(problem, j, column, nonzero);
    classOfLine[j - 1] = classOfColumn(table, classes, capacity, problem.N, column);
    if (classOfLine[j - 1] < 0) return false;
  }
  return true;
}

// The first of the kernel's whole vectors of a row from which on each holds
// lanes of one class, or the count of whole vectors when the last does not.
int firstUniformVector(const std::int64_t (&classOf)[kLaneStride], int width) {
  int from = kLineLanes / width;
  for (; from > 0; --from) {
    const std::int64_t* const lanes = classOf + static_cast<std::ptrdiff_t>(from - 1) * width;
    for (int p = 1; p < width; ++p) {
      if (lanes[p] != lanes[0]) return from;
    }
  }
  return from;
}

} // namespace

void loadStore(Store& store, const GridProblem& problem, const Kernel& kernel) {
  const int n = problem.N;
  const int m = problem.M;
  store.n = n;
  store.alfa = problem.alfa;
  store.precision = problem.precision;

  for (int parity = 0; parity < 2; ++parity) {
    for (int p = 0; p < kLaneStride; ++p) store.classOf[parity][p] = 0;
    for (int i = 0; i < n; ++i) {
      for (int p = 0; p < kLaneStride; ++p) {
        store.x[parity][i][p] = 0.0;
        store.partial[i][p] = 0.0;
      }
      store.nonzero[parity][i] = 0;
    }
  }

  int classOfLine[kLineLength];
  store.fromTable =
      kernel.tableSize > 0 && fillTable(problem, kernel.tableSize, store.table, classOfLine);
  if (!store.fromTable) {
    double pad[kLineLength][kCoefficientCount];
    padColumn(n, pad);
    for (int parity = 0; parity < 2; ++parity) {
      for (int i = 0; i < n; ++i) {
        for (int e = 0; e < kCoefficientCount; ++e) {
          for (int p = 0; p < kLaneStride; ++p) store.rows[parity][i][e][p] = pad[i][e];
        }
      }
    }
  }

  double column[kLineLength][kCoefficientCount];
  bool nonzero[kLineLength];
  for (int j = 1; j <= m; ++j) {
    const int parity = (j - 1) % 2;
    const int lane = (j - 1) / 2;
    lineColumn(problem, j, column, nonzero);
    if (store.fromTable) store.classOf[parity][lane] = classOfLine[j - 1];
    for (int i = 1; i <= n; ++i) {
      store.x[parity][i - 1][lane] = problem.x[gridIndex(i, j, n)];
      if (nonzero[i - 1]) store.nonzero[parity][i - 1] |= 1U << lane;
      if (store.fromTable) continue;
      for (int e = 0; e < kCoefficientCount; ++e) {
        store.rows[parity][i - 1][e][lane] = column[i - 1][e];
      }
    }
  }
  for (int parity = 0; parity < 2; ++parity) {
    store.uniformFrom[parity] = store.fromTable
                                    ? firstUniformVector(store.classOf[parity], kernel.vectorWidth)
                                    : kLineLanes / kernel.vectorWidth;
  }
}

void unloadStore(const Store& store, GridProblem& problem) {
  const int n = problem.N;
  for (int j = 1; j <= problem.M; ++j) {
    for (int i = 1; i <= n; ++i) {
      problem.x[gridIndex(i, j, n)] = store.x[(j - 1) % 2][i - 1][(j - 1) / 2];
    }
  }
}

int classCount(const GridProblem& problem) {
  if (problem.M > kLineLength) return kTableSize + 1; // the plain solver's
  static double table[kLineLength][kCoefficientCount][kTableSize];
  int classOfLine[kLineLength];
  if (!fillTable(problem, kTableSize, table, classOfLine)) return kTableSize + 1;
  int count = 1;
  for (int j = 0; j < problem.M; ++j)
    count = classOfLine[j] + 1 > count ? classOfLine[j] + 1 : count;
  return count;
}

} // namespace lane_solver

// The check of a solution: the operator applied to x, and the sum of squared
// residuals rhs - ax.
#pragma once

#include "numerics/grid_problem.h"

// ax(k) = the sum of the present terms, in this order and rounded after every
// product and every addition:
//   1  across(k-N)*x(k-N)  unless k is in the first line
//   2  along(k-1)*x(k-1)   unless k is the first point of its line
//   3  diag(k)*x(k)        always
//   4  along(k)*x(k+1)     unless k is the last point of its line
//   5  across(k)*x(k+N)    unless k is in the last line
// Lines are runs of N indices; the last line begins at NN-N+1. With M < 2
// only the first line is computed, without term 5. Writes ax[0..NN-1].
void applyOperator(GridProblem& problem);

// Sum over j = 1..M, i = 1..N (index i + 50*(j-1)) of d*d with d = rhs - ax,
// accumulated in that order from 0.0. Reads rhs and ax; keeps nothing. The
// index takes the arrays' line length 50, not N, as the assembly does, so the
// sum reads the points the assembly wrote (grid_problem.h says why both
// indexings are kept).
double sumSquaredResidual(const GridProblem& problem);

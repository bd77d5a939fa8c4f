// OSINV: inverts a small square matrix in place by Gauss-Jordan elimination with full pivoting
// and returns its determinant (capped at 1.0E10; exactly 0 when a pivot is below 1.0E-8).
// Reads and writes no record.
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/limits.hpp"
#include "electronic/electronic.hpp"

namespace quorb {
namespace {

struct OsinvState {
    // work space, rewritten at every call
    int pivotRow[MAX_ORBITALS + 1]{};
    int pivotColumn[MAX_ORBITALS + 1]{};
};
OsinvState state;

}  // namespace

void OSINV(MatView a, int n, double& determinant) {
    QUORB_BOUNDS(n <= MAX_ORBITALS);
    determinant = 1.0;
    for (int k = 1; k <= n; ++k) {
        // Pivot: the largest element of the remaining block, column by column.
        double pivot = a(k, k);
        int row = k, column = k;
        for (int j = k; j <= n; ++j)
            for (int i = k; i <= n; ++i)
                if (std::abs(a(i, j)) > std::abs(pivot)) {
                    pivot = a(i, j);
                    row = i;
                    column = j;
                }
        state.pivotRow[k] = row;
        state.pivotColumn[k] = column;
        // Bring it to (k, k); the elements moved away from row or column k change sign.
        if (row != k)
            for (int j = 1; j <= n; ++j) {
                const double hold = -a(k, j);
                a(k, j) = a(row, j);
                a(row, j) = hold;
            }
        if (column != k)
            for (int i = 1; i <= n; ++i) {
                const double hold = -a(i, k);
                a(i, k) = a(i, column);
                a(i, column) = hold;
            }
        if (std::abs(pivot) < 1.0e-8) {
            determinant = 0.0;
            return;
        }
        for (int i = 1; i <= n; ++i)
            if (i != k) a(i, k) /= -pivot;
        for (int j = 1; j <= n; ++j) {
            if (j == k) continue;
            const double akj = a(k, j);
            for (int i = 1; i <= n; ++i)
                if (i != k) a(i, j) += a(i, k) * akj;
        }
        for (int j = 1; j <= n; ++j)
            if (j != k) a(k, j) /= pivot;
        determinant = std::min(determinant * pivot, 1.0e10);
        a(k, k) = 1.0 / pivot;
    }
    // Undo the exchanges in reverse order, rows becoming columns and columns rows.
    for (int k = n - 1; k >= 1; --k) {
        const int row = state.pivotRow[k];
        if (row > k)
            for (int j = 1; j <= n; ++j) {
                const double hold = a(j, k);
                a(j, k) = -a(j, row);
                a(j, row) = hold;
            }
        const int column = state.pivotColumn[k];
        if (column > k)
            for (int i = 1; i <= n; ++i) {
                const double hold = a(k, i);
                a(k, i) = -a(column, i);
                a(column, i) = hold;
            }
    }
}

}  // namespace quorb

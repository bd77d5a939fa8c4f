// DENSIT: the packed density matrix from molecular-orbital coefficients, with doubly occupied
// levels, partly filled levels of a common occupancy, and the complement form that sums over the
// empty levels when they are fewer. Reads and writes no record.
#include <algorithm>

#include "electronic/electronic.hpp"
#include "numeric/lanes.hpp"

namespace quorb {
namespace {

void addLevels(ConstMatView c, int n, int from, int to, double weight, PackedView P);

}  // namespace

void DENSIT(ConstMatView c, int n, int nd, int& ns, double f, PackedView P, int mode) {
    ns = std::max(nd, ns);
    const int L = n * (n + 1) / 2;
    QUORB_BOUNDS(P.n < 0 || L <= P.n);
    std::fill(P.p, P.p + L, 0.0);
    if (mode != 2 && nd != 0 && ns > n / 2) {
        // Complement form: 2 x unit matrix minus the empty and the partly empty levels.
        addLevels(c, n, ns + 1, n, -2.0, P);
        addLevels(c, n, nd + 1, ns, -(2.0 - f), P);
        for (int i = 1; i <= n; ++i) P(packedIndex(i, i)) += 2.0;
    } else {
        addLevels(c, n, 1, nd, 2.0, P);
        addLevels(c, n, nd + 1, ns, f, P);
    }
}

namespace {

// P(i, j) += weight x c(i, k) c(j, k) for the levels k = from..to, in ascending k for every
// element. The inner loop runs along columns of c and a row of the packed matrix, four levels at
// a time, so each element of P is loaded and stored once per four levels; the four terms are
// still added one after another, so every element is rounded as in a sum over single levels.
LANE_BODY void addLevelsBody(ConstMatView c, int n, int from, int to, double weight, PackedView P) {
    int k = from;
    for (; k + 3 <= to; k += 4) {
        const double* c0 = c.column(k);
        const double* c1 = c.column(k + 1);
        const double* c2 = c.column(k + 2);
        const double* c3 = c.column(k + 3);
        double* row = P.p;
        for (int i = 1; i <= n; ++i) {
            const double t0 = weight * c0[i - 1];
            const double t1 = weight * c1[i - 1];
            const double t2 = weight * c2[i - 1];
            const double t3 = weight * c3[i - 1];
            for (int j = 0; j < i; ++j) {
                double p = row[j];
                p += t0 * c0[j];
                p += t1 * c1[j];
                p += t2 * c2[j];
                p += t3 * c3[j];
                row[j] = p;
            }
            row += i;
        }
    }
    for (; k <= to; ++k) {
        const double* ck = c.column(k);
        double* row = P.p;
        for (int i = 1; i <= n; ++i) {
            const double t = weight * ck[i - 1];
            for (int j = 0; j < i; ++j) row[j] += t * ck[j];
            row += i;
        }
    }
}

WIDE_TARGET void addLevelsWide(ConstMatView c, int n, int from, int to, double weight, PackedView P) {
    addLevelsBody(c, n, from, to, weight, P);
}

WIDEST_TARGET void addLevelsWidest(ConstMatView c, int n, int from, int to, double weight, PackedView P) {
    addLevelsBody(c, n, from, to, weight, P);
}

void addLevels(ConstMatView c, int n, int from, int to, double weight, PackedView P) {
    if (widestLanes())
        addLevelsWidest(c, n, from, to, weight, P);
    else if (wideLanes())
        addLevelsWide(c, n, from, to, weight, P);
    else
        addLevelsBody(c, n, from, to, weight, P);
}

}  // namespace
}  // namespace quorb

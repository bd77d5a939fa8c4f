// MECIH: the C.I. matrix over the microstates of MICROS, with DIAGI (diagonal energy of one
// microstate) and the off-diagonal element routines AABABC, BABBBC, AABBCD, AABACD, BABBCD.
// Microstates are determinants of their occupied spin orbitals in the order 1 alpha, 1 beta,
// 2 alpha, 2 beta, ...; each element's sign counts the occupied spin orbitals passed.
// Owns no record. Writes SPQR. Reads MICROS, NALMAT, XYIJKL, BASEOC.
#include <cmath>
#include <cstdlib>

#include "common/ci.hpp"
#include "common/format.hpp"
#include "common/stop.hpp"
#include "electronic/ci_records.hpp"
#include "electronic/electronic.hpp"

namespace quorb {

namespace {

double xy(int a, int b, int c, int d) { return XYIJKL(a, b, c, d); }
double sign(int count) { return (count % 2 == 0) ? 1.0 : -1.0; }
int occupied(ConstIntView na, ConstIntView nb, int m) { return na(m) + nb(m); }
int electronsOf(ConstIntView occupation, int n) {
    int total = 0;
    for (int k = 1; k <= n; ++k) total += occupation(k);
    return total;
}
void recordPartner(int J);

}  // namespace

void MECIH(ConstVecView diagonal, PackedView matrix, int activeCount, int configurationCount) {
    const MicrosRecord& mic = MICROS;
    const NalmatRecord& nal = NALMAT;
    SpqrRecord& spqr = SPQR;
    const int n = activeCount;
    for (int I = 1; I <= configurationCount; ++I) {
        spqr.ciLoopI = I;
        spqr.nextCouplingSlot = 2;
        const ConstIntView alphaI(mic.alphaOccupation.ptr() + MAX_ACTIVE_ORBITALS * (I - 1), n);
        const ConstIntView betaI(mic.betaOccupation.ptr() + MAX_ACTIVE_ORBITALS * (I - 1), n);
        for (int J = 1; J <= I; ++J) {
            spqr.ciLoopJ = J;
            const int ij = packedIndex(I, J);
            matrix(ij) = 0.0;
            if (nal.alphaElectronsInConfiguration(I) != nal.alphaElectronsInConfiguration(J)) continue;
            const ConstIntView alphaJ(mic.alphaOccupation.ptr() + MAX_ACTIVE_ORBITALS * (J - 1), n);
            const ConstIntView betaJ(mic.betaOccupation.ptr() + MAX_ACTIVE_ORBITALS * (J - 1), n);
            int da = 0, db = 0;
            for (int k = 1; k <= n; ++k) {
                da += std::abs(alphaI(k) - alphaJ(k));
                db += std::abs(betaI(k) - betaJ(k));
            }
            if (da + db > 4) continue;
            if (I == J) {
                matrix(ij) = diagonal(I);
                continue;
            }
            // Deliberate: microstates read from the deck may differ in their beta electron count;
            // the Hamiltonian keeps the electron count, so such a pair does not interact.
            if (electronsOf(betaI, n) != electronsOf(betaJ, n)) continue;
            // Deliberate: a microstate read twice (da = db = 0, I > J) is kept as a second,
            // orthogonal configuration with no element to its copy, so that the energies stay
            // those of the distinct microstates; the diagonal energy there would double them.
            if (da + db == 4) {
                if (da == 0) matrix(ij) = BABBCD(alphaI, betaI, alphaJ, betaJ, n);
                else if (da == 2) matrix(ij) = AABBCD(alphaI, betaI, alphaJ, betaJ, n);
                else matrix(ij) = AABACD(alphaI, betaI, alphaJ, betaJ, n);
            } else if (da == 2) {
                matrix(ij) = AABABC(alphaI, betaI, alphaJ, n);
            } else if (db == 2) {
                matrix(ij) = BABBBC(alphaI, betaI, betaJ, n);
            }
        }
        spqr.spinCouplingList(I, 1) = spqr.nextCouplingSlot - 1;
    }
}

double DIAGI(ConstIntView alpha, ConstIntView beta, ConstVecView energies, ConstVecView integrals,
             int activeCount) {
    const int n = activeCount;
    auto J = [&](int i, int j) { return activeIntegral(integrals, i, i, j, j); };
    auto K = [&](int i, int j) { return activeIntegral(integrals, i, j, i, j); };
    double x = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (alpha(i) == 0) continue;
        x += energies(i);
        for (int j = 1; j <= n; ++j) x += 0.5 * (J(i, j) - K(i, j)) * alpha(j) + J(i, j) * beta(j);
    }
    for (int j = 1; j <= n; ++j) {
        if (beta(j) == 0) continue;
        x += energies(j);
        for (int k = 1; k <= j; ++k) x += (J(j, k) - K(j, k)) * beta(k);
    }
    return x;
}

double AABABC(ConstIntView alphaI, ConstIntView betaI, ConstIntView alphaJ, int n) {
    const BaseocRecord& base = BASEOC;
    int i = 0, j = 0;
    for (int k = 1; k <= n; ++k) {
        if (alphaI(k) == alphaJ(k)) continue;
        if (i == 0) i = k;
        else j = k;
    }
    double value = 0.0;
    for (int k = 1; k <= n; ++k) {
        const double o = base.activeOccupancy(k);
        value += (xy(i, j, k, k) - xy(i, k, j, k)) * (alphaI(k) - o) + xy(i, j, k, k) * (betaI(k) - o);
    }
    int count = betaI(i);
    for (int m = i + 1; m < j; ++m) count += occupied(alphaI, betaI, m);
    return sign(count) * value;
}

double BABBBC(ConstIntView alphaI, ConstIntView betaI, ConstIntView betaJ, int n) {
    const BaseocRecord& base = BASEOC;
    int i = 0, j = 0;
    for (int k = 1; k <= n; ++k) {
        if (betaI(k) == betaJ(k)) continue;
        if (i == 0) i = k;
        else j = k;
    }
    double value = 0.0;
    for (int k = 1; k <= n; ++k) {
        const double o = base.activeOccupancy(k);
        value += (xy(i, j, k, k) - xy(i, k, j, k)) * (betaI(k) - o) + xy(i, j, k, k) * (alphaI(k) - o);
    }
    int count = alphaI(j);
    for (int m = i + 1; m < j; ++m) count += occupied(alphaI, betaI, m);
    return sign(count) * value;
}

double AABBCD(ConstIntView alphaI, ConstIntView betaI, ConstIntView alphaJ, ConstIntView betaJ, int n) {
    int ia = 0, ja = 0, ib = 0, jb = 0;
    for (int k = 1; k <= n; ++k) {
        if (alphaI(k) != alphaJ(k)) {
            if (ia == 0) ia = k;
            else if (ja == 0) ja = k;
        }
        if (betaI(k) != betaJ(k)) {
            if (ib == 0) ib = k;
            else if (jb == 0) jb = k;
        }
    }
    // An alpha and a beta electron exchanged between the same two M.O.s: a spin-coupling partner.
    if (ia == ib && ja == jb && alphaI(ia) != betaI(ia)) recordPartner(SPQR.ciLoopJ);
    if (alphaI(ia) < alphaJ(ia)) std::swap(ia, ja);
    if (betaI(ib) < betaJ(ib)) std::swap(ib, jb);
    const double value = xy(ia, ja, ib, jb);
    int count = ((ia > ib) != (ja > jb)) ? 1 : 0;
    if (ia > ib) count += alphaI(ib) + betaI(ia);
    if (ja > jb) count += alphaJ(jb) + betaJ(ja);
    for (int m = std::min(ia, ib); m <= std::max(ia, ib); ++m) count += occupied(alphaI, betaI, m);
    for (int m = std::min(ja, jb); m <= std::max(ja, jb); ++m) count += occupied(alphaJ, betaJ, m);
    return sign(count) * value;
}

double AABACD(ConstIntView alphaI, ConstIntView betaI, ConstIntView alphaJ, ConstIntView betaJ, int n) {
    int i = 0, k = 0, j = 0, l = 0;
    for (int m = 1; m <= n; ++m) {
        if (alphaJ(m) > alphaI(m)) {
            if (i == 0) i = m;
            else k = m;
        } else if (alphaI(m) > alphaJ(m)) {
            if (j == 0) j = m;
            else l = m;
        }
    }
    const double value = xy(i, j, k, l) - xy(i, l, j, k);
    int count = betaJ(i) + betaI(j);
    for (int m = i + 1; m < k; ++m) count += occupied(alphaJ, betaJ, m);
    for (int m = j + 1; m < l; ++m) count += occupied(alphaI, betaI, m);
    return sign(count) * value;
}

double BABBCD(ConstIntView alphaI, ConstIntView betaI, ConstIntView alphaJ, ConstIntView betaJ, int n) {
    int i = 0, k = 0, j = 0, l = 0;
    for (int m = 1; m <= n; ++m) {
        if (betaJ(m) > betaI(m)) {
            if (i == 0) i = m;
            else k = m;
        } else if (betaI(m) > betaJ(m)) {
            if (j == 0) j = m;
            else l = m;
        }
    }
    const double value = xy(i, j, k, l) - xy(i, l, j, k);
    int count = alphaJ(k) + alphaI(l);
    for (int m = i + 1; m < k; ++m) count += occupied(alphaJ, betaJ, m);
    for (int m = j + 1; m < l; ++m) count += occupied(alphaI, betaI, m);
    return sign(count) * value;
}

namespace {

void recordPartner(int J) {
    SpqrRecord& spqr = SPQR;
    // Generated microstates have at most 16 partners; duplicated microstates read from the deck
    // can have more, and are refused before the row overflows.
    if (spqr.nextCouplingSlot > MAX_SPIN_PARTNERS + 1)
        stopWithLines({"", X(10) + "MORE THAN" + I(MAX_SPIN_PARTNERS, 3) + " SPIN-COUPLING PARTNERS FOR CONFIGURATION" +
                               I(spqr.ciLoopI, 4),
                       X(10) + "CHECK THE MICROSTATES FOR REPEATED ENTRIES"});
    spqr.spinCouplingList(spqr.ciLoopI, spqr.nextCouplingSlot) = J;
    spqr.nextCouplingSlot += 1;
}

}  // namespace

}  // namespace quorb

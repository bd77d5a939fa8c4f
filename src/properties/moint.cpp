// MOINT: the two-electron integrals over the M.O.s of greenOrbitalList. In the NDDO
// approximation only one-centre orbital pairs carry a charge distribution, so (ij|kl) is the pair
// density of i and j times the pair matrix times the pair density of k and l: one matrix-vector
// product per M.O. pair (ij), then one scalar product per partner pair (kl); each integral goes
// to its canonical place (GSTORE). Writes DAVI. Reads CIPARM, CIMOS, MOLKST, DOD, CHANEL.
#include <cmath>
#include <cstddef>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"

namespace quorb {

namespace {

constexpr double NEGLIGIBLE_INTEGRAL = 1e-8;  // eV: smaller integrals are stored as 0

}  // namespace

void MOINT(ConstMatView C, VecView G, ConstVecView W, VecView V1, VecView V2, int n, int ld, int L, int nPairs,
           int length) {
    const CiparmRecord& sel = CIPARM;
    const CimosRecord& mos = CIMOS;
    DaviRecord& davi = DAVI;
    const int nGreen = sel.greenOccupiedCount + sel.greenVirtualCount;
    const int nColumns = nPairs > 0 ? L / nPairs : 0;
    const auto column = [&](int x) { return ConstVecView(C.column(mos.greenOrbitalList(x)), ld); };

    davi.storedIntegralCount = 0;
    for (int i = 1; i <= nGreen; ++i)
        for (int j = 1; j <= i; ++j) {
            CCPROD(column(i), column(j), V1, n, nPairs);
            WWSTEP(V1, W, V2, L, nPairs, nColumns);
            for (int k = 1; k <= i; ++k)
                for (int l = 1; l <= (k == i ? j : k); ++l) {
                    CCPROD(column(k), column(l), V1, n, nPairs);
                    double x = SISMS(V1, V2, nPairs);
                    if (std::abs(x) < NEGLIGIBLE_INTEGRAL)
                        x = 0.0;
                    else
                        ++davi.storedIntegralCount;
                    GSTORE(mos.greenOrbitalList(i), mos.greenOrbitalList(j), mos.greenOrbitalList(k),
                           mos.greenOrbitalList(l), x, G, length);
                }
        }

    if (sel.greenPrintFlag >= -4) {
        TextFile& out = unit(CHANEL.listingUnit);
        out.line("");
        out.line("");
        out.line("");
        out.line(X(1) + "THERE ARE" + I(davi.storedIntegralCount, 12) + " NONZERO INTEGRALS.");
        out.line("");
    }
}

void GSTORE(int i, int j, int k, int l, double value, VecView G, [[maybe_unused]] int length) {
    const int at = canonicalPosition(i, j, k, l);
    QUORB_BOUNDS(at >= 1 && at <= length);
    G(at) = value;
}

// Pairs atom by atom in the order of WORDER: (mu, nu) with mu >= nu on the atom, packed.
void CCPROD(ConstVecView a, ConstVecView b, VecView density, [[maybe_unused]] int n, [[maybe_unused]] int nPairs) {
    const MolkstRecord& mol = MOLKST;
    int at = 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int first = mol.firstOrbital(ia), last = mol.lastOrbital(ia);
        for (int mu = first; mu <= last; ++mu) {
            for (int nu = first; nu < mu; ++nu) density(++at) = a(mu) * b(nu) + a(nu) * b(mu);
            density(++at) = a(mu) * b(mu);
        }
    }
    QUORB_BOUNDS(at == nPairs && (mol.realAtomCount == 0 || mol.lastOrbital(mol.realAtomCount) <= n));
}

// Deliberate: the pair matrix always fits one block (nColumns >= nPairs), so column k is W(:, k).
void WWSTEP(ConstVecView V, ConstVecView W, VecView out, [[maybe_unused]] int L, int nPairs,
            [[maybe_unused]] int nColumns) {
    QUORB_BOUNDS(nColumns >= nPairs && L >= nPairs * nPairs);
    for (int k = 1; k <= nPairs; ++k)
        out(k) = SISMS(V, ConstVecView(W.p + static_cast<std::ptrdiff_t>(k - 1) * nPairs, nPairs), nPairs);
}

double SISMS(ConstVecView a, ConstVecView b, int n) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += a(i) * b(i);
    return sum;
}

}  // namespace quorb

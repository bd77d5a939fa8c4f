// The resonance block of the core Hamiltonian for one atom pair: overlaps from DIAT (summed over
// the neighbouring cells of a polymer) times the resonance parameters of the running method; the
// overlaps alone for the population analysis.
// Writes UCELL (polymers, once per job; SOLROT and the Cartesian derivatives share the set-up).
// Reads EULER, NUMCAL, MOLMEC, BETAS, NATORB, BETA3, VSIPS,
// ELEMTS.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/integrals.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "electronic/cell_images.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "electronic/partab.hpp"

namespace quorb {

namespace {

struct H1elecState {
    JobMark cellsSet;  // per job: the cell ranges were set for this job
    Mat<double, 9, 9> cellBlock;
    Vec<double, 9> betaI, betaJ;
};
H1elecState state;

// Overlaps of atom i with every image of atom j in the cells of UCELL, summed.
void polymerOverlaps(int ni, int nj, ConstVecView xi, ConstVecView xj, MatView block) {
    for (int l = 1; l <= 9; ++l)
        for (int k = 1; k <= 9; ++k) block(k, l) = 0.0;
    forEachCellImage(xj.ptr(), [&](const double* image) {
        DIAT(ni, nj, xi, ConstVecView(image, 3), state.cellBlock);
        for (int l = 1; l <= 9; ++l)
            for (int k = 1; k <= 9; ++k) block(k, l) += state.cellBlock(k, l);
    });
}

std::string symbolOf(int el) {
    if (el < 1 || el > ELEMENT_TABLE_SIZE) return std::to_string(el);
    return trimBoth(ELEMTS.elementSymbol(el).view());
}

}  // namespace

// Choice: any element with more than an s orbital counts as having p orbitals, so the block sizes
// agree with the integral estimate of the method set-up (one integral only for one-orbital atoms).
bool hasPOrbitals(int el) { return NATORB.orbitalCount(el) > 1; }

int mindoPairIndex(int ni, int nj) {
    const int p = std::max(ni, nj);
    const int q = std::min(ni, nj);
    const bool bothHaveOrbitals = NATORB.orbitalCount(ni) > 0 && NATORB.orbitalCount(nj) > 0;
    const bool inTables = p <= MINDO3_ELEMENT_LIMIT && q >= 1;
    const int pair = inTables ? packedIndex(p, q) : 0;
    // Deliberate: a pair of two atoms with orbitals that the MINDO/3 tables do not cover would
    // otherwise index past the pair tables or use a zero resonance factor and exponent.
    if (bothHaveOrbitals &&
        (!inTables || mindo3PairMissing(p, q) || (BETA3.pairBeta(pair) == 0.0 && ALPHA3.pairAlpha(pair) == 0.0))) {
        stopWithLines({"", " MINDO/3 PARAMETERS ARE NOT AVAILABLE FOR THE ATOM PAIR " + symbolOf(p) + "-" +
                               symbolOf(q) + " (ATOMIC NUMBERS" + I(p, 4) + I(q, 4) + ")"});
    }
    return pair;
}

void pairOverlaps(int ni, int nj, ConstVecView xi, ConstVecView xj, MatView block) {
    if (EULER.translationCount == 0) {
        DIAT(ni, nj, xi, xj, block);
        return;
    }
    prepareCellRanges();
    polymerOverlaps(ni, nj, xi, xj, block);
}

// Cell ranges of a polymer: -1..+1 along each translation vector, 0..0 along the others.
void prepareCellRanges() {
    if (!state.cellsSet.firstInJob()) return;
    UcellRecord& cells = UCELL;
    for (int d = 1; d <= 3; ++d) {
        const bool used = d <= EULER.translationCount;
        cells.cellLow(d) = used ? -1 : 0;
        cells.cellHigh(d) = used ? 1 : 0;
    }
}

void H1ELEC(int ni, int nj, ConstVecView xi, ConstVecView xj, MatView block) {
    const MolmecRecord& mec = MOLMEC;
    const BetasRecord& bet = BETAS;

    // A capped bond acts only on its own bond partner.
    if (ni == CAPPED_BOND || nj == CAPPED_BOND) {
        const double dx = xi(1) - xj(1), dy = xi(2) - xj(2), dz = xi(3) - xj(3);
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > double(1.8f)) {
            for (int l = 1; l <= 9; ++l)
                for (int k = 1; k <= 9; ++k) block(k, l) = 0.0;
            return;
        }
    }

    pairOverlaps(ni, nj, xi, xj, block);

    // Resonance parameters per orbital.
    Vec<double, 9>& bi = state.betaI;
    Vec<double, 9>& bj = state.betaJ;
    const int norbI = NATORB.orbitalCount(ni);
    const int norbJ = NATORB.orbitalCount(nj);
    if (mec.methodCode == METHOD_MINDO3) {
        bi.fill(0.0);
        bj.fill(0.0);
        const int pair = mindoPairIndex(ni, nj);
        if (pair > 0) {
            const double beta = BETA3.pairBeta(pair);
            bi(1) = beta * VSIPS.ionizationS(ni);
            bj(1) = beta * VSIPS.ionizationS(nj);
            for (int k = 2; k <= 4; ++k) {
                bi(k) = beta * VSIPS.ionizationP(ni);
                bj(k) = beta * VSIPS.ionizationP(nj);
            }
        }
    } else {
        // Only the orbitals each element has are read below, so only those are set.
        const auto fill = [&](Vec<double, 9>& b, int el, int norb) {
            const int count = std::min(norb, 9);
            if (count >= 1) b(1) = bet.BETAS(el) * 0.5;
            if (count >= 2) {
                const double p = bet.BETAP(el) * 0.5;
                for (int k = 2; k <= std::min(count, 4); ++k) b(k) = p;
            }
            if (count >= 5) {
                const double d = bet.BETAD(el) * 0.5;
                for (int k = 5; k <= count; ++k) b(k) = d;
            }
        };
        fill(bi, ni, norbI);
        fill(bj, nj, norbJ);
    }

    // Overlap times resonance parameter, for the orbitals the two elements have.
    const int ni9 = std::min(norbI, 9);
    const int nj9 = std::min(norbJ, 9);
    if (norbI == 9 || norbJ == 9) {
        for (int l = 1; l <= nj9; ++l)
            for (int k = 1; k <= ni9; ++k) block(k, l) = -std::sqrt(bi(k) * bj(l)) * 2.0 * block(k, l);
    } else {
        for (int l = 1; l <= nj9; ++l)
            for (int k = 1; k <= ni9; ++k) block(k, l) = block(k, l) * (bi(k) + bj(l));
    }
}

}  // namespace quorb

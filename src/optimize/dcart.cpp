// DCART: the derivatives of the heat of formation with respect to the Cartesian coordinates of
// every real atom (and of its cell copies in a polymer) at the density of the last SCF, as sums
// of pair derivatives, analytic (ANALYT, "ANALYT") or by differences of DHC, the energy of one
// atom pair at that density. Adds the peptide torsion term and the solvent term. In a polymer
// every pair is taken with each copy of its earlier atom, exchange only with the nearest copy
// (the one whose exchange the energy keeps), and an atom with each of its own copies at weight
// 1/2 (the energy of those copies is half the sum over them), which carries the dependence of
// the heat on the translation vector.
// Owns DCARTC (the cell ranges while DCART runs). Writes UCELL (cleared during the call, put
// back before it returns) and the derivative array it is given. Reads MOLKST, MOLMEC, DENSTY,
// EULER, ISEPS, NUMCAL, KEYWRD, the integral scratch file ("ANALYT", rewound before and after the
// pair loop).
#include <algorithm>
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/integrals.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "optimize/analytic.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

// Orbitals of one atom and of an atom pair.
constexpr int MAX_ATOM_ORBITALS = 9;
constexpr int MAX_PAIR_ORBITALS = 2 * MAX_ATOM_ORBITALS;
constexpr int MAX_PAIR_PACKED = MAX_PAIR_ORBITALS * (MAX_PAIR_ORBITALS + 1) / 2;  // 171

constexpr double STEP = 0.0001;       // Angstrom
constexpr double HALF_STEP = 0.00005;
constexpr double PEPTIDE_STEP = 1e-8;  // Angstrom
constexpr double PAIR_CUTOFF = 100.0;  // Angstrom, handed to ROTATE for a molecule
constexpr double SELF_COPY_WEIGHT = 0.5;  // an atom's copies: each pair of them lies in two cells

struct DcartcRecord {
    Vec<int, 3> savedCellLow, savedCellHigh;
};
DcartcRecord DCARTC{};

struct DcartState {
    // per job
    JobMark job;
    bool large = false;
    bool analytic = false;
    bool debug = false;
    bool preciseDifferences = false;
    // per call
    Vec<double, MAX_PAIR_PACKED> P, PA, PB;
    Mat<double, 3, 2> pair;
    Mat<double, 3, MAX_ATOMS> shifted;  // coordinates moved by the peptide term
    Vec<double, 3> G;                   // analytic pair derivative, kcal/mol per Angstrom
};
DcartState state;

struct DhcState {
    // per job
    JobMark job;
    bool uhf = false;
    // set by DCART before the pair energies of one copy (polymers): exchange is wanted for it
    bool exchangeWanted = true;
    // kept from the last MODE 1 call (polymers): the copy takes no exchange
    bool distantPairFlag = false;
    // per call; a polymer's lists hold the blocks (A, A), (B, A), (B, B) as the Fock matrix
    // of two atoms reads them, those of an atom with itself zero
    Vec<double, MAX_PAIR_PACKED> H, F;
    Mat<double, 9, 9> resonance;
    Vec<double, 100> W;
    Vec<double, 300> WJ, WK;
    Vec<double, 10> firstAttraction, secondAttraction;
};
DhcState dhc;

void prepareJob() {
    state.large = keyword("LARGE");
    state.analytic = keyword("ANALYT");
    state.debug = keyword("DCART");
    state.preciseDifferences = keyword("PREC") || forceJob();
}

int cellCountOf(const UcellRecord& cells);
int nearestCell(ConstMatView coordinates, int jj, int ii);
void copyPairDensities(int ja, int ia);
void addPairDerivative(int ia, int ja, int iaSlot, int jaSlot, double weight, VecView derivatives);
void printDerivatives(ConstVecView derivatives, int cellCount);

}  // namespace

void DCART(ConstMatView coordinates, VecView derivatives) {
    const MolkstRecord& mol = MOLKST;
    const EulerRecord& euler = EULER;
    UcellRecord& cells = UCELL;
    if (state.job.firstInJob()) prepareJob();

    // Cell ranges: set for this job (a molecule's are 0..0, whatever an earlier polymer job left),
    // kept in DCARTC, cleared in UCELL so that the pair routines see two atoms only.
    prepareCellRanges();
    const int cellCount = cellCountOf(cells);
    const int slots = mol.realAtomCount * cellCount;
    if (slots > MAX_CARTESIAN_SLOTS || slots * 3 > (derivatives.n < 0 ? 3 * MAX_CARTESIAN_SLOTS : derivatives.n)) {
        stopWithLines({"", "", X(10) + "TOO MANY ATOMS AND CELL COPIES FOR THE CARTESIAN DERIVATIVES:" + I(slots, 6),
                       X(10) + "AT MOST" + I(MAX_CARTESIAN_SLOTS, 4) + " ARE ALLOWED"});
    }
    DCARTC.savedCellLow = cells.cellLow;
    DCARTC.savedCellHigh = cells.cellHigh;
    cells.cellLow.fill(0);
    cells.cellHigh.fill(0);

    for (int k = 1; k <= 3 * slots; ++k) derivatives(k) = 0.0;
    // With "ANALYT" each pair below reads its record of local integrals, in the order in which
    // the energy evaluation's integral build wrote them (the same pair order as this loop).
    if (state.analytic) rewindIntegralScratch();

    // Every pair (JJ's copy in each cell, II), JJ <= II. An atom meets its own copies in the
    // other cells at half weight and without exchange; a pair of two atoms takes exchange with
    // the nearest copy alone. An atom and its copy in its own cell are one atom.
    const Vec<int, 3>& low = DCARTC.savedCellLow;
    const Vec<int, 3>& high = DCARTC.savedCellHigh;
    const bool polymer = euler.translationCount != 0;
    for (int ii = 1; ii <= mol.realAtomCount; ++ii) {
        const int iiHomeSlot = (ii - 1) * cellCount + (cellCount + 1) / 2;
        for (int jj = 1; jj <= ii; ++jj) {
            if (jj == ii && !polymer) continue;
            const int nearest = jj == ii || !polymer ? 0 : nearestCell(coordinates, jj, ii);
            const double weight = jj == ii ? SELF_COPY_WEIGHT : 1.0;
            bool firstCell = true;
            int cell = 0;
            int jjSlot = (jj - 1) * cellCount;
            for (int i = low(1); i <= high(1); ++i)
                for (int j = low(2); j <= high(2); ++j)
                    for (int k = low(3); k <= high(3); ++k) {
                        ++jjSlot;
                        ++cell;
                        for (int c = 1; c <= 3; ++c) {
                            state.pair(c, 1) = coordinates(c, jj) + i * euler.translationVector(c, 1) +
                                               j * euler.translationVector(c, 2) +
                                               k * euler.translationVector(c, 3);
                            state.pair(c, 2) = coordinates(c, ii);
                        }
                        if (firstCell) copyPairDensities(jj, ii);
                        firstCell = false;
                        if (jj == ii && jjSlot == iiHomeSlot) continue;
                        dhc.exchangeWanted = cell == nearest;
                        addPairDerivative(ii, jj, iiHomeSlot, jjSlot, weight, derivatives);
                    }
        }
    }
    dhc.exchangeWanted = true;

    if (MOLMEC.peptideLinkCount != 0) addPeptideTerm(coordinates, cellCount, derivatives);
    // The solvent model refuses translation vectors, so its atoms own one slot each.
    if (ISEPS.solventActive) DIEGRD(coordinates, derivatives);

    if (state.debug) printDerivatives(ConstVecView(derivatives.ptr(), 3 * slots), cellCount);

    // Rewound again, so that a later reader starts from the first record as well.
    if (state.analytic) rewindIntegralScratch();

    cells.cellLow = DCARTC.savedCellLow;
    cells.cellHigh = DCARTC.savedCellHigh;
}

void DHC(ConstPackedView P, ConstPackedView PA, ConstPackedView PB, ConstMatView xyz,
         BasicVecView<const int> pairElements, int IF, int IM, int IL, int JF, int JM, int JL,
         double& energy, int mode) {
    if (dhc.job.firstInJob()) dhc.uhf = keyword("UHF");
    const bool polymer = EULER.translationCount != 0;
    const int elA = pairElements(1), elB = pairElements(2);

    // Local numbering: A's orbitals 1..nA, then B's.
    const int nA = IL - IF + 1;
    const int nAsp = IM - IF + 1;
    const int nB = JL - JF + 1;
    const int nBsp = JM - JF + 1;
    const int n = nA + nB;
    const int L = n * (n + 1) / 2;
    QUORB_BOUNDS(nA >= 0 && nA <= MAX_ATOM_ORBITALS && nB >= 0 && nB <= MAX_ATOM_ORBITALS);
    PackedView H(dhc.H.data, MAX_PAIR_PACKED);
    PackedView F(dhc.F.data, MAX_PAIR_PACKED);

    const ConstVecView xA(xyz.column(1), 3);
    const ConstVecView xB(xyz.column(2), 3);

    // Resonance block between A and B; a capped bond has none.
    const bool resonant = elA != CAPPED_BOND && elB != CAPPED_BOND;
    if (resonant) H1ELEC(elA, elB, xA, xB, dhc.resonance);

    // Two-centre integrals with B as the first atom. A polymer's pair goes between the zero
    // blocks of each atom with itself; its copy takes exchange only when DCART asks for it
    // (the nearest copy of the pair), decided at the reference point and kept for the
    // displaced ones.
    int kr = 1;
    double coreCoreEnergy = 0.0;
    if (!polymer) {
        ROTATE(elB, elA, xB, xA, dhc.W, kr, dhc.firstAttraction, dhc.secondAttraction, coreCoreEnergy,
               PAIR_CUTOFF);
    } else {
        const int sizeA = pairIntegralCount(elA, elA);
        const int sizeBA = pairIntegralCount(elB, elA);
        const int sizeB = pairIntegralCount(elB, elB);
        for (int k = 1; k <= sizeA + sizeBA + sizeB; ++k) {
            dhc.WJ(k) = 0.0;
            dhc.WK(k) = 0.0;
        }
        kr = sizeA + 1;
        SOLROT(elB, elA, xB, xA, VecView(dhc.WJ.data + sizeA, sizeBA), VecView(dhc.WK.data + sizeA, sizeBA), kr,
               dhc.firstAttraction, dhc.secondAttraction, coreCoreEnergy, POLYMER_INTEGRAL_CUTOFF);
        if (mode == 1) dhc.distantPairFlag = !dhc.exchangeWanted;
        if (dhc.distantPairFlag)
            for (int k = sizeA + 1; k <= sizeA + sizeBA; ++k) dhc.WK(k) = 0.0;
    }

    // H and its copy F, written row by row (no zero fill first): A's block, then each row of B
    // with its resonance part and its part of B's block. Each atom's attraction by the other
    // core lies on its s-p block in list order (the packed order there), its first value on the
    // diagonal of d orbitals, and every other element of the two blocks is zero. The attraction
    // is added to a zero, as it always was, so a negative zero stays a positive one.
    // Row k of an atom's block (k values from hr, fr on): the attraction list eb's row k on
    // the s-p block, zeros and eb's first value on the row of a d orbital.
    const auto atomRow = [](double* hr, double* fr, int k, int spLast, const double* eb) {
        if (k <= spLast) {
            const double* e = eb + k * (k - 1) / 2;
            for (int l = 0; l < k; ++l) {
                const double v = 0.0 + e[l];
                hr[l] = v;
                fr[l] = v;
            }
            return;
        }
        for (int l = 0; l < k - 1; ++l) {
            hr[l] = 0.0;
            fr[l] = 0.0;
        }
        const double v = 0.0 + eb[0];
        hr[k - 1] = v;
        fr[k - 1] = v;
    };
    double* const h = dhc.H.data;
    double* const f = dhc.F.data;
    const int spLastA = std::min(nAsp, 4), spLastB = std::min(nBsp, 4);
    for (int k = 1; k <= nA; ++k) {
        const int row = k * (k - 1) / 2;
        atomRow(h + row, f + row, k, spLastA, dhc.secondAttraction.data);
    }
    // Row nA + k of B: the resonance with A's nA orbitals, then B's row k.
    for (int k = 1; k <= nB; ++k) {
        const int row = (nA + k) * (nA + k - 1) / 2;
        for (int j = 1; j <= nA; ++j) {
            const double v = resonant ? dhc.resonance(j, k) : 0.0;
            h[row + j - 1] = v;
            f[row + j - 1] = v;
        }
        atomRow(h + row + nA, f + row + nA, k, spLastB, dhc.firstAttraction.data);
    }

    // Two-electron part for the alpha density, then beta (or the alpha energy twice).
    const int firstOf[2] = {1, nA + 1};
    const int lastSpOf[2] = {nAsp, nA + nBsp};
    const int lastOf[2] = {nA, n};
    const ConstIntView first(firstOf, 2), lastSp(lastSpOf, 2), last(lastOf, 2);
    const ConstVecView W = polymer ? ConstVecView(dhc.WJ) : ConstVecView(dhc.W);
    FOCK2(F, P, PA, W, dhc.WJ, dhc.WK, 2, pairElements, first, lastSp, last);
    double E = HELECT(n, PA, H, F);
    if (dhc.uhf) {
        for (int ij = 1; ij <= L; ++ij) F(ij) = H(ij);
        FOCK2(F, P, PB, W, dhc.WJ, dhc.WK, 2, pairElements, first, lastSp, last);
        E += HELECT(n, PB, H, F);
    } else {
        E = 2.0 * E;
    }
    energy = E + coreCoreEnergy;
}

namespace {

int cellCountOf(const UcellRecord& cells) {
    int count = 1;
    for (int d = 1; d <= 3; ++d) {
        const int span = cells.cellHigh(d) - cells.cellLow(d) + 1;
        // Deliberate: an empty or absurd range is refused before the product can overflow.
        if (span < 1 || span > MAX_CARTESIAN_SLOTS) {
            stopWithLines({"", "", X(10) + "THE CELL RANGES OF THE POLYMER ARE NOT USABLE FOR THE DERIVATIVES"});
        }
        count *= span;
    }
    return count;
}

// The nearest copy of JJ to II among the cells of DCARTC, counted in the enumeration order: the
// image whose integrals the energy's nearest-image list holds. It is found as the energy finds
// it, by the largest (ss|ss) of the pair with II first (the earlier on equal values), so that
// the two agree also where two copies lie at the same distance.
int nearestCell(ConstMatView coordinates, int jj, int ii) {
    const MolkstRecord& mol = MOLKST;
    const EulerRecord& euler = EULER;
    const Vec<int, 3>& low = DCARTC.savedCellLow;
    const Vec<int, 3>& high = DCARTC.savedCellHigh;
    const int elII = mol.realAtomElement(ii), elJJ = mol.realAtomElement(jj);
    const ConstVecView xII(coordinates.column(ii), 3);
    int cell = 0, nearest = 1;
    double largest = 0.0;
    double image[3];
    for (int i = low(1); i <= high(1); ++i)
        for (int j = low(2); j <= high(2); ++j)
            for (int k = low(3); k <= high(3); ++k) {
                ++cell;
                for (int c = 1; c <= 3; ++c)
                    image[c - 1] = coordinates(c, jj) + i * euler.translationVector(c, 1) +
                                   j * euler.translationVector(c, 2) + k * euler.translationVector(c, 3);
                int stored = 1;
                double repulsion = 0.0;
                ROTATE(elII, elJJ, xII, ConstVecView(image, 3), dhc.W, stored, dhc.firstAttraction,
                       dhc.secondAttraction, repulsion, POLYMER_INTEGRAL_CUTOFF);
                if (stored > 1 && dhc.W(1) > largest) {
                    largest = dhc.W(1);
                    nearest = cell;
                }
            }
    return nearest;
}

// The total, alpha and beta densities of the pair (ja, ia), ja <= ia, in the pair's numbering:
// ja's orbitals first, then ia's. An atom with its own copy (ja = ia) has its own block in all
// four places: the density between an atom and its copy is the atom's density, as in the energy.
void copyPairDensities(int ja, int ia) {
    const MolkstRecord& mol = MOLKST;
    const DenstyRecord& den = DENSTY;
    const int firstA = mol.firstOrbital(ja), lastA = mol.lastOrbital(ja);
    const int firstB = mol.firstOrbital(ia), lastB = mol.lastOrbital(ia);
    int local = 0;
    // Row i's elements j = from..to (j <= i) lie one after the other in the packed arrays.
    const auto takeRow = [&](int i, int from, int to) {
        const int ij = packedIndex(i, from);
        for (int m = 0; m <= to - from; ++m) {
            ++local;
            state.P(local) = den.totalDensity(ij + m);
            state.PA(local) = den.alphaDensity(ij + m);
            state.PB(local) = den.betaDensity(ij + m);
        }
    };
    for (int i = firstA; i <= lastA; ++i) takeRow(i, firstA, i);
    for (int i = firstB; i <= lastB; ++i) {
        if (firstB > lastA) {
            takeRow(i, firstA, lastA);
        } else {
            // The atom with its own copy: row i of its block, in full.
            for (int j = firstA; j <= lastA; ++j) takeRow(std::max(i, j), std::min(i, j), std::min(i, j));
        }
        takeRow(i, firstB, i);
    }
}

double pairEnergy(int ia, int ja, int mode) {
    const MolkstRecord& mol = MOLKST;
    const int elements[2] = {mol.realAtomElement(ja), mol.realAtomElement(ia)};
    double energy = 0.0;
    DHC(state.P, state.PA, state.PB, state.pair, ConstIntView(elements, 2), mol.firstOrbital(ja),
        mol.lastSpOrbital(ja), mol.lastOrbital(ja), mol.firstOrbital(ia), mol.lastSpOrbital(ia),
        mol.lastOrbital(ia), energy, mode);
    return energy;
}

// The derivative of the pair energy with respect to B (= ia): analytic with "ANALYT", else by
// differences of DHC, times the pair's weight. B gets it in its home slot, A (= ja's copy) its
// negative in the slot of the cell. The one-sided scheme moves A by half a step along every axis
// once, so each displacement of B is centred on the reference.
void addPairDerivative(int ia, int ja, int iaSlot, int jaSlot, double weight, VecView derivatives) {
    Mat<double, 3, 2>& xyz = state.pair;
    if (state.analytic) {
        // G: the derivative with respect to A's coordinates. Only molecules come here (weight
        // 1): the set-up refuses "ANALYT" with translation vectors.
        const MolkstRecord& mol = MOLKST;
        const int elements[2] = {mol.realAtomElement(ja), mol.realAtomElement(ia)};
        const int atoms[2] = {ja, ia};
        ANALYT(state.P, state.PA, state.PB, xyz, ConstIntView(elements, 2), ConstIntView(atoms, 2),
               mol.firstOrbital(ja), mol.lastOrbital(ja), mol.firstOrbital(ia), mol.lastOrbital(ia), state.G);
        for (int c = 1; c <= 3; ++c) {
            derivatives(3 * (iaSlot - 1) + c) -= state.G(c);
            derivatives(3 * (jaSlot - 1) + c) += state.G(c);
        }
        return;
    }
    double reference = 0.0;
    if (!state.preciseDifferences) {
        for (int m = 1; m <= 3; ++m) xyz(m, 1) += HALF_STEP;
        reference = pairEnergy(ia, ja, 1);
    }
    for (int c = 1; c <= 3; ++c) {
        double E1 = reference, E2 = 0.0;
        if (!state.preciseDifferences) {
            xyz(c, 2) += STEP;
            E2 = pairEnergy(ia, ja, 2);
            xyz(c, 2) -= HALF_STEP;
            xyz(c, 2) -= HALF_STEP;
        } else {
            xyz(c, 2) -= HALF_STEP;
            E1 = pairEnergy(ia, ja, 1);
            xyz(c, 2) += STEP;
            E2 = pairEnergy(ia, ja, 2);
            xyz(c, 2) -= HALF_STEP;
        }
        const double D = weight * (E1 - E2) * KCAL_PER_EV / STEP;
        derivatives(3 * (iaSlot - 1) + c) -= D;
        derivatives(3 * (jaSlot - 1) + c) += D;
    }
}

}  // namespace

// The peptide torsion correction k sin^2(theta), differentiated by central differences of each
// coordinate of the four atoms of every link.
void addPeptideTerm(ConstMatView coordinates, int cellCount, VecView derivatives) {
    const MolkstRecord& mol = MOLKST;
    const MolmecRecord& mec = MOLMEC;
    Mat<double, 3, MAX_ATOMS>& x = state.shifted;
    for (int a = 1; a <= mol.realAtomCount; ++a)
        for (int c = 1; c <= 3; ++c) x(c, a) = coordinates(c, a);
    const double k = mec.peptideTorsionConstant(mec.methodCode);
    const int links = std::min(mec.peptideLinkCount, 20);
    const auto torsionEnergy = [&](int link) {
        double angle = 0.0;
        DIHED(x, mec.peptideLink(1, link), mec.peptideLink(2, link), mec.peptideLink(3, link),
              mec.peptideLink(4, link), angle);
        return k * std::sin(angle) * std::sin(angle);
    };
    for (int link = 1; link <= links; ++link) {
        for (int m = 1; m <= 4; ++m) {
            const int atom = mec.peptideLink(m, link);
            if (atom < 1 || atom > mol.realAtomCount) continue;
            const int homeSlot = (atom - 1) * cellCount + (cellCount + 1) / 2;
            for (int c = 1; c <= 3; ++c) {
                const double saved = x(c, atom);
                x(c, atom) = saved - PEPTIDE_STEP;
                const double E1 = torsionEnergy(link);
                x(c, atom) = saved + PEPTIDE_STEP;
                const double E2 = torsionEnergy(link);
                x(c, atom) = saved;
                derivatives(3 * (homeSlot - 1) + c) += (E2 - E1) / (2.0 * PEPTIDE_STEP);
            }
        }
    }
}

namespace {

void printDerivatives(ConstVecView derivatives, int cellCount) {
    const MolkstRecord& mol = MOLKST;
    TextFile& out = listing();
    const int slots = mol.realAtomCount * cellCount;
    const auto value = [&](int c, int slot) { return slot <= slots ? derivatives(3 * (slot - 1) + c) : 0.0; };
    for (int copy = 1; copy <= 2; ++copy) {
        out.line("");
        out.line("");
        out.line(X(10) + "CARTESIAN COORDINATE DERIVATIVES");
        out.line("");
        out.line(X(3) + "NUMBER  ATOM " + X(5) + "X" + X(12) + "Y" + X(12) + "Z");
        out.line("");
        if (cellCount == 1) {
            for (int a = 1; a <= mol.realAtomCount; ++a)
                out.line(I(a, 6) + I(mol.realAtomElement(a), 6) + F(value(1, a), 13, 6) + F(value(2, a), 13, 6) +
                         F(value(3, a), 13, 6));
        } else if (state.large) {
            for (int s = 1; s <= slots; ++s)
                out.line(I(s, 6) + I(mol.realAtomElement((s - 1) / cellCount + 1), 6) + F(value(1, s), 13, 6) +
                         F(value(2, s), 13, 6) + F(value(3, s), 13, 6));
        } else {
            for (int s = 1; s <= slots; s += 3) {
                std::string text = I(s, 6) + I(mol.realAtomElement((s - 1) / cellCount + 1), 6);
                for (int c = 1; c <= 3; ++c) text += F(value(c, s) + value(c, s + 1) + value(c, s + 2), 13, 6);
                out.line(text);
            }
        }
    }
}

}  // namespace
}  // namespace quorb

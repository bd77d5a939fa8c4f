// The core Hamiltonian of the current geometry: one-centre energies, resonance blocks of every
// atom pair (H1ELEC), electron-core attraction and two-electron integrals of every pair (ROTATE,
// or SOLROT for a polymer), the core-core repulsion, the uniform field of " FIELD(" and the
// solvent terms when that model is active.
// Writes the arguments (HMATRX, WMATRX, ENUCLR from the energy function), FIELD. Reads NUMCAL,
// KEYWRD, EULER, MOLKST, MOLORB, MULTIP, ISEPS.
#include <algorithm>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "electronic/partab.hpp"

namespace quorb {

namespace {

struct HcoreState {
    JobMark job;  // per job
    double cutoff = 1.0E10;
    bool molecule = true;
    bool debug = false;
    Mat<double, 9, 9> resonance;
    Vec<double, 10> e1b, e2b;
    Vec<double, 100> imageSum, nearestImage;
};
HcoreState state;

// The components of " FIELD(x,y,z)": numbers between the parenthesis and the first ")".
void readField() {
    FieldRecord& field = FIELD;
    field.electricField.fill(0.0);
    const int at = keywordAt(" FIELD(");
    if (at == 0) return;  // Choice: the field lines are printed only when a field is given
    std::string line = KEYWRD.keywords.str();
    std::fill(line.begin(), line.begin() + at, ' ');
    const size_t close = line.find(')');
    // A missing ")" leaves no text to read, so the field is zero.
    std::fill(line.begin() + (close == std::string::npos ? 0 : static_cast<long>(close)), line.end(), ' ');
    double e[3] = {0.0, 0.0, 0.0};
    e[0] = READA(line, at);
    for (int c = 1; c <= 2; ++c) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) break;
        line[comma] = ' ';
        e[c] = READA(line, static_cast<int>(comma) + 1);
    }
    TextFile& out = listing();
    out.line("");
    out.line(X(10) + "THE ELECTRIC FIELD IS" + F(e[0], 10, 5) + F(e[1], 10, 5) + F(e[2], 10, 5));
    out.line(X(10) + "IN 8*A.U. (8*27.21/0.529 VOLTS/ANGSTROM)");
    out.line("");
    for (int c = 1; c <= 3; ++c) field.electricField(c) = e[c - 1];
}

void prepareJob() {
    state.molecule = EULER.translationCount == 0;
    state.cutoff = state.molecule ? 1.0E10 : POLYMER_INTEGRAL_CUTOFF;
    state.debug = keyword("HCORE");
    readField();
}

// Adds an attraction block, times w, to the s-p block of an atom (products in list order) and
// its first entry to the diagonal of every further orbital.
void addAttraction(PackedView H, int first, int lastSp, int last, ConstVecView eb, double w) {
    // Deliberate: the block holds the products of s and three p orbitals only; an atom whose s-p
    // range is longer treats the further orbitals like d orbitals rather than reading past it.
    const int spLast = std::min(lastSp, first + 3);
    int ij = 0;
    for (int k = first; k <= spLast; ++k)
        for (int l = first; l <= k; ++l) H(packedIndex(k, l)) += w * eb(++ij);
    for (int k = spLast + 1; k <= last; ++k) H(packedIndex(k, k)) += w * eb(1);
}

void printList(std::string_view heading, ConstVecView list, int count) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + std::string(heading));
    out.line("");
    const int shown = std::min(count, 400);
    std::string text;
    for (int k = 1; k <= shown; ++k) {
        text += F(list(k), 8, 4);
        if (k % 10 == 0 || k == shown) {
            out.line(text);
            text.clear();
        }
    }
}

// Coincident atoms store no integrals, while the Fock matrix and the C.I. read a block for every
// pair with orbitals: such a geometry cannot be calculated.
bool coincident(ConstVecView xi, ConstVecView xj) {
    double r2 = 0.0;
    for (int c = 1; c <= 3; ++c) r2 += (xi(c) - xj(c)) * (xi(c) - xj(c));
    return r2 < 2.0E-5;
}

[[noreturn]] void coincidentAtoms(int i, int j) {
    stopWithLines({"", "", "   ATOMS" + I(i, 3) + " AND" + I(j, 3) + " ARE IN THE SAME PLACE: THE CALCULATION CANNOT CONTINUE"});
}

[[noreturn]] void integralListFull() {
    stopWithLines({"", "", X(10) + "**** MAX. NUMBER OF TWO-ELECTRON INTEGRALS:" + I(MAX_TWO_ELECTRON_INTEGRALS, 8),
                   X(10) + "THE INTEGRAL LIST OF THIS GEOMETRY DOES NOT FIT"});
}

}  // namespace

void HCORE(ConstMatView coordinates, PackedView H, VecView W, VecView WJ, VecView WK, double& enuclr) {
    const MolkstRecord& mol = MOLKST;
    const MolorbRecord& orb = MOLORB;
    const MultipRecord& mp = MULTIP;
    if (state.job.firstInJob()) prepareJob();

    const int n = mol.systemOrbitalCount;
    const double Ex = FIELD.electricField(1), Ey = FIELD.electricField(2), Ez = FIELD.electricField(3);
    const bool fieldOn = Ex != 0.0 || Ey != 0.0 || Ez != 0.0;

    for (int k = 1; k <= n * (n + 1) / 2; ++k) H(k) = 0.0;
    enuclr = 0.0;
    int kr = 1;
    const ConstVecView listForLimit = state.molecule ? ConstVecView(W.ptr(), W.n) : ConstVecView(WJ.ptr(), WJ.n);
    const int listLength = listForLimit.n < 0 ? MAX_TWO_ELECTRON_INTEGRALS : listForLimit.n;

    for (int i = 1; i <= mol.realAtomCount; ++i) {
        const int a = mol.firstOrbital(i), c = mol.lastSpOrbital(i), b = mol.lastOrbital(i);
        const int ni = mol.realAtomElement(i);
        const ConstVecView xi(coordinates.column(i), 3);

        // One-centre block.
        for (int k = a; k <= b; ++k) {
            for (int l = a; l <= k; ++l) H(packedIndex(k, l)) = 0.0;
            H(packedIndex(k, k)) = orb.orbitalOneCentreEnergy(k);
        }
        if (fieldOn) {
            if (b >= a + 3) {
                const double dd = -mp.DD(ni) * BOHR_ANGSTROM_FIELD * EV_PER_ANGSTROM_PER_FIELD_UNIT;
                H(packedIndex(a + 1, a)) = dd * Ex;
                H(packedIndex(a + 2, a)) = dd * Ey;
                H(packedIndex(a + 3, a)) = dd * Ez;
            }
            const double shift = -EV_PER_ANGSTROM_PER_FIELD_UNIT * (Ex * xi(1) + Ey * xi(2) + Ez * xi(3));
            for (int k = a; k <= b; ++k) H(packedIndex(k, k)) += shift;
        }

        // Pairs with the earlier atoms (and, in a polymer, with the atom's own images).
        const int lastPartner = state.molecule ? i - 1 : i;
        for (int j = 1; j <= lastPartner; ++j) {
            const double w = (j == i) ? 0.5 : 1.0;
            const int aj = mol.firstOrbital(j), cj = mol.lastSpOrbital(j), bj = mol.lastOrbital(j);
            const int nj = mol.realAtomElement(j);
            const ConstVecView xj(coordinates.column(j), 3);

            H1ELEC(ni, nj, xi, xj, state.resonance);
            for (int k = 1; k <= std::min(b - a + 1, 9); ++k) {
                for (int l = 1; l <= std::min(bj - aj + 1, 9); ++l) {
                    const int row = a + k - 1, col = aj + l - 1;
                    if (row >= col) H(packedIndex(row, col)) += state.resonance(k, l);
                }
            }

            const int size = pairIntegralCount(ni, nj);
            if (kr + size - 1 > listLength) integralListFull();
            // An atom and its own images (j == i in a polymer) are never in one place.
            if (size > 0 && j != i && coincident(xi, xj)) coincidentAtoms(j, i);
            double enuc = 0.0;
            if (state.molecule) {
                // The pair's local integrals go to the integral scratch file (when the energy
                // function has it open) under the names of its two atoms. A polymer's images
                // write none: the analytic derivatives refuse polymers.
                nameIntegralScratchPair(i, j);
                ROTATE(ni, nj, xi, xj, W.from(kr), kr, state.e1b, state.e2b, enuc, state.cutoff);
            } else {
                const int start = kr;
                SOLROT(ni, nj, xi, xj, state.imageSum, state.nearestImage, kr, state.e1b, state.e2b, enuc,
                       state.cutoff);
                for (int k = start; k < kr; ++k) {
                    WJ(k) = state.imageSum(k - start + 1);
                    WK(k) = state.nearestImage(k - start + 1);
                }
            }
            enuclr += enuc;

            addAttraction(H, a, c, b, state.e1b, w);
            addAttraction(H, aj, cj, bj, state.e2b, w);
        }
    }

    if (ISEPS.solventActive) {
        ADDHCR(H);
        ADDNUC(enuclr);
    }

    if (state.debug) {
        TextFile& out = listing();
        out.line("");
        out.line("");
        out.line(X(10) + "ONE-ELECTRON MATRIX FROM HCORE");
        VECPRT(ConstPackedView(H.ptr(), H.n), n);
        if (state.molecule) {
            printList("TWO-ELECTRON MATRIX IN HCORE", ConstVecView(W.ptr(), W.n), kr - 1);
        } else {
            printList("TWO-ELECTRON J MATRIX IN HCORE", ConstVecView(WJ.ptr(), WJ.n), kr - 1);
            printList("TWO-ELECTRON K MATRIX IN HCORE", ConstVecView(WK.ptr(), WK.n), kr - 1);
        }
    }
}

}  // namespace quorb

// BONDS: the statistical population analysis of the final density: degrees of bonding between
// atoms, each atom's self, active and total charge, valence, free valence and promotions, and
// for open shells and UHF the self and bond spin populations. DOPEN: the density of the partly
// filled levels of a restricted open shell. The section of the final results prints the bonding
// contributions of the orbitals first.
// Owns DROHF. Reads KEYWRD, MOLKST, CORE, VECTOR, DENSTY. Writes no other record.
#include <algorithm>
#include <string>

#include "common/coretable.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "results/analyses.hpp"

namespace quorb {

namespace {

// Work values of one call, rebuilt on every call.
struct BondsState {
    Mat<double, MAX_ORBITALS, MAX_ORBITALS> density, spinDensity;  // full symmetric forms
    Vec<double, MAX_PACKED> spin;                                   // packed spin density
    Vec<double, MAX_ATOMS> population;
    BondsResults results;
};
BondsState state;

// The counts of the analysis. Levels of occupancy 2.0 (the doubly occupied level that "C.I."
// turns into a partly filled one) count as closed; the electron count is kept here, not in
// MOLKST, so later readers of the job see the count of the set-up.
struct Counts {
    int closed = 0;     // closed levels
    int open = 0;       // partly filled levels of one electron each
    int electrons = 0;  // electrons of the analysis
};

Counts countLevels(bool uhf);
double scaleFactor(bool uhf, const Counts& n, bool& closedShell);
void expand(ConstPackedView packed, Mat<double, MAX_ORBITALS, MAX_ORBITALS>& full, int N);
double atomPairSum(const Mat<double, MAX_ORBITALS, MAX_ORBITALS>& a, const Mat<double, MAX_ORBITALS, MAX_ORBITALS>& b,
                   int A, int B);
void writeBox(TextFile& out, const std::string& title);
void writeAtomTable(TextFile& out);
void writeSpinAnalysis(TextFile& out, bool uhf, const Counts& n, ConstPackedView P);

}  // namespace

void bondsSection() {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    const int N = mol.systemOrbitalCount;
    const ConstPackedView P = DENSTY.totalDensity;
    if (mol.betaElectronCount == 0) {
        out.line("");
        out.line(X(10) + "BONDING CONTRIBUTION OF EACH M.O.");
        out.line("");
        MOLVAL(VECTOR.alphaVectors(N), P, N, 2.0);
    } else {
        out.line("");
        out.line(X(10) + "BONDING CONTRIBUTION OF EACH ALPHA M.O.");
        out.line("");
        MOLVAL(VECTOR.alphaVectors(N), P, N, 1.0);
        out.line("");
        out.line(X(10) + "BONDING CONTRIBUTION OF EACH BETA  M.O.");
        out.line("");
        MOLVAL(VECTOR.betaVectors(N), P, N, 1.0);
    }
    BONDS(P);
}

void DOPEN(ConstMatView C, int N, int nDoubly, int lastPartly, double partlyOcc) {
    VecView D = DROHF.openShellDensity;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int m = nDoubly + 1; m <= lastPartly; ++m) sum += C(i, m) * C(j, m);
            D(packedIndex(i, j)) = partlyOcc * sum;
        }
}

const BondsResults& lastBondsResults() { return state.results; }

void BONDS(ConstPackedView P) {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    const int NA = mol.realAtomCount;
    const int N = mol.systemOrbitalCount;
    const bool uhf = keyword("UHF");
    BondsResults& r = state.results;
    r = BondsResults{};

    const Counts n = countLevels(uhf);
    r.electrons = n.electrons;
    out.line("  nelecs nclose nopen nopn" + I(n.electrons, 5) + I(n.closed, 5) +
             I(mol.filledPlusPartlyFilledLevels, 5) + I(n.open, 5));
    expand(P, state.density, N);
    r.zkappa = scaleFactor(uhf, n, r.closedShell);

    // Squared density summed over the orbitals of each pair of atoms, the valences, the
    // populations; the degrees of bonding are the sums scaled by ZKAPPA.
    for (int A = 1; A <= NA; ++A) {
        for (int B = 1; B <= A; ++B) r.degrees(packedIndex(A, B)) = atomPairSum(state.density, state.density, A, B);
        double q = 0.0;
        for (int mu = mol.firstOrbital(A); mu <= mol.lastOrbital(A); ++mu) q += state.density(mu, mu);
        state.population(A) = q;
        r.valence(A) = 2.0 * q - r.degrees(packedIndex(A, A));
    }
    for (int AB = 1; AB <= NA * (NA + 1) / 2; ++AB) r.degrees(AB) *= r.zkappa;

    out.line("");
    out.line("");
    out.line("");
    writeBox(out, "STATISTICAL POPULATION ANALYSIS");
    out.line("");
    out.line("");
    out.line(X(20) + "DEGREES OF BONDING");
    out.line("");
    VECPRT(r.degrees, NA);
    writeAtomTable(out);

    if (r.closedShell && !uhf) {
        out.line(" CLOSED SHELL");
        out.line("");
        out.line("");
        return;
    }
    writeSpinAnalysis(out, uhf, n, P);
}

namespace {

Counts countLevels(bool uhf) {
    const MolkstRecord& mol = MOLKST;
    Counts n;
    n.closed = mol.doublyOccupiedLevels;
    n.open = std::max(mol.filledPlusPartlyFilledLevels - mol.doublyOccupiedLevels, 0);
    if (mol.partlyFilledOccupancy == 2.0) {
        n.closed += n.open;
        n.open = 0;
    }
    // Choice: an unrestricted calculation has no closed or partly filled levels; its electrons
    // are the alpha and beta ones.
    n.electrons = uhf ? mol.alphaElectronCount + mol.betaElectronCount : 2 * n.closed + n.open;
    return n;
}

// ZKAPPA: 1 for a closed shell; for UHF from the overlaps of the occupied alpha and beta
// orbitals; for a restricted open shell or C.I. from the open levels.
double scaleFactor(bool uhf, const Counts& n, bool& closedShell) {
    const MolkstRecord& mol = MOLKST;
    const int N = mol.systemOrbitalCount;
    closedShell = false;
    if (uhf) {
        const ConstMatView a = VECTOR.alphaVectors(N);
        const ConstMatView b = VECTOR.betaVectors(N);
        double s = 0.0;
        for (int i = 1; i <= mol.alphaElectronCount; ++i)
            for (int j = 1; j <= mol.betaElectronCount; ++j) {
                double o = 0.0;
                for (int mu = 1; mu <= N; ++mu) o += a(mu, i) * b(mu, j);
                s += o * o;
            }
        const int electrons = mol.alphaElectronCount + mol.betaElectronCount;
        // Deliberate: without electrons the ratio is 0/0; the factor is then 1.
        return electrons > 0 ? 1.0 / (s / electrons + 0.5) : 1.0;
    }
    const bool ci = keyword("C.I.") || keyword("MECI");
    const bool micros = keyword("MICROS");
    const bool rootOpen = keyword("ROOT") || keyword("OPEN");
    if (!micros && !rootOpen && !ci && n.open == 0) {
        closedShell = true;
        return 1.0;
    }
    // Deliberate: without electrons the ratio is 0/0; the factor is then 1.
    const double zkappa = n.electrons > 0 ? 1.0 / (1.0 - 0.5 * n.open / n.electrons) : 1.0;
    listing().line(X(10) + "ROHF ZKAPPA=" + F(zkappa, 10, 5) + I(mol.filledPlusPartlyFilledLevels, 5) +
                   I(n.closed, 5));
    return zkappa;
}

void expand(ConstPackedView packed, Mat<double, MAX_ORBITALS, MAX_ORBITALS>& full, int N) {
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= i; ++j) {
            full(i, j) = packed(packedIndex(i, j));
            full(j, i) = full(i, j);
        }
}

// Sum over the orbitals mu of atom A and nu of atom B of a(mu, nu) b(mu, nu).
double atomPairSum(const Mat<double, MAX_ORBITALS, MAX_ORBITALS>& a, const Mat<double, MAX_ORBITALS, MAX_ORBITALS>& b,
                   int A, int B) {
    const MolkstRecord& mol = MOLKST;
    double sum = 0.0;
    for (int mu = mol.firstOrbital(A); mu <= mol.lastOrbital(A); ++mu)
        for (int nu = mol.firstOrbital(B); nu <= mol.lastOrbital(B); ++nu) sum += a(mu, nu) * b(mu, nu);
    return sum;
}

void writeBox(TextFile& out, const std::string& title) {
    std::string stars = X(11);
    for (int k = 1; k <= 51; ++k) stars += "* ";
    out.line(stars);
    out.line("");
    out.line(X(11) + "* " + X(9) + title + X(9) + "* ");
    out.line("");
    out.line(stars);
}

// One line per atom: self, active and total charge, valence, free valence, the statistical and
// the Mulliken promotion.
void writeAtomTable(TextFile& out) {
    const MolkstRecord& mol = MOLKST;
    const int NA = mol.realAtomCount;
    BondsResults& r = state.results;
    for (int k = 1; k <= 4; ++k) out.line("");
    out.line(" " + X(5) + "SELF-Q" + X(4) + "ACTIV-Q" + X(3) + "TOTAL-Q" + X(3) + "VALENCE" + X(3) + "FREE-VA" + X(1) +
             "STAT.PROM" + X(1) + "MULL.PROM");
    out.line("");
    out.line("");
    for (int A = 1; A <= NA; ++A) {
        double active = 0.0;
        for (int B = 1; B <= NA; ++B)
            if (B != A) active += r.degrees(packedIndexAny(A, B));
        const double diagonal = r.degrees(packedIndex(A, A));
        r.active(A) = active;
        r.self(A) = (diagonal - active) / 2.0;
        r.total(A) = (diagonal + active) / 2.0;
        r.freeValence(A) = r.valence(A) - active;
        const double z = CORE.coreCharge(mol.realAtomElement(A));
        out.line(" " + I(A, 2) + F(r.self(A), 10, 5) + F(active, 10, 5) + F(r.total(A), 10, 5) +
                 F(r.valence(A), 10, 5) + F(r.freeValence(A), 10, 5) + F(r.total(A) - z, 10, 5) +
                 F(state.population(A) - z, 10, 5));
        out.line("");
    }
}

// The spin density (partly filled levels, or alpha less beta), its populations per atom pair,
// and each atom's self, shared and total spin.
void writeSpinAnalysis(TextFile& out, bool uhf, const Counts& n, ConstPackedView P) {
    const MolkstRecord& mol = MOLKST;
    const DenstyRecord& den = DENSTY;
    const int NA = mol.realAtomCount;
    const int N = mol.systemOrbitalCount;
    const int L = N * (N + 1) / 2;
    BondsResults& r = state.results;

    if (!uhf) {
        DOPEN(VECTOR.alphaVectors(N), N, n.closed, mol.filledPlusPartlyFilledLevels, mol.partlyFilledOccupancy);
        for (int ij = 1; ij <= L; ++ij) state.spin(ij) = DROHF.openShellDensity(ij);
        out.line(" ROHF");
        out.line("");
        out.line("");
    } else {
        out.line(" UHF ");
        out.line("");
        out.line("");
        for (int ij = 1; ij <= L; ++ij) state.spin(ij) = den.alphaDensity(ij) - den.betaDensity(ij);
        double t = 0.0;
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= i; ++j) {
                const int ij = packedIndex(i, j);
                t += (i == j ? 1.0 : 2.0) * state.spin(ij) * P(ij);
            }
        out.line("");
        out.line("");
        out.line("");
        r.spinExcess = t;
        out.line(X(10) + "NALPHA-NBETA= " + F(t, 10, 5));
        out.line("");
        out.line("");
    }

    out.line(" OPEN SHELL& UHF CASE");
    out.line("");
    out.line("");
    expand(state.spin, state.spinDensity, N);
    writeBox(out, "STATISTICAL SPIN  POPULATION ANALYSIS");
    for (int A = 1; A <= NA; ++A)
        for (int B = 1; B <= A; ++B)
            r.spinPopulation(packedIndex(A, B)) = atomPairSum(state.density, state.spinDensity, A, B);
    out.line("");
    out.line("");
    out.line(X(20) + "SELF UNPAIRED AND BOND SPIN POPULATIONS ");
    out.line("");
    VECPRT(r.spinPopulation, NA);
    out.line("");
    out.line("");
    out.line("");
    out.line(X(10) + " TOTAL ATOMIC SPIN POPULATIONS");
    out.line("");
    out.line(" ATOM    SELF UNCPLD SPIN    SHARED UNCPLD SPIN   TOTAL UNCPLD SPIN ");
    out.line("");
    out.line("");
    for (int A = 1; A <= NA; ++A) {
        const double self = r.spinPopulation(packedIndex(A, A));
        double shared = 0.0;
        for (int B = 1; B <= NA; ++B)
            if (B != A) shared += r.spinPopulation(packedIndexAny(A, B));
        out.line(" " + I(A, 3) + F(self, 20, 5) + F(shared, 20, 5) + F(self + shared, 20, 5));
    }
}

}  // namespace

}  // namespace quorb

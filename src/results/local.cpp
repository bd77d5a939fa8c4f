// LOCAL: localised orbitals from the occupied ones by 2 x 2 rotations that maximise the sum of
// the squared atomic populations; prints the sweeps, the localisation value, the composition of
// every localised orbital with its number of centres, and the orbitals with their energies, then
// puts the canonical orbitals and energies back. Reads MOLKST, ELEMTS, INPUT_SYMBOLS. Writes no
// record (the orbitals it is given are restored).
#include <cmath>
#include <string>
#include <utility>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "results/analyses.hpp"

namespace quorb {

namespace {

constexpr int MAX_SWEEPS = 100;
constexpr double GAIN_LIMIT = 1.0E-7;      // a sweep that gains no more is the last
constexpr double ROTATION_LIMIT = 1.0E-14;  // a pair that would gain less is left alone
constexpr int HIGHEST_TABLE_ELEMENT = 99;  // the composition lines' own symbols run to 99 ("XX")

struct LocalState {
    // Copies of the orbitals and energies of one call.
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> canonical;
    Vec<double, MAX_ORBITALS> canonicalEnergies;
    Vec<double, MAX_ORBITALS> x, y;  // the two columns of a rotation
    Vec<double, MAX_ORBITALS> energies;
    Vec<double, MAX_ATOMS> percentage;
};
LocalState state;

double atomPopulation(ConstMatView C, int i, int A);
void sortByEnergy(MatView C, int N, int nOccupied, VecView e);
void writeComposition(TextFile& out, ConstMatView C, int i);
std::string compositionSymbol(int el);

}  // namespace

void localSection() {
    const MolkstRecord& mol = MOLKST;
    VectorRecord& vec = VECTOR;
    const int N = mol.systemOrbitalCount;
    LOCAL(vec.alphaVectors(N), N, mol.alphaElectronCount + mol.doublyOccupiedLevels, vec.alphaEnergies);
    if (mol.betaElectronCount != 0) {
        TextFile& out = listing();
        out.line("");
        out.line("");
        out.line(X(10) + " LOCALIZED BETA MOLECULAR ORBITALS");
        LOCAL(vec.betaVectors(N), N, mol.betaElectronCount, vec.betaEnergies);
    }
}

void LOCAL(MatView C, int N, int nOccupied, VecView E) {
    TextFile& out = listing();
    const MatView canonical(state.canonical.data, N, N);
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= N; ++i) canonical(i, j) = C(i, j);
        state.canonicalEnergies(j) = E(j);
    }

    int sweeps = 0;
    double value = 0.0;
    localizeOrbitals(C, nOccupied, sweeps, value);
    out.line("");
    out.line(X(10) + "NUMBER OF ITERATIONS =" + I(sweeps, 4));
    out.line(X(10) + "LOCALISATION VALUE =" + F(value, 14, 9));
    out.line("");
    out.line(X(3) + "NUMBER OF CENTERS" + X(14) + "(COMPOSITION OF ORBITALS)");
    out.line("");
    out.line("");

    VecView e = state.energies;
    localizedEnergies(canonical, state.canonicalEnergies, C, nOccupied, e);
    sortByEnergy(C, N, nOccupied, e);
    for (int i = 1; i <= nOccupied; ++i) E(i) = e(i);
    for (int i = 1; i <= nOccupied; ++i) writeComposition(out, C, i);

    out.line("");
    out.line("");
    out.line(X(20) + " LOCALIZED ORBITALS ");
    out.line("");
    out.line("");
    MATOUT(C, E, nOccupied, MOLKST.systemOrbitalCount, N);

    for (int j = 1; j <= nOccupied; ++j) {
        for (int i = 1; i <= N; ++i) C(i, j) = canonical(i, j);
        E(j) = state.canonicalEnergies(j);
    }
}

void localizeOrbitals(MatView C, int nOccupied, int& sweeps, double& value) {
    const MolkstRecord& mol = MOLKST;
    const int N = mol.systemOrbitalCount;
    const int NA = mol.realAtomCount;
    VecView x = state.x;
    VecView y = state.y;
    sweeps = 0;
    double gain = 0.0;
    do {
        ++sweeps;
        gain = 0.0;
        for (int i = 1; i <= nOccupied; ++i)
            for (int j = 1; j <= nOccupied; ++j) {
                if (i == j) continue;
                for (int mu = 1; mu <= N; ++mu) {
                    x(mu) = C(mu, i);
                    y(mu) = C(mu, j);
                }
                double rotA = 0.0, rotB = 0.0;
                for (int A = 1; A <= NA; ++A) {
                    double a = 0.0, b = 0.0, c = 0.0;
                    for (int mu = mol.firstOrbital(A); mu <= mol.lastOrbital(A); ++mu) {
                        a += x(mu) * x(mu);
                        b += y(mu) * y(mu);
                        c += x(mu) * y(mu);
                    }
                    rotA += c * c - (a * a + b * b - 2.0 * a * b) / 4.0;
                    rotB += c * (a - b);
                }
                const double t = std::sqrt(rotA * rotA + rotB * rotB);
                const double g = t + rotA;
                if (g < ROTATION_LIMIT) continue;
                gain += g;
                double f = (1.0 + std::sqrt((1.0 - rotA / t) / 2.0)) / 2.0;
                if ((2.0 * f - 1.0) * rotB < 0.0) f = 1.0 - f;
                const double cs = std::sqrt(f);
                const double sn = std::sqrt(1.0 - f);
                for (int mu = 1; mu <= N; ++mu) {
                    C(mu, i) = cs * x(mu) + sn * y(mu);
                    C(mu, j) = cs * y(mu) - sn * x(mu);
                }
            }
        value = 0.0;
        for (int i = 1; i <= nOccupied; ++i)
            for (int A = 1; A <= NA; ++A) {
                const double p = atomPopulation(C, i, A);
                value += p * p;
            }
    } while (gain > GAIN_LIMIT && sweeps < MAX_SWEEPS);
}

void localizedEnergies(ConstMatView canonical, ConstVecView canonicalEnergies, ConstMatView localized,
                       int nOccupied, VecView e) {
    const int N = MOLKST.systemOrbitalCount;
    for (int i = 1; i <= nOccupied; ++i) {
        double sum = 0.0;
        for (int k = 1; k <= nOccupied; ++k) {
            double projection = 0.0;
            for (int mu = 1; mu <= N; ++mu) projection += canonical(mu, k) * localized(mu, i);
            sum += projection * projection * canonicalEnergies(k);
        }
        e(i) = sum;
    }
}

namespace {

double atomPopulation(ConstMatView C, int i, int A) {
    const MolkstRecord& mol = MOLKST;
    double p = 0.0;
    for (int mu = mol.firstOrbital(A); mu <= mol.lastOrbital(A); ++mu) p += C(mu, i) * C(mu, i);
    return p;
}

// Ascending energies: the scan starts from 100 eV and takes a position whenever its energy is not
// above the best so far, so of equal energies the last one is taken.
void sortByEnergy(MatView C, int N, int nOccupied, VecView e) {
    for (int i = 1; i <= nOccupied; ++i) {
        double best = 100.0;
        int at = i;
        for (int j = i; j <= nOccupied; ++j)
            if (e(j) <= best) {
                best = e(j);
                at = j;
            }
        if (at == i) continue;
        std::swap(e(i), e(at));
        for (int mu = 1; mu <= N; ++mu) std::swap(C(mu, i), C(mu, at));
    }
}

// Number of centres, then the atoms in falling order of their share, down to the first below 1%.
void writeComposition(TextFile& out, ConstMatView C, int i) {
    const MolkstRecord& mol = MOLKST;
    const int NA = mol.realAtomCount;
    VecView p = state.percentage;
    double squares = 0.0;
    for (int A = 1; A <= NA; ++A) {
        const double pop = atomPopulation(C, i, A);
        p(A) = 100.0 * pop;
        squares += pop * pop;
    }
    // Deliberate: a null column (no orbitals to localise on) has no centres rather than 1/0.
    std::string text = F(squares > 0.0 ? 1.0 / squares : 0.0, 10, 4);
    int listed = 0;
    for (int pick = 1; pick <= NA; ++pick) {
        int at = 1;
        for (int A = 1; A <= NA; ++A)
            if (p(A) >= p(at)) at = A;
        const double share = p(at);
        p(at) = 0.0;
        if (share < 1.0) break;
        if (listed > 0 && listed % 5 == 0) {
            out.line(text);
            text = X(10);
        }
        text += X(3) + compositionSymbol(mol.realAtomElement(at)) + I(at, 3) + F(share, 6, 2);
        ++listed;
    }
    out.line(text);
}

// Upper-case symbols, the blank of a one-letter symbol last ("H ", "HE"), up to "XX" for 99;
// capped bonds, sparkles and anything else beyond take the listing's own symbol.
std::string compositionSymbol(int el) {
    if (el >= 1 && el <= HIGHEST_TABLE_ELEMENT) return INPUT_SYMBOLS.inputSymbol(el).str();
    if (el >= 1 && el <= ELEMENT_TABLE_SIZE) return ELEMTS.elementSymbol(el).str();
    return "  ";
}

}  // namespace

}  // namespace quorb

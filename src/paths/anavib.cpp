// ANAVIB: "DESCRIPTION OF VIBRATIONS": for every vibration of 50 cm-1 or more its frequency,
// transition dipole, travel and reduced mass, with the bonded atom pairs that carry the largest
// shares of the mode's potential energy, the share of the frequency each would explain alone and
// how far the pair's relative motion is a stretch along the bond.
// Writes the caller's distance array. Reads MOLKST, ELEMTS.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/arrays.hpp"
#include "common/constants.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

constexpr double LISTED_FREQUENCY = 50.0;  // cm-1: smaller vibrations are not described
constexpr double BONDED_FACTOR = 1.5;      // times the sum of the covalent radii
constexpr int SELECTED_PAIRS = 10;
constexpr double TWO_PI_C = 188369736400.0;  // 2 pi c, cm/s
constexpr int LINES_PER_PAGE = 52;
constexpr int MAX_PAIRS = MAX_ATOMS * (MAX_ATOMS - 1) / 2;

// Covalent radii (Angstrom) by atomic number.
constexpr double COVALENT_RADIUS[ELEMENT_TABLE_SIZE] = {
    0.32, 0.93, 1.23, 0.90, 0.82, 0.77, 0.75, 0.73, 0.72, 0.71,  //   1-10
    1.54, 1.36, 1.18, 1.11, 1.06, 1.02, 0.99, 0.98, 2.03, 1.74,  //  11-20
    1.44, 1.32, 1.22, 1.18, 1.17, 1.17, 1.16, 1.15, 1.17, 1.25,  //  21-30
    1.26, 1.22, 1.20, 1.16, 1.14, 1.12, 2.16, 1.91, 1.62, 1.45,  //  31-40
    1.34, 1.30, 1.27, 1.25, 1.25, 1.28, 1.34, 1.48, 1.44, 1.41,  //  41-50
    1.40, 1.36, 1.33, 1.31, 2.35, 1.98, 1.69, 1.65, 1.65, 1.64,  //  51-60
    1.63, 1.62, 1.85, 1.61, 1.59, 1.59, 1.58, 1.57, 1.56, 1.56,  //  61-70
    1.56, 1.44, 1.34, 1.30, 1.28, 1.26, 1.27, 1.30, 1.34, 1.49,  //  71-80
    1.48, 1.47, 1.46, 1.46, 1.45, 1.45, 1.45, 1.45, 1.45, 1.45,  //  81-90
    1.45, 1.45, 1.45, 1.45, 1.45, 1.45, 1.45, 1.45, 1.45, 1.45,  //  91-100
    1.45, 1.45, 1.45, 1.45, 1.45, 1.45, 1.45,                    // 101-107
};

double radius(int el) { return el >= 1 && el <= ELEMENT_TABLE_SIZE ? COVALENT_RADIUS[el - 1] : 0.0; }

// The pair of atoms L > K at strictly-lower packed position k.
struct Pair {
    int L, K;
};
Pair pairAt(int k) {
    const int Lm1 = truncateToInt((std::sqrt(8.0 * k + 1.0) + 0.99) * 0.5);
    return {Lm1 + 1, k - Lm1 * (Lm1 - 1) / 2};
}

struct Selected {
    int position;
    double magnitude;
};

struct ModeData {
    double frequency, transitionDipole, travel, reducedMass;
};

double pairEnergies(ConstMatView modes, ConstPackedView F, int i, int N, ConstVecView distances,
                    VecView energy);
int selectPairs(VecView energy, int pairs, Selected* selected);
void listPairs(ConstMatView coordinates, ConstMatView modes, int i, const ModeData& m, ConstVecView distances,
               const Selected* selected, int count, double total, int& labelsUsed);
void printUnusedLabels(int i, const ModeData& m, int labelsUsed);

}  // namespace

void ANAVIB(ConstMatView coordinates, ConstVecView frequencies, ConstVecView transitionDipoleTotals, int& count,
            ConstMatView modes, VecView distances, ConstPackedView F, ConstVecView travels,
            ConstVecView reducedMasses) {
    const int N = MOLKST.realAtomCount;
    count = 3 * N;
    const int pairs = N * (N - 1) / 2;
    TextFile& out = listing();

    // 1. Distances of all pairs.
    for (int L = 2; L <= N; ++L)
        for (int K = 1; K < L; ++K) {
            double d2 = 0.0;
            for (int c = 1; c <= 3; ++c) d2 += std::pow(coordinates(c, L) - coordinates(c, K), 2);
            distances((L - 1) * (L - 2) / 2 + K) = std::sqrt(d2) + 1.0E-10;
        }

    // 2. Heading.
    out.line("1");
    out.line("");
    out.line(X(10) + "DESCRIPTION OF VIBRATIONS");
    out.line("");
    int lineCount = 0;

    // 3. Every vibration of 50 cm-1 or more.
    Vec<double, MAX_PAIRS> energy;
    Selected selected[SELECTED_PAIRS];
    for (int i = 1; i <= count; ++i) {
        const ModeData m{frequencies(i), transitionDipoleTotals(i), travels(i), reducedMasses(i)};
        if (std::abs(m.frequency) < LISTED_FREQUENCY) continue;
        const double total = pairEnergies(modes, F, i, N, distances, energy);
        const int chosen = selectPairs(energy, pairs, selected);
        int labelsUsed = 0;
        listPairs(coordinates, modes, i, m, distances, selected, chosen, total, labelsUsed);
        printUnusedLabels(i, m, labelsUsed);
        lineCount += 6;
        if (lineCount > LINES_PER_PAGE) {
            out.line("1");
            lineCount = 0;
        }
    }
}

namespace {

// The share of mode i's potential energy held by every bonded pair (0 for the others); returns
// the mode's total over the pairs.
double pairEnergies(ConstMatView modes, ConstPackedView F, int i, int N, ConstVecView distances,
                    VecView energy) {
    const MolkstRecord& mol = MOLKST;
    // v(a) F(a, b) v(b) summed over the coordinates a of atom P and b of atom Q.
    const auto block = [&](int P, int Q) {
        double sum = 0.0;
        for (int a = 3 * P - 2; a <= 3 * P; ++a)
            for (int b = 3 * Q - 2; b <= 3 * Q; ++b) sum += modes(a, i) * F(packedIndexAny(a, b)) * modes(b, i);
        return sum;
    };
    double total = 0.0;
    for (int L = 2; L <= N; ++L)
        for (int K = 1; K < L; ++K) {
            const int k = (L - 1) * (L - 2) / 2 + K;
            energy(k) = 0.0;
            const double threshold =
                BONDED_FACTOR * (radius(mol.realAtomElement(L)) + radius(mol.realAtomElement(K)));
            if (distances(k) < threshold) energy(k) = 2.0 * block(L, K) + block(L, L) + block(K, K);
            total += energy(k);
        }
    return total;
}

// Up to ten pairs by the magnitude of their energy, largest first (the first on ties); each
// pair is chosen once, and a pair without energy never.
int selectPairs(VecView energy, int pairs, Selected* selected) {
    int count = 0;
    Vec<bool, MAX_PAIRS> taken;
    while (count < SELECTED_PAIRS) {
        int best = 0;
        double largest = 0.0;
        for (int k = 1; k <= pairs; ++k)
            if (!taken(k) && std::abs(energy(k)) > largest) {
                largest = std::abs(energy(k));
                best = k;
            }
        if (best == 0) break;
        taken(best) = true;
        selected[count++] = {best, largest};
    }
    return count;
}

std::string pairText(int K, int L) {
    const MolkstRecord& mol = MOLKST;
    const auto symbol = [&](int ia) { return ELEMTS.elementSymbol(mol.realAtomElement(ia)).str(); };
    return symbol(K) + I(K, 2) + " -- " + symbol(L) + I(L, 2);
}

// The selected pairs whose share is worth listing, each on the line of the next label.
void listPairs(ConstMatView coordinates, ConstMatView modes, int i, const ModeData& m, ConstVecView distances,
               const Selected* selected, int count, double total, int& labelsUsed) {
    TextFile& out = listing();
    for (int n = 1; n <= count; ++n) {
        const int k = selected[n - 1].position;
        const double magnitude = selected[n - 1].magnitude;
        const double share = 100.0 * magnitude / (total + 1.0E-8);
        if (!(std::abs(share) > 10.0 || (n < 5 && std::abs(share) > 0.1))) continue;
        const Pair p = pairAt(k);
        double bd = 0.0, dd = 0.0;
        for (int c = 1; c <= 3; ++c) {
            const double d = modes(3 * p.L - 3 + c, i) - modes(3 * p.K - 3 + c, i);
            const double b = coordinates(c, p.K) - coordinates(c, p.L);
            bd += b * d;
            dd += d * d;
        }
        const double radial = 100.0 * std::pow(bd / (std::sqrt(dd + 1.0E-30) * distances(k)), 2);
        const std::string pair = X(6) + pairText(p.K, p.L) + X(9) + F(share, 6, 1);
        const std::string rest = "%" + F(radial, 27, 1) + "%";
        switch (++labelsUsed) {
            case 1: {
                const double frequencyShare =
                    std::clamp(100.0 * std::sqrt(magnitude * DYNE_PER_CM_PER_MDYNE_PER_ANGSTROM * AVOGADRO_ROUNDED) /
                                   TWO_PI_C / m.frequency,
                               -99.9, 999.9);
                out.line("");
                out.line(" VIBRATION" + I(i, 4) + "            ATOM PAIR " + "    ENERGY CONTRIBUTION              RADIAL");
                out.line(" FREQ.   " + F(m.frequency, 9, 2) + pair + "% (" + F(frequencyShare, 5, 1) + "%)" +
                         F(radial, 18, 1) + "%");
                break;
            }
            case 2: out.line(" T-DIPOLE" + F(m.transitionDipole, 9, 4) + pair + rest); break;
            case 3: out.line(" TRAVEL  " + F(m.travel, 9, 4) + pair + rest); break;
            case 4: out.line(" RED. MASS" + F(m.reducedMass, 8, 4) + pair + rest); break;
            default: out.line(X(24) + pair.substr(6) + rest); break;
        }
    }
}

// The labels no listed pair carried, alone, in their order.
void printUnusedLabels(int i, const ModeData& m, int labelsUsed) {
    TextFile& out = listing();
    if (labelsUsed < 1) {
        out.line("");
        out.line(" VIBRATION" + I(i, 4));
        out.line(" FREQ.    " + F(m.frequency, 8, 2));
    }
    if (labelsUsed < 2) out.line(" T-DIPOLE " + F(m.transitionDipole, 8, 4));
    if (labelsUsed < 3) out.line(" TRAVEL   " + F(m.travel, 8, 4));
    if (labelsUsed < 4) out.line(" RED. MASS" + F(m.reducedMass, 8, 4));
}

}  // namespace

}  // namespace quorb

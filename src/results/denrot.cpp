// DENROT: the bond indices between atoms split into sigma, pi and delta parts: the density block
// of every atom pair is turned into the frame of the pair (z along the bond), its elements
// squared and summed by the symmetry of the two local orbitals; the matrix over the component
// labels of all atoms, each row sum on its diagonal, is printed in labelled blocks.
// Writes SCRACH (the result, packed), EULER and REACTN (through GMETRY). Reads DENSTY, MOLKST, ELEMTS, GEOM.
#include <algorithm>
#include <string>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "results/analyses.hpp"

namespace quorb {

namespace {

constexpr int PAGE_LINES = 50;
constexpr int BLOCK_COLUMNS = 6;
// The seven-character type texts, one per local orbital s, p-sigma, p-pi, p-pi, d-sigma, d-pi,
// d-pi, d-delta, d-delta.
constexpr const char* TYPE_TEXTS = "S-SIGMAP-SIGMA  P-PI   P-PI D-SIGMA  D-PI   D-PI  D-DELL D-DELL";
constexpr int LOCAL_TYPE[10] = {0, 1, 2, 3, 3, 4, 5, 5, 6, 6};     // type of local orbital 1..9
constexpr int FIRST_OF_TYPE[7] = {0, 1, 2, 3, 5, 6, 8};           // first local orbital of a type
// Component of COE of each atomic orbital (s; px, py, pz; x2, xz, z2, yz, xy) and of each local
// orbital (s; p-sigma, p-pi, p-pi; d-sigma, d-pi, d-pi, d-delta, d-delta).
constexpr int ATOMIC_COMPONENT[10] = {0, 3, 4, 2, 3, 1, 4, 3, 2, 5};
constexpr int LOCAL_COMPONENT[10] = {0, 3, 3, 2, 4, 3, 2, 4, 1, 5};

struct DenrotState {
    Mat<double, 3, MAX_ATOMS> coordinates;
    Mat<double, 9, 9> D, T, S;
    RotationCoefficients C;
    SigmaPiLabels labels;
    Vec<double, MAX_PACKED> orbitalSized;
};
DenrotState state;

// Orbitals of an atom that take part: whole shells only (1, 4 or 9); the types they give (1, 3
// or 6); the shell code of the frame rotation (1, 2 or 3).
int shellOrbitals(int n) { return n >= 9 ? 9 : n >= 4 ? 4 : n >= 1 ? 1 : 0; }
int typeCount(int n) { return n >= 9 ? 6 : n >= 4 ? 3 : n >= 1 ? 1 : 0; }
int shellCode(int n) { return n >= 9 ? 3 : n >= 4 ? 2 : 1; }
int shellOf(int k) { return k == 1 ? 1 : k <= 4 ? 2 : 3; }

void rotatedPair(ConstPackedView P, ConstMatView coordinates, int A, int B);
void writeMatrix(ConstPackedView result, const SigmaPiLabels& labels);
std::string typeText(int type) { return std::string(TYPE_TEXTS + 7 * (FIRST_OF_TYPE[type] - 1), 7); }

}  // namespace

void sigmaPiSection() {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + "SIGMA-PI BOND-ORDER MATRIX");
    DENROT();
}

void DENROT() {
    analysisCoordinates(state.coordinates);
    const PackedView result = SCRACH.view();
    sigmaPiBondOrders(DENSTY.totalDensity, state.coordinates, state.labels, result);
    writeMatrix(result, state.labels);
}

void sigmaPiBondOrders(ConstPackedView P, ConstMatView coordinates, SigmaPiLabels& labels, PackedView result) {
    const MolkstRecord& mol = MOLKST;
    const int NA = mol.realAtomCount;
    const int N = mol.systemOrbitalCount;
    const PackedView whole = state.orbitalSized;

    labels.count = 0;
    for (int A = 1; A <= NA; ++A)
        for (int t = 1; t <= typeCount(mol.lastOrbital(A) - mol.firstOrbital(A) + 1); ++t) {
            ++labels.count;
            labels.type(labels.count) = t;
            labels.atom(labels.count) = A;
        }

    // Every position of the orbital-sized matrix gets the type sum of its ordinals, or -1 where an
    // ordinal has no type of its atom; the blocks of an atom with itself hold 0.
    for (int ij = 1; ij <= N * (N + 1) / 2; ++ij) whole(ij) = -1.0;
    for (int A = 1; A <= NA; ++A) {
        const int fA = mol.firstOrbital(A), nA = mol.lastOrbital(A) - fA + 1;
        if (nA <= 0) continue;
        for (int B = 1; B <= A; ++B) {
            const int fB = mol.firstOrbital(B), nB = mol.lastOrbital(B) - fB + 1;
            if (nB <= 0) continue;
            rotatedPair(P, coordinates, A, B);
            for (int a = 1; a <= nA; ++a)
                for (int b = 1; b <= nB; ++b)
                    if (fB + b - 1 <= fA + a - 1) whole(packedIndex(fA + a - 1, fB + b - 1)) = state.S(a, b);
        }
    }

    // Compaction to the labels, then the row sums on the diagonal.
    int next = 0;
    for (int ij = 1; ij <= N * (N + 1) / 2; ++ij)
        if (whole(ij) > -0.1) result(++next) = whole(ij);
    const int NL = labels.count;
    for (int r = 1; r <= NL; ++r) {
        double sum = 0.0;
        for (int c = 1; c <= r; ++c) sum += result(packedIndex(r, c));
        for (int s = r + 1; s <= NL; ++s) sum += result(packedIndex(s, r));
        result(packedIndex(r, r)) = sum;
    }
}

namespace {

// The type sums of the pair A, B (B <= A) into state.S: the density block turned into the frame
// of the pair, squared and summed by the types of the two local orbitals.
void rotatedPair(ConstPackedView P, ConstMatView coordinates, int A, int B) {
    const MolkstRecord& mol = MOLKST;
    const int fA = mol.firstOrbital(A), fB = mol.firstOrbital(B);
    const int nA = mol.lastOrbital(A) - fA + 1, nB = mol.lastOrbital(B) - fB + 1;
    const int uA = shellOrbitals(nA), uB = shellOrbitals(nB);
    Mat<double, 9, 9>& D = state.D;
    Mat<double, 9, 9>& T = state.T;
    Mat<double, 9, 9>& S = state.S;

    D.fill(0.0);
    for (int a = 1; a <= uA; ++a)
        for (int b = 1; b <= uB; ++b) D(a, b) = P(packedIndexAny(fA + a - 1, fB + b - 1));
    double R = 0.0;
    COE(coordinates(1, A), coordinates(2, A), coordinates(3, A), coordinates(1, B), coordinates(2, B),
        coordinates(3, B), shellCode(nA), shellCode(nB), state.C, R);
    T.fill(0.0);
    for (int r = 1; r <= 9; ++r)
        for (int c = 1; c <= 9; ++c)
            if (shellOf(r) == shellOf(c)) T(r, c) = state.C(shellOf(r), ATOMIC_COMPONENT[r], LOCAL_COMPONENT[c]);

    S.fill(-1.0);
    for (int t = 1; t <= typeCount(nA); ++t)
        for (int u = 1; u <= typeCount(nB); ++u) S(t, u) = 0.0;
    if (B == A) return;
    const int m = std::max(uA, uB);
    for (int a = 1; a <= uA; ++a)
        for (int b = 1; b <= uB; ++b) {
            double rotated = 0.0;
            for (int k = 1; k <= m; ++k)
                for (int l = 1; l <= m; ++l) rotated += T(k, a) * D(k, l) * T(l, b);
            S(LOCAL_TYPE[a], LOCAL_TYPE[b]) += rotated * rotated;
        }
}

// The heading of a block; repeated after a page break with 17 leading blanks on both lines.
void writeHeading(TextFile& out, const SigmaPiLabels& labels, int first, int last, bool repeated) {
    std::string types = X(repeated ? 17 : 16);
    std::string atoms = X(repeated ? 17 : 15);
    std::string rule;
    for (int c = first; c <= last; ++c) {
        types += " " + typeText(labels.type(c)) + X(3);
        atoms += X(2) + ELEMTS.elementSymbol(MOLKST.realAtomElement(labels.atom(c))).str() + I(labels.atom(c), 3) + X(4);
    }
    for (int g = 1; g <= 2 * (last - first + 1) + 1; ++g) rule += "------";
    out.line("");
    out.line(types);
    out.line(atoms);
    out.line(rule);
}

// Blocks of at most six label columns, paged at 50 lines.
void writeMatrix(ConstPackedView result, const SigmaPiLabels& labels) {
    TextFile& out = listing();
    const int NL = labels.count;
    int counter = 8;
    for (int first = 1; first <= NL; first += BLOCK_COLUMNS) {
        const int last = std::min(first + BLOCK_COLUMNS - 1, NL);
        writeHeading(out, labels, first, last, false);
        int rows = 0;
        for (int r = first; r <= NL; ++r) {
            if (rows + counter > PAGE_LINES) {
                out.line("1");
                writeHeading(out, labels, first, last, true);
                counter = 4;
                rows = 0;
            }
            std::string text = " " + typeText(labels.type(r)) + " " +
                               ELEMTS.elementSymbol(MOLKST.realAtomElement(labels.atom(r))).str() + I(labels.atom(r), 3);
            for (int c = first; c <= std::min(r, last); ++c) text += F(result(packedIndex(r, c)), 11, 6);
            out.line(text);
            ++rows;
        }
        counter += rows + 4;
        const int nextFirst = last + 1;
        if (nextFirst <= NL && counter + (NL - nextFirst + 1) > PAGE_LINES) {
            out.line("1");
            counter = 4;
        }
    }
}

}  // namespace

}  // namespace quorb

// NGAMTG, NGEFIS, NGIDRI and NGOKE: the second hyperpolarisability without further iterations,
// from the first-order records of ALPHAF and the second-order records of BETAF and BEOPOR:
// third-harmonic generation gamma(-3w; w, w, w), dc electric-field-induced second-harmonic
// generation gamma(-2w; 0, w, w), the intensity-dependent refractive index gamma(-w; w, w, -w)
// and the optical Kerr effect gamma(-w; 0, 0, w). One procedure; the routines differ in the
// frequencies of the fields, hence the records read, and in the components and their weights.
// TRSUB is the trace the components are built from.
// Writes the listing. Reads OMVAL, MOLKST, the work file (IODAF).
#include <algorithm>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

constexpr const char* AXIS_LETTER[4] = {"", "X", "Y", "Z"};

enum class Process { ThirdHarmonic, Efishg, Idri, Kerr };

// A set of second-order records written by one beta process: U2 at base + p, G2, EA and EB
// `stride` records further each; p numbers the pair of fields (a, b) of the set.
struct PairSet {
    int base, stride;
    bool ordered;  // p = 3 (a - 1) + b; otherwise the symmetric numbering of the six pairs
};
constexpr PairSet STATIC_PAIRS{25, 6, false};
constexpr PairSet SECOND_HARMONIC_PAIRS{49, 6, false};
constexpr PairSet POCKELS_PAIRS{73, 9, true};
constexpr PairSet RECTIFICATION_PAIRS{109, 9, true};

// One of the three terms of a component: the single field X (direction, frequency multiple, and
// whether it is taken at the negative frequency) and the second-order pair (a, b) of a set.
struct Term {
    int direction, multiple;
    bool negative;
    PairSet pairs;
    int a, b;
};

struct Component {
    int L, K, I, J, weight;
};
constexpr Component THIRD_HARMONIC_COMPONENTS[9] = {
    {1, 1, 1, 1, 1}, {2, 2, 2, 2, 1}, {3, 3, 3, 3, 1}, {1, 1, 2, 2, 1}, {1, 1, 3, 3, 1},
    {2, 2, 1, 1, 1}, {2, 2, 3, 3, 1}, {3, 3, 1, 1, 1}, {3, 3, 2, 2, 1}};
constexpr Component EFISHG_COMPONENTS[15] = {
    {1, 1, 1, 1, 3}, {2, 2, 2, 2, 3}, {3, 3, 3, 3, 3}, {1, 2, 1, 2, 2}, {1, 3, 1, 3, 2},
    {2, 1, 2, 1, 2}, {2, 3, 2, 3, 2}, {3, 1, 3, 1, 2}, {3, 2, 3, 2, 2}, {1, 1, 2, 2, 1},
    {1, 1, 3, 3, 1}, {2, 2, 1, 1, 1}, {2, 2, 3, 3, 1}, {3, 3, 1, 1, 1}, {3, 3, 2, 2, 1}};
constexpr Component KERR_COMPONENTS[15] = {
    {1, 1, 1, 1, 3}, {2, 2, 2, 2, 3}, {3, 3, 3, 3, 3}, {1, 1, 2, 2, 2}, {1, 1, 3, 3, 2},
    {2, 2, 1, 1, 2}, {2, 2, 3, 3, 2}, {3, 3, 1, 1, 2}, {3, 3, 2, 2, 2}, {1, 2, 2, 1, 1},
    {1, 3, 3, 1, 1}, {2, 1, 1, 2, 1}, {2, 3, 3, 2, 1}, {3, 1, 1, 3, 1}, {3, 2, 2, 3, 1}};

// Kept between calls: the components of the last call, its average; the product of TRSUB.
struct NgamtgState {
    Vec<double, 81> gamma;  // (L, K, I, J), 27 (L - 1) + 9 (K - 1) + 3 (I - 1) + J
    double average = 0.0;
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> product;
};
NgamtgState state;

// The nine work matrices by role.
struct Work {
    MatView UO, GO, UX, GX, U2, G2, EA, EB, scratch;
};

void secondHyperpolarisability(Process process, const Work& m);

}  // namespace

void NGAMTG(int IGAM, MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6,
            MatView m7, MatView m8, MatView m9) {
    (void)IGAM;
    secondHyperpolarisability(Process::ThirdHarmonic, {m1, m2, m3, m4, m5, m6, m7, m8, m9});
}

void NGEFIS(int IGAM, MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6,
            MatView m7, MatView m8, MatView m9) {
    (void)IGAM;
    secondHyperpolarisability(Process::Efishg, {m1, m2, m3, m4, m5, m6, m7, m8, m9});
}

void NGIDRI(int IGAM, MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6,
            MatView m7, MatView m8, MatView m9) {
    (void)IGAM;
    secondHyperpolarisability(Process::Idri, {m1, m2, m3, m4, m5, m6, m7, m8, m9});
}

void NGOKE(int IGAM, MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6,
           MatView m7, MatView m8, MatView m9) {
    (void)IGAM;
    secondHyperpolarisability(Process::Kerr, {m1, m2, m3, m4, m5, m6, m7, m8, m9});
}

double TRSUB(ConstMatView A, ConstMatView B, ConstMatView C, int p, int q, int N) {
    // sum over e, k of (A B)(e, k) C(k, e), the inner m over 1..q
    MatView AB(state.product.data, N, N);
    ZEROM(AB, N);
    addProduct(A, B, AB, {1, p}, {1, q}, {1, q}, 1.0);
    return 2.0 * transposedElementwiseSum(AB, C, p, q);
}

double lastGamma(int L, int K, int I, int J) { return state.gamma(27 * (L - 1) + 9 * (K - 1) + 3 * (I - 1) + J); }

double lastAverageGamma() { return state.average; }

namespace {

Term permutation(Process process, int q, int K, int I, int J);
void readField(int direction, int multiple, bool negative, MatView U, MatView G, MatView scratch);
void readPair(const Term& term, const Work& m);
void writeComponent(Process process, const Component& c, double gamma);
void writeAverage(Process process, double w, double average);

void secondHyperpolarisability(Process process, const Work& m) {
    const MolkstRecord& mol = MOLKST;
    const int N = mol.systemOrbitalCount;
    const int o = mol.doublyOccupiedLevels;
    const double w = OMVAL.photonEnergy;
    // The output field at -W, W the multiple of w of the induced dipole.
    const int outputMultiple = process == Process::ThirdHarmonic ? 3 : process == Process::Efishg ? 2 : 1;
    const Component* components = process == Process::ThirdHarmonic ? THIRD_HARMONIC_COMPONENTS
                                  : process == Process::Efishg      ? EFISHG_COMPONENTS
                                                                    : KERR_COMPONENTS;
    const int count = process == Process::ThirdHarmonic ? 9 : 15;
    const double divisor = process == Process::ThirdHarmonic ? 5.0 : 15.0;
    static const char* const HEADINGS[4] = {" GAMMA (THIRD HARMONIC GENERATION) AT ", " GAMMA (DC-EFISHG) AT ",
                                            " GAMMA (IDRI) AT ", " GAMMA (OKE) AT "};
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(HEADINGS[static_cast<int>(process)] + F(w, 10, 5) + " EV.");
    out.line("");
    out.line("");

    // <X>1: outer index over the occupied orbitals; <X>2: the inner two.
    const auto t1 = [&](MatView A, MatView B, MatView C) { return TRSUB(A, B, C, o, N, N); };
    const auto t2 = [&](MatView A, MatView B, MatView C) { return TRSUB(A, B, C, N, o, N); };
    state.gamma.fill(0.0);
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        const Component& c = components[k];
        double gamma = 0.0;
        for (int q = 1; q <= 3; ++q) {
            readField(c.L, outputMultiple, true, m.UO, m.GO, m.scratch);
            const Term term = permutation(process, q, c.K, c.I, c.J);
            readField(term.direction, term.multiple, term.negative, m.UX, m.GX, m.scratch);
            readPair(term, m);
            gamma += t1(m.UO, m.GX, m.U2) - t1(m.EB, m.GX, m.UO) - t2(m.UO, m.GX, m.U2) + t2(m.EB, m.GX, m.UO) +
                     t1(m.UO, m.G2, m.UX) + t1(m.UX, m.G2, m.UO) - t2(m.UO, m.EA, m.UX) - t2(m.UX, m.EA, m.UO) +
                     t1(m.UX, m.GO, m.U2) - t1(m.EB, m.GO, m.UX) - t2(m.UX, m.GO, m.U2) + t2(m.EB, m.GO, m.UX);
        }
        state.gamma(27 * (c.L - 1) + 9 * (c.K - 1) + 3 * (c.I - 1) + c.J) = gamma;
        writeComponent(process, c, gamma);
        sum += c.weight * gamma;
    }
    state.average = sum / divisor;
    writeAverage(process, w, state.average);
}

// Permutation q of component (L; K, I, J): 1 (K; I, J), 2 (I; K, J), 3 (J; K, I).
Term permutation(Process process, int q, int K, int I, int J) {
    const int X = q == 1 ? K : q == 2 ? I : J;
    // The pair of the other two fields in the order of the set's numbering.
    const int a = q == 1 ? I : K, b = q == 3 ? I : J;
    switch (process) {
        case Process::ThirdHarmonic:
            return {X, 1, false, SECOND_HARMONIC_PAIRS, a, b};
        case Process::Efishg:
            if (q == 1) return {X, 0, false, SECOND_HARMONIC_PAIRS, a, b};
            return {X, 1, false, POCKELS_PAIRS, a, b};
        case Process::Idri:
            if (q == 3) return {X, 1, true, SECOND_HARMONIC_PAIRS, a, b};
            return {X, 1, false, RECTIFICATION_PAIRS, a, b};
        case Process::Kerr:
            if (q == 3) return {X, 1, false, STATIC_PAIRS, a, b};
            return {X, 0, false, POCKELS_PAIRS, a, b};
    }
    return {};
}

// U and G of a first-order field; at the negative frequency U := -(U)^T and G := (G)^T.
void readField(int direction, int multiple, bool negative, MatView U, MatView G, MatView scratch) {
    const int N = MOLKST.systemOrbitalCount;
    const int L = N * N;
    if (!negative) {
        DAREAD(VecView(U.ptr(), L), L, firstOrderU(multiple, direction));
        DAREAD(VecView(G.ptr(), L), L, firstOrderG(multiple, direction));
        return;
    }
    DAREAD(VecView(scratch.ptr(), L), L, firstOrderU(multiple, direction));
    FHPATN(U, scratch, N, 2, -1.0);
    DAREAD(VecView(scratch.ptr(), L), L, firstOrderG(multiple, direction));
    FHPATN(G, scratch, N, 2, 1.0);
}

void readPair(const Term& term, const Work& m) {
    const int N = MOLKST.systemOrbitalCount;
    const int L = N * N;
    const PairSet& set = term.pairs;
    int p = 3 * (term.a - 1) + term.b;
    if (!set.ordered) {
        const int lo = std::min(term.a, term.b), hi = std::max(term.a, term.b);
        p = (lo - 1) * (6 - lo) / 2 + hi;  // (1,1) 1, (1,2) 2, (1,3) 3, (2,2) 4, (2,3) 5, (3,3) 6
    }
    DAREAD(VecView(m.U2.ptr(), L), L, set.base + p);
    DAREAD(VecView(m.G2.ptr(), L), L, set.base + set.stride + p);
    DAREAD(VecView(m.EA.ptr(), L), L, set.base + 2 * set.stride + p);
    DAREAD(VecView(m.EB.ptr(), L), L, set.base + 3 * set.stride + p);
}

void writeComponent(Process process, const Component& c, double gamma) {
    const std::string value = process == Process::ThirdHarmonic ? F(gamma, 13, 5) : PD(gamma, 14, 7);
    listing().line(std::string(" GAMMA(") + AXIS_LETTER[c.L] + "," + AXIS_LETTER[c.K] + "," + AXIS_LETTER[c.I] +
                   "," + AXIS_LETTER[c.J] + ") = " + value);
}

void writeAverage(Process process, double w, double average) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    if (process == Process::ThirdHarmonic)
        out.line(" AVERAGE GAMMA VALUE AT " + F(w, 10, 5) + " = " + F(average, 13, 5));
    else if (process == Process::Efishg)
        out.line(" AVERAGE GAMMA VALUE AT " + F(w, 10, 5) + " EV = " + PD(average, 14, 7));
    else
        out.line("  AVERAGE GAMMA VALUE AT " + F(w, 10, 5) + " = " + PD(average, 14, 7));
    out.line("");
    out.line("");
}

}  // namespace

}  // namespace quorb

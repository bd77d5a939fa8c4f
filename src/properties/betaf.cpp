// BETAF and BEOPOR: the first hyperpolarisability by the iterative second-order time-dependent
// Hartree-Fock equations, from the first-order records of the work file. BETAF solves the six
// unordered direction pairs of static beta and second-harmonic generation, BEOPOR the nine
// ordered pairs of the Pockels effect and optical rectification; both print the tensor and its
// vector averages and store the second-order U2, G2, EA and EB for the gamma routines. TF,
// BDENSF, BMAKUF, EPSAB and FHPATN are the steps of the procedure.
// Writes the listing, the work file (IODAF). Reads OMVAL, MOLKST, VECTOR, GEOM
// (responseCoordinates), WMATRX, and through the matrix routines MULTIP, TWOELE, MOLMEC.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

constexpr const char* AXIS_LETTER[4] = {"", "X", "Y", "Z"};
constexpr int STATIC_BETA = 0, SECOND_HARMONIC = 1, POCKELS = 2, OPTICAL_RECTIFICATION = 3;

struct Pair {
    int I, J;
};
constexpr Pair UNORDERED_PAIRS[6] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
constexpr Pair ORDERED_PAIRS[9] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}};

// Where a routine's results go: the first record of each of the four sets, whose entry k is the
// pair k of the routine's table.
struct RecordBases {
    int U2, G2, EA, EB;
};

// Kept between calls: the tensor of the last call; the products of the density step and of the
// transformation of F2.
struct BetafState {
    Mat<double, 3, 9> beta;  // (L, 3 (I - 1) + J)
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> product, fockProduct;
};
BetafState state;

// The thirteen work matrices by role.
struct Work {
    MatView UI, UJ, GI, GJ, T, F2, G2, U2, previousU2, D2, DH, H, scratch;
};

bool secondOrder(bool unordered, int IWFLB, int MAXITU, double BTOL, const Work& m);
void writeHeading(bool unordered, int IWFLB, double w);
void readInputs(int IWFLB, Pair pair, const Work& m);
void twoElectronPart(MatView F, ConstMatView D, ConstMatView DH, int N);
void addToAverages(Vec<double, 3>& average, int L, int I, int J, double b);
void writeAverages(bool unordered, double w, const Vec<double, 3>& average);

}  // namespace

bool BETAF(int IWFLB, int MAXITU, double BTOL, MatView m1, MatView m2, MatView m3, MatView m4,
           MatView m5, MatView m6, MatView m7, MatView m8, MatView m9, MatView m10, MatView m11,
           MatView m12, MatView m13) {
    return secondOrder(true, IWFLB, MAXITU, BTOL, {m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13});
}

bool BEOPOR(int IWFLB, int MAXITU, double BTOL, MatView m1, MatView m2, MatView m3, MatView m4,
            MatView m5, MatView m6, MatView m7, MatView m8, MatView m9, MatView m10, MatView m11,
            MatView m12, MatView m13) {
    return secondOrder(false, IWFLB, MAXITU, BTOL, {m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13});
}

void TF(ConstMatView UI, ConstMatView GI, ConstMatView UJ, ConstMatView GJ, MatView T, int N) {
    const Range all{1, N};
    ZEROM(T, N);
    addProduct(GI, UJ, T, all, all, all, 1.0);
    addProduct(UJ, GI, T, all, all, all, -1.0);
    addProduct(GJ, UI, T, all, all, all, 1.0);
    addProduct(UI, GJ, T, all, all, all, -1.0);
}

void quadraticTerms(ConstMatView UI, ConstMatView UJ, MatView K, int N, int nOccupied) {
    const Range occupied{1, nOccupied}, empty{nOccupied + 1, N};
    ZEROM(K, N);
    addProduct(UI, UJ, K, occupied, empty, occupied, 1.0);
    addProduct(UJ, UI, K, occupied, empty, occupied, 1.0);
    addProduct(UI, UJ, K, empty, occupied, empty, 1.0);
    addProduct(UJ, UI, K, empty, occupied, empty, 1.0);
}

void BDENSF(ConstMatView K, ConstMatView U2, ConstMatView C, MatView D2, MatView DH, int N, int nOccupied) {
    const Range all{1, N};
    // The bracket X into DH: U2 P - P U2 keeps U2(a, i) and -U2(i, a); the quadratic terms fill
    // the occupied block (+) and the empty block (-).
    MatView X = DH;
    for (int q = 1; q <= N; ++q)
        for (int p = 1; p <= N; ++p) {
            const bool pOccupied = p <= nOccupied, qOccupied = q <= nOccupied;
            if (pOccupied == qOccupied)
                X(p, q) = pOccupied ? K(p, q) : -K(p, q);
            else
                X(p, q) = pOccupied ? -U2(p, q) : U2(p, q);
        }
    // D2 = 2 C X C^T
    MatView CX(state.product.data, N, N);
    ZEROM(CX, N);
    addProduct(C, X, CX, all, all, all, 1.0);
    ZEROM(D2, N);
    addProductTransposed(CX, C, D2, all, all, all, 2.0);
    for (int q = 1; q <= N; ++q)
        for (int p = 1; p <= N; ++p) DH(p, q) = 0.5 * D2(p, q);
}

bool BMAKUF(ConstMatView K, MatView U2, ConstMatView T, MatView previousU2, ConstMatView G2, ConstVecView e,
            bool& converged, int N, int nOccupied, double& difference, double& maximum, double BTOL,
            double wPrime) {
    for (int i = 1; i <= nOccupied; ++i)
        for (int a = nOccupied + 1; a <= N; ++a)
            if (std::abs(e(i) - e(a) - wPrime) < RESONANCE_LIMIT || std::abs(e(a) - e(i) - wPrime) < RESONANCE_LIMIT)
                return false;
    // Occupied and empty blocks: half the quadratic terms, filled from the lower triangle.
    for (int j = 1; j <= N; ++j)
        for (int i = j; i <= N; ++i)
            if ((i <= nOccupied) == (j <= nOccupied)) U2(i, j) = U2(j, i) = 0.5 * K(i, j);
    // Mixed blocks from the second-order Fock matrix and the first-order terms.
    for (int i = 1; i <= nOccupied; ++i)
        for (int a = nOccupied + 1; a <= N; ++a) {
            U2(a, i) = EV_PER_HARTREE_RESPONSE * (G2(a, i) + T(a, i)) / (e(i) - e(a) - wPrime);
            U2(i, a) = EV_PER_HARTREE_RESPONSE * (G2(i, a) + T(i, a)) / (e(a) - e(i) - wPrime);
        }
    difference = 0.0;
    maximum = -1000.0;
    for (int q = 1; q <= N; ++q)
        for (int p = 1; p <= N; ++p) {
            difference = std::max(difference, std::abs(U2(p, q) - previousU2(p, q)));
            maximum = std::max(maximum, U2(p, q));
            previousU2(p, q) = U2(p, q);
        }
    if (difference < BTOL) converged = true;
    return true;
}

void EPSAB(MatView EA, ConstVecView e, ConstMatView G2, ConstMatView GI, ConstMatView GJ,
           ConstMatView UI, ConstMatView UJ, ConstMatView U2, MatView EB, int N, int nOccupied,
           double wPrime) {
    const Range occupied{1, nOccupied}, empty{nOccupied + 1, N}, all{1, N};
    ZEROM(EA, N);
    addProduct(GI, UJ, EA, occupied, empty, occupied, 1.0);
    addProduct(GJ, UI, EA, occupied, empty, occupied, 1.0);
    for (int j = 1; j <= nOccupied; ++j)
        for (int i = 1; i <= nOccupied; ++i)
            EA(i, j) += G2(i, j) + U2(i, j) * (wPrime + e(i) - e(j)) / EV_PER_HARTREE_RESPONSE;
    ZEROM(EB, N);
    addProduct(UI, UJ, EB, all, all, all, 1.0);
    addProduct(UJ, UI, EB, all, all, all, 1.0);
    for (int q = 1; q <= N; ++q)
        for (int p = 1; p <= N; ++p) EB(p, q) -= U2(p, q);
}

void FHPATN(MatView A, ConstMatView B, int N, int mode, double s) {
    if (mode == 2 || mode == 3) {
        for (int q = 1; q <= N; ++q)
            for (int p = 1; p <= N; ++p) A(p, q) = s * B(q, p);
    } else {
        COPYM(B, A, N);
    }
}

double secondOrderFrequency(int IWFLB, double w) {
    if (IWFLB == POCKELS) return w;
    if (IWFLB == OPTICAL_RECTIFICATION) return 0.0;
    return 2.0 * w;
}

double lastIterativeBeta(int L, int I, int J) { return state.beta(L, 3 * (I - 1) + J); }

namespace {

// The procedure of both routines: every pair of the routine's table in turn.
bool secondOrder(bool unordered, int IWFLB, int MAXITU, double BTOL, const Work& m) {
    const MolkstRecord& mol = MOLKST;
    const VectorRecord& vec = VECTOR;
    const int N = mol.systemOrbitalCount;
    const int nOccupied = mol.doublyOccupiedLevels;
    const int L = N * N;
    const double w = OMVAL.photonEnergy;
    const double wPrime = secondOrderFrequency(IWFLB, w);
    const ConstMatView C = vec.alphaVectors(N);
    const MatView F2C(state.fockProduct.data, N, N);
    const Pair* pairs = unordered ? UNORDERED_PAIRS : ORDERED_PAIRS;
    const int pairCount = unordered ? 6 : 9;
    const int base = unordered ? 24 * IWFLB + 25 : (IWFLB == POCKELS ? 73 : 109);
    const RecordBases records = {base, base + pairCount, base + 2 * pairCount, base + 3 * pairCount};
    TextFile& out = listing();

    writeHeading(unordered, IWFLB, w);
    Vec<double, 3> average;
    for (int k = 1; k <= pairCount; ++k) {
        const Pair pair = pairs[k - 1];
        const double t0 = SECOND();
        ZEROM(m.previousU2, N);
        ZEROM(m.U2, N);
        readInputs(IWFLB, pair, m);
        TF(m.UI, m.GI, m.UJ, m.GJ, m.T, N);
        // The quadratic terms are the same in every iteration; they take the reading's place.
        MatView K = m.scratch;
        quadraticTerms(m.UI, m.UJ, K, N, nOccupied);
        // Starting density from the first-order terms alone; no external second-order field.
        BDENSF(K, m.U2, C, m.D2, m.DH, N, nOccupied);
        twoElectronPart(m.F2, m.D2, m.DH, N);
        bool converged = false;
        double difference = 0.0, maximum = 0.0;
        int n = 0;
        do {
            ++n;
            if (n >= MAXITU) converged = true;  // this iteration is the last
            // U2 needs only the occupied-empty blocks of G2; the others follow after the loop.
            transformMixedBlocks(m.F2, F2C, m.G2, C, N, nOccupied);
            if (!BMAKUF(K, m.U2, m.T, m.previousU2, m.G2, vec.alphaEnergies, converged, N, nOccupied, difference,
                        maximum, BTOL, wPrime)) {
                writeResonance(wPrime);
                return false;
            }
            BDENSF(K, m.U2, C, m.D2, m.DH, N, nOccupied);
            twoElectronPart(m.F2, m.D2, m.DH, N);
        } while (!converged);
        transformOtherBlocks(F2C, m.G2, C, N, nOccupied);

        out.line("");
        out.line(" CONVERGED IN" + I(n, 4) + " ITERATIONS IN" + F(SECOND() - t0, 10, 2) + " SECONDS");
        out.line(" MAXIMUM UAB ELEMENT =" + F(maximum, 15, 5) + ",  MAXIMUM DIFFERENCE =" + F(difference, 15, 5));
        out.line("");
        for (int Lc = 1; Lc <= 3; ++Lc) {
            HMUF(m.H, Lc, GEOM.responseCoordinates, mol.firstOrbital, mol.lastOrbital, mol.realAtomElement, N,
                 mol.realAtomCount);
            const double b = AVAL(m.H, m.D2, N);
            state.beta(Lc, 3 * (pair.I - 1) + pair.J) = b;
            if (unordered) state.beta(Lc, 3 * (pair.J - 1) + pair.I) = b;
            out.line(std::string("      BETA(") + AXIS_LETTER[Lc] + "," + AXIS_LETTER[pair.I] + "," +
                     AXIS_LETTER[pair.J] + ") = " + F(b, 15, 5));
            addToAverages(average, Lc, pair.I, pair.J, b);
            // A pair of two directions stands for both orders.
            if (unordered && pair.I != pair.J) addToAverages(average, Lc, pair.J, pair.I, b);
        }
        // EA and EB take the places of T and the previous U2, which are no longer needed.
        MatView EA = m.T, EB = m.previousU2;
        EPSAB(EA, vec.alphaEnergies, m.G2, m.GI, m.GJ, m.UI, m.UJ, m.U2, EB, N, nOccupied, wPrime);
        DAWRIT(ConstVecView(m.U2.ptr(), L), L, records.U2 + k);
        DAWRIT(ConstVecView(m.G2.ptr(), L), L, records.G2 + k);
        DAWRIT(ConstVecView(EA.ptr(), L), L, records.EA + k);
        DAWRIT(ConstVecView(EB.ptr(), L), L, records.EB + k);
    }
    writeAverages(unordered, w, average);
    return true;
}

void writeHeading(bool unordered, int IWFLB, double w) {
    TextFile& out = listing();
    out.line("");
    if (IWFLB == STATIC_BETA)
        out.line(" +++++ BETA (STATIC) AT " + F(w, 15, 5) + " EV.");
    else if (unordered)
        out.line(std::string(" +++++ BETA") + " (SECOND HARMONIC GENERATION) AT " + F(w, 13, 5) + " EV.");
    else if (IWFLB == POCKELS)
        out.line(std::string(" +++++ BETA") + " (ELECTROOPTIC POCKELS EFFECT) AT " + F(w, 15, 5) + " EV.");
    else
        out.line(std::string(" +++++ BETA") + " (OPTICAL RECTIFICATION) AT " + F(w, 15, 5) + " EV.");
    out.line("");
}

// The first-order U and G of the pair's two fields as the process takes them.
void readInputs(int IWFLB, Pair pair, const Work& m) {
    const int N = MOLKST.systemOrbitalCount;
    const int L = N * N;
    const int modeI = (IWFLB == STATIC_BETA || IWFLB == POCKELS) ? 0 : 1;
    const int modeJ = IWFLB == STATIC_BETA ? 0 : 1;
    DAREAD(VecView(m.UI.ptr(), L), L, firstOrderU(modeI, pair.I));
    DAREAD(VecView(m.GI.ptr(), L), L, firstOrderG(modeI, pair.I));
    if (IWFLB == OPTICAL_RECTIFICATION) {
        // The field at -w: U^J = -(U at w)^T, G^J = (G at w)^T.
        DAREAD(VecView(m.scratch.ptr(), L), L, firstOrderU(modeJ, pair.J));
        FHPATN(m.UJ, m.scratch, N, 2, -1.0);
        DAREAD(VecView(m.scratch.ptr(), L), L, firstOrderG(modeJ, pair.J));
        FHPATN(m.GJ, m.scratch, N, 2, 1.0);
    } else {
        DAREAD(VecView(m.UJ.ptr(), L), L, firstOrderU(modeJ, pair.J));
        DAREAD(VecView(m.GJ.ptr(), L), L, firstOrderG(modeJ, pair.J));
    }
}

// F := the two-electron response of D (spin densities DH) in hartree.
void twoElectronPart(MatView F, ConstMatView D, ConstMatView DH, int N) {
    const MolkstRecord& mol = MOLKST;
    ZEROM(F, N);
    FFREQ2(F, D, WMATRX.twoElectronIntegrals, mol.realAtomCount, mol.firstOrbital, mol.lastSpOrbital,
           mol.lastOrbital, N);
    FFREQ1(F, D, DH, DH, N);
    for (int q = 1; q <= N; ++q)
        for (int p = 1; p <= N; ++p) F(p, q) /= EV_PER_HARTREE_RESPONSE;
}

// The vector average of direction d sums beta(d; j, j) + beta(j; d, j) + beta(j; j, d) over j.
void addToAverages(Vec<double, 3>& average, int L, int I, int J, double b) {
    if (I == J) average(L) += b;
    if (L == J) average(I) += b;
    if (L == I) average(J) += b;
}

void writeAverages(bool unordered, double w, const Vec<double, 3>& average) {
    TextFile& out = listing();
    const double bx = average(1) / 5.0, by = average(2) / 5.0, bz = average(3) / 5.0;
    const double beta = std::sqrt(bx * bx + by * by + bz * bz);
    out.line("");
    out.line("");
    if (unordered) {
        // Deliberate: the (SHG) labels stand for the static process too.
        out.line(" AVERAGE BETAX(SHG) VALUE AT" + F(w, 10, 5) + " EV = " + F(bx, 11, 5));
        out.line(" AVERAGE BETAY(SHG) VALUE AT" + F(w, 10, 5) + " EV = " + F(by, 11, 5));
        out.line(" AVERAGE BETAZ(SHG) VALUE AT" + F(w, 10, 5) + " EV = " + F(bz, 11, 5));
        out.line("");
        out.line("");
        out.line(" AVERAGE BETA (SHG) VALUE AT" + F(w, 10, 5) + " EV = " + F(beta, 11, 5));
    } else {
        out.line(" AVERAGE BETAX VALUE AT " + F(w, 10, 5) + " EV = " + F(bx, 15, 5));
        out.line(" AVERAGE BETAY VALUE AT " + F(w, 10, 5) + " EV = " + F(by, 15, 5));
        out.line(" AVERAGE BETAZ VALUE AT " + F(w, 10, 5) + " EV = " + F(bz, 15, 5));
        out.line("");
        out.line("");
        out.line("  AVERAGE BETA VALUE AT " + F(w, 10, 5) + " EV = " + F(beta, 15, 5));
    }
    out.line("");
    out.line("");
}

}  // namespace

}  // namespace quorb

// NONBET, NONOPE and NONOR: the first hyperpolarisability without further iterations, from the
// first-order results of the work file (2n+1 rule): second-harmonic generation beta(-2w; w, w),
// the electro-optic Pockels effect beta(-w; w, 0) and optical rectification beta(0; w, -w).
// BETALL, BETAL1 and BETCOM combine the traces TRUDGU, TRUGDU and TRUGUD.
// Writes the listing. Reads OMVAL, MOLKST, the work file (IODAF).
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

constexpr const char* AXIS_LETTER[4] = {"", "X", "Y", "Z"};

enum class Process { SecondHarmonic, Pockels, OpticalRectification };

// Kept between calls: the tensor of the last call; the product of the traces.
struct NonbetState {
    Mat<double, 3, 9> beta;  // (L, 3 (I - 1) + J)
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> product;
};
NonbetState state;

void nonIterative(Process process, MatView* m);
// <X>2 - <X>1 of a trace: the empty-particle part minus the occupied-particle part.
template <class Trace>
double split(Trace trace, ConstMatView A, ConstMatView B, ConstMatView C, int nOccupied, int N) {
    return trace(A, B, C, N, nOccupied, N) - trace(A, B, C, nOccupied, N, N);
}

}  // namespace

void NONBET(MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6, MatView m7,
            MatView m8, MatView m9, MatView m10, MatView m11, MatView m12) {
    MatView m[12] = {m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12};
    nonIterative(Process::SecondHarmonic, m);
}

void NONOPE(MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6, MatView m7,
            MatView m8, MatView m9, MatView m10, MatView m11, MatView m12) {
    MatView m[12] = {m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12};
    nonIterative(Process::Pockels, m);
}

void NONOR(MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6, MatView m7,
           MatView m8, MatView m9, MatView m10, MatView m11, MatView m12) {
    MatView m[12] = {m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12};
    nonIterative(Process::OpticalRectification, m);
}

double TRUDGU(ConstMatView A, ConstMatView B, ConstMatView C, int p, int q, int N) {
    // sum over m, k of B(m, k) (A C^T)(m, k), the inner e over 1..p
    MatView AC(state.product.data, N, N);
    ZEROM(AC, N);
    addProductTransposed(A, C, AC, {1, q}, {1, p}, {1, q}, 1.0);
    return 2.0 * elementwiseSum(B, AC, q, q);
}

double TRUGDU(ConstMatView A, ConstMatView B, ConstMatView C, int p, int q, int N) {
    // sum over k, m of B(k, m) (C A)(k, m), the inner e over 1..p
    MatView CA(state.product.data, N, N);
    ZEROM(CA, N);
    addProduct(C, A, CA, {1, q}, {1, p}, {1, q}, 1.0);
    return 2.0 * elementwiseSum(B, CA, q, q);
}

double TRUGUD(ConstMatView A, ConstMatView B, ConstMatView C, int p, int q, int N) {
    // sum over e, k of (A B)(e, k) C(e, k), the inner m over 1..q
    MatView AB(state.product.data, N, N);
    ZEROM(AB, N);
    addProduct(A, B, AB, {1, p}, {1, q}, {1, q}, 1.0);
    return 2.0 * elementwiseSum(AB, C, p, q);
}

void BETALL(ConstMatView A1, ConstMatView A2, ConstMatView A3, ConstMatView A4, ConstMatView A5,
            ConstMatView A6, int nOccupied, int N, double& result) {
    const int o = nOccupied;
    result = split(TRUDGU, A1, A4, A5, o, N) + split(TRUGUD, A5, A4, A1, o, N) +
             split(TRUGUD, A3, A6, A1, o, N) + split(TRUDGU, A1, A6, A3, o, N) -
             split(TRUGDU, A5, A2, A3, o, N) - split(TRUGDU, A3, A2, A5, o, N);
}

void BETAL1(ConstMatView A1, ConstMatView A2, ConstMatView A3, ConstMatView A4, ConstMatView A5,
            ConstMatView A6, int nOccupied, int N, double& result) {
    const int o = nOccupied;
    result = split(TRUGUD, A1, A4, A5, o, N) + split(TRUDGU, A5, A4, A1, o, N) -
             split(TRUGDU, A3, A6, A1, o, N) - split(TRUGDU, A1, A6, A3, o, N) +
             split(TRUDGU, A5, A2, A3, o, N) + split(TRUGUD, A3, A2, A5, o, N);
}

void BETCOM(ConstMatView U, ConstMatView G, ConstMatView U2, ConstMatView G2, int nOccupied, int N,
            double& result) {
    const int o = nOccupied;
    result = 2.0 * (split(TRUDGU, U2, G, U, o, N) + split(TRUGUD, U, G, U2, o, N) -
                    split(TRUGDU, U, G2, U, o, N));
}

double lastNonIterativeBeta(int L, int I, int J) { return state.beta(L, 3 * (I - 1) + J); }

namespace {

void writeHeading(Process process);
void writeAverages(Process process, double w);

// The procedure of the three routines: the twelve first-order matrices of the routine's two
// frequencies, then the 27 components, their print and their averages.
void nonIterative(Process process, MatView* m) {
    const MolkstRecord& mol = MOLKST;
    const int N = mol.systemOrbitalCount;
    const int o = mol.doublyOccupiedLevels;
    const int L = N * N;
    // Frequency multiples of the two sets read: NONBET w and 2w, the others static and w.
    const int first = process == Process::SecondHarmonic ? 1 : 0;
    const int second = first + 1;
    // m[0..2] U and m[3..5] G of x, y, z at the first multiple; m[6..8], m[9..11] at the second.
    for (int d = 1; d <= 3; ++d) {
        DAREAD(VecView(m[d - 1].ptr(), L), L, firstOrderU(first, d));
        DAREAD(VecView(m[d + 2].ptr(), L), L, firstOrderG(first, d));
        DAREAD(VecView(m[d + 5].ptr(), L), L, firstOrderU(second, d));
        DAREAD(VecView(m[d + 8].ptr(), L), L, firstOrderG(second, d));
    }
    const auto U = [&](int set, int d) { return m[(set == first ? 0 : 6) + d - 1]; };
    const auto G = [&](int set, int d) { return m[(set == first ? 3 : 9) + d - 1]; };
    for (int I = 1; I <= 3; ++I)
        for (int J = 1; J <= 3; ++J)
            for (int Lc = 1; Lc <= 3; ++Lc) {
                double b = 0.0;
                switch (process) {
                    case Process::SecondHarmonic:
                        if (I == J)
                            BETCOM(U(1, I), G(1, I), U(2, Lc), G(2, Lc), o, N, b);
                        else
                            BETALL(U(2, Lc), G(2, Lc), U(1, I), G(1, I), U(1, J), G(1, J), o, N, b);
                        break;
                    case Process::Pockels:
                        BETALL(U(1, Lc), G(1, Lc), U(0, I), G(0, I), U(1, J), G(1, J), o, N, b);
                        break;
                    case Process::OpticalRectification:
                        BETAL1(U(0, Lc), G(0, Lc), U(1, I), G(1, I), U(1, J), G(1, J), o, N, b);
                        break;
                }
                state.beta(Lc, 3 * (I - 1) + J) = b;
            }

    TextFile& out = listing();
    writeHeading(process);
    out.line("");
    out.line("");
    for (int I = 1; I <= 3; ++I)
        for (int J = 1; J <= 3; ++J) {
            std::string line;
            for (int Lc = 1; Lc <= 3; ++Lc)
                line += std::string("  B") + AXIS_LETTER[Lc] + AXIS_LETTER[I] + AXIS_LETTER[J] + (Lc == 1 ? "  " : " ") +
                        D(state.beta(Lc, 3 * (I - 1) + J), 15, 8);
            out.line(line);
        }
    writeAverages(process, OMVAL.photonEnergy);
}

void writeHeading(Process process) {
    TextFile& out = listing();
    switch (process) {
        case Process::SecondHarmonic:
            out.line("");
            out.line("");
            out.line(" BETA (SECOND HARMONIC GENERATION)");
            out.line("");
            out.line("");
            break;
        case Process::Pockels:
            out.line(std::string(" ") + "  BETA (ELECTOPTIC POCKELS EFFECT) ");
            break;
        case Process::OpticalRectification:
            out.line("");
            out.line("");
            out.line(" BETA (OPTICAL RECTIFICATION) ");
            break;
    }
}

// The vector averages: for direction d, 3 beta(d; d, d) plus beta(d; j, j) + beta(j; d, j) +
// beta(j; j, d) over the two other directions j, divided by 5.
void writeAverages(Process process, double w) {
    Vec<double, 3> b;
    for (int d = 1; d <= 3; ++d) {
        double sum = 0.0;
        for (int j = 1; j <= 3; ++j)
            sum += lastNonIterativeBeta(d, j, j) + lastNonIterativeBeta(j, d, j) + lastNonIterativeBeta(j, j, d);
        b(d) = sum / 5.0;
    }
    const double beta = std::sqrt(b(1) * b(1) + b(2) * b(2) + b(3) * b(3));
    const char* const labels[3][4] = {
        {" AVERAGE BETAX(SHG) VALUE AT", " AVERAGE BETAY(SHG) VALUE AT", " AVERAGE BETAZ(SHG) VALUE AT",
         " AVERAGE BETA (SHG) VALUE AT"},
        {" AVERAGE BETAX VALUE AT", " AVERAGE BETAY VALUE AT", " AVERAGE BETAZ VALUE AT",
         " AVERAGE BETA(EOPE) VALUE AT"},
        {" AVERAGE BETAX VALUE AT ", " AVERAGE BETAY VALUE AT ", " AVERAGE BETAZ VALUE AT ",
         " AVERAGE BETA(OR) VALUE AT "},
    };
    const auto& label = labels[static_cast<int>(process)];
    TextFile& out = listing();
    out.line("");
    out.line("");
    for (int d = 1; d <= 3; ++d) out.line(label[d - 1] + F(w, 10, 5) + "EV = " + F(b(d), 15, 5));
    out.line("");
    out.line("");
    out.line("");
    out.line("");
    out.line(label[3] + F(w, 10, 5) + "EV = " + F(beta, 15, 5));
    out.line("");
    out.line("");
}

}  // namespace

}  // namespace quorb

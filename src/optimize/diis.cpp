// DIIS: the geometry DIIS step of the default optimiser. From the points the optimiser visited
// (kept by SPACE) it finds the combination whose quasi-Newton step is smallest and proposes the
// combined point, gradient and heat; MINV inverts the small DIIS matrix.
// Owns nothing shared (the history is private). Reads KEYWRD.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/services.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr int MAX_DIIS_POINTS = 15;
constexpr int ORDER = MAX_DIIS_POINTS + 1;  // the DIIS matrix with its Lagrange row

// The history lives for the whole run; FLEPO restarts it with firstCall.
struct DiisState {
    Vec<double, MAX_DIIS_POINTS * MAX_VARIABLES> storedVariables;
    Vec<double, MAX_DIIS_POINTS * MAX_VARIABLES> storedGradients;
    Vec<double, MAX_DIIS_POINTS> storedHeats;
    int M = 0;              // points stored
    int diisCapacity = 0;   // min(15, N / 2), fixed at each restart
    Mat<double, MAX_DIIS_POINTS, MAX_VARIABLES> errorVectors;  // (m, i): component i of e(m)
};
DiisState state;

using DiisMatrix = Mat<double, ORDER, ORDER>;

void formErrorVectors(ConstPackedView H, int N);
void formMatrix(DiisMatrix& B, int M, int N);
void removePoints(DiisMatrix& B, int M, int count);
void printMatrix(const DiisMatrix& B, int order, const char* heading);
void printAttempt(double deviation, double determinant, ConstVecView c, int M);

}  // namespace

void SPACE(int historyLimit, int& M, ConstVecView X, ConstVecView G, double E, int N,
           VecView storedVariables, VecView storedGradients, VecView storedHeats, bool& firstCall) {
    DiisState& s = state;
    if (firstCall) {
        s.diisCapacity = std::min(historyLimit, N / 2);
        firstCall = false;
        M = 0;
    }
    if (s.diisCapacity < 1) return;  // fewer than two variables: no room, nothing is kept
    if (M == s.diisCapacity) {
        for (int m = 2; m <= M; ++m) {
            for (int i = 1; i <= N; ++i) {
                storedVariables((m - 2) * N + i) = storedVariables((m - 1) * N + i);
                storedGradients((m - 2) * N + i) = storedGradients((m - 1) * N + i);
            }
            storedHeats(m - 1) = storedHeats(m);
        }
        M = s.diisCapacity - 1;
    }
    for (int i = 1; i <= N; ++i) {
        storedVariables(M * N + i) = X(i);
        storedGradients(M * N + i) = G(i);
    }
    storedHeats(M + 1) = E;
    M = M + 1;
}

void DIIS(VecView proposedX, VecView proposedG, double& proposedHeat, ConstVecView X, ConstVecView G,
          double E, ConstPackedView H, int N, bool& firstCall) {
    DiisState& s = state;
    const bool debug = keyword(" DIIS");
    const bool printMatrices = debug && keyword("DEBUG");
    TextFile& out = listing();
    const std::string indent = quorb::X(10);  // the argument X hides the blank field
    if (debug) {
        out.line("");
        out.line("      ***** BEGIN GDIIS ***** ");
    }

    // 1. Store the current point.
    SPACE(MAX_DIIS_POINTS, s.M, X, G, E, N, VecView(s.storedVariables), VecView(s.storedGradients),
          VecView(s.storedHeats), firstCall);
    const int M = s.M;
    for (int i = 1; i <= N; ++i) {
        proposedX(i) = X(i);
        proposedG(i) = G(i);
    }
    if (M < 1) {
        // Deliberate: without room for a point the proposal is the current point, which the
        // caller rejects.
        proposedHeat = E;
        return;
    }

    // 2. Error vectors and the DIIS matrix.
    formErrorVectors(H, N);
    DiisMatrix B;
    formMatrix(B, M, N);
    const double threshold = std::max(std::pow(10.0, -N), 1.0E-25);

    // 3. Attempts with T points, from all of them down to one.
    Vec<double, ORDER> c;
    for (int T = M; T >= 1; --T) {
        const DiisMatrix saved = B;
        removePoints(B, M, M - T);
        if (printMatrices) printMatrix(B, M + 1, " GDIIS MATRIX");
        Vec<double, ORDER> scale;
        for (int i = 1; i <= M; ++i) scale(i) = 1.0 / std::sqrt(std::abs(B(i, i)) + 1.0E-20);
        scale(M + 1) = 1.0;
        // The scaled matrix, stored with leading dimension M + 1 for MINV.
        Vec<double, ORDER * ORDER> compact;
        for (int j = 1; j <= M + 1; ++j)
            for (int i = 1; i <= M + 1; ++i) compact((j - 1) * (M + 1) + i) = B(i, j) * scale(i) * scale(j);
        if (printMatrices) {
            DiisMatrix scaled;
            for (int j = 1; j <= M + 1; ++j)
                for (int i = 1; i <= M + 1; ++i) scaled(i, j) = compact((j - 1) * (M + 1) + i);
            printMatrix(scaled, M + 1, " GDIIS MATRIX (SCALED)");
        }
        double determinant = 0.0;
        MINV(MatView(compact.data, M + 1, M + 1), M + 1, determinant);
        for (int m = 1; m <= M; ++m)
            c(m) = compact(M * (M + 1) + m) * scale(m) * scale(M + 1);

        // The combined point, gradient and heat.
        proposedHeat = 0.0;
        for (int i = 1; i <= N; ++i) {
            proposedX(i) = 0.0;
            proposedG(i) = 0.0;
        }
        for (int m = 1; m <= M; ++m) {
            for (int i = 1; i <= N; ++i) {
                proposedX(i) += c(m) * s.storedVariables((m - 1) * N + i);
                proposedG(i) += c(m) * s.storedGradients((m - 1) * N + i);
            }
            proposedHeat += c(m) * s.storedHeats(m);
        }
        double deviation = 0.0;
        for (int i = 1; i <= N; ++i) deviation += (proposedX(i) - X(i)) * (proposedX(i) - X(i));
        deviation = std::sqrt(deviation);
        if (debug) printAttempt(deviation, determinant, c, M);
        if (deviation <= 2.0 && std::abs(determinant) >= threshold) {
            if (debug) {
                out.line("");
                out.line("      ***** END GDIIS ***** ");
                out.line("");
            }
            return;
        }
        if (debug) {
            out.line(indent + "THE DIIS MATRIX IS ILL CONDITIONED");
            out.line(indent + " - PROBABLY, VECTORS ARE LINEARLY DEPENDENT - ");
            out.line(indent + "THE DIIS STEP WILL BE REPEATED WITH A SMALLER SPACE");
        }
        B = saved;
    }

    // 4. Every attempt failed: the current point, which the caller's test rejects.
    for (int i = 1; i <= N; ++i) {
        proposedX(i) = X(i);
        proposedG(i) = G(i);
    }
    if (debug) {
        std::printf("%s\n", (indent + "NEWTON-RAPHSON STEP TAKEN").c_str());
        out.line("");
        out.line("      ***** END GDIIS ***** ");
        out.line("");
    }
}

void MINV(MatView A, int N, double& D) {
    Vec<int, MAX_VARIABLES> rowOf, columnOf;
    D = 1.0;
    for (int k = 1; k <= N; ++k) {
        // The largest remaining element, scanned column by column, the first on ties.
        double pivot = A(k, k);
        rowOf(k) = k;
        columnOf(k) = k;
        for (int j = k; j <= N; ++j)
            for (int i = k; i <= N; ++i)
                if (std::abs(pivot) < std::abs(A(i, j))) {
                    pivot = A(i, j);
                    rowOf(k) = i;
                    columnOf(k) = j;
                }
        // Interchange rows and columns.
        const int r = rowOf(k);
        if (r > k)
            for (int i = 1; i <= N; ++i) {
                const double hold = -A(k, i);
                A(k, i) = A(r, i);
                A(r, i) = hold;
            }
        const int q = columnOf(k);
        if (q > k)
            for (int j = 1; j <= N; ++j) {
                const double hold = -A(j, k);
                A(j, k) = A(j, q);
                A(j, q) = hold;
            }
        if (pivot == 0.0) {
            D = 0.0;
            return;
        }
        // Column by minus the pivot, reduction, row by the pivot.
        for (int i = 1; i <= N; ++i)
            if (i != k) A(i, k) = A(i, k) / (-pivot);
        for (int i = 1; i <= N; ++i) {
            if (i == k) continue;
            for (int j = 1; j <= N; ++j)
                if (j != k) A(i, j) = A(i, k) * A(k, j) + A(i, j);
        }
        for (int j = 1; j <= N; ++j)
            if (j != k) A(k, j) = A(k, j) / pivot;
        D = pivot * std::clamp(D, -1.0E25, 1.0E25);
        A(k, k) = 1.0 / pivot;
    }
    // Undo the interchanges in reverse order.
    for (int k = N - 1; k >= 1; --k) {
        const int r = rowOf(k);
        if (r > k)
            for (int j = 1; j <= N; ++j) {
                const double hold = A(j, k);
                A(j, k) = -A(j, r);
                A(j, r) = hold;
            }
        const int q = columnOf(k);
        if (q > k)
            for (int i = 1; i <= N; ++i) {
                const double hold = A(k, i);
                A(k, i) = -A(q, i);
                A(q, i) = hold;
            }
    }
}

namespace {

// e(m) = -H g(m), the quasi-Newton step from stored point m.
void formErrorVectors(ConstPackedView H, int N) {
    DiisState& s = state;
    for (int m = 1; m <= s.M; ++m)
        for (int i = 1; i <= N; ++i) {
            double sum = 0.0;
            for (int j = 1; j <= N; ++j) sum += H(packedIndexAny(i, j)) * s.storedGradients((m - 1) * N + j);
            s.errorVectors(m, i) = -sum;
        }
}

void formMatrix(DiisMatrix& B, int M, int N) {
    const DiisState& s = state;
    for (int m = 1; m <= M; ++m)
        for (int l = 1; l <= m; ++l) {
            double sum = 0.0;
            for (int i = 1; i <= N; ++i) sum += s.errorVectors(m, i) * s.errorVectors(l, i);
            B(m, l) = B(l, m) = sum;
        }
    for (int m = 1; m <= M; ++m) B(m, M + 1) = B(M + 1, m) = 1.0;
    B(M + 1, M + 1) = 0.0;
}

// Takes out `count` points, each time the one whose column has the largest absolute sum.
void removePoints(DiisMatrix& B, int M, int count) {
    for (int removed = 1; removed <= count; ++removed) {
        int worst = 0;
        double largest = -1.0;
        for (int col = 1; col <= M; ++col) {
            double sum = 0.0;
            for (int r = 1; r <= M; ++r) sum += std::abs(B(r, col));
            if (sum == 1.0) continue;  // a point already taken out
            if (sum > largest) {
                largest = sum;
                worst = col;
            }
        }
        if (worst == 0) return;
        for (int i = 1; i <= M + 1; ++i) B(i, worst) = B(worst, i) = 0.0;
        B(worst, worst) = 1.0;
    }
}

void printMatrix(const DiisMatrix& B, int order, const char* heading) {
    std::printf("\n%s%s\n", X(5).c_str(), heading);
    Vec<double, ORDER*(ORDER + 1) / 2> packed;
    for (int i = 1; i <= order; ++i)
        for (int j = 1; j <= i; ++j) packed(packedIndex(i, j)) = B(i, j);
    VECPRT(ConstPackedView(packed.data, ORDER * (ORDER + 1) / 2), order);
}

void printAttempt(double deviation, double determinant, ConstVecView c, int M) {
    TextFile& out = listing();
    out.line("");
    out.line(X(10) + "DEVIATION IN X " + F(deviation, 7, 4) + X(8) + "DETERMINANT " + E(determinant, 9, 3));
    out.line(X(10) + "GDIIS COEFFICIENTS");
    for (int first = 1; first <= M; first += 5) {
        std::string text = X(10);
        for (int m = first; m <= std::min(M, first + 4); ++m) text += F(c(m), 12, 5);
        out.line(text);
    }
}

}  // namespace

}  // namespace quorb

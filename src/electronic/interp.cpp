// INTERP: the Camp-King converger. Pairs the occupied and empty orbitals of the reference and of
// the latest diagonalisation, samples the SCF energy and its slope along one rotation step X,
// and accepts a point or hands back trial orbitals at the minimum that SPLINE predicts.
// SPLINE: the piecewise cubic fit of the samples. SCHMIT, SCHMIB: Gram-Schmidt in place.
// Owns FIT. Reads KEYWRD, NUMCAL. Writes the listing (with "INTERP").
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "electronic/electronic.hpp"
#include "electronic/scf_records.hpp"
#include "numeric/numeric.hpp"

namespace quorb {
namespace {

constexpr double NO_ROTATION = 1.0e-10;  // radians: the two occupied spaces coincide

struct InterpState {
    // per job
    JobMark job;
    bool print = false;
    // kept between calls
    int pairs = 0;                        // m = min(no, nv)
    double theta[MAX_ORBITALS + 1]{};     // pair angles, radians, largest first
    double E0 = 0.0;                      // reference energy, eV
    double X0 = 1.0;                      // reference step
    double S0 = 0.0;                      // slope at the reference
    double X = 0.0;                       // current step
    // work space
    double eigenvalues[MAX_ORBITALS + 1]{};
};
InterpState state;

void prepareJob() {
    state.print = keyword("INTERP");
}

void occupiedEmptyBlock(ConstPackedView F, ConstMatView C, int n, int no, int nv, MatView work,
                        MatView block);
void copyColumns(ConstMatView from, MatView to, int n, int first, int last);
bool pairOrbitals(int n, int no, int nv, ConstPackedView F, ConstMatView C, MatView W1,
                  MatView W2, MatView W3, MatView W4, VecView packedA);
void printAcceptance(double step, double energy, double slope);
void rotateToTrial(int n, int no, int nv, MatView C, ConstMatView W1);

}  // namespace

void INTERP(int n, int no, int nv, int& mode, double energy, ConstPackedView fock, MatView C,
            VecView W1, VecView W2, VecView W3, VecView W4) {
    FitRecord& fit = FIT;
    if (state.job.firstInJob()) prepareJob();
    if (mode < 1 || mode > 3) return;
    QUORB_BOUNDS(no + nv == n && n <= MAX_ORBITALS);
    MatView reference(W1.p, n, n);  // reference orbitals, then the paired basis
    MatView block(W2.p, n, n);      // occupied-empty Fock block, no x nv
    MatView work3(W3.p, n, n);
    MatView work4(W4.p, n, n);
    const ConstMatView current(C.p, C.ld, C.cols);
    state.pairs = std::min(no, nv);

    if (mode == 1 || mode == 3) {
        occupiedEmptyBlock(fock, current, n, no, nv, work3, block);
        if (mode == 1) {
            copyColumns(current, reference, n, 1, n);
            state.E0 = energy;
            state.X0 = 1.0;
            mode = 2;
            return;
        }
        fit.fitPointCount += 1;
        QUORB_BOUNDS(fit.fitPointCount <= MAX_FIT_POINTS);
        if (state.print) listing().line("   INTERPOLATED ENERGY:" + F(energy * KCAL_PER_EV, 13, 6));
    } else {
        // Choice: with nothing to rotate (no pairs, or new and reference occupied spaces the
        // same to rounding: theta(1) <= 1.0E-10, where the step bound 1.5708 / theta(1) has no
        // value) the new orbitals are accepted at once.
        if (state.pairs == 0 ||
            !pairOrbitals(n, no, nv, fock, current, reference, block, work3, work4, W4)) {
            if (state.pairs == 0) copyColumns(current, reference, n, 1, n);
            state.E0 = energy;
            return;
        }
        state.X = 0.0;
    }

    // Common tail: the slope at the current point, the fit, then accept or try its minimum.
    const int m = state.pairs;
    const int p = mode == 2 ? 1 : fit.fitPointCount;
    double slope = 0.0;
    for (int k = 1; k <= m; ++k) slope += state.theta[k] * block(k, k);
    slope *= -4.0;
    fit.fitAngle(p) = state.X;
    fit.fitEnergy(p) = energy;
    fit.fitSlope(p) = slope;
    SPLINE();

    if (fit.fitPointCount > 10 || state.E0 - energy > 0.9 * (state.E0 - fit.fitBestEnergy)) {
        if (mode == 3) {
            copyColumns(current, reference, n, 1, n);
            mode = 2;
        }
        if (state.print) printAcceptance(state.X, energy, slope);
        state.E0 = energy;
        return;
    }
    state.X = fit.fitBestAngle;
    rotateToTrial(n, no, nv, C, ConstMatView(reference.p, n, n));
    mode = 3;
}

void SPLINE() {
    FitRecord& fit = FIT;
    const int p = fit.fitPointCount;
    if (p < 2) return;
    // Insert the newest sample into the list sorted by X.
    const double xNew = fit.fitAngle(p), eNew = fit.fitEnergy(p), sNew = fit.fitSlope(p);
    int at = p;
    while (at > 1 && fit.fitAngle(at - 1) >= xNew) {
        fit.fitAngle(at) = fit.fitAngle(at - 1);
        fit.fitEnergy(at) = fit.fitEnergy(at - 1);
        fit.fitSlope(at) = fit.fitSlope(at - 1);
        --at;
    }
    fit.fitAngle(at) = xNew;
    fit.fitEnergy(at) = eNew;
    fit.fitSlope(at) = sNew;
    double bestX = xNew, bestE = eNew, bestS = sNew;

    // How far the fit may be extrapolated beyond the outer samples.
    const Vec<double, MAX_FIT_POINTS>& X = fit.fitAngle;
    const Vec<double, MAX_FIT_POINTS>& E = fit.fitEnergy;
    const Vec<double, MAX_FIT_POINTS>& S = fit.fitSlope;
    double xl = X(1) - (X(2) - X(1)) * (S(1) > 0.0 ? 2.0 : 1.0);
    xl = std::max(xl, fit.fitLowerAngle);
    double xr = X(p) + (X(p) - X(p - 1)) * (S(p) > 0.0 ? 1.0 : 2.0);
    xr = std::min(xr, fit.fitUpperAngle);

    auto consider = [&](double x, double e, double s) {
        if (e <= bestE) {
            bestX = x;
            bestE = e;
            bestS = s;
        }
    };
    for (int i = 1; i <= p - 1; ++i) {
        if (E(i) < bestE) consider(X(i), E(i), S(i));
        if (E(i + 1) < bestE) consider(X(i + 1), E(i + 1), S(i + 1));
        const double h = X(i + 1) - X(i);
        if (h <= double(1.0e-8f)) continue;
        const double low = i == 1 ? xl - X(1) : 0.0;
        const double high = i == p - 1 ? xr - X(p - 1) : h;
        // The cubic with the values and slopes of both ends, in t = x - X(i).
        const double c0 = E(i), c1 = S(i);
        const double sec = (E(i + 1) - E(i)) / h;
        const double c3 = (S(i) + S(i + 1) - 2.0 * sec) / (h * h);
        const double c2 = (3.0 * sec - 2.0 * S(i) - S(i + 1)) / h;
        auto value = [&](double t) { return ((c3 * t + c2) * t + c1) * t + c0; };
        auto derivative = [&](double t) { return (3.0 * c3 * t + 2.0 * c2) * t + c1; };
        // Its minimum: the root of the derivative where the curvature is positive.
        const double D = c2 * c2 - 3.0 * c3 * c1;
        bool root = D >= 0.0;
        double t = 0.0;
        if (root) {
            if (c2 > 0.0 && c2 * c2 > 500.0 * std::abs(3.0 * c3 * c1)) {
                const double r = 3.0 * c3 * c1 / (c2 * c2);
                t = -(((0.039063 * r + 0.0625) * r + 0.125) * r + 0.5) * c1 / c2;
            } else if (c2 <= 0.0 && std::abs(c3) * 1.0e10 < std::abs(c2)) {
                root = false;
            } else if (c3 == 0.0) {
                // Deliberate: a straight line has no stationary point (this would be 0 / 0).
                root = false;
            } else {
                t = (std::sqrt(D) - c2) / (3.0 * c3);
            }
        }
        if (root && t >= low && t <= high) consider(X(i) + t, value(t), derivative(t));
        if (i == 1) consider(X(1) + low, value(low), derivative(low));
        if (i == p - 1) consider(X(i) + high, value(high), derivative(high));
    }
    fit.fitBestAngle = bestX;
    fit.fitBestEnergy = bestE;
    fit.fitBestSlope = bestS;
}

namespace {

// Gram-Schmidt over the first k columns (each of length k) in the given order of columns.
void orthonormalise(MatView u, int k, bool backwards) {
    int nextRow = 1;
    auto unitRow = [&]() {
        const int row = nextRow;
        // Choice: the running row index wraps round, so a long run of dependent columns can
        // never write past the column.
        nextRow = nextRow % k + 1;
        return row;
    };
    for (int step = 0; step < k; ++step) {
        const int c = backwards ? k - step : 1 + step;
        double* v = u.column(c);
        double norm = 0.0;
        for (int i = 0; i < k; ++i) norm += v[i] * v[i];
        if (norm == 0.0) {
            v[unitRow() - 1] = 1.0;
        } else {
            const double scale = 1.0 / std::sqrt(norm);
            for (int i = 0; i < k; ++i) v[i] *= scale;
        }
        if (step == 0) continue;
        int pass = 0;
        for (;;) {
            ++pass;
            for (int done = 0; done < step; ++done) {
                const int other = backwards ? k - done : 1 + done;
                const double* w = u.column(other);
                double projection = 0.0;
                for (int i = 0; i < k; ++i) projection += w[i] * v[i];
                for (int i = 0; i < k; ++i) v[i] -= projection * w[i];
            }
            double s = 0.0;
            for (int i = 0; i < k; ++i) s += v[i] * v[i];
            // Deliberate: a column that is not a number can never pass the test below; it is
            // left as it is (the SCF then fails) instead of looping for ever.
            if (std::isnan(s)) break;
            if (s == 0.0 || (pass > 2 && s < double(0.01f))) {
                v[unitRow() - 1] = 1.0;
                pass = 0;
                continue;
            }
            const double scale = 1.0 / std::sqrt(s);
            for (int i = 0; i < k; ++i) v[i] *= scale;
            if (s >= double(0.01f)) break;
        }
    }
}

}  // namespace

void SCHMIT(MatView u, int k) { orthonormalise(u, k, false); }

void SCHMIB(MatView u, int k) { orthonormalise(u, k, true); }

namespace {

// block(a, j) = C(., a)^T F C(., no + j), a = 1..no, j = 1..nv, with F in both triangles;
// work receives F C(., no + j) in its first nv columns.
void occupiedEmptyBlock(ConstPackedView F, ConstMatView C, int n, int no, int nv, MatView work,
                        MatView block) {
    for (int j = 1; j <= nv; ++j) {
        const double* cj = C.column(no + j);
        double* fw = work.column(j);
        for (int i = 0; i < n; ++i) fw[i] = 0.0;
        const double* row = F.p;
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int k = 0; k < i; ++k) {
                sum += row[k] * cj[k];
                fw[k] += row[k] * cj[i];
            }
            fw[i] += sum + row[i] * cj[i];
            row += i + 1;
        }
        for (int a = 1; a <= no; ++a) {
            const double* ca = C.column(a);
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += ca[k] * fw[k];
            block(a, j) = sum;
        }
    }
}

void copyColumns(ConstMatView from, MatView to, int n, int first, int last) {
    for (int j = first; j <= last; ++j) std::copy(from.column(j), from.column(j) + n, to.column(j));
}

double columnDot(const double* x, const double* y, int n) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += x[k] * y[k];
    return sum;
}

// Mode 2: the pairs of occupied and empty orbitals between the new orbitals C and the reference
// in W1, their angles, the slope at the reference, and the paired basis in W1 with its Fock
// block in W2. Returns false when the largest angle is (nearly) zero: nothing to rotate.
bool pairOrbitals(int n, int no, int nv, ConstPackedView F, ConstMatView C, MatView W1,
                  MatView W2, MatView W3, MatView W4, VecView packedA) {
    FitRecord& fit = FIT;
    const int m = state.pairs;
    // Overlaps of the new occupied orbitals with every reference orbital, and of the new empty
    // orbitals with the reference empty ones.
    MatView S = W3;
    for (int r = 1; r <= n; ++r)
        for (int a = 1; a <= no; ++a) S(a, r) = columnDot(C.column(a), W1.column(r), n);
    for (int j = no + 1; j <= n; ++j)
        for (int i = no + 1; i <= n; ++i) S(i, j) = columnDot(C.column(i), W1.column(j), n);

    // The pair problem A = S_ov S_ov^T; its eigenvectors U, largest eigenvalue first.
    int ab = 0;
    for (int a = 1; a <= no; ++a)
        for (int b = 1; b <= a; ++b) {
            double sum = 0.0;
            for (int j = no + 1; j <= n; ++j) sum += S(a, j) * S(b, j);
            packedA(++ab) = sum;
        }
    VecView values(state.eigenvalues + 1, MAX_ORBITALS);
    HQRII(packedA, no, no, values, MatView(W1.p, no, no));
    // Move the vectors to leading dimension n (last first, so nothing is overwritten unread),
    // then reverse their order.
    for (int k = no; k >= 1; --k)
        for (int a = no; a >= 1; --a) W1(a, k) = W1.p[(k - 1) * no + (a - 1)];
    for (int k = 1; k <= no / 2; ++k) {
        std::swap(state.eigenvalues[k], state.eigenvalues[no + 1 - k]);
        std::swap_ranges(W1.column(k), W1.column(k) + no, W1.column(no + 1 - k));
    }
    for (int k = 1; k <= m; ++k)
        state.theta[k] = std::asin(std::sqrt(std::min(std::max(state.eigenvalues[k], 0.0), 1.0)));

    // Empty pair directions V = S_ov^T U in the empty columns of W1, completed to a basis.
    MatView V(W1.column(no + 1), n);
    for (int k = 1; k <= m; ++k)
        for (int i = 1; i <= nv; ++i) {
            double sum = 0.0;
            for (int a = 1; a <= no; ++a) sum += S(a, no + i) * W1(a, k);
            V(i, k) = sum;
        }
    SCHMIT(V, nv);
    // The pair orbitals in the reference occupied basis (T = S_oo^T U) and in the new empty
    // basis (Q = S_vv V), each orthonormalised.
    MatView T = W4;
    MatView Q(W4.column(no + 1), n);
    for (int k = 1; k <= no; ++k)
        for (int b = 1; b <= no; ++b) {
            double sum = 0.0;
            for (int a = 1; a <= no; ++a) sum += S(a, b) * W1(a, k);
            T(b, k) = sum;
        }
    SCHMIB(T, no);
    for (int k = 1; k <= nv; ++k)
        for (int i = 1; i <= nv; ++i) {
            double sum = 0.0;
            for (int j = 1; j <= nv; ++j) sum += S(no + i, no + j) * V(j, k);
            Q(i, k) = sum;
        }
    SCHMIB(Q, nv);

    // The slope at the reference point, from the Fock block kept from the previous call.
    double S0 = 0.0;
    for (int k = 1; k <= m; ++k) {
        double sum = 0.0;
        for (int a = 1; a <= no; ++a) {
            double fv = 0.0;
            for (int j = 1; j <= nv; ++j) fv += W2(a, j) * V(j, k);
            sum += T(a, k) * fv;
        }
        S0 += state.theta[k] * sum;
    }
    state.S0 = -4.0 * S0;
    fit.fitAngle(2) = state.X0;
    fit.fitEnergy(2) = state.E0;
    fit.fitSlope(2) = state.S0;

    // The paired basis: occupied pair orbitals C_occ U, empty pair orbitals C_virt Q.
    for (int k = 1; k <= no; ++k)
        for (int a = 1; a <= no; ++a) S(a, k) = W1(a, k);
    for (int k = 1; k <= no; ++k) {
        double* out = W1.column(k);
        std::fill(out, out + n, 0.0);
        for (int a = 1; a <= no; ++a) {
            const double u = S(a, k);
            const double* ca = C.column(a);
            for (int r = 0; r < n; ++r) out[r] += ca[r] * u;
        }
    }
    for (int j = 1; j <= nv; ++j) {
        double* out = W1.column(no + j);
        std::fill(out, out + n, 0.0);
        for (int i = 1; i <= nv; ++i) {
            const double q = Q(i, j);
            const double* ci = C.column(no + i);
            for (int r = 0; r < n; ++r) out[r] += ci[r] * q;
        }
    }
    occupiedEmptyBlock(F, ConstMatView(W1.p, n, n), n, no, nv, W3, W2);

    if (!(state.theta[1] > NO_ROTATION)) return false;
    fit.fitPointCount = 2;
    fit.fitUpperAngle = 1.5708 / state.theta[1];
    fit.fitLowerAngle = -0.5 * fit.fitUpperAngle;
    return true;
}

void printAcceptance(double step, double energy, double slope) {
    const FitRecord& fit = FIT;
    const double theta1 = state.theta[1];
    auto row = [&](const char* label, double x, double e, double s) {
        listing().line(std::string(label) + F(x, 10, 5) + F(e * KCAL_PER_EV, 15, 10) + F(s, 15, 10) +
                       F(theta1 * x * DEGREES_PER_RADIAN_SHORT, 15, 10));
    };
    listing().line("");
    listing().line(X(14) + " X " + X(10) + " F(X) " + X(9) + " DF/DX " + "   ROTATION (DEGREES)");
    row("      OLD ", state.X0, state.E0, state.S0);
    row("  CURRENT ", step, energy, slope);
    row(" PREDICTED", fit.fitBestAngle, fit.fitBestEnergy, fit.fitBestSlope);
    listing().line("");
}

// The trial orbitals at step X: each pair rotated by X theta(k) from the paired basis.
void rotateToTrial(int n, int no, int nv, MatView C, ConstMatView W1) {
    const int m = state.pairs;
    for (int k = 1; k <= m; ++k) {
        const double phi = state.X * state.theta[k];
        const double c = std::cos(phi), s = std::sin(phi);
        const double* occupied = W1.column(k);
        const double* empty = W1.column(no + k);
        double* ck = C.column(k);
        double* cv = C.column(no + k);
        for (int r = 0; r < n; ++r) {
            ck[r] = c * occupied[r] - s * empty[r];
            cv[r] = c * empty[r] + s * occupied[r];
        }
        if (state.print) listing().line(" ROTATION ANGLE:" + F(phi * DEGREES_PER_RADIAN_SHORT, 12, 4));
    }
    // Deliberate: the orbitals outside the pairs are taken from the paired basis as well, so the
    // trial set stays orthonormal and spans the rotated occupied space also when no > nv.
    copyColumns(W1, C, n, m + 1, no);
    copyColumns(W1, C, n, no + m + 1, no + nv);
}

}  // namespace
}  // namespace quorb

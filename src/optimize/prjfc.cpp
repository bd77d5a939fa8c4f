// PRJFC: removes the three translations and the rotations of the molecule from a Hessian whose
// variables are the Cartesian coordinates of the real atoms: hessian = Q hessian Q with
// Q = 1 - P, P the projector onto the rigid-body motions of the mass-weighted centred
// coordinates q. The rotational part of P needs the inverse of the inertia tensor of q; it is
// taken in the principal-axes frame, leaving out the moments that vanish, so that a linear
// molecule (one moment zero, whatever its orientation) has two rotations projected out and a
// general or planar one three. The Hessian itself is not mass-weighted.
// Owns nothing shared. Reads ATMASS (atomMass).
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "numeric/numeric.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr double ZERO_DIAGONAL = 1.0E-8;  // an inertia diagonal this small counts as zero
constexpr double VANISHING_MOMENT = 1.0E-8;  // principal moments below this fraction of the largest
constexpr double ZERO_ELEMENT = 1.0E-8;   // elements of Q this small become 0

// Work storage of fixed size.
struct PrjfcWork {
    Mat<double, 3, MAX_ATOMS> q;                         // mass-weighted centred coordinates
    Mat<double, 3, 3> inertia, inverse;
    Mat<double, MAX_VARIABLES, 3> rotation;              // column r: rotation about axis r
    Mat<double, MAX_VARIABLES, 3> rotationTimesInverse;
    Mat<double, MAX_VARIABLES, MAX_VARIABLES> projector;  // Q
    Mat<double, MAX_VARIABLES, MAX_VARIABLES> product;    // hessian Q
};
PrjfcWork work;

int levi(int r, int s, int t);
bool pseudoInverse(const Mat<double, 3, 3>& I, Mat<double, 3, 3>& J);

}  // namespace

void PRJFC(MatView hessian, ConstVecView variableValue, int variableCount) {
    PrjfcWork& w = work;
    const int n = variableCount;
    const int N = n / 3;
    ConstVecView m(ATMASS.atomMass);

    // Centre of mass and the mass-weighted centred coordinates.
    double M = 0.0;
    double c[3] = {0.0, 0.0, 0.0};
    for (int a = 1; a <= N; ++a) {
        M += m(a);
        for (int k = 1; k <= 3; ++k) c[k - 1] += m(a) * variableValue(3 * (a - 1) + k);
    }
    for (int k = 0; k < 3; ++k) c[k] /= M;
    for (int a = 1; a <= N; ++a)
        for (int k = 1; k <= 3; ++k) w.q(k, a) = std::sqrt(m(a)) * (variableValue(3 * (a - 1) + k) - c[k - 1]);

    // The inertia tensor of q.
    auto& I = w.inertia;
    I.fill(0.0);
    for (int a = 1; a <= N; ++a) {
        const double q1 = w.q(1, a), q2 = w.q(2, a), q3 = w.q(3, a);
        I(1, 1) += q2 * q2 + q3 * q3;
        I(2, 2) += q1 * q1 + q3 * q3;
        I(3, 3) += q1 * q1 + q2 * q2;
        I(1, 2) -= q1 * q2;
        I(1, 3) -= q1 * q3;
        I(2, 3) -= q2 * q3;
    }
    I(2, 1) = I(1, 2);
    I(3, 1) = I(1, 3);
    I(3, 2) = I(2, 3);
    TextFile& out = listing();
    if (std::abs(I(1, 1)) <= ZERO_DIAGONAL && std::abs(I(2, 2)) <= ZERO_DIAGONAL && std::abs(I(3, 3)) <= ZERO_DIAGONAL) {
        out.line(X(1) + "EVERY DIAGONAL ELEMENTS ARE ZERO ?" + F(I(1, 1), 20, 10) + F(I(2, 2), 20, 10) +
                 F(I(3, 3), 20, 10));
        return;
    }
    if (!pseudoInverse(I, w.inverse)) {
        out.line(X(1) + "INERTIA TENSOR CANNOT BE INVERTED: TRANSLATIONS AND ROTATIONS ARE NOT PROJECTED");
        return;
    }

    // The rotations R(i, r) = (e_r x q_a)_k for coordinate i = 3(a - 1) + k, and R J.
    for (int a = 1; a <= N; ++a)
        for (int k = 1; k <= 3; ++k)
            for (int r = 1; r <= 3; ++r) {
                double sum = 0.0;
                for (int s = 1; s <= 3; ++s) sum += levi(r, s, k) * w.q(s, a);
                w.rotation(3 * (a - 1) + k, r) = sum;
            }
    for (int i = 1; i <= n; ++i)
        for (int t = 1; t <= 3; ++t) {
            double sum = 0.0;
            for (int r = 1; r <= 3; ++r) sum += w.rotation(i, r) * w.inverse(r, t);
            w.rotationTimesInverse(i, t) = sum;
        }

    // Q = 1 - P, P = R J R' plus the translations.
    auto& Q = w.projector;
    for (int i = 1; i <= n; ++i) {
        const int a = (i - 1) / 3 + 1, k = (i - 1) % 3 + 1;
        for (int j = 1; j <= i; ++j) {
            const int b = (j - 1) / 3 + 1, l = (j - 1) % 3 + 1;
            double P = 0.0;
            for (int t = 1; t <= 3; ++t) P += w.rotationTimesInverse(i, t) * w.rotation(j, t);
            if (k == l) P += std::sqrt(m(a) * m(b)) / M;
            double value = (i == j ? 1.0 : 0.0) - P;
            if (std::abs(value) < ZERO_ELEMENT) value = 0.0;
            Q(i, j) = value;
            Q(j, i) = value;
        }
    }

    // hessian = Q (hessian Q).
    auto& HQ = w.product;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            double sum = 0.0;
            for (int k = 1; k <= n; ++k) sum += hessian(i, k) * Q(k, j);
            HQ(i, j) = sum;
        }
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            double sum = 0.0;
            for (int k = 1; k <= n; ++k) sum += Q(i, k) * HQ(k, j);
            hessian(i, j) = sum;
        }
}

namespace {

// The alternating symbol of three indices 1..3.
int levi(int r, int s, int t) { return (r - s) * (s - t) * (t - r) / 2; }

// J = sum over the principal moments mu that do not vanish of v v' / mu. False when the tensor
// holds values that are not finite numbers.
bool pseudoInverse(const Mat<double, 3, 3>& I, Mat<double, 3, 3>& J) {
    for (int k = 0; k < 9; ++k)
        if (!std::isfinite(I.data[k])) return false;
    Vec<double, 6> packed;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= i; ++j) packed(packedIndex(i, j)) = I(i, j);
    Vec<double, 3> moments;
    Mat<double, 3, 3> axes;
    RSP(packed, 3, 1, moments, axes);
    J.fill(0.0);
    const double largest = moments(3);
    for (int p = 1; p <= 3; ++p) {
        if (moments(p) <= VANISHING_MOMENT * largest) continue;
        for (int r = 1; r <= 3; ++r)
            for (int t = 1; t <= 3; ++t) J(r, t) += axes(r, p) * axes(t, p) / moments(p);
    }
    return true;
}

}  // namespace

}  // namespace quorb

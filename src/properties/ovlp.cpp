// OVLP: one row of the overlap matrix of the contracted s and p Gaussian orbitals of the
// potential fit, in the grouped orbital order. Writes ESPC (overlapMatrix). Reads ESPC (the
// grouped primitives).
#include <cmath>
#include <numbers>

#include "properties/esp_routines.hpp"

namespace quorb {

namespace {

double primitiveOverlap(const EspcRecord& c, int a, int b);

}  // namespace

void OVLP(int I, [[maybe_unused]] int unusedOrbital, [[maybe_unused]] int NS, [[maybe_unused]] int nPrimitives,
          [[maybe_unused]] int nPrimitivesAgain, int nBasis, int NG) {
    EspcRecord& c = ESPC;
    for (int J = I; J <= nBasis; ++J) {
        double sum = 0.0;
        for (int a = (I - 1) * NG + 1; a <= I * NG; ++a)
            for (int b = (J - 1) * NG + 1; b <= J * NG; ++b)
                sum += c.primitiveCoefficient(a) * c.primitiveCoefficient(b) * primitiveOverlap(c, a, b);
        c.overlapMatrix(I, J) = sum;
        c.overlapMatrix(J, I) = sum;
    }
}

namespace {

// The overlap of two primitives, their coefficients aside: s0 = (pi/g)^1.5 K, times the
// polynomial factors of the p primitives about the product centre P.
double primitiveOverlap(const EspcRecord& c, int a, int b) {
    const double alpha = c.primitiveExponent(a), beta = c.primitiveExponent(b);
    const double A[3] = {c.primitiveX(a), c.primitiveY(a), c.primitiveZ(a)};
    const double B[3] = {c.primitiveX(b), c.primitiveY(b), c.primitiveZ(b)};
    const double g = alpha + beta;
    double AB2 = 0.0, P[3];
    for (int r = 0; r < 3; ++r) {
        AB2 += (A[r] - B[r]) * (A[r] - B[r]);
        P[r] = (alpha * A[r] + beta * B[r]) / g;
    }
    const double s0 = std::pow(std::numbers::pi / g, 1.5) * std::exp(-alpha * beta / g * AB2);
    const int i = c.primitiveAxis(a), j = c.primitiveAxis(b);
    if (i == 0 && j == 0) return s0;
    if (i == 0) return (P[j - 1] - B[j - 1]) * s0;
    if (j == 0) return (P[i - 1] - A[i - 1]) * s0;
    return ((P[i - 1] - A[i - 1]) * (P[j - 1] - B[j - 1]) + (i == j ? 0.5 / g : 0.0)) * s0;
}

}  // namespace

}  // namespace quorb

// ESPFIT: atomic charges that reproduce the potential at the sampling points in the least-squares
// sense, with the total charge and, on request, the dipole as constraints through Lagrange
// multipliers in a bordered normal matrix inverted once. Writes ESPF.
#include <cmath>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "electronic/electronic.hpp"
#include "properties/esp_routines.hpp"

namespace quorb {

namespace {

void noCharges(const std::string& why);

}  // namespace

bool ESPFIT(int dipoleFlag, int N, int nPoints, int totalCharge, ConstVecView potential,
            ConstMatView points, ConstMatView atoms, double dipx, double dipy, double dipz,
            double& rms, double& rrms) {
    EspfRecord& fit = ESPF;
    fit.debyeFactor = DEBYE_PER_ELECTRON_BOHR;
    fit.fitMatrix.fill(0.0);
    fit.fitCharges.fill(0.0);
    rms = rrms = 0.0;
    // Choice: fewer points than atoms leave the charges undetermined (and no point at all a
    // deviation of 0/0): no charges then.
    if (nPoints < N || nPoints < 1) {
        noCharges("THERE ARE" + I(nPoints, 6) + " POINTS FOR" + I(N, 3) + " ATOMS");
        return false;
    }

    // Normal matrix: sum over the points of 1 / (r_ik r_jk), bohr.
    double inverseDistance[MAX_ATOMS + 1];
    const auto distancesTo = [&](int k) {
        for (int i = 1; i <= N; ++i) {
            double r2 = 0.0;
            for (int r = 1; r <= 3; ++r) {
                const double d = (points(r, k) - atoms(r, i)) / BOHR_ANGSTROM;
                r2 += d * d;
            }
            inverseDistance[i] = 1.0 / std::sqrt(r2);
        }
    };
    for (int k = 1; k <= nPoints; ++k) {
        distancesTo(k);
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= i; ++j) fit.fitMatrix(i, j) += inverseDistance[i] * inverseDistance[j];
    }
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j < i; ++j) fit.fitMatrix(j, i) = fit.fitMatrix(i, j);

    // Border: the total charge, then the three dipole components (atom coordinates in bohr).
    for (int i = 1; i <= N; ++i) fit.fitMatrix(N + 1, i) = fit.fitMatrix(i, N + 1) = 1.0;
    fit.fitRightSide(N + 1) = totalCharge;
    int M = N + 1;
    if (dipoleFlag == 1) {
        for (int r = 1; r <= 3; ++r)
            for (int i = 1; i <= N; ++i) fit.fitMatrix(N + 1 + r, i) = fit.fitMatrix(i, N + 1 + r) = atoms(r, i) / BOHR_ANGSTROM;
        fit.fitRightSide(N + 2) = dipx / fit.debyeFactor;
        fit.fitRightSide(N + 3) = dipy / fit.debyeFactor;
        fit.fitRightSide(N + 4) = dipz / fit.debyeFactor;
        M = N + 4;
    }

    // The inverse, in place in a contiguous M x M copy.
    const MatView copy(fit.fitMatrixCopy.data, M, M);
    for (int j = 1; j <= M; ++j)
        for (int i = 1; i <= M; ++i) copy(i, j) = fit.fitMatrix(i, j);
    double determinant = 0.0;
    OSINV(copy, M, determinant);
    if (determinant == 0.0) {
        noCharges("THE MATRIX OF THE FIT IS SINGULAR");
        return false;
    }
    for (int j = 1; j <= M; ++j)
        for (int i = 1; i <= M; ++i) fit.fitMatrix(i, j) = copy(i, j);
    for (int i = 1; i <= M; ++i) {
        double q = 0.0;
        for (int m = 1; m <= M; ++m) q += fit.fitMatrix(i, m) * fit.fitRightSide(m);
        fit.fitCharges(i) = q;
    }

    // Deviations of the fitted potential from the given one.
    double S1 = 0.0, S2 = 0.0;
    for (int k = 1; k <= nPoints; ++k) {
        distancesTo(k);
        double fitted = 0.0;
        for (int i = 1; i <= N; ++i) fitted += fit.fitCharges(i) * inverseDistance[i];
        S1 += (fitted - potential(k)) * (fitted - potential(k));
        S2 += potential(k) * potential(k);
    }
    const double rmsAtomic = std::sqrt(S1 / nPoints);
    rrms = S2 > 0.0 ? rmsAtomic / std::sqrt(S2 / nPoints) : 0.0;
    rms = rmsAtomic * KCAL_PER_HARTREE;
    return true;
}

namespace {

void noCharges(const std::string& why) {
    TextFile& out = listing();
    out.line("");
    out.line(X(12) + "NO CHARGES CAN BE FITTED: " + why);
}

}  // namespace

}  // namespace quorb

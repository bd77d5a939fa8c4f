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

constexpr double PLANAR = 1.0e-3;  // bohr: atoms within this RMS distance of a plane lie in it

void independentDipoleRows(ConstMatView atoms, int N, bool kept[3]);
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

    // Border: the total charge, then the dipole components (atom coordinates in bohr).
    for (int i = 1; i <= N; ++i) fit.fitMatrix(N + 1, i) = fit.fitMatrix(i, N + 1) = 1.0;
    fit.fitRightSide(N + 1) = totalCharge;
    int M = N + 1;
    if (dipoleFlag == 1) {
        const double target[3] = {dipx, dipy, dipz};
        bool kept[3];
        independentDipoleRows(atoms, N, kept);
        for (int r = 1; r <= 3; ++r) {
            if (!kept[r - 1]) {
                listing().line(X(12) + "DIPOLE CONSTRAINT " + "XYZ"[r - 1] + " NOT USED: THE ATOMS LIE IN A PLANE OR ON A LINE");
                continue;
            }
            ++M;
            for (int i = 1; i <= N; ++i) fit.fitMatrix(M, i) = fit.fitMatrix(i, M) = atoms(r, i) / BOHR_ANGSTROM;
            fit.fitRightSide(M) = target[r - 1] / fit.debyeFactor;
        }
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
    // Choice: a potential that is zero at every point has no relative deviation; 0 is printed.
    rrms = S2 > 0.0 ? rmsAtomic / std::sqrt(S2 / nPoints) : 0.0;
    rms = rmsAtomic * KCAL_PER_HARTREE;
    return true;
}

namespace {

// Choice: a dipole component whose constraint row is a combination of the charge row and the rows
// kept before it (atoms in a plane, which three atoms always are, or on a line) would make the
// bordered matrix singular; it follows from the others and is not used. The rows are taken in
// the order x, y, z, each kept when the atoms' coordinates along it, after the parts along the
// charge row and the rows kept, still spread by more than PLANAR (RMS).
void independentDipoleRows(ConstMatView atoms, int N, bool kept[3]) {
    double basis[4][MAX_ATOMS + 1];
    int count = 1;
    for (int i = 1; i <= N; ++i) basis[0][i] = 1.0 / std::sqrt(static_cast<double>(N));
    for (int r = 1; r <= 3; ++r) {
        double v[MAX_ATOMS + 1];
        for (int i = 1; i <= N; ++i) v[i] = atoms(r, i) / BOHR_ANGSTROM;
        for (int pass = 0; pass < 2; ++pass)
            for (int b = 0; b < count; ++b) {
                double dot = 0.0;
                for (int i = 1; i <= N; ++i) dot += basis[b][i] * v[i];
                for (int i = 1; i <= N; ++i) v[i] -= dot * basis[b][i];
            }
        double norm = 0.0;
        for (int i = 1; i <= N; ++i) norm += v[i] * v[i];
        norm = std::sqrt(norm);
        kept[r - 1] = norm / std::sqrt(static_cast<double>(N)) > PLANAR;
        if (!kept[r - 1]) continue;
        for (int i = 1; i <= N; ++i) basis[count][i] = v[i] / norm;
        ++count;
    }
}

void noCharges(const std::string& why) {
    TextFile& out = listing();
    out.line("");
    out.line(X(12) + "NO CHARGES CAN BE FITTED: " + why);
}

}  // namespace

}  // namespace quorb

// The 22 local two-centre two-electron integrals of an atom pair and its local electron-core
// terms, by the point-charge multipole model (charges of the monopole, dipole and quadrupole
// of each charge distribution separated by DD and QQ, softened by the additive terms AM, AD, AQ),
// and the same expressions differentiated term by term along the distance for the analytic
// derivatives. Writes no record. Reads MULTIP, NATORB, CORE.
#include <cmath>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"

namespace quorb {

namespace {

// Repulsion of two unit charges (eV) at axial separation z, transverse separations w and v (bohr),
// softened by rho.
struct Repulsion {
    double operator()(double z, double rho) const { return EV_PER_HARTREE / std::sqrt(z * z + rho * rho); }
    double operator()(double z, double w, double rho) const {
        return EV_PER_HARTREE / std::sqrt(z * z + w * w + rho * rho);
    }
    double operator()(double z, double w, double v, double rho) const {
        return EV_PER_HARTREE / std::sqrt(z * z + w * w + v * v + rho * rho);
    }
};

// Its derivative with respect to the axial separation (eV per bohr): every axial separation of
// the model is the distance plus a fixed offset, so this is the slope along the distance.
struct RepulsionSlope {
    static double slope(double z, double s2) { return -EV_PER_HARTREE * z / (s2 * std::sqrt(s2)); }
    double operator()(double z, double rho) const { return slope(z, z * z + rho * rho); }
    double operator()(double z, double w, double rho) const { return slope(z, z * z + w * w + rho * rho); }
    double operator()(double z, double w, double v, double rho) const {
        return slope(z, z * z + w * w + v * v + rho * rho);
    }
};

// The 22 local integrals at r (bohr) as sums of the kernel T over the point charges; the entries
// that do not apply to the pair are 0. With RepulsionSlope for T the same sums give, term by
// term, the integrals' derivatives with respect to the distance.
template <class Kernel>
void multipoleIntegrals(int ni, int nj, double r, VecView ri, const Kernel& T) {
    const MultipRecord& mp = MULTIP;
    for (int k = 1; k <= 22; ++k) ri(k) = 0.0;

    const bool pi = hasPOrbitals(ni);
    const bool pj = hasPOrbitals(nj);
    const double Di = mp.DD(ni), Qi = mp.QQ(ni), Dj = mp.DD(nj), Qj = mp.QQ(nj);
    const double ami = 0.5 / mp.AM(ni), amj = 0.5 / mp.AM(nj);

    // Softening sums of the pairs of charge distributions.
    const double rMM = ami + amj;
    const double ee = T(r, rMM);
    ri(1) = ee;

    if (pi) {
        const double adi = 0.5 / mp.AD(ni), aqi = 0.5 / mp.AQ(ni);
        const double rDiMj = adi + amj, rQiMj = aqi + amj;
        ri(2) = -0.5 * T(r - Di, rDiMj) + 0.5 * T(r + Di, rDiMj);
        ri(3) = 0.25 * T(r - 2 * Qi, rQiMj) + 0.25 * T(r + 2 * Qi, rQiMj) - 0.5 * T(r, rQiMj) + ee;
        ri(4) = 0.5 * T(r, 2 * Qi, rQiMj) - 0.5 * T(r, rQiMj) + ee;
    }
    if (pj) {
        const double adj = 0.5 / mp.AD(nj), aqj = 0.5 / mp.AQ(nj);
        const double rMiDj = ami + adj, rMiQj = ami + aqj;
        ri(5) = -0.5 * T(r + Dj, rMiDj) + 0.5 * T(r - Dj, rMiDj);
        ri(11) = ee + 0.25 * T(r - 2 * Qj, rMiQj) + 0.25 * T(r + 2 * Qj, rMiQj) - 0.5 * T(r, rMiQj);
        ri(12) = ee + 0.5 * T(r, 2 * Qj, rMiQj) - 0.5 * T(r, rMiQj);
    }
    if (pi && pj) {
        const double adi = 0.5 / mp.AD(ni), aqi = 0.5 / mp.AQ(ni);
        const double adj = 0.5 / mp.AD(nj), aqj = 0.5 / mp.AQ(nj);
        const double rDiMj = adi + amj, rQiMj = aqi + amj;
        const double rMiDj = ami + adj, rMiQj = ami + aqj;
        const double rDD = adi + adj, rQiDj = aqi + adj, rDiQj = adi + aqj, rQQ = aqi + aqj;

        ri(6) = 0.25 * T(r + Di - Dj, rDD) + 0.25 * T(r - Di + Dj, rDD) - 0.25 * T(r - Di - Dj, rDD) -
                0.25 * T(r + Di + Dj, rDD);
        ri(7) = 0.5 * T(r, Di - Dj, rDD) - 0.5 * T(r, Di + Dj, rDD);
        ri(8) = -0.5 * T(r + Dj, rMiDj) + 0.5 * T(r - Dj, rMiDj) - 0.125 * T(r + Dj - 2 * Qi, rQiDj) +
                0.125 * T(r - Dj + 2 * Qi, rQiDj) - 0.125 * T(r + Dj + 2 * Qi, rQiDj) +
                0.125 * T(r - Dj - 2 * Qi, rQiDj) - 0.25 * T(r - Dj, rQiDj) + 0.25 * T(r + Dj, rQiDj);
        ri(9) = -0.5 * T(r + Dj, rMiDj) + 0.5 * T(r - Dj, rMiDj) - 0.25 * T(r + Dj, 2 * Qi, rQiDj) -
                0.25 * T(r - Dj, rQiDj) + 0.25 * T(r - Dj, 2 * Qi, rQiDj) + 0.25 * T(r + Dj, rQiDj);
        ri(10) = 0.25 * T(r - Qi, Dj + Qi, rQiDj) + 0.25 * T(r + Qi, -Dj + Qi, rQiDj) -
                 0.25 * T(r - Qi, -Dj + Qi, rQiDj) - 0.25 * T(r + Qi, Dj + Qi, rQiDj);
        ri(13) = -0.5 * T(r - Di, rDiMj) + 0.5 * T(r + Di, rDiMj) - 0.125 * T(r - Di + 2 * Qj, rDiQj) +
                 0.125 * T(r + Di - 2 * Qj, rDiQj) - 0.125 * T(r - Di - 2 * Qj, rDiQj) +
                 0.125 * T(r + Di + 2 * Qj, rDiQj) + 0.25 * T(r - Di, rDiQj) - 0.25 * T(r + Di, rDiQj);
        ri(14) = -0.5 * T(r - Di, rDiMj) + 0.5 * T(r + Di, rDiMj) - 0.25 * T(r - Di, 2 * Qj, rDiQj) -
                 0.25 * T(r + Di, rDiQj) + 0.25 * T(r + Di, 2 * Qj, rDiQj) + 0.25 * T(r - Di, rDiQj);
        ri(15) = 0.25 * T(r + Qj, Di + Qj, rDiQj) + 0.25 * T(r - Qj, Di - Qj, rDiQj) -
                 0.25 * T(r + Qj, Di - Qj, rDiQj) - 0.25 * T(r - Qj, Di + Qj, rDiQj);
        ri(16) = 0.25 * T(r - 2 * Qi, rQiMj) + 0.25 * T(r + 2 * Qi, rQiMj) - 0.5 * T(r, rQiMj) + ee +
                 0.25 * T(r - 2 * Qj, rMiQj) + 0.25 * T(r + 2 * Qj, rMiQj) - 0.5 * T(r, rMiQj) +
                 0.25 * T(r, rQQ) + 0.0625 * T(r - 2 * Qi + 2 * Qj, rQQ) + 0.0625 * T(r + 2 * Qi - 2 * Qj, rQQ) +
                 0.0625 * T(r + 2 * Qi + 2 * Qj, rQQ) + 0.0625 * T(r - 2 * Qi - 2 * Qj, rQQ) -
                 0.125 * T(r - 2 * Qi, rQQ) - 0.125 * T(r + 2 * Qi, rQQ) - 0.125 * T(r - 2 * Qj, rQQ) -
                 0.125 * T(r + 2 * Qj, rQQ);
        ri(17) = 0.5 * T(r, 2 * Qi, rQiMj) - 0.5 * T(r, rQiMj) + ee + 0.25 * T(r - 2 * Qj, rMiQj) +
                 0.25 * T(r + 2 * Qj, rMiQj) - 0.5 * T(r, rMiQj) + 0.125 * T(r - 2 * Qj, 2 * Qi, rQQ) +
                 0.125 * T(r + 2 * Qj, 2 * Qi, rQQ) - 0.125 * T(r - 2 * Qj, rQQ) - 0.125 * T(r + 2 * Qj, rQQ) -
                 0.25 * T(r, 2 * Qi, rQQ) + 0.25 * T(r, rQQ);
        ri(18) = 0.25 * T(r - 2 * Qi, rQiMj) + 0.25 * T(r + 2 * Qi, rQiMj) - 0.5 * T(r, rQiMj) + ee +
                 0.5 * T(r, 2 * Qj, rMiQj) - 0.5 * T(r, rMiQj) + 0.125 * T(r + 2 * Qi, 2 * Qj, rQQ) +
                 0.125 * T(r - 2 * Qi, 2 * Qj, rQQ) - 0.125 * T(r + 2 * Qi, rQQ) - 0.125 * T(r - 2 * Qi, rQQ) -
                 0.25 * T(r, 2 * Qj, rQQ) + 0.25 * T(r, rQQ);
        ri(19) = 0.125 * T(r, 2 * Qi - 2 * Qj, rQQ) + 0.125 * T(r, 2 * Qi + 2 * Qj, rQQ) -
                 0.25 * T(r, 2 * Qi, rQQ) - 0.25 * T(r, 2 * Qj, rQQ) + 0.25 * T(r, rQQ) +
                 0.5 * T(r, 2 * Qi, rQiMj) - 0.5 * T(r, rQiMj) + ee + 0.5 * T(r, 2 * Qj, rMiQj) -
                 0.5 * T(r, rMiQj);
        ri(20) = 0.125 * T(r + Qi - Qj, Qi - Qj, rQQ) - 0.125 * T(r + Qi + Qj, Qi - Qj, rQQ) -
                 0.125 * T(r - Qi - Qj, Qi - Qj, rQQ) + 0.125 * T(r - Qi + Qj, Qi - Qj, rQQ) -
                 0.125 * T(r + Qi - Qj, Qi + Qj, rQQ) + 0.125 * T(r + Qi + Qj, Qi + Qj, rQQ) +
                 0.125 * T(r - Qi - Qj, Qi + Qj, rQQ) - 0.125 * T(r - Qi + Qj, Qi + Qj, rQQ);
        ri(21) = 0.25 * T(r, 2 * Qi, 2 * Qj, rQQ) - 0.25 * T(r, 2 * Qi, rQQ) - 0.25 * T(r, 2 * Qj, rQQ) +
                 0.25 * T(r, rQQ) + 0.5 * T(r, 2 * Qi, rQiMj) - 0.5 * T(r, rQiMj) + ee +
                 0.5 * T(r, 2 * Qj, rMiQj) - 0.5 * T(r, rMiQj);
        ri(22) = 0.0625 * T(r, 2 * Qi - 2 * Qj, rQQ) + 0.0625 * T(r, 2 * Qi + 2 * Qj, rQQ) -
                 0.125 * T(r, 2 * Qi, 2 * Qj, rQQ);
    }

}

}  // namespace

void REPP(int ni, int nj, double rij, VecView ri, MatView core) {
    multipoleIntegrals(ni, nj, rij / BOHR_ANGSTROM, ri, Repulsion{});
    for (int c = 1; c <= 2; ++c)
        for (int k = 1; k <= 4; ++k) core(k, c) = 0.0;
    const bool pi = hasPOrbitals(ni);
    const bool pj = hasPOrbitals(nj);

    // Local core terms: the products of each atom in the field of the other core.
    const double zi = CORE.coreCharge(ni), zj = CORE.coreCharge(nj);
    core(1, 1) = zj * ri(1);
    core(1, 2) = zi * ri(1);
    if (pi) {
        core(2, 1) = zj * ri(2);
        core(3, 1) = zj * ri(3);
        core(4, 1) = zj * ri(4);
    }
    if (pj) {
        core(2, 2) = zi * ri(5);
        core(3, 2) = zi * ri(11);
        core(4, 2) = zi * ri(12);
    }
}

void localIntegralSlopes(int ni, int nj, double rBohr, VecView slopes) {
    multipoleIntegrals(ni, nj, rBohr, slopes, RepulsionSlope{});
}

}  // namespace quorb

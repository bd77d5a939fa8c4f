// REPP and localIntegralSlopes against a second implementation written here: a plain scalar copy
// of the multipole sums in which every kernel value is formed where it is used. The program forms
// each distinct separation once and takes the square roots and divisions side by side in lanes;
// since both round every operation alike, every integral and every slope must agree bit for bit,
// for every kind of pair (s-s, s-sp, sp-s, sp-sp, like and unlike atoms, a sparkle), with the
// MNDO, AM1 and PM3 multipole parameters, from 0.1 to 100 Angstrom, in the portable and in the
// wide lanes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "integral_fixture.hpp"
#include "numeric/lanes.hpp"

namespace quorb {
namespace {

using namespace testing_integrals;

// The kernel of the reference: the repulsion of two unit charges (eV) at axial separation z and
// transverse separations w, v (bohr), softened by rho, and its slope along z.
struct PlainRepulsion {
    double operator()(double z, double rho) const { return EV_PER_HARTREE / std::sqrt(z * z + rho * rho); }
    double operator()(double z, double w, double rho) const {
        return EV_PER_HARTREE / std::sqrt(z * z + w * w + rho * rho);
    }
    double operator()(double z, double w, double v, double rho) const {
        return EV_PER_HARTREE / std::sqrt(z * z + w * w + v * v + rho * rho);
    }
};

struct PlainSlope {
    static double slope(double z, double s2) { return -EV_PER_HARTREE * z / (s2 * std::sqrt(s2)); }
    double operator()(double z, double rho) const { return slope(z, z * z + rho * rho); }
    double operator()(double z, double w, double rho) const { return slope(z, z * z + w * w + rho * rho); }
    double operator()(double z, double w, double v, double rho) const {
        return slope(z, z * z + w * w + v * v + rho * rho);
    }
};

// The 22 sums, term by term as the model reads, with the kernel called at each term.
template <class Kernel>
void plainIntegrals(int ni, int nj, double r, VecView ri, const Kernel& T) {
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

// The first value of 22 that differs in its bits from the reference, or "" when none does.
std::string firstDifference(const char* what, double R, Vec<double, 22>& got, Vec<double, 22>& want) {
    for (int k = 1; k <= 22; ++k)
        if (std::bit_cast<std::uint64_t>(got(k)) != std::bit_cast<std::uint64_t>(want(k))) {
            std::ostringstream s;
            s.precision(17);
            s << what << " " << k << " at " << R << " Angstrom: " << got(k) << " instead of " << want(k);
            return s.str();
        }
    return "";
}

// Every ordered pair of the elements at every distance, with the lanes the processor runs or the
// portable ones only.
void expectPlainSumsForEveryPair(const std::vector<int>& elements, bool portableOnly) {
    std::vector<double> distances;  // Angstrom, geometric from 0.1 to 100, and a few round ones
    for (int k = 0; k <= 90; ++k) distances.push_back(0.1 * std::pow(1000.0, k / 90.0));
    for (const double R : {0.74, 1.0, 1.1, 1.54, 2.0, 3.0, 10.0}) distances.push_back(R);
    narrowLanesOnly = portableOnly;
    for (const int ni : elements)
        for (const int nj : elements) {
            SCOPED_TRACE(std::to_string(ni) + "-" + std::to_string(nj));
            std::string difference;
            for (const double R : distances) {
                Vec<double, 22> got, want;
                Mat<double, 4, 2> core;
                REPP(ni, nj, R, got, core);
                plainIntegrals(ni, nj, R / BOHR_ANGSTROM, want, PlainRepulsion{});
                difference = firstDifference("integral", R, got, want);
                if (!difference.empty()) break;
                localIntegralSlopes(ni, nj, R / BOHR_ANGSTROM, got);
                plainIntegrals(ni, nj, R / BOHR_ANGSTROM, want, PlainSlope{});
                difference = firstDifference("slope", R, got, want);
                if (!difference.empty()) break;
            }
            EXPECT_EQ(difference, "");
        }
    narrowLanesOnly = false;
}

struct MethodCase {
    const char* name;
    int method;
    std::vector<int> elements;  // H (s), sparkle (none), the rest s-p
};

TEST(LocalIntegrals, RoundAsThePlainSumsForEveryKindOfPair) {
    const MethodCase cases[] = {
        {"MNDO", METHOD_MNDO, {1, 5, 6, 7, 8, 17, 35, 103}},
        {"AM1", METHOD_AM1, {1, 5, 6, 7, 8, 103}},
        {"PM3", METHOD_PM3, {1, 6, 7, 8, 103}},
    };
    for (const MethodCase& c : cases)
        for (const bool portableOnly : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (portableOnly ? " portable lanes" : " lanes of the processor"));
            useMethod(c.method);
            expectPlainSumsForEveryPair(c.elements, portableOnly);
        }
}

}  // namespace
}  // namespace quorb

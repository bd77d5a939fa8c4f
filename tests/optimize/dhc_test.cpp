// The pair energy of the finite-difference gradient (DHC) against a plain assembly of the same
// energy written here from ROTATE, H1ELEC, FOCK2 and HELECT as DHC's own assembly stood before it
// was reworked (the independent second implementation): bit for bit, at a reference point and at
// displaced ones, for s-s, s-sp, sp-s and sp-sp pairs, a sparkle, closed and open shells, in
// three methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/partab.hpp"
#include "gradient_fixture.hpp"
#include "optimize/optimize.hpp"

namespace quorb {
namespace {

using namespace gradtest;

constexpr int SPARKLE = 103;
constexpr int PACKED = 171;  // two atoms of nine orbitals

struct Pair {
    int ZA = 0, ZB = 0, nA = 0, nAsp = 0, nB = 0, nBsp = 0;
    Vec<double, PACKED> P, PA, PB;
    bool uhf = false;
};

// The former assembly: H zeroed, the resonance block and the attractions put in by packed
// index, F copied from H before each FOCK2.
double plainPairEnergy(const Pair& p, const Mat<double, 3, 2>& xyz) {
    const int nA = p.nA, nB = p.nB, n = nA + nB, L = n * (n + 1) / 2;
    Vec<double, PACKED> hv, fv;
    PackedView H(hv.data, PACKED), F(fv.data, PACKED);
    for (int ij = 1; ij <= L; ++ij) H(ij) = 0.0;
    const ConstVecView xA(xyz.ptr(), 3), xB(xyz.ptr() + 3, 3);
    if (p.ZA != CAPPED_BOND && p.ZB != CAPPED_BOND) {
        Mat<double, 9, 9> resonance;
        H1ELEC(p.ZA, p.ZB, xA, xB, resonance);
        for (int i = nA + 1; i <= n; ++i)
            for (int j = 1; j <= nA; ++j) H(packedIndex(i, j)) = resonance(j, i - nA);
    }
    Vec<double, 100> W;
    Vec<double, 300> WJ, WK;
    Vec<double, 10> e1b, e2b;
    int kr = 1;
    double enuc = 0.0;
    ROTATE(p.ZB, p.ZA, xB, xA, W, kr, e1b, e2b, enuc, 100.0);
    const auto addAttraction = [&](int first, int lastSp, int last, ConstVecView eb) {
        const int spLast = std::min(lastSp, first + 3);
        int ij = 0;
        for (int k = first; k <= spLast; ++k)
            for (int l = first; l <= k; ++l) H(packedIndex(k, l)) += eb(++ij);
        for (int k = spLast + 1; k <= last; ++k) H(packedIndex(k, k)) += eb(1);
    };
    addAttraction(1, p.nAsp, nA, e2b);
    addAttraction(nA + 1, nA + p.nBsp, n, e1b);
    const int elements[2] = {p.ZA, p.ZB};
    const int firstOf[2] = {1, nA + 1}, lastSpOf[2] = {p.nAsp, nA + p.nBsp}, lastOf[2] = {nA, n};
    const ConstIntView el(elements, 2), first(firstOf, 2), lastSp(lastSpOf, 2), last(lastOf, 2);
    for (int ij = 1; ij <= L; ++ij) F(ij) = H(ij);
    FOCK2(F, p.P, p.PA, W, WJ, WK, 2, el, first, lastSp, last);
    double E = HELECT(n, p.PA, H, F);
    if (p.uhf) {
        for (int ij = 1; ij <= L; ++ij) F(ij) = H(ij);
        FOCK2(F, p.P, p.PB, W, WJ, WK, 2, el, first, lastSp, last);
        E += HELECT(n, p.PB, H, F);
    } else {
        E = 2.0 * E;
    }
    return E + enuc;
}

// The two atoms as a job (the method set-up) with random densities.
Pair pairJob(const std::string& method, bool uhf, int ZA, int ZB, unsigned seed) {
    startJob(method + " NOANCI GEO-OK NOINTER" + (uhf ? " UHF" : ""));
    GEOKST.atomCount = 2;
    GEOKST.atomElement(1) = ZA;
    GEOKST.atomElement(2) = ZB;
    GEOKST.bondPartner(1) = 99;
    GEOM.geometry(1, 2) = 1.2;
    finishSetUp();
    Pair p;
    p.ZA = ZA;
    p.ZB = ZB;
    p.nA = NATORB.orbitalCount(ZA);
    p.nB = NATORB.orbitalCount(ZB);
    p.nAsp = std::min(p.nA, 4);
    p.nBsp = std::min(p.nB, 4);
    p.uhf = uhf;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-0.4, 0.4);
    const int n = p.nA + p.nB;
    for (int ij = 1; ij <= n * (n + 1) / 2; ++ij) {
        p.PA(ij) = value(random);
        p.PB(ij) = uhf ? value(random) : p.PA(ij);
        p.P(ij) = p.PA(ij) + p.PB(ij);
    }
    return p;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct PairCase {
    const char* name;
    int ZA, ZB;
    double R;
};

TEST(PairEnergy, SameBitsAsThePlainAssembly) {
    const PairCase pairs[] = {{"H-H", 1, 1, 0.80},  {"C-H", 6, 1, 1.10},       {"H-C", 1, 6, 1.30},
                              {"C-C", 6, 6, 1.45},  {"N-O", 7, 8, 1.20},       {"Cl-C", 17, 6, 2.1},
                              {"sparkle-C", SPARKLE, 6, 1.1}, {"C-sparkle", 6, SPARKLE, 2.4},
                              {"C-capped bond", 6, CAPPED_BOND, 1.7}};
    // A reference point, each coordinate of B moved by the step DCART takes, and A moved by half.
    const double moves[][6] = {{0, 0, 0, 0, 0, 0},     {0, 0, 0, 1e-4, 0, 0}, {0, 0, 0, 0, 1e-4, 0},
                               {0, 0, 0, 0, 0, 1e-4}, {5e-5, 5e-5, 5e-5, 0, 0, 0}};
    unsigned seed = 3;
    for (const char* method : {"MNDO", "AM1", "PM3"}) {
        for (const PairCase& c : pairs) {
            for (const bool uhf : {false, true}) {
                SCOPED_TRACE(std::string(method) + " " + c.name + (uhf ? " UHF" : " RHF"));
                const Pair p = pairJob(method, uhf, c.ZA, c.ZB, ++seed);
                const int elements[2] = {p.ZA, p.ZB};
                for (const auto& move : moves) {
                    Mat<double, 3, 2> xyz;
                    const double A[3] = {0.31, -0.42, 0.27}, d[3] = {0.52, -0.61, 0.597};
                    const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    for (int k = 1; k <= 3; ++k) {
                        xyz(k, 1) = A[k - 1] + move[k - 1];
                        xyz(k, 2) = A[k - 1] + c.R * d[k - 1] / norm + move[k + 2];
                    }
                    double energy = 0.0;
                    DHC(p.P, p.PA, p.PB, xyz, ConstIntView(elements, 2), 1, p.nAsp, p.nA, p.nA + 1, p.nA + p.nBsp,
                        p.nA + p.nB, energy, 1);
                    const double expected = plainPairEnergy(p, xyz);
                    EXPECT_TRUE(sameBits(energy, expected)) << energy << " against " << expected;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorb

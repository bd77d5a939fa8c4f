// The constrained fit of charges to a potential: potentials made from known point charges give
// the charges back, with and without the dipole constraints, a dipole target is met exactly, the
// largest molecule fits in the bordered matrix, and too few points or a singular matrix give a
// message and no charges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/constants.hpp"
#include "electronic/parameter_fixture.hpp"
#include "properties/esp_routines.hpp"

namespace quorb::test {
namespace {

// Shells of points around the atoms, the potential of the given charges at them and the point
// sums of the right-hand side, as the potential code leaves them.
void potentialOfCharges(const std::vector<Atom>& atoms, const std::vector<double>& q, int shells) {
    startJob({}, "1SCF ESP");
    for (size_t k = 0; k < atoms.size(); ++k) {
        GEOKST.atomElement(k + 1) = atoms[k].el;
        GEOM.geometry(1, k + 1) = atoms[k].x;
        GEOM.geometry(2, k + 1) = atoms[k].y;
        GEOM.geometry(3, k + 1) = atoms[k].z;
    }
    GEOKST.atomCount = static_cast<int>(atoms.size());
    POTESP.surfacePointCount = 0;
    double scale = 1.4;
    for (int layer = 1; layer <= shells; ++layer, scale += 0.2) SURFAC(scale, 1.0, layer);
    const int N = ABC.espAtomCount;
    ESPF.fitRightSide.fill(0.0);
    for (int k = 1; k <= POTESP.surfacePointCount; ++k) {
        std::vector<double> inverse(N + 1);
        double V = 0.0;
        for (int i = 1; i <= N; ++i) {
            double r2 = 0.0;
            for (int r = 1; r <= 3; ++r) {
                const double d = (ESPWRK.espPoints(r, k) - ABC.espAtomCoordinates(r, i)) / BOHR_ANGSTROM;
                r2 += d * d;
            }
            inverse[i] = 1.0 / std::sqrt(r2);
            V += q[i - 1] * inverse[i];
        }
        ESPWRK.espPotential(k) = V;
        for (int i = 1; i <= N; ++i) ESPF.fitRightSide(i) += V * inverse[i];
    }
}

// The dipole of the fitted charges, debye.
std::vector<double> fittedDipole(int N) {
    std::vector<double> D(3, 0.0);
    for (int i = 1; i <= N; ++i)
        for (int r = 0; r < 3; ++r) D[r] += ESPF.fitCharges(i) * ABC.espAtomCoordinates(r + 1, i) / BOHR_ANGSTROM;
    for (double& d : D) d *= DEBYE_PER_ELECTRON_BOHR;
    return D;
}

const std::vector<Atom> WATER = {O_, H1_, H2_};
const double NH = 1.03 / std::sqrt(3.0);
const std::vector<Atom> AMMONIUM = {{7, 0, 0, 0}, {1, NH, NH, NH}, {1, -NH, -NH, NH}, {1, -NH, NH, -NH}, {1, NH, -NH, -NH}};

bool fit(int dipoleFlag, int totalCharge, const std::vector<double>& target, double& rms, double& rrms) {
    return ESPFIT(dipoleFlag, ABC.espAtomCount, POTESP.surfacePointCount, totalCharge, ESPWRK.espPotential,
                  ESPWRK.espPoints, ABC.espAtomCoordinates, target[0], target[1], target[2], rms, rrms);
}

TEST(Espfit, PotentialOfKnownChargesGivesThemBack) {
    const struct {
        const char* name;
        std::vector<Atom> atoms;
        std::vector<double> charges;
        int total;
    } cases[] = {{"water", WATER, {-0.8, 0.4, 0.4}, 0}, {"ion of charge 1", AMMONIUM, {-0.4, 0.35, 0.35, 0.35, 0.35}, 1}};
    // The fit solves normal equations of condition about 1E4: charges to 1E-8 or better.
    constexpr double CHARGE = 1e-8;
    for (const auto& c : cases)
        for (int dipoleFlag : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (dipoleFlag ? " with the dipole" : ""));
            potentialOfCharges(c.atoms, c.charges, 4);
            const int N = ABC.espAtomCount;
            // With the dipole constraint the target is the charges' own dipole.
            std::vector<double> own(3, 0.0);
            for (int i = 1; i <= N; ++i)
                for (int r = 0; r < 3; ++r) own[r] += c.charges[i - 1] * ABC.espAtomCoordinates(r + 1, i) / BOHR_ANGSTROM * DEBYE_PER_ELECTRON_BOHR;
            double rms = -1.0, rrms = -1.0;
            ASSERT_TRUE(fit(dipoleFlag, c.total, own, rms, rrms));
            for (int i = 1; i <= N; ++i) EXPECT_NEAR(ESPF.fitCharges(i), c.charges[i - 1], CHARGE) << i;
            EXPECT_LT(rms, 1e-8);
            EXPECT_LT(rrms, 1e-8);
            EXPECT_GE(rms, 0.0);
        }
}

TEST(Espfit, DipoleTargetIsMetExactly) {
    const struct {
        const char* name;
        std::vector<Atom> atoms;
        std::vector<double> charges;
        bool planar;
    } cases[] = {{"five atoms in space", AMMONIUM, {-0.4, 0.1, 0.1, 0.1, 0.1}, false},
                 {"three atoms in the xy plane", WATER, {-0.8, 0.4, 0.4}, true}};
    const std::vector<double> target = {1.0, -0.5, 0.25};  // debye, not the charges' own
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        potentialOfCharges(c.atoms, c.charges, 4);
        double rms = 0.0, rrms = 0.0;
        ASSERT_TRUE(fit(1, 0, target, rms, rrms));
        const std::vector<double> D = fittedDipole(ABC.espAtomCount);
        // A constraint row of the bordered system, solved exactly up to rounding; the component
        // normal to a plane of atoms is no constraint and stays 0.
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(D[r], c.planar && r == 2 ? 0.0 : target[r], 1e-10) << r;
        double sum = 0.0;
        for (int i = 1; i <= ABC.espAtomCount; ++i) sum += ESPF.fitCharges(i);
        EXPECT_NEAR(sum, 0.0, 1e-12);
        EXPECT_GT(rms, 1e-3);  // a target the potential does not support costs a visible deviation
        EXPECT_EQ(listedWithin("DIPOLE CONSTRAINT Z NOT USED: THE ATOMS LIE IN A PLANE OR ON A LINE"), c.planar);
    }
}

TEST(Espfit, SixtyAtomsWithTheDipoleFitTheBorderedMatrix) {
    // Sixty hydrogens on a 4 x 5 x 3 lattice of 2.5 Angstrom: 64 rows with the dipole border.
    std::vector<Atom> atoms;
    std::vector<double> q;
    for (int i = 0; i < 60; ++i) {
        atoms.push_back({1, 2.5 * (i % 4), 2.5 * ((i / 4) % 5), 2.5 * (i / 20)});
        q.push_back(0.01 * ((i * 37) % 11 - 5));
    }
    double sum = 0.0;
    for (double x : q) sum += x;
    q.back() -= sum;  // neutral
    potentialOfCharges(atoms, q, 4);
    ASSERT_EQ(ABC.espAtomCount, 60);
    std::vector<double> own(3, 0.0);
    for (int i = 1; i <= 60; ++i)
        for (int r = 0; r < 3; ++r) own[r] += q[i - 1] * ABC.espAtomCoordinates(r + 1, i) / BOHR_ANGSTROM * DEBYE_PER_ELECTRON_BOHR;
    double rms = 0.0, rrms = 0.0;
    ASSERT_TRUE(fit(1, 0, own, rms, rrms));
    // Buried atoms are weakly determined: charges to 1E-6.
    for (int i = 1; i <= 60; ++i) EXPECT_NEAR(ESPF.fitCharges(i), q[i - 1], 1e-6) << i;
}

TEST(Espfit, TooFewPointsOrASingularMatrixGiveNoCharges) {
    potentialOfCharges(WATER, {-0.8, 0.4, 0.4}, 1);
    double rms = 0.0, rrms = 0.0;
    const std::vector<double> none(3, 0.0);
    EXPECT_FALSE(ESPFIT(0, 3, 2, 0, ESPWRK.espPotential, ESPWRK.espPoints, ABC.espAtomCoordinates, 0, 0, 0, rms, rrms));
    EXPECT_TRUE(listedWithin("NO CHARGES CAN BE FITTED: THERE ARE     2 POINTS FOR  3 ATOMS"));
    EXPECT_FALSE(ESPFIT(0, 3, 0, 0, ESPWRK.espPotential, ESPWRK.espPoints, ABC.espAtomCoordinates, 0, 0, 0, rms, rrms));
    // The two hydrogens at one place: two equal columns.
    for (int r = 1; r <= 3; ++r) ABC.espAtomCoordinates(r, 3) = ABC.espAtomCoordinates(r, 2);
    EXPECT_FALSE(fit(0, 0, none, rms, rrms));
    EXPECT_TRUE(listedWithin("NO CHARGES CAN BE FITTED: THE MATRIX OF THE FIT IS SINGULAR"));
}

}  // namespace
}  // namespace quorb::test

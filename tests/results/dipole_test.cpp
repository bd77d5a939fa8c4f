// The dipole moment against hand calculations: an O-H fragment with charges of -0.3 and +0.3 and
// hand-set s-p density elements on O, for a method with multipole parameters (factor DD x
// 5.0832) and for MINDO/3 (its own factor table); an ion moved to its centre of mass; the vector
// handed back only under "FORCE".
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/dipole.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "results/results.hpp"

namespace quorb {
namespace {

// Printed values have three decimals; computed ones agree to rounding of the same sums.
constexpr double SAME_SUMS = 1.0e-12;

struct Fixture {
    Vec<double, 15> density;
    Vec<double, MAX_ATOMS> charges;
    Mat<double, 3, MAX_ATOMS> xyz;
};

// O (orbitals 1-4) at the origin, H (orbital 5) at z = 1 Angstrom. Density: P(px,s) = 0.05,
// P(pz,s) = 0.2 on O.
Fixture hydroxyl(int methodCode, int job) {
    beginJob(job);
    KEYWRD.keywords.assign(" 1SCF");
    MOLMEC.methodCode = methodCode;
    MULTIP = {};
    MULTIP.DD(8) = 0.5;
    MULTIP.DD(1) = 0.3;  // never used: hydrogen has no p orbitals and a factor of 0
    MOLKST = {};
    MOLKST.realAtomCount = 2;
    MOLKST.realAtomElement(1) = 8;
    MOLKST.realAtomElement(2) = 1;
    MOLKST.firstOrbital(1) = 1;
    MOLKST.lastOrbital(1) = 4;
    MOLKST.firstOrbital(2) = 5;
    MOLKST.lastOrbital(2) = 5;
    MOLKST.systemOrbitalCount = 5;
    Fixture f;
    f.density(packedIndex(1, 1)) = 1.8;
    f.density(packedIndex(2, 1)) = 0.05;
    f.density(packedIndex(4, 1)) = 0.2;
    f.density(packedIndex(5, 1)) = 0.7;  // an s-s element of two atoms adds nothing
    f.charges(1) = -0.3;
    f.charges(2) = 0.3;
    f.xyz(3, 2) = 1.0;
    return f;
}

class DipoleTest : public ::testing::Test {
protected:
    void SetUp() override { listing().openMemory(); }
    void TearDown() override { listing().close(); }
};

TEST_F(DipoleTest, PointChargesAndHybridTermsByHand) {
    struct Case {
        const char* name;
        int method;
        double hx, hz, total;  // hybrid x, z and the total: -h P(px,s), -h P(pz,s), |sum|
        std::vector<std::string> lines;
    };
    // h = 0.5 x 5.0832 = 2.5416: hybrid (-0.12708, 0, -0.50832); point charges 4.803 x 0.3 x 1 =
    // 1.4409 along z; sum (-0.12708, 0, 0.93258), length 0.9411986.
    // MINDO/3: h = 2.139793: hybrid (-0.10698965, 0, -0.4279586); sum z 1.0129414, length 1.0185760.
    const Case cases[] = {
        {"MNDO", METHOD_MNDO, -0.12708, -0.50832, 0.9411985884,
         {" DIPOLE           X         Y         Z       TOTAL",
          " POINT-CHG.     0.000     0.000     1.441     1.441",
          " HYBRID        -0.127     0.000    -0.508     0.524",
          " SUM           -0.127     0.000     0.933     0.941"}},
        {"MINDO/3", METHOD_MINDO3, -0.10698965, -0.4279586, 1.0185759987,
         {" DIPOLE           X         Y         Z       TOTAL",
          " POINT-CHG.     0.000     0.000     1.441     1.441",
          " HYBRID        -0.107     0.000    -0.428     0.441",
          " SUM           -0.107     0.000     1.013     1.019"}},
    };
    int job = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listing().openMemory();
        Fixture f = hydroxyl(c.method, ++job);
        Vec<double, 3> untouched;
        untouched.fill(-7.0);
        const double total = DIPOLE(f.density, f.charges, f.xyz, untouched, 1);
        EXPECT_NEAR(total, c.total, 1.0e-9);
        EXPECT_NEAR(DIPSTO.dipoleVector(1), c.hx, SAME_SUMS);
        EXPECT_NEAR(DIPSTO.dipoleVector(2), 0.0, SAME_SUMS);
        EXPECT_NEAR(DIPSTO.dipoleVector(3), 1.4409 + c.hz, SAME_SUMS);
        EXPECT_EQ(DIPSTO.dipoleCharges(1), -0.3);
        EXPECT_EQ(DIPSTO.dipoleCharges(2), 0.3);
        // Neutral: not moved; without "FORCE" or "IRC" the vector argument is left alone.
        EXPECT_EQ(f.xyz(3, 2), 1.0);
        EXPECT_EQ(untouched(1), -7.0);
        EXPECT_EQ(listing().memoryLines(), c.lines);
    }
}

// Two protons' worth of charge (+0.5 each) 2 Angstrom apart: about the first atom the point
// dipole would be 4.803 x 0.5 x 2 = 4.803 debye; about the centre of mass (the midpoint) it is 0.
TEST_F(DipoleTest, IonIsTakenAboutItsCentreOfMassUnlessForce) {
    struct Case {
        const char* name;
        const char* keywords;
        double expectedX;   // x component of the dipole
        double movedAtom1;  // x of atom 1 afterwards
    };
    const Case cases[] = {
        {"ion, moved", " 1SCF CHARGE=1", 0.0, -1.0},
        {"FORCE, not moved", " FORCE CHARGE=1", 4.803, 0.0},
    };
    int job = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beginJob(++job);
        KEYWRD.keywords.assign(c.keywords);
        MOLMEC.methodCode = METHOD_MNDO;
        MOLKST = {};
        MOLKST.realAtomCount = 2;
        for (int ia = 1; ia <= 2; ++ia) {
            MOLKST.realAtomElement(ia) = 1;
            MOLKST.firstOrbital(ia) = MOLKST.lastOrbital(ia) = ia;
        }
        MOLKST.systemOrbitalCount = 2;
        Vec<double, 3> density;
        Vec<double, MAX_ATOMS> charges;
        charges(1) = charges(2) = 0.5;
        Mat<double, 3, MAX_ATOMS> xyz;
        xyz(1, 2) = 2.0;
        Vec<double, 3> vector;
        const double total = DIPOLE(density, charges, xyz, vector, 0);
        EXPECT_NEAR(total, std::abs(c.expectedX), SAME_SUMS);
        EXPECT_NEAR(DIPSTO.dipoleVector(1), c.expectedX, SAME_SUMS);
        EXPECT_NEAR(xyz(1, 1), c.movedAtom1, SAME_SUMS);
        EXPECT_NEAR(vector(1), std::string(c.keywords).find("FORCE") != std::string::npos ? 4.803 : 0.0, SAME_SUMS);
        EXPECT_TRUE(listing().memoryLines().empty());  // mode 0 prints nothing
    }
}

}  // namespace
}  // namespace quorb

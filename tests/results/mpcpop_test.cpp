// MPCPOP and MPCSYB: the lines of the modelling side file ("FOR016") laid out by hand from the
// column rules, the listing copy of the populations, the window of orbital energies, the dipole
// of an ion, and the message of a write that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "results/analyses.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

std::vector<std::string> linesOf(const std::string& path) {
    unit(16).flush();
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

class SideFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (test::newScratchFolder("quorb_sidefile") / "side").string();
        env_ = std::make_unique<test::ScopedEnv>("FOR016", path_);
        beginJob(1);  // a new run: the side file is opened afresh
        listing().openMemory();
        // Water-like records: O with orbitals 1-4, two H with 5 and 6.
        MOLKST = MolkstRecord{};
        MOLKST.realAtomCount = 3;
        const int el[3] = {8, 1, 1}, first[3] = {1, 5, 6}, last[3] = {4, 5, 6};
        for (int ia = 1; ia <= 3; ++ia) {
            MOLKST.realAtomElement(ia) = el[ia - 1];
            MOLKST.firstOrbital(ia) = first[ia - 1];
            MOLKST.lastOrbital(ia) = MOLKST.lastSpOrbital(ia) = last[ia - 1];
        }
        MOLKST.systemOrbitalCount = 6;
        for (int i = 1; i <= 6; ++i) density_(packedIndex(i, i)) = i <= 4 ? 1.5 : 1.0 - 0.25 * (i - 5);
    }
    void TearDown() override {
        unit(16).close();
        env_.reset();
    }
    std::string path_;
    std::unique_ptr<test::ScopedEnv> env_;
    Vec<double, MAX_PACKED> density_;
};

// O: 4 x 1.5 = 6 electrons, charge 0; H: 1.0 (charge 0) and 0.75 (charge 0.25).
TEST_F(SideFile, PopulationsAndCharges) {
    MPCPOP(density_, 1);
    const std::vector<std::string> expected = {
        "   1      MULLIKEN POPULATION AND CHARGE",
        "    6.000000    0.000000",
        "    1.000000    0.000000",
        "    0.750000    0.250000",
    };
    EXPECT_EQ(linesOf(path_), expected);
    const std::vector<std::string> table = {
        "", "", "", std::string(10, ' ') + "MULLIKEN POPULATIONS AND CHARGES",
        "        1       6.000000         0.000000",
        "        2       1.000000         0.000000",
        "        3       0.750000         0.250000",
    };
    EXPECT_EQ(listing().memoryLines(), table);
}

// A flag of 0 writes the heading line only and nothing to the listing.
TEST_F(SideFile, FlagZeroWritesTheHeadingOnly) {
    MPCPOP(density_, 0);
    EXPECT_EQ(linesOf(path_), std::vector<std::string>{"   0      MULLIKEN POPULATION AND CHARGE"});
    EXPECT_TRUE(listing().memoryLines().empty());
}

// Five occupied orbitals: energies 4 to 7; an ion's dipole is written (and returned) as 0.
TEST_F(SideFile, CoordinatesEnergiesAndTotals) {
    Mat<double, 3, MAX_ATOMS> xyz;
    xyz(1, 2) = 0.96, xyz(2, 3) = -1.5;
    Vec<double, MAX_ATOMS> q;
    q(1) = -0.4, q(2) = 0.2, q(3) = 0.2;
    Vec<double, MAX_ORBITALS> e;
    for (int k = 1; k <= MAX_ORBITALS; ++k) e(k) = -10.0 + k;
    double dipole = 1.85;
    MPCSYB(3, xyz, q, 1, e, 5, -57.8, 12.5, 0, dipole);
    dipole = 2.5;
    MPCSYB(2, xyz, q, 1, e, 1, 100.0, 9.0, -1, dipole);
    EXPECT_EQ(dipole, 0.0);
    const std::vector<std::string> expected = {
        "   1   3",
        "    0.000000    0.000000    0.000000   -0.400000",
        "    0.960000    0.000000    0.000000    0.200000",
        "    0.000000   -1.500000    0.000000    0.200000",
        "   -6.000000   -5.000000   -4.000000   -3.000000     5  HOMOs,LUMOs,# of occupied MOs",
        "  -57.800000   12.500000    HF and IP",
        "   0     1.850  Charge,Dipole Moment",
        "   1   2",
        "    0.000000    0.000000    0.000000   -0.400000",
        "    0.960000    0.000000    0.000000    0.200000",
        "   -9.000000   -8.000000   -7.000000     1  HOMOs,LUMOs,# of occupied MOs",
        "  100.000000    9.000000    HF and IP",
        "  -1     0.000  Charge,Dipole Moment",
    };
    EXPECT_EQ(linesOf(path_), expected);
}

// A side file that cannot take the lines (a full device) ends each routine with its message.
TEST_F(SideFile, WriteErrorEndsTheRoutineWithItsMessage) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
    env_.reset();
    env_ = std::make_unique<test::ScopedEnv>("FOR016", "/dev/full");
    unit(16).close();
    MPCPOP(density_, 1);
    EXPECT_EQ(listing().memoryLines(), std::vector<std::string>{"Error writing SYBYL Mulliken population output"});
    Mat<double, 3, MAX_ATOMS> xyz;
    Vec<double, MAX_ATOMS> q;
    Vec<double, MAX_ORBITALS> e;
    double dipole = 0.0;
    MPCSYB(1, xyz, q, 1, e, 1, 0.0, 0.0, 0, dipole);
    EXPECT_EQ(listing().memoryLines().back(), "Error writing SYBYL QUORB output");
    EXPECT_EQ(listing().memoryLines().size(), 2u);
}

}  // namespace
}  // namespace quorb

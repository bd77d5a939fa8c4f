// LOCAL: the localised orbitals span the occupied space (orthonormal, the same density), carry the
// occupied energies, leave the canonical orbitals as they were, give methane four equivalent C-H
// bonds, and stop after one sweep where nothing can rotate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_fixture.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/scf_fixture.hpp"
#include "results/analyses.hpp"

namespace quorb {
namespace {

using namespace analysistest;

// Same arithmetic in another order (sums of a few dozen products of order 1).
constexpr double ROUNDING = 1e-10;

struct Localised {
    std::vector<double> C;
    int N = 0, nOcc = 0, sweeps = 0;
    double value = 0.0;
    double at(int mu, int i) const { return C[static_cast<size_t>((i - 1) * N + mu - 1)]; }
    void run() {
        N = MOLKST.systemOrbitalCount;
        nOcc = MOLKST.doublyOccupiedLevels;
        C.assign(VECTOR.alphaCoefficients.data, VECTOR.alphaCoefficients.data + N * N);
        localizeOrbitals(MatView(C.data(), N, N), nOcc, sweeps, value);
    }
    double population(int i, int A) const {
        double p = 0.0;
        for (int mu = MOLKST.firstOrbital(A); mu <= MOLKST.lastOrbital(A); ++mu) p += at(mu, i) * at(mu, i);
        return p;
    }
};

// The rotations mix occupied orbitals only: orthonormal, the same closed-shell density
// 2 sum L L^T as the canonical orbitals give, and the same sum of energies.
TEST(Local, LocalisedOrbitalsSpanTheOccupiedSpace) {
    for (const auto& atoms : {water(), test::methaneAtoms(), formaldehyde()}) {
        scf(atoms, "LOCAL");
        Localised l;
        l.run();
        const ConstMatView canonical = VECTOR.alphaVectors(l.N);
        for (int i = 1; i <= l.nOcc; ++i)
            for (int j = 1; j <= l.nOcc; ++j) {
                double o = 0.0;
                for (int mu = 1; mu <= l.N; ++mu) o += l.at(mu, i) * l.at(mu, j);
                EXPECT_NEAR(o, i == j ? 1.0 : 0.0, ROUNDING);
            }
        for (int mu = 1; mu <= l.N; ++mu)
            for (int nu = 1; nu <= mu; ++nu) {
                double p = 0.0, q = 0.0;
                for (int i = 1; i <= l.nOcc; ++i) {
                    p += 2.0 * l.at(mu, i) * l.at(nu, i);
                    q += 2.0 * canonical(mu, i) * canonical(nu, i);
                }
                EXPECT_NEAR(p, q, ROUNDING);
            }
        Vec<double, MAX_ORBITALS> e;
        localizedEnergies(canonical, VECTOR.alphaEnergies, ConstMatView(l.C.data(), l.N, l.N), l.nOcc, e);
        double local = 0.0, occupied = 0.0;
        for (int i = 1; i <= l.nOcc; ++i) {
            local += e(i);
            occupied += VECTOR.alphaEnergies(i);
        }
        EXPECT_NEAR(local, occupied, 1e-9);  // energies of tens of eV: the same relative rounding
        EXPECT_GT(l.sweeps, 1);
        EXPECT_LT(l.sweeps, 100);
    }
}

// Methane: four C-H bond orbitals, equivalent by symmetry, each on about two centres (mostly C
// and one H).
TEST(Local, MethaneGivesFourEquivalentBonds) {
    scf(test::methaneAtoms(), "LOCAL");
    Localised l;
    l.run();
    ASSERT_EQ(l.nOcc, 4);
    double centres1 = 0.0;
    for (int i = 1; i <= 4; ++i) {
        double squares = 0.0;
        int hydrogens = 0;
        for (int A = 1; A <= 5; ++A) {
            squares += l.population(i, A) * l.population(i, A);
            if (A > 1 && l.population(i, A) > 0.3) ++hydrogens;
        }
        const double centres = 1.0 / squares;
        if (i == 1) centres1 = centres;
        EXPECT_NEAR(centres, centres1, 1e-6);  // equivalent to the localisation's convergence
        EXPECT_GT(centres, 1.8);
        EXPECT_LT(centres, 2.3);
        EXPECT_EQ(hydrogens, 1);
    }
}

// LOCAL prints and then puts the canonical orbitals and energies back bit for bit.
TEST(Local, CanonicalOrbitalsComeBack) {
    scf(formaldehyde(), "LOCAL");
    const VectorRecord before = VECTOR;
    localSection();
    EXPECT_EQ(std::memcmp(&before, &VECTOR, sizeof(VectorRecord)), 0);
    EXPECT_TRUE(test::listedExactly(std::string(20, ' ') + " LOCALIZED ORBITALS "));
}

// One atom: every orbital lies wholly on it, nothing rotates, one sweep, the localisation value
// is the number of occupied orbitals; the composition line names the atom at 100%. A capped bond
// is named by the listing's own symbol.
TEST(Local, OneAtomNeedsOneSweep) {
    for (const int el : {6, 102}) {
        SCOPED_TRACE(el);
        scftest::newJob(" LOCAL");
        listing().openMemory();
        MOLKST = MolkstRecord{};
        MOLKST.realAtomCount = 1;
        MOLKST.realAtomElement(1) = el;
        MOLKST.firstOrbital(1) = 1;
        MOLKST.lastSpOrbital(1) = MOLKST.lastOrbital(1) = 4;
        MOLKST.systemOrbitalCount = 4;
        scftest::Random random(11);
        const std::vector<double> c = scftest::randomOrthonormal(random, 4);
        Vec<double, MAX_ORBITALS> e;
        for (int k = 1; k <= 4; ++k) e(k) = -20.0 + 5.0 * k;
        std::vector<double> C = c;
        LOCAL(MatView(C.data(), 4, 4), 4, 3, e);
        EXPECT_EQ(C, c);
        EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + "NUMBER OF ITERATIONS =   1"));
        EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + "LOCALISATION VALUE =   3.000000000"));
        EXPECT_TRUE(test::listedExactly(el == 6 ? "    1.0000   C   1100.00" : "    1.0000   Cb  1100.00"));
    }
}

// No occupied orbitals: one sweep is counted and the value is 0.
TEST(Local, NoOccupiedOrbitals) {
    scf(hydrogen(), "LOCAL");
    Localised l;
    l.N = 2;
    l.C.assign(VECTOR.alphaCoefficients.data, VECTOR.alphaCoefficients.data + 4);
    localizeOrbitals(MatView(l.C.data(), 2, 2), 0, l.sweeps, l.value);
    EXPECT_EQ(l.sweeps, 1);
    EXPECT_EQ(l.value, 0.0);
}

}  // namespace
}  // namespace quorb

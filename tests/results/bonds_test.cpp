// BONDS, DOPEN, MOLVAL and DENROT: bond indices of H2 by hand and of small molecules against
// chemical valences, the closed-shell identities (free valence 0, total charge = population), the
// spin excess of UHF and the scale factor of a restricted doublet, the sums of the orbitals'
// bonding contributions, and the sigma-pi-delta split against the bond indices it splits, in
// any orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis_fixture.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "electronic/electronic.hpp"
#include "electronic/scf_fixture.hpp"
#include "results/analyses.hpp"

namespace quorb {
namespace {

using namespace analysistest;

// Same arithmetic in another order (sums of up to a few hundred terms of order 1).
constexpr double ROUNDING = 1e-10;

// A molecule of one-orbital atoms set by hand (no SCF): H atoms along x, 1 Angstrom apart unless
// given, with the packed total density given.
void hydrogenRecords(int atoms, const std::string& keywords) {
    scftest::newJob(keywords);
    listing().openMemory();
    MOLKST = MolkstRecord{};
    GEOKST = GeokstRecord{};
    GEOM = GeomRecord{};
    EULER = EulerRecord{};
    MOLKST.realAtomCount = atoms;
    GEOKST.atomCount = atoms;
    GEOKST.bondPartner(1) = 99;
    for (int ia = 1; ia <= atoms; ++ia) {
        MOLKST.realAtomElement(ia) = 1;
        GEOKST.atomElement(ia) = 1;
        MOLKST.firstOrbital(ia) = MOLKST.lastSpOrbital(ia) = MOLKST.lastOrbital(ia) = ia;
        GEOM.geometry(1, ia) = ia - 1.0;
    }
    MOLKST.systemOrbitalCount = atoms;
    DENSTY = DenstyRecord{};
    VECTOR = VectorRecord{};
}

// H2 with the bonding orbital (1, 1)/sqrt 2 doubly occupied: P11 = P22 = P12 = 1, so the bond
// index P12^2 is 1, each atom's valence 2 x 1 - 1 = 1, active charge 1, free valence 0.
TEST(Bonds, HydrogenByHand) {
    hydrogenRecords(2, " BONDS");
    MOLKST.electronCount = 2;
    MOLKST.doublyOccupiedLevels = MOLKST.filledPlusPartlyFilledLevels = 1;
    MOLKST.partlyFilledOccupancy = 2.0;
    for (int ij = 1; ij <= 3; ++ij) DENSTY.totalDensity(ij) = 1.0;
    BONDS(DENSTY.totalDensity);
    const BondsResults& r = lastBondsResults();
    EXPECT_EQ(r.zkappa, 1.0);
    EXPECT_TRUE(r.closedShell);
    EXPECT_NEAR(r.degrees(2), 1.0, ROUNDING);
    for (int A = 1; A <= 2; ++A) {
        EXPECT_NEAR(r.valence(A), 1.0, ROUNDING);
        EXPECT_NEAR(r.active(A), 1.0, ROUNDING);
        EXPECT_NEAR(r.total(A), 1.0, ROUNDING);
        EXPECT_NEAR(r.freeValence(A), 0.0, ROUNDING);
    }
    EXPECT_TRUE(test::listedExactly("  nelecs nclose nopen nopn    2    1    1    0"));
    EXPECT_TRUE(test::listedExactly("     H    2   1.000000   1.000000"));
    EXPECT_TRUE(test::listedExactly("  1   0.00000   1.00000   1.00000   1.00000   0.00000   0.00000   0.00000"));
    EXPECT_EQ(test::listingLines()[test::listingLines().size() - 3], " CLOSED SHELL");
}

// Ethylene's double bond and the valence of four of carbon; published analyses of these
// wavefunctions give C=C 1.99-2.01 and C valences 3.92-3.99 (the limits hold with room).
TEST(Bonds, DoubleBondAndCarbonValences) {
    for (const char* method : {"MNDO", "AM1", "PM3"}) {
        SCOPED_TRACE(method);
        scf(test::ethylene(), std::string("BONDS ") + method);
        BONDS(DENSTY.totalDensity);
        const BondsResults& r = lastBondsResults();
        EXPECT_GT(r.degrees(packedIndex(2, 1)), 1.95);
        EXPECT_LT(r.degrees(packedIndex(2, 1)), 2.05);
        EXPECT_NEAR(r.valence(1), 4.0, 0.1);
        EXPECT_NEAR(r.valence(2), 4.0, 0.1);
        scf(test::methaneAtoms(), std::string("BONDS ") + method);
        BONDS(DENSTY.totalDensity);
        EXPECT_NEAR(lastBondsResults().valence(1), 4.0, 0.1);
    }
}

// The density of the occupied orbitals themselves: the SCF's last density agrees with it only to
// the SCF's convergence (about 1E-8).
void densityOfTheOrbitals() {
    const MolkstRecord& mol = MOLKST;
    int lastPartly = mol.filledPlusPartlyFilledLevels;
    DENSIT(VECTOR.alphaVectors(mol.systemOrbitalCount), mol.systemOrbitalCount, mol.doublyOccupiedLevels, lastPartly,
           mol.partlyFilledOccupancy, DENSTY.totalDensity, 2);
}

// For a closed shell P^2 = 2P (in the orthonormal basis), so the atoms have no free valence and
// their total charge is their population.
TEST(Bonds, ClosedShellIdentities) {
    for (const auto& atoms : {water(), formamide()}) {
        scf(atoms, "BONDS");
        densityOfTheOrbitals();
        BONDS(DENSTY.totalDensity);
        const BondsResults& r = lastBondsResults();
        Vec<double, MAX_ATOMS> population;
        CHRGE(DENSTY.totalDensity, population);
        for (int A = 1; A <= MOLKST.realAtomCount; ++A) {
            EXPECT_NEAR(r.freeValence(A), 0.0, ROUNDING);
            EXPECT_NEAR(r.total(A), population(A), ROUNDING);
        }
    }
}

// UHF: with idempotent alpha and beta densities the trace of (Pa - Pb)(Pa + Pb) is the excess of
// alpha electrons; the spin populations of all atom pairs add up to it. The electron count of
// the job is not touched.
TEST(BondsSpin, UnrestrictedSpinExcessIsTheUnpairedElectrons) {
    struct Case {
        const char* name;
        std::vector<test::Atom> atoms;
        const char* keywords;
        double excess;
    };
    const std::vector<Case> cases = {
        {"methyl doublet", methyl(), "UHF BONDS", 1.0},
        {"oxygen triplet", {{8, 0, 0, 0}, {8, 1.21, 0, 0}}, "UHF TRIPLET BONDS", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scf(c.atoms, c.keywords);
        const int electrons = MOLKST.electronCount;
        BONDS(DENSTY.totalDensity);
        const BondsResults& r = lastBondsResults();
        // The SCF's own convergence leaves the densities idempotent to about 1E-9.
        EXPECT_NEAR(r.spinExcess, c.excess, 1e-8);
        double sum = 0.0;
        for (int A = 1; A <= MOLKST.realAtomCount; ++A)
            for (int B = 1; B <= MOLKST.realAtomCount; ++B) sum += r.spinPopulation(packedIndexAny(A, B));
        EXPECT_NEAR(sum, c.excess, 1e-8);
        EXPECT_EQ(MOLKST.electronCount, electrons);
        EXPECT_EQ(r.electrons, electrons);
        EXPECT_TRUE(test::listedExactly(" UHF "));
    }
}

// A restricted doublet: 2 x 3 + 1 electrons, ZKAPPA = 1 / (1 - 0.5 / 7); the density of the
// singly occupied orbital gives spin populations adding up to one electron.
TEST(BondsSpin, RestrictedDoubletScale) {
    scf(methyl(), "BONDS");
    BONDS(DENSTY.totalDensity);
    const BondsResults& r = lastBondsResults();
    EXPECT_EQ(r.electrons, 7);
    EXPECT_NEAR(r.zkappa, 1.0 / (1.0 - 0.5 / 7.0), 1e-15);
    EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + "ROHF ZKAPPA=   1.07692    4    3"));
    double sum = 0.0;
    for (int A = 1; A <= 4; ++A)
        for (int B = 1; B <= 4; ++B) sum += r.spinPopulation(packedIndexAny(A, B));
    EXPECT_NEAR(sum, 1.0, ROUNDING);
    EXPECT_TRUE(test::listedExactly(" ROHF"));
}

// A closed shell with "C.I.": its highest doubly occupied level becomes a partly filled level of
// occupancy 2, which still counts as closed: ZKAPPA 1 and no spin density.
TEST(BondsSpin, ClosedShellWithCiHasNoSpin) {
    scf(water(), "BONDS C.I.");
    ASSERT_EQ(MOLKST.partlyFilledOccupancy, 2.0);
    BONDS(DENSTY.totalDensity);
    const BondsResults& r = lastBondsResults();
    EXPECT_EQ(r.electrons, 8);
    EXPECT_EQ(r.zkappa, 1.0);
    EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + "ROHF ZKAPPA=   1.00000    4    4"));
    for (int AB = 1; AB <= 6; ++AB) EXPECT_EQ(r.spinPopulation(AB), 0.0);
}

// No electrons at all, reaching the open-shell branch by its keywords: the scale factor is 1.
TEST(BondsSpin, NoElectronsGiveScaleOne) {
    hydrogenRecords(2, " BONDS MECI");
    BONDS(DENSTY.totalDensity);
    EXPECT_EQ(lastBondsResults().zkappa, 1.0);
    EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + "ROHF ZKAPPA=   1.00000    0    0"));
}

// Summed over the occupied orbitals the contributions rebuild P on the bonds, giving the active
// charges of BONDS; over all orbitals the coefficients are orthonormal, so they cancel.
TEST(Molval, SumsOverTheOrbitals) {
    scf(formamide(), "BONDS");
    densityOfTheOrbitals();
    const int N = MOLKST.systemOrbitalCount;
    Vec<double, MAX_ORBITALS> v;
    bondingContributions(VECTOR.alphaVectors(N), DENSTY.totalDensity, N, 2.0, v);
    BONDS(DENSTY.totalDensity);
    double occupied = 0.0, all = 0.0, active = 0.0;
    for (int i = 1; i <= N; ++i) {
        all += v(i);
        if (i <= MOLKST.doublyOccupiedLevels) occupied += v(i);
    }
    for (int A = 1; A <= MOLKST.realAtomCount; ++A) active += lastBondsResults().active(A);
    EXPECT_NEAR(occupied, active, ROUNDING);
    EXPECT_NEAR(all, 0.0, ROUNDING);
    // Fifteen orbitals print as a line of ten values and a line of five.
    listing().openMemory();
    MOLVAL(VECTOR.alphaVectors(N), DENSTY.totalDensity, N, 2.0);
    ASSERT_EQ(test::listingLines().size(), 2u);
    EXPECT_EQ(test::listingLines()[0].size(), 80u);
    EXPECT_EQ(test::listingLines()[1].size(), 40u);
}

// H2: the bonding orbital gives 2 x 2 c1 c2 P21 = 2 x 2 x 0.5 x 1, the antibonding one the
// opposite; one atom has no pairs.
TEST(Molval, HydrogenByHand) {
    hydrogenRecords(2, " BONDS");
    const double a = 1.0 / std::sqrt(2.0);
    const MatView c = VECTOR.alphaVectors(2);
    c(1, 1) = a, c(2, 1) = a, c(1, 2) = a, c(2, 2) = -a;
    for (int ij = 1; ij <= 3; ++ij) DENSTY.totalDensity(ij) = 1.0;
    MOLVAL(c, DENSTY.totalDensity, 2, 2.0);
    EXPECT_EQ(test::listingLines().back(), "  2.0000 -2.0000");
    hydrogenRecords(1, " BONDS");
    VECTOR.alphaVectors(1)(1, 1) = 1.0;
    DENSTY.totalDensity(1) = 2.0;
    MOLVAL(VECTOR.alphaVectors(1), DENSTY.totalDensity, 1, 2.0);
    EXPECT_EQ(test::listingLines().back(), "  0.0000");
}

// The labels x labels matrix of sigmaPiBondOrders and the atoms of each label.
struct SigmaPi {
    SigmaPiLabels labels;
    Vec<double, MAX_PACKED> result;
    void run(ConstPackedView P, ConstMatView coordinates) { sigmaPiBondOrders(P, coordinates, labels, result); }
    // Sum of the components between atoms A and B.
    double pairSum(int A, int B) const {
        double sum = 0.0;
        for (int r = 1; r <= labels.count; ++r)
            for (int c = 1; c <= labels.count; ++c)
                if (labels.atom(r) == A && labels.atom(c) == B) sum += result(packedIndexAny(r, c));
        return sum;
    }
};

// Sum over the orbitals of two atoms of the squared density: the unscaled bond index.
double squaredDensity(ConstPackedView P, int A, int B) {
    const MolkstRecord& mol = MOLKST;
    double sum = 0.0;
    for (int mu = mol.firstOrbital(A); mu <= mol.lastOrbital(A); ++mu)
        for (int nu = mol.firstOrbital(B); nu <= mol.lastOrbital(B); ++nu) sum += at(P, mu, nu) * at(P, mu, nu);
    return sum;
}

// The frame of a pair is orthogonal, so the components of a pair add up to its bond index; the
// diagonal holds each row's sum.
TEST(Denrot, ComponentsAddUpToTheBondIndex) {
    scf(formaldehyde(), "PI BONDS");
    BONDS(DENSTY.totalDensity);
    SigmaPi sp;
    sp.run(DENSTY.totalDensity, GEOM.geometry);
    EXPECT_EQ(sp.labels.count, 3 + 3 + 1 + 1);
    for (int A = 2; A <= 4; ++A)
        for (int B = 1; B < A; ++B) EXPECT_NEAR(sp.pairSum(A, B), lastBondsResults().degrees(packedIndex(A, B)), ROUNDING);
    for (int r = 1; r <= sp.labels.count; ++r) {
        double row = 0.0;
        for (int c = 1; c <= sp.labels.count; ++c)
            if (c != r) row += sp.result(packedIndexAny(r, c));
        EXPECT_NEAR(sp.result(packedIndex(r, r)), row, ROUNDING);
    }
}

// An atom with d orbitals and an s-p atom in a general direction, any symmetric density: the
// six components of the d atom and the three of the s-p atom still add up to the sum of squares.
TEST(Denrot, DOrbitalFrameIsOrthogonal) {
    hydrogenRecords(2, " PI");
    MOLKST.realAtomElement(1) = 24;
    MOLKST.lastSpOrbital(1) = 4;
    MOLKST.lastOrbital(1) = 9;
    MOLKST.realAtomElement(2) = 6;
    MOLKST.firstOrbital(2) = 10;
    MOLKST.lastSpOrbital(2) = MOLKST.lastOrbital(2) = 13;
    MOLKST.systemOrbitalCount = 13;
    Mat<double, 3, MAX_ATOMS> x;
    x(1, 2) = 0.7, x(2, 2) = -1.1, x(3, 2) = 1.3;
    scftest::Random random(7);
    for (int ij = 1; ij <= 13 * 14 / 2; ++ij) DENSTY.totalDensity(ij) = random();
    SigmaPi sp;
    sp.run(DENSTY.totalDensity, x);
    EXPECT_EQ(sp.labels.count, 6 + 3);
    EXPECT_NEAR(sp.pairSum(2, 1), squaredDensity(DENSTY.totalDensity, 2, 1), ROUNDING);
}

// Turning the molecule and its density together (s unchanged, p as a vector) leaves every
// component as it was.
TEST(Denrot, TurnedMoleculeGivesTheSameMatrix) {
    scf(formamide(), "PI");
    const MolkstRecord& mol = MOLKST;
    const int N = mol.systemOrbitalCount;
    SigmaPi before;
    before.run(DENSTY.totalDensity, GEOM.geometry);

    // A rotation about a general axis (unit vector u, angle t).
    const double ux = 0.48, uy = -0.6, uz = 0.64, t = 1.1;
    const double c = std::cos(t), s = std::sin(t);
    const double R[3][3] = {{c + ux * ux * (1 - c), ux * uy * (1 - c) - uz * s, ux * uz * (1 - c) + uy * s},
                            {uy * ux * (1 - c) + uz * s, c + uy * uy * (1 - c), uy * uz * (1 - c) - ux * s},
                            {uz * ux * (1 - c) - uy * s, uz * uy * (1 - c) + ux * s, c + uz * uz * (1 - c)}};
    Mat<double, 3, MAX_ATOMS> x;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) x(i + 1, ia) += R[i][k] * GEOM.geometry(k + 1, ia);
    // The orbital transformation T (block diagonal over atoms), then P' = T P T^T.
    std::vector<double> T(static_cast<size_t>(N * N), 0.0);
    const auto tAt = [&](int i, int j) -> double& { return T[static_cast<size_t>((j - 1) * N + i - 1)]; };
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int f = mol.firstOrbital(ia);
        tAt(f, f) = 1.0;
        if (mol.lastOrbital(ia) > f)
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) tAt(f + 1 + i, f + 1 + k) = R[i][k];
    }
    Vec<double, MAX_PACKED> turned;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= N; ++k)
                for (int l = 1; l <= N; ++l) sum += tAt(i, k) * at(DENSTY.totalDensity, k, l) * tAt(j, l);
            turned(packedIndex(i, j)) = sum;
        }
    SigmaPi after;
    after.run(turned, x);
    ASSERT_EQ(after.labels.count, before.labels.count);
    const int NL = before.labels.count;
    for (int rc = 1; rc <= NL * (NL + 1) / 2; ++rc) EXPECT_NEAR(after.result(rc), before.result(rc), ROUNDING);
}

// Ethylene: the out-of-plane pz pair alone gives P(pz1, pz2)^2 = 1 to the C-C p-pi element, the
// in-plane p pair about 0.02.
TEST(Denrot, EthylenePiBond) {
    scf(test::ethylene(), "PI");
    SigmaPi sp;
    sp.run(DENSTY.totalDensity, GEOM.geometry);
    // Labels: C1 s-sigma, p-sigma, p-pi (1-3), C2 the same (4-6).
    const double pi = sp.result(packedIndex(6, 3));
    EXPECT_GT(pi, 1.0);
    EXPECT_LT(pi, 1.05);
    EXPECT_NEAR(at(DENSTY.totalDensity, 4, 8) * at(DENSTY.totalDensity, 4, 8), 1.0, 0.01);
}

// H2: one label per atom; the element between them is P12^2, and so is each diagonal element.
TEST(Denrot, HydrogenHasTwoLabels) {
    hydrogenRecords(2, " PI");
    DENSTY.totalDensity(1) = DENSTY.totalDensity(3) = 1.0;
    DENSTY.totalDensity(2) = 0.9;
    sigmaPiSection();
    const std::vector<std::string> expected = {
        "",
        "",
        std::string(10, ' ') + "SIGMA-PI BOND-ORDER MATRIX",
        "",
        std::string(16, ' ') + " S-SIGMA    S-SIGMA   ",
        std::string(15, ' ') + "   H  1       H  2    ",
        std::string(30, '-'),
        " S-SIGMA  H  1   0.810000",
        " S-SIGMA  H  2   0.810000   0.810000",
    };
    EXPECT_EQ(test::listingLines(), expected);
}

// More rows than a page holds: a page break, then the block heading again with 17 blanks.
TEST(Denrot, LongMatrixRepeatsItsHeadingOnANewPage) {
    hydrogenRecords(46, " PI");
    scftest::Random random(3);
    for (int ij = 1; ij <= 46 * 47 / 2; ++ij) DENSTY.totalDensity(ij) = random();
    DENROT();
    const auto& lines = test::listingLines();
    const std::string repeated = std::string(17, ' ') + " S-SIGMA";
    int breaks = 0;
    for (size_t k = 0; k + 2 < lines.size(); ++k)
        if (lines[k] == "1" && lines[k + 1].empty() && lines[k + 2].rfind(repeated, 0) == 0) ++breaks;
    EXPECT_GE(breaks, 1);
    EXPECT_EQ(lines[1].rfind(std::string(16, ' ') + " S-SIGMA", 0), 0u);
}

}  // namespace
}  // namespace quorb

// The core Hamiltonian: one atom, H2 by hand, the uniform field of " FIELD(", a sparkle, the d
// orbitals of a 9-orbital atom, the integral scratch records of a whole molecule and the debug
// print.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "integral_fixture.hpp"

namespace quorb {
namespace {

using namespace testing_integrals;

// Divisor that turns Angstrom into bohr in the expected values. The field test uses 0.529177 for
// its dipole instead; the two can't be swapped, as their relative difference of about 2e-5 is far
// above the tolerances.
constexpr double BOHR = 0.529167;

struct Molecule {
    Mat<double, 3, MAX_ATOMS> xyz;
};

// MOLKST and MOLORB for the atoms, numbered as the method set-up numbers them.
Molecule setMolecule(const std::vector<int>& elements, const std::vector<std::array<double, 3>>& coords) {
    EULER.translationCount = 0;
    MolkstRecord& mol = MOLKST;
    // Drops the atoms of the previous test. The method code and the keywords survive, since they
    // are kept in MOLMEC and KEYWRD.
    mol = MolkstRecord{};
    // Orbitals are numbered from 1 without gaps: {8, 1, 1, 1} gives the oxygen 1 to 4 and the
    // hydrogens 5, 6 and 7. An atom without orbitals gets lastOrbital = firstOrbital - 1, an empty
    // range, and uses up no number.
    int next = 1;
    Molecule m;
    for (size_t i = 0; i < elements.size(); ++i) {
        const int ia = static_cast<int>(i) + 1, el = elements[i];
        const int count = NATORB.orbitalCount(el);
        mol.realAtomCount = ia;
        mol.realAtomElement(ia) = el;
        mol.firstOrbital(ia) = next;
        mol.lastOrbital(ia) = next + count - 1;
        // The s-p range of a 9-orbital atom ends at its fourth orbital: in {1, 24} the second atom
        // starts at 2, so this is 5 and the d orbitals are 6 to 10.
        mol.lastSpOrbital(ia) = count == 9 ? next + 3 : next + count - 1;
        // The energies are copied out of ONELEC here, so useMethod and any parameter set by hand
        // must come before this call.
        for (int k = 0; k < count; ++k)
            MOLORB.orbitalOneCentreEnergy(next + k) = k == 0 ? ONELEC.USS(el) : k < 4 ? ONELEC.UPP(el) : ONELEC.UDD(el);
        next += count;
        for (int a = 1; a <= 3; ++a) m.xyz(a, ia) = coords[i][a - 1];
    }
    mol.systemOrbitalCount = next - 1;
    return m;
}

double runHcore(const Molecule& m) {
    // An impossible start value, so that the 0.0 expected for a single atom shows that HCORE sets
    // the repulsion itself.
    double enuclr = -1.0;
    HCORE(m.xyz, HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
          WMATRX.exchangeIntegrals, enuclr);
    return enuclr;
}

// Reads the matrix that the last runHcore left in HMATRX.
double h(int i, int j) { return HMATRX.coreHamiltonian(packedIndexAny(i, j)); }

TEST(CoreHamiltonian, SingleAtom) {
    useMethod(METHOD_MNDO);
    const Molecule m = setMolecule({6}, {{0.3, 0.2, 0.1}});
    // A marker that must still be there after the call, as one atom has no pair to store.
    WMATRX.twoElectronIntegrals(1) = 777.0;
    // Stale values everywhere, so the zeros checked below the diagonal prove that HCORE clears the
    // matrix.
    HMATRX.coreHamiltonian.fill(5.0);
    EXPECT_EQ(runHcore(m), 0.0);
    EXPECT_EQ(h(1, 1), -52.279745);
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(h(k, k), -39.205558);
    for (int k = 2; k <= 4; ++k)
        for (int l = 1; l < k; ++l) EXPECT_EQ(h(k, l), 0.0);
    EXPECT_EQ(WMATRX.twoElectronIntegrals(1), 777.0);  // no integrals
}

TEST(CoreHamiltonian, HydrogenMolecule) {
    useMethod(METHOD_MNDO);
    const double R = 0.74;
    const Molecule m = setMolecule({1, 1}, {{0, 0, 0}, {0, R, 0}});
    const double enuclr = runHcore(m);
    const double rb = R / BOHR;
    // The additive term is 0.5/AM of each atom, here twice the same, hence 1/AM. With R = 0.74, rb
    // is about 1.398 and g about 10.72 eV, so the diagonal becomes about -22.63.
    const double g = 27.21 / std::sqrt(rb * rb + std::pow(1.0 / 0.4721793, 2));
    const double p = 1.331967 * rb;
    // Overlap of two 1s Slater functions with equal exponents: p is about 1.863 and S about 0.624.
    // Both atoms have the same beta, so their mean is that beta and h(2, 1) is about -4.361.
    const double S = std::exp(-p) * (1 + p + p * p / 3);
    EXPECT_NEAR(h(1, 1), -11.906276 - g, 1e-10);
    EXPECT_NEAR(h(2, 2), -11.906276 - g, 1e-10);
    EXPECT_NEAR(h(2, 1), S * -6.989064, 1e-9);
    EXPECT_NEAR(WMATRX.twoElectronIntegrals(1), g, 1e-12);
    EXPECT_NEAR(enuclr, g * (1 + 2 * std::exp(-2.5441341 * R)), 1e-10);
}

TEST(CoreHamiltonian, UniformField) {
    listing().openMemory();
    struct Case {
        const char* keywords;
        double ex, ey, ez;
    };
    // Components left out count as zero, and digits of later keywords such as CHARGE=3 must not be
    // taken for them.
    const Case cases[] = {
        {"FIELD(0,0,1)", 0, 0, 1},
        {"FIELD(0.5) CHARGE=3", 0.5, 0, 0},
        {"FIELD(1.0,-2.0,0.25) T=100", 1.0, -2.0, 0.25},
        {"FIELD(1.0,2.0 T=3", 0, 0, 0},  // no closing parenthesis
        {"1SCF", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        useMethod(METHOD_MNDO, c.keywords);
        const Molecule m = setMolecule({6}, {{0.2, -0.4, 0.5}});
        runHcore(m);
        EXPECT_EQ(FIELD.electricField(1), c.ex);
        EXPECT_EQ(FIELD.electricField(2), c.ey);
        EXPECT_EQ(FIELD.electricField(3), c.ez);
        // The field couples s with the p orbital along each axis through the s-p dipole DD,
        // converted from bohr to Angstrom. One unit of field gives about -21.97.
        const double dd = -0.8074662 * 0.529177 * 51.4257;
        EXPECT_NEAR(h(2, 1), dd * c.ex, 1e-12);
        EXPECT_NEAR(h(3, 1), dd * c.ey, 1e-12);
        EXPECT_NEAR(h(4, 1), dd * c.ez, 1e-12);
        // The potential at the nucleus shifts s and p diagonals alike. For the field (1, -2, 0.25)
        // the bracket is 0.2 + 0.8 + 0.125 = 1.125 and the shift about -57.85.
        const double shift = -51.4257 * (c.ex * 0.2 - c.ey * 0.4 + c.ez * 0.5);
        EXPECT_NEAR(h(1, 1), -52.279745 + shift, 1e-12);
        EXPECT_NEAR(h(3, 3), -39.205558 + shift, 1e-12);
    }
    const std::vector<std::string>& lines = listing().memoryLines();
    int shown = 0;
    for (const std::string& l : lines)
        if (l.find("THE ELECTRIC FIELD IS") != std::string::npos) ++shown;
    // Four headings from five jobs: the unclosed FIELD( still prints one, with a zero field, and
    // 1SCF prints none.
    EXPECT_EQ(shown, 4);
    bool found = false;
    // Writing the bound as k + 1 keeps lines[k + 1] inside the list and avoids unsigned
    // wrap-around when it is empty.
    for (size_t k = 0; k + 1 < lines.size(); ++k)
        if (lines[k] == "          THE ELECTRIC FIELD IS   0.00000   0.00000   1.00000") {
            found = lines[k + 1] == "          IN 8*A.U. (8*27.21/0.529 VOLTS/ANGSTROM)";
            break;
        }
    EXPECT_TRUE(found);
    listing().close();
}

// A sparkle has no rows and no integrals, but repels the other cores and attracts their electrons.
TEST(CoreHamiltonian, Sparkle) {
    useMethod(METHOD_MNDO);
    const double R = 1.6;
    const Molecule m = setMolecule({6, 103}, {{0, 0, 0}, {0, 0, R}});
    WMATRX.twoElectronIntegrals(1) = 777.0;
    const double enuclr = runHcore(m);
    EXPECT_EQ(MOLKST.systemOrbitalCount, 4);
    const double rb = R / BOHR;
    // Each atom adds its own 0.5/AM: about 1.112 for carbon and 1 for the sparkle, which makes g
    // about 7.377 eV.
    const double g = 27.21 / std::sqrt(rb * rb + std::pow(0.5 / 0.4494671 + 0.5 / 0.5, 2));
    EXPECT_NEAR(h(1, 1), -52.279745 - 2 * g, 1e-10);
    // Core charges 4 and 2 give the 8, and the sparkle's charge alone gives the 2 g in h(1, 1).
    // Each exponential takes the ALP of one atom; the total is about 65.37.
    const double e = 8 * g;
    EXPECT_NEAR(enuclr, e + e * (std::exp(-2.54638 * R) + std::exp(-1.5 * R)), 1e-10);
    EXPECT_EQ(WMATRX.twoElectronIntegrals(1), 777.0);
}

// The d orbitals of a 9-orbital atom feel the other core through the s-s attraction entry.
TEST(CoreHamiltonian, DOrbitalsTakeTheFirstAttractionEntry) {
    useMethod(METHOD_MNDO);
    // Element 24 is not in the fixture's MNDO rows. Its values must be set after useMethod, which
    // resets these records, and before setMolecule, which copies the one-centre energies.
    ONELEC.USS(24) = -17.517027;
    ONELEC.UPP(24) = -12.533729;
    ONELEC.UDD(24) = -44.124928;
    EXPONT.ZS(24) = 1.5;
    EXPONT.ZP(24) = 1.5;
    EXPONT.ZD(24) = 2.884549;
    BETAS.BETAS(24) = -0.1;
    BETAS.BETAP(24) = -0.1;
    BETAS.BETAD(24) = -8.776636;
    ALPHA.ALP(24) = 3.068307;
    MULTIP.DD(24) = 1.7320508;
    MULTIP.QQ(24) = 1.4142136;
    MULTIP.AM(24) = 0.2205072;
    MULTIP.AD(24) = 0.2711332;
    MULTIP.AQ(24) = 0.4464656;
    const double R = 1.7;
    const Molecule m = setMolecule({1, 24}, {{0, 0, 0}, {R, 0, 0}});
    ASSERT_EQ(MOLKST.systemOrbitalCount, 10);
    runHcore(m);
    const double rb = R / BOHR;
    // About 5.884 eV. Hydrogen's core charge of 1 lowers each d diagonal by one g, to about
    // -50.01, while the hydrogen orbital is lowered by six.
    const double g = 27.21 / std::sqrt(rb * rb + std::pow(0.5 / 0.4721793 + 0.5 / 0.2205072, 2));
    for (int k = 6; k <= 10; ++k) EXPECT_NEAR(h(k, k), -44.124928 - 1.0 * g, 1e-10) << k;
    EXPECT_NEAR(h(1, 1), -11.906276 - 6.0 * g, 1e-10);  // chromium core charge 6
}

TEST(CoreHamiltonian, AnalyticKeepsOneRecordPerPair) {
    useMethod(METHOD_MNDO, "ANALYT");
    NATYPE = NatypeRecord{};
    // The type tables must agree in both directions and are filled before SETUPG runs.
    NATYPE.elementOfType(1) = 8;
    NATYPE.elementOfType(2) = 1;
    NATYPE.typeOfElement(8) = 1;
    NATYPE.typeOfElement(1) = 2;
    NATYPE.typeCount = 2;
    SETUPG();
    const Molecule m = setMolecule({8, 1, 1, 1}, {{0, 0, 0}, {0.96, 0, 0}, {-0.3, 0.9, 0}, {-0.3, -0.5, 0.8}});
    // HCORE stores pair records only between these two calls; the second half of the test relies
    // on that.
    beginIntegralScratch();
    runHcore(m);
    endIntegralScratch();
    // The pair order is (2,1), (3,1), (3,2), (4,1), (4,2), (4,3), each record named by its atoms
    // (the later atom first) and their distance; the first belongs to H2-O1.
    const int pairs[6][2] = {{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}};
    IntegralScratchRecord record;
    rewindIntegralScratch();
    for (const auto& p : pairs) {
        ASSERT_TRUE(readIntegralScratch(record));
        EXPECT_EQ(record.firstAtom, p[0]);
        EXPECT_EQ(record.secondAtom, p[1]);
        double r2 = 0.0;
        for (int c = 1; c <= 3; ++c) r2 += std::pow(m.xyz(c, p[0]) - m.xyz(c, p[1]), 2);
        EXPECT_NEAR(record.distance, std::sqrt(r2), 1e-14);
    }
    // Four atoms make 4 * 3 / 2 = 6 pairs, so a seventh read must fail.
    EXPECT_FALSE(readIntegralScratch(record));
    rewindIntegralScratch();
    ASSERT_TRUE(readIntegralScratch(record));
    Vec<double, 22> expected;
    Mat<double, 4, 2> core;
    // Hydrogen comes first here because the record also names the later atom first.
    REPP(1, 8, 0.96, expected, core);
    EXPECT_NEAR(record.localIntegrals(1), expected(1), 1e-12);
    EXPECT_NEAR(record.localIntegrals(5), expected(5), 1e-12);

    // An integral build that the energy function did not open (as at the displaced geometries of
    // the full-SCF derivatives) leaves the records as they were.
    const Molecule moved = setMolecule({8, 1, 1, 1}, {{0, 0, 0}, {1.5, 0, 0}, {-0.3, 0.9, 0}, {-0.3, -0.5, 0.8}});
    runHcore(moved);
    rewindIntegralScratch();
    ASSERT_TRUE(readIntegralScratch(record));
    EXPECT_NEAR(record.distance, 0.96, 1e-14);
}

TEST(CoreHamiltonian, DebugPrintHeadings) {
    listing().openMemory();
    useMethod(METHOD_MNDO, "HCORE DEBUG");
    const Molecule m = setMolecule({1, 1}, {{0, 0, 0}, {0, 0.8, 0}});
    runHcore(m);
    const std::vector<std::string>& lines = listing().memoryLines();
    // Compares whole lines, so leading blanks and column widths count.
    auto has = [&](const std::string& text) {
        for (const std::string& l : lines)
            if (l == text) return true;
        return false;
    };
    EXPECT_TRUE(has("          ONE-ELECTRON MATRIX FROM HCORE"));
    EXPECT_TRUE(has("          TWO-ELECTRON MATRIX IN HCORE"));
    const double rb = 0.8 / BOHR;
    const double g = 27.21 / std::sqrt(rb * rb + std::pow(1.0 / 0.4721793, 2));
    char text[16];
    // One integral for the single pair, printed alone on its line; g is about 10.4570 here.
    std::snprintf(text, sizeof text, "%8.4f", g);
    EXPECT_TRUE(has(text));
    listing().close();
}

}  // namespace
}  // namespace quorb

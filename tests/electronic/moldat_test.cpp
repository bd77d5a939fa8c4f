// MOLDAT: the parameters it copies, the counts of orbitals, electrons and levels, its refusals,
// the distance check, the peptide search and the reference check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/coretable.hpp"
#include "common/geometry.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/partab.hpp"
#include "parameter_fixture.hpp"

namespace quorb {
namespace {

using namespace test;

// Methane with carbon at the origin and the four hydrogens about 1.09 away from it. For example,
// the second one lies at sqrt(0.363^2 + 1.028^2) = 1.090. The atom order fixes the orbital numbers
// checked below: carbon takes orbitals 1 to 4, the hydrogens take 5 to 8.
constexpr Atom C_ = {6, 0.0, 0.0, 0.0};
constexpr Atom HC1_ = {1, 1.09, 0.0, 0.0};
constexpr Atom HC2_ = {1, -0.363, 1.028, 0.0};
constexpr Atom HC3_ = {1, -0.363, -0.514, 0.890};
constexpr Atom HC4_ = {1, -0.363, -0.514, -0.890};

// The values the published sets give (as quoted for MNDO, AM1 and PM3 hydrogen and MNDO carbon)
// are what the working records hold after the copy.
TEST(MoldatCopy, MndoCarbonAndHydrogen) {
    startJob({C_, HC1_, HC2_, HC3_, HC4_}, "NOINTER");
    MOLDAT(0);
    // The records are indexed by atomic number from 1, so (1) is hydrogen and (6) is carbon. The
    // values are copied and not calculated, which is why exact equality is the right test here. A
    // tolerance would hide a mistyped last digit in a parameter table.
    EXPECT_EQ(ONELEC.USS(1), -11.906276);
    EXPECT_EQ(EXPONT.ZS(1), 1.331967);
    EXPECT_EQ(BETAS.BETAS(1), -6.989064);
    EXPECT_EQ(ALPHA.ALP(1), 2.5441341);
    EXPECT_EQ(TWOELE.GSS(1), 12.848);
    EXPECT_EQ(MULTIP.AM(1), 0.4721793);
    EXPECT_EQ(ONELEC.USS(6), -52.279745);
    EXPECT_EQ(ONELEC.UPP(6), -39.205558);
    EXPECT_EQ(EXPONT.ZS(6), 1.787537);
    EXPECT_EQ(EXPONT.ZP(6), 1.787537);
    EXPECT_EQ(BETAS.BETAS(6), -18.985044);
    EXPECT_EQ(BETAS.BETAP(6), -7.934122);
    EXPECT_EQ(ALPHA.ALP(6), 2.54638);
    EXPECT_EQ(ATOMIC.EISOL(6), -120.500606);
    EXPECT_EQ(MULTIP.DD(6), 0.8074662);
    EXPECT_EQ(MULTIP.QQ(6), 0.6851578);
    EXPECT_EQ(MULTIP.AM(6), 0.4494671);
    EXPECT_EQ(MULTIP.AD(6), 0.6149474);
    EXPECT_EQ(MULTIP.AQ(6), 0.6685897);
    EXPECT_EQ(TWOELE.GSS(6), 12.23);
    EXPECT_EQ(TWOELE.GSP(6), 11.47);
    EXPECT_EQ(TWOELE.GPP(6), 11.08);
    EXPECT_EQ(TWOELE.GP2(6), 9.84);
    EXPECT_EQ(TWOELE.HSP(6), 2.43);
    EXPECT_EQ(POLVOL.polarizabilityVolume(1), 0.2287);
    EXPECT_EQ(POLVOL.polarizabilityVolume(6), 0.2647);
    // Initial data that is not copied: the heats of the atoms and chromium's d integrals.
    EXPECT_EQ(ATOMIC.atomHeat(1), 52.102);
    EXPECT_EQ(ATOMIC.atomHeat(6), 170.89);
    EXPECT_EQ(ATOMIC.atomHeat(CAPPED_BOND), 207.0);
    EXPECT_EQ(TWOELE.GSD(24), 2.874641);
    EXPECT_EQ(TWOELE.GPD(24), 3.0);
    EXPECT_EQ(TWOELE.GDD(24), 8.894967);
    // Orbitals and one-centre energies of methane; atomisation heat from the tabulated values.
    EXPECT_EQ(MOLKST.systemOrbitalCount, 8);
    // Orbital 1 is the carbon s orbital and takes USS(6), orbital 4 is the last carbon p orbital
    // and takes UPP(6), and orbital 5 is the s orbital of the first hydrogen.
    EXPECT_EQ(MOLORB.orbitalOneCentreEnergy(1), -52.279745);
    EXPECT_EQ(MOLORB.orbitalOneCentreEnergy(4), -39.205558);
    EXPECT_EQ(MOLORB.orbitalOneCentreEnergy(5), -11.906276);
    // The heats of the atoms less 23.061 times the sum of their EISOL values: 379.298 + 23.061 x
    // 168.12571 = about 4256.445. This one is a calculated sum, so it gets a tolerance. Hydrogen's
    // EISOL is the same number as its USS.
    EXPECT_NEAR(ATHEAT.atomisationHeat,
                170.89 + 4 * 52.102 - 23.061 * (-120.500606 + 4 * -11.906276), 1e-9);
    EXPECT_EQ(MOLMEC.methodCode, METHOD_MNDO);
}

// Five jobs run one after another on the same global records, so the order of the blocks matters:
// each one also tests what MOLDAT replaces or leaves from the job before.
TEST(MoldatCopy, Pm3AndAm1HydrogenWithGaussians) {
    startJob({C_, HC1_, HC2_, HC3_, HC4_}, "PM3 NOINTER");
    MOLDAT(0);
    EXPECT_EQ(ONELEC.USS(1), -13.073321);
    EXPECT_EQ(EXPONT.ZS(1), 0.967807);
    EXPECT_EQ(BETAS.BETAS(1), -5.626512);
    EXPECT_EQ(ALPHA.ALP(1), 3.356386);
    EXPECT_EQ(TWOELE.GSS(1), 14.794208);
    // The first index is the element and the second the Gaussian term. PM3 hydrogen has two terms,
    // and the zero factor expected for term 3 shows that the unused term is cleared.
    EXPECT_EQ(IDEAS.FN1(1, 1), 1.12875);
    EXPECT_EQ(IDEAS.FN2(1, 1), 5.096282);
    EXPECT_EQ(IDEAS.FN3(1, 1), 1.537465);
    EXPECT_EQ(IDEAS.FN1(1, 2), -1.060329);
    EXPECT_EQ(IDEAS.FN2(1, 2), 6.003788);
    EXPECT_EQ(IDEAS.FN3(1, 2), 1.570189);
    EXPECT_EQ(IDEAS.FN1(1, 3), 0.0);
    // The MNDO job above expects 0.2287 for the same element. Under PM3 the entry must be zero, so
    // a value left by an earlier MNDO job may not show through.
    EXPECT_EQ(POLVOL.polarizabilityVolume(1), 0.0);
    EXPECT_EQ(MOLMEC.methodCode, METHOD_PM3);

    startJob({C_, HC1_, HC2_, HC3_, HC4_}, "AM1 NOINTER");
    MOLDAT(0);
    // One row for each term, with the columns in the order FN1, FN2, FN3. The records count terms
    // from 1 and the array from 0, hence term - 1 in the loop.
    const double expected[3][3] = {{0.122796, 5.0, 1.2}, {0.00509, 5.0, 1.8}, {-0.018336, 2.0, 2.1}};
    for (int term = 1; term <= 3; ++term) {
        EXPECT_EQ(IDEAS.FN1(1, term), expected[term - 1][0]);
        EXPECT_EQ(IDEAS.FN2(1, term), expected[term - 1][1]);
        EXPECT_EQ(IDEAS.FN3(1, term), expected[term - 1][2]);
    }
    EXPECT_EQ(MOLMEC.methodCode, METHOD_AM1);

    // PM3 wins over AM1.
    startJob({C_, HC1_, HC2_, HC3_, HC4_}, "AM1 PM3 NOINTER");
    MOLDAT(0);
    EXPECT_EQ(ONELEC.USS(1), -13.073321);
    // The Gaussian terms must come from the same set as USS: AM1 would give 0.122796 here, so a
    // mixture of the two sets fails.
    EXPECT_EQ(IDEAS.FN1(1, 1), 1.12875);
    EXPECT_EQ(MOLMEC.methodCode, METHOD_PM3);

    // MNDO afterwards keeps the Gaussian terms but clears carbon's first factor.
    startJob({C_, HC1_, HC2_, HC3_, HC4_}, "AM1 NOINTER");
    // This AM1 job has to come first. It replaces the PM3 terms of the block above, so that the
    // MNDO job after it finds AM1 terms in the records.
    MOLDAT(0);
    startJob({C_, HC1_, HC2_, HC3_, HC4_}, "NOINTER");
    MOLDAT(0);
    // Hydrogen still shows the AM1 factor because the records outlive a job and the MNDO copy does
    // not write this entry. Anyone who adds a general reset of the Gaussian records changes this
    // expectation.
    EXPECT_EQ(IDEAS.FN1(1, 1), 0.122796);
    EXPECT_EQ(IDEAS.FN1(6, 1), 0.0);
}

TEST(MoldatCopy, EntriesCommonToEverySet) {
    struct Case {
        const char* name;
        const char* keywords;
        // Expected ALP of elements 11 and 19, the only values in this test that differ between the
        // three sets.
        double alpNa, alpK;
    };
    const Case cases[] = {{"MNDO", "NOINTER", 1.66, 1.396}, {"AM1", "AM1 NOINTER", 1.668, 1.405},
                          {"PM3", "PM3 NOINTER", 1.681, 1.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One hydrogen and one capped bond, 1.0 apart. Each brings one orbital and one electron,
        // which gives the two orbitals and two electrons expected at the end of the loop. The
        // other elements checked are not in the molecule: their table entries are filled
        // regardless.
        startJob({{1, 0, 0, 0}, {CAPPED_BOND, 1.0, 0, 0}}, c.keywords);
        MOLDAT(0);
        EXPECT_EQ(BETAS.BETAS(CAPPED_BOND), -9999999.0);
        // This is the MNDO hydrogen value, and it is expected under AM1 and PM3 too, although PM3
        // hydrogen itself has -13.073321. The capped bond therefore does not follow the hydrogen
        // of the chosen set.
        EXPECT_EQ(ONELEC.USS(CAPPED_BOND), -11.906276);
        EXPECT_EQ(MULTIP.AQ(CAPPED_BOND), 0.2909059);
        EXPECT_EQ(TWOELE.HSP(CAPPED_BOND), 0.1);
        EXPECT_EQ(NATORB.orbitalCount(CAPPED_BOND), 1);
        EXPECT_EQ(CORE.coreCharge(CAPPED_BOND), 1.0);
        EXPECT_EQ(ALPHA.ALP(11), c.alpNa);
        EXPECT_EQ(ALPHA.ALP(19), c.alpK);
        EXPECT_EQ(MULTIP.AM(11), 0.5);
        EXPECT_EQ(ONELEC.USS(11), 0.0);
        EXPECT_EQ(ALPHA.ALP(104), 1.5);
        EXPECT_EQ(MULTIP.AM(106), 0.5);
        // Elements 11 and 19 have ALP and AM entries but no orbitals, so such an atom adds nothing
        // to the basis.
        EXPECT_EQ(NATORB.orbitalCount(11), 0);
        EXPECT_EQ(NATORB.orbitalCount(19), 0);
        EXPECT_EQ(MOLKST.systemOrbitalCount, 2);
        EXPECT_EQ(MOLKST.electronCount, 2);
    }
}

// With both keywords the records end up layered: MINDO/3 values where that set has them, the MNDO
// value for hydrogen's GSS, and AM1 values for an element such as bromine. The method code must
// still say MINDO/3.
TEST(MoldatCopy, Mindo3OverAm1) {
    startJob({C_, HC1_, HC2_, HC3_, HC4_}, "MINDO AM1 NOINTER");
    MOLDAT(0);
    EXPECT_EQ(ONELEC.USS(6), -51.79);
    EXPECT_EQ(EXPONT.ZP(6), 1.709645);
    EXPECT_EQ(ATOMIC.EISOL(1), -12.505);
    // Fluorine is not in the molecule, yet its heat changes from 18.89 to 18.86, because MINDO/3
    // replaces entries of the shared table. The next job has to put them back, which the end of
    // this test checks.
    EXPECT_EQ(ATOMIC.atomHeat(9), 18.86);
    EXPECT_EQ(TWOELE.GSS(1), 12.848);         // from the MNDO set
    EXPECT_EQ(ONELEC.USS(35), -104.656063);   // AM1 bromine stays
    EXPECT_EQ(MOLMEC.methodCode, METHOD_MINDO3);
    // The same formula as for MNDO, with the MINDO/3 EISOL values: 379.298 + 23.061 x (119.47 +
    // 50.02) = about 4287.907.
    EXPECT_NEAR(ATHEAT.atomisationHeat, 170.89 + 4 * 52.102 - 23.061 * (-119.47 + 4 * -12.505), 1e-9);
    // The MINDO/3 tables the integral code reads.
    EXPECT_EQ(BETA3.pairBeta(packedIndex(1, 1)), 0.24477);
    // The pair tables hold one entry for each unordered pair of elements, addressed here with the
    // larger atomic number first.
    EXPECT_EQ(ALPHA3.pairAlpha(packedIndex(1, 1)), 1.48945);
    EXPECT_EQ(BETA3.pairBeta(packedIndex(7, 1)), 0.360776);
    EXPECT_EQ(ALPHA3.pairAlpha(packedIndex(8, 1)), 0.478901);
    // The expected number is a single precision literal widened to double. 11.73f and 11.73 differ
    // by up to about 5e-7, so exact comparison with the plain double literal would fail. 10.0
    // below is exact in both precisions and needs no such cast.
    EXPECT_EQ(TWOEL3.oneCentreRepulsion(17), double(11.73f));
    EXPECT_EQ(TWOEL3.oneCentreRepulsion(3), 10.0);
    EXPECT_EQ(VSIPS.ionizationS(1), double(-13.605f));
    EXPECT_EQ(VSIPS.ionizationP(17), -15.09);

    // The next MNDO job gets the tabulated heat of fluorine back.
    startJob({C_, HC1_, HC2_, HC3_, HC4_}, "NOINTER");
    MOLDAT(0);
    EXPECT_EQ(ATOMIC.atomHeat(9), 18.89);
}

TEST(MoldatCopy, OlderSiliconParameters) {
    startJob({{14, 0, 0, 0}, {1, 1.48, 0, 0}, {1, -0.49, 1.40, 0}, {1, -0.49, -0.70, 1.21}, {1, -0.49, -0.70, -1.21}},
             "SI1978 NOINTER");
    MOLDAT(0);
    EXPECT_EQ(ONELEC.USS(14), -40.568292);
    EXPECT_EQ(ATOMIC.EISOL(14), -90.539958);
    EXPECT_EQ(TWOELE.GSS(14), 9.82);
    // The reference text must move together with the numbers, so that the listing cites the set
    // really used: entry 90 supplies the text for silicon.
    EXPECT_TRUE(REFS.referenceText(14, 1) == REFS.referenceText(90, 1));
    EXPECT_TRUE(REFS.referenceText(14, 3).has("MNDO"));
}

// " S1978": the older sulfur set, but sulfur keeps its own one-centre integrals (entry 91 has none).
TEST(MoldatCopy, OlderSulfurParameters) {
    startJob({{16, 0, 0, 0}, {1, 1.34, 0, 0}, {1, -0.03, 1.34, 0}}, "S1978 NOINTER");
    MOLDAT(0);
    EXPECT_EQ(ONELEC.USS(16), -75.239152);
    EXPECT_EQ(EXPONT.ZS(16), 2.613591);
    EXPECT_EQ(MULTIP.DD(16), 0.8231596);
    EXPECT_EQ(TWOELE.GSS(16), 12.88);
    EXPECT_EQ(TWOELE.HSP(16), 2.26);
    // For sulfur the text of entry 91 goes into column 3, not into column 1 as for silicon.
    EXPECT_TRUE(REFS.referenceText(16, 3) == REFS.referenceText(91, 1));
}

// ---- Counts of orbitals, electrons and levels ----

struct Counts {
    const char* name;
    std::vector<Atom> atoms;
    const char* keywords;
    // The expected values depend on the kind of SCF: a UHF case has zero doubly occupied and
    // filled levels, an RHF case has zero alpha and beta electrons.
    int orbitals, electrons, doubly, filled, alpha, beta;
    // Electrons in each level between doubly and filled. A closed shell without C.I. expects 0.
    double occupancy;
    const char* line;  // a line the listing must hold, or ""
};

// Writes the atoms straight into the geometry records and runs MOLDAT. It reads only the atoms and
// keywords of the case, so callers that do their own checks pass zeros for the expected counts. A
// refusal leaves it as a RunStop exception.
void runCase(const Counts& c) {
    startJob({}, c.keywords);
    // The loop raises the count before using it, so it must start from zero for the first atom to
    // land in slot 1. Dummy atoms take a slot as well.
    GEOKST.atomCount = 0;
    for (const Atom& a : c.atoms) {
        const int n = ++GEOKST.atomCount;
        GEOKST.atomElement(n) = a.el;
        GEOM.geometry(1, n) = a.x;
        GEOM.geometry(2, n) = a.y;
        GEOM.geometry(3, n) = a.z;
    }
    GEOKST.bondPartner(1) = 99;
    MOLDAT(0);
}

TEST(MoldatCounts, TableOfCases) {
    const Atom OH_H = {1, 0.97, 0.0, 0.0};
    // Water has 4 + 1 + 1 = 6 orbitals and 6 + 1 + 1 = 8 electrons, hence 4 doubly occupied
    // levels. OPEN(2,3) takes 2 electrons out of the pairs: 3 doubly occupied levels, 3 + 3 = 6
    // filled ones and 2/3 electron in each open level. Closed shell C.I. makes the highest pair
    // active: 3 doubly occupied, 4 filled, occupancy 2. OH has 7 electrons: 3 pairs and one single
    // electron in level 4.
    const Counts cases[] = {
        {"water", {O_, H1_, H2_}, "NOINTER", 6, 8, 4, 4, 0, 0, 0.0,
         "          RHF CALCULATION, NO. OF DOUBLY OCCUPIED LEVELS =  4"},
        {"odd count", {O_, OH_H}, "NOINTER", 5, 7, 3, 4, 0, 0, 1.0,
         "                           NO. OF SINGLY OCCUPIED LEVELS =  1"},
        {"UHF triplet", {O_, H1_, H2_}, "UHF TRIPLET NOINTER", 6, 8, 0, 0, 5, 3, 1.0,
         "          UHF CALCULATION, NO. OF ALPHA ELECTRONS =  5"},
        {"charge 2", {O_, H1_, H2_}, "CHARGE=2 NOINTER", 6, 6, 3, 3, 0, 0, 0.0, ""},
        {"open(2,3)", {O_, H1_, H2_}, "OPEN(2,3) NOINTER", 6, 8, 3, 6, 0, 0, 2.0 / 3.0,
         "                           NO. OF LEVELS WITH OCCUPANCY 0.667  =  3"},
        {"closed shell C.I.", {O_, H1_, H2_}, "C.I. NOINTER", 6, 8, 3, 4, 0, 0, 2.0, ""},
        {"sparkles", {O_, H1_, H2_, {103, 5.0, 0, 0}, {105, 5.5, 0, 0}}, "NOINTER", 6, 8, 4, 4, 0, 0, 0.0, ""},
        // Two electrons in two levels above 3 doubly occupied ones; spin component 1 fits them.
        {"RHF triplet", {O_, H1_, H2_}, "TRIPLET NOINTER", 6, 8, 3, 5, 0, 0, 1.0,
         "                           NO. OF SINGLY OCCUPIED LEVELS =  2"},
    };
    for (const Counts& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c);
        EXPECT_EQ(MOLKST.systemOrbitalCount, c.orbitals);
        EXPECT_EQ(MOLKST.electronCount, c.electrons);
        EXPECT_EQ(MOLKST.doublyOccupiedLevels, c.doubly);
        EXPECT_EQ(MOLKST.filledPlusPartlyFilledLevels, c.filled);
        EXPECT_EQ(MOLKST.alphaElectronCount, c.alpha);
        EXPECT_EQ(MOLKST.betaElectronCount, c.beta);
        // The occupancy may be a quotient such as 2/3, so the comparison allows for rounding in
        // the last places.
        EXPECT_DOUBLE_EQ(MOLKST.partlyFilledOccupancy, c.occupancy);
        if (*c.line) {
            EXPECT_TRUE(listedExactly(c.line));
        }
    }
}

TEST(MoldatCounts, ChargeLowersEveryStartingDensity) {
    runCase({"", {O_, H1_, H2_}, "CHARGE=2 NOINTER", 0, 0, 0, 0, 0, 0, 0.0, ""});
    // Core charge over the atom's orbitals, less 2 electrons shared over 6 orbitals.
    EXPECT_NEAR(MOLORB.initialOrbitalDensity(1), 6.0 / 4.0 - 2.0 / 6.0, 1e-9);
    EXPECT_NEAR(MOLORB.initialOrbitalDensity(4), 6.0 / 4.0 - 2.0 / 6.0, 1e-9);
    // For hydrogen 1 - 2/6 = 0.667 and for each oxygen orbital 1.5 - 2/6 = 1.167. Together 4 x
    // 1.167 + 2 x 0.667 = 6, the number of electrons left after the charge.
    EXPECT_NEAR(MOLORB.initialOrbitalDensity(6), 1.0 - 2.0 / 6.0, 1e-9);
}

TEST(MoldatCounts, SparkleHasNoOrbitals) {
    runCase({"", {O_, H1_, H2_, {103, 5.0, 0, 0}, {105, 5.5, 0, 0}}, "NOINTER", 0, 0, 0, 0, 0, 0, 0.0, ""});
    // Sparkles count as real atoms, unlike dummy atoms.
    EXPECT_EQ(MOLKST.realAtomCount, 5);
    EXPECT_EQ(MOLKST.firstOrbital(4), 7);
    // Last orbital 6 before first orbital 7 marks an empty range, so a loop from first to last
    // runs zero times for a sparkle. The atom after it goes on from the same last orbital.
    EXPECT_EQ(MOLKST.lastOrbital(4), 6);
    EXPECT_EQ(MOLKST.lastSpOrbital(5), 6);
}

TEST(MoldatCounts, DummyAtomsAreSkipped) {
    runCase({"", {O_, {DUMMY_ATOM, 0, 0, 1.0}, H1_, H2_}, "NOINTER", 0, 0, 0, 0, 0, 0, 0.0, ""});
    EXPECT_EQ(MOLKST.realAtomCount, 3);
    // The dummy sits in slot 2 of the geometry, so the real atoms are renumbered: real atom 2 is
    // the first hydrogen. Real atom 3 then starts at orbital 4 + 1 + 1 = 6.
    EXPECT_EQ(MOLKST.realAtomElement(2), 1);
    EXPECT_EQ(MOLKST.firstOrbital(3), 6);
}

// ---- Refusals ----

struct Refusal {
    const char* name;
    std::vector<Atom> atoms;
    const char* keywords;
    // The complete line the listing must hold. The table of accepted cases reuses this type,
    // leaves the text empty and does not look at it.
    const char* line;
};

TEST(MoldatRefusals, StopWithTheirMessage) {
    // The open shell cases fail on parity or capacity: OPEN(1,2) leaves 7 of 8 electrons to be
    // paired, and OPEN(0,1) leaves all 7 of OH. The quartet on one hydrogen has an odd electron
    // count, so it passes the parity test that stops water, and needs the separate test for too
    // few electrons.
    const Refusal cases[] = {
        {"UHF quartet on 8 electrons", {O_, H1_, H2_}, "UHF QUARTET NOINTER",
         "          QUARTET SPECIFIED WITH EVEN NUMBER OF ELECTRONS, CORRECT FAULT "},
        {"open(1,2) on 8 electrons", {O_, H1_, H2_}, "OPEN(1,2) NOINTER", " IMPOSSIBLE NUMBER OF OPEN SHELL ELECTRONS"},
        {"open(2,0): no levels", {O_, H1_, H2_}, "OPEN(2,0) NOINTER", " IMPOSSIBLE NUMBER OF OPEN SHELL LEVELS"},
        {"open(0,1) on 7 electrons", {O_, {1, 0.97, 0, 0}}, "OPEN(0,1) NOINTER",
         " IMPOSSIBLE NUMBER OF OPEN SHELL ELECTRONS"},
        {"open(4,1): more than 2 per level", {O_, H1_, H2_}, "OPEN(4,1) NOINTER",
         " IMPOSSIBLE NUMBER OF OPEN SHELL ELECTRONS"},
        {"C.I. with UHF", {O_, H1_, H2_}, "UHF C.I. NOINTER", "          C.I. NOT ALLOWED WITH UHF "},
        {"UHF quartet on one hydrogen", {{1, 0, 0, 0}}, "UHF QUARTET NOINTER",
         "          SPIN STATE NEEDS MORE ELECTRONS OR ORBITALS THAN THE SYSTEM HAS"},
        {"H-H at 0.7", {{1, 0, 0, 0}, {1, 0.7, 0, 0}}, "NOINTER",
         "   ATOMS  2 AND  1 ARE SEPARATED BY  0.7000 ANGSTROMS."},
        {"single atom FORCE", {{1, 0, 0, 0}}, "FORCE NOINTER", "      A SINGLE ATOM HAS NO VIBRATIONAL MODES"},
        {"ANALYT with C.I.", {O_, H1_, H2_}, "C.I. ANALYT NOINTER", " KEYWORD 'ANALYT' CANNOT BE USED HERE: "},
        {"MINDO/3 P-O pair", {{15, 0, 0, 0}, {8, 1.5, 0, 0}}, "MINDO NOINTER",
         "          MINDO/3 PARAMETERS FOR THE PAIR P-O ARE NOT AVAILABLE IN THIS VERSION OF THE PROGRAM"},
        {"MINDO/3 Cl-N pair", {{7, 0, 0, 0}, {17, 1.7, 0, 0}}, "MINDO NOINTER",
         "          MINDO/3 PARAMETERS FOR THE PAIR CL-N ARE NOT AVAILABLE IN THIS VERSION OF THE PROGRAM"},
        {"PM3 lithium", {{3, 0, 0, 0}, {1, 1.6, 0, 0}}, "PM3 NOINTER", " DATA ARE NOT AVAILABLE FOR ELEMENT NO.  3"},
        {"PM3 lithium with PARASOK", {{3, 0, 0, 0}, {1, 1.6, 0, 0}}, "PM3 PARASOK NOINTER",
         "          NO PARAMETERS ARE AVAILABLE.  CALCULATION STOPPED."},
        {"AM1 lithium", {{3, 0, 0, 0}, {1, 1.6, 0, 0}}, "AM1 NOINTER",
         "          SPECIFY \"PARASOK\" IN THE KEYWORDS"},
        // Closed shell, no active level: 2 active electrons give alpha = 3/2 + 2 = 3 > 0 levels.
        {"MS=2 on a closed shell", {O_, H1_, H2_}, "MS=2 NOINTER",
         " SPECIFIED SPIN COMPONENT NOT SPANNED BY ACTIVE SPACE"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            runCase({"", c.atoms, c.keywords, 0, 0, 0, 0, 0, 0, 0.0, ""});
            // Reached only when MOLDAT returns normally. The failure does not end the loop, so the
            // remaining cases still run.
            ADD_FAILURE() << "no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.status, STATUS_ERROR);
        }
        // Many cases stop with the same status, so only the listed line shows that the intended
        // check refused the job.
        EXPECT_TRUE(listedExactly(c.line));
    }
}

// A polymer stores each atom's pair with its own images too (100 integrals for an atom with p
// orbitals): 33 carbon atoms need 50 x 33 x 32 = 52800 as a molecule, which fits into 52935, and
// 52800 + 3300 = 56100 as a polymer, which does not; 32 carbons need 49600 + 3200 = 52800.
TEST(MoldatRefusals, IntegralEstimateCountsThePolymersOwnImages) {
    // Carbons 1.5 apart on the x axis. For a polymer the translation vector follows as the last
    // entry, at the place of the next carbon: 49.5 for 33 carbons.
    const auto chain = [](int carbons, bool polymer) {
        std::vector<Atom> atoms;
        for (int k = 0; k < carbons; ++k) atoms.push_back({6, 1.5 * k, 0.0, 0.0});
        if (polymer) atoms.push_back({TRANSLATION_VECTOR, 1.5 * carbons, 0.0, 0.0});
        return atoms;
    };
    struct Case {
        const char* name;
        std::vector<Atom> atoms;
        bool stops;
    };
    const std::vector<Case> cases = {
        {"33 carbons, molecule", chain(33, false), false},
        {"33 carbons, polymer", chain(33, true), true},
        {"32 carbons, polymer", chain(32, true), false},
    };
    // Two of the cases come to 52800, only 135 below the limit, one by way of pairs alone and one
    // with own images. A change in either part of the estimate therefore shows up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startJob({}, "NOINTER");
        for (size_t k = 0; k < c.atoms.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            GEOKST.atomElement(n) = c.atoms[k].el;
            GEOM.geometry(1, n) = c.atoms[k].x;
        }
        // The count includes the translation vector, 34 for the polymer of 33 carbons, so the next
        // line addresses the vector itself.
        GEOKST.atomCount = static_cast<int>(c.atoms.size());
        GEOKST.bondPartner(GEOKST.atomCount) = 1;  // the translation vector is measured from atom 1
        if (c.stops) {
            EXPECT_THROW(MOLDAT(0), RunStop);
            EXPECT_TRUE(listedExactly("          NUMBER OF TWO ELECTRON INTEGRALS IN SYSTEM:   56100"));
        } else {
            EXPECT_NO_THROW(MOLDAT(0));
        }
    }
}

TEST(MoldatRefusals, AcceptedWithTheirPermission) {
    // Counterparts of refusals above: the same H-H distance and AM1 lithium pass once their
    // keyword is given, and MINDO/3 has the pair P-H though not P-O. The MINDO/3 case must stay
    // last, because the reference lines checked after the loop are those of the last job.
    const Refusal cases[] = {
        {"H-H at 0.7 with GEO-OK", {{1, 0, 0, 0}, {1, 0.7, 0, 0}}, "GEO-OK NOINTER", ""},
        {"AM1 lithium with PARASOK", {{3, 0, 0, 0}, {1, 1.6, 0, 0}}, "AM1 PARASOK NOINTER", ""},
        {"MNDO lithium", {{3, 0, 0, 0}, {1, 1.6, 0, 0}}, "NOINTER", ""},
        {"MINDO/3 P-H", {{15, 0, 0, 0}, {1, 1.4, 0, 0}}, "MINDO NOINTER", ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(runCase({"", c.atoms, c.keywords, 0, 0, 0, 0, 0, 0, 0.0, ""}));
    }
    // The reference line of each element present (the last job: MINDO/3), beginning with a blank.
    EXPECT_TRUE(listedWithin("  P: (MINDO/3)  PUBLISHED MINDO/3 PARAMETER SET"));
    EXPECT_TRUE(listedWithin("  H: (MINDO/3)  PUBLISHED MINDO/3 PARAMETER SET"));
}

TEST(MoldatRefusals, DistancesArePrinted) {
    // The keywords leave out NOINTER, which the other cases carry, so that the table of distances
    // is printed.
    runCase({"", {O_, H1_, H2_}, "", 0, 0, 0, 0, 0, 0, 0.0, ""});
    EXPECT_TRUE(listedExactly("            INTERATOMIC DISTANCES"));
    // The distances remain in the scratch area as a packed triangle after MOLDAT. Entry (2, 1) is
    // the distance from oxygen to the first hydrogen.
    EXPECT_NEAR(SCRACH.scratchArea(packedIndex(2, 1)), 0.96, 1e-12);
}

// ---- Peptide groups ----

// Formamide: C, O, N, two hydrogens on N, one on C. Each N-H gives a group whose fourth atom is
// the other hydrogen on N.
std::vector<Atom> formamide(double dz) {
    // The order fixes the atom numbers used below: 1 C, 2 O, 3 N, 4 and 5 the hydrogens on N, 6
    // the hydrogen on C. The shift dz moves the whole molecule along z, so several copies can be
    // placed apart.
    return {{6, 0.0, 0.0, dz},   {8, -0.6, 1.05, dz},  {7, 1.35, 0.0, dz},
            {1, 1.85, 0.87, dz}, {1, 1.85, -0.87, dz}, {1, -0.55, -0.95, dz}};
}

TEST(MoldatPeptide, FormamideGroups) {
    runCase({"", formamide(0.0), "MMOK NOINTER", 0, 0, 0, 0, 0, 0, 0.0, ""});
    EXPECT_TRUE(listedExactly(" MOLECULAR MECHANICS CORRECTION APPLIED TO PEPTIDELINKAGE"));
    ASSERT_EQ(MOLMEC.peptideLinkCount, 4);
    // Each row is a torsion O-C-N-H. The two N-H groups give two entries each, one for either
    // hydrogen, so both torsions appear twice, and the order of the rows is checked too.
    const int expected[4][4] = {{2, 1, 3, 5}, {2, 1, 3, 4}, {2, 1, 3, 4}, {2, 1, 3, 5}};
    for (int e = 1; e <= 4; ++e)
        for (int q = 1; q <= 4; ++q) EXPECT_EQ(MOLMEC.peptideLink(q, e), expected[e - 1][q - 1]) << e << "," << q;

    runCase({"", formamide(0.0), "NOMM NOINTER", 0, 0, 0, 0, 0, 0, 0.0, ""});
    EXPECT_TRUE(listedExactly(" THERE ARE  2 PEPTIDE LINKAGES"));
    // NOMM still finds and reports the two groups but must keep no torsion entries. The job before
    // left 4 in this count, so it has to be reset.
    EXPECT_EQ(MOLMEC.peptideLinkCount, 0);

    // With neither MMOK nor NOMM the program does not choose by itself: it stops and names the
    // groups.
    EXPECT_THROW(runCase({"", formamide(0.0), "NOINTER", 0, 0, 0, 0, 0, 0, 0.0, ""}), RunStop);
    EXPECT_TRUE(listedExactly(" THIS SYSTEM CONTAINS -HNCO- GROUPS."));
}

// Six formamides need 24 torsion entries; the record holds 20.
TEST(MoldatPeptide, TooManyGroupsStop) {
    std::vector<Atom> atoms;
    for (int m = 0; m < 6; ++m)
        for (const Atom& a : formamide(10.0 * m)) atoms.push_back(a);
    // Copies 10 apart form no groups with each other, so there are 6 x 2 = 12 groups against the
    // 10 allowed. MMOK is needed to get as far as this limit, since without it the groups alone
    // stop the job.
    EXPECT_THROW(runCase({"", atoms, "MMOK NOINTER", 0, 0, 0, 0, 0, 0, 0.0, ""}), RunStop);
    EXPECT_TRUE(listedExactly("          TOO MANY PEPTIDE LINKAGES: AT MOST 10 GROUPS ARE ALLOWED"));
}

}  // namespace
}  // namespace quorb

// ENPART: the parts add up to the total energy of the SCF (electronic energy plus core-core
// repulsion) in every method, for closed shells, a UHF radical, a sparkle, a capped bond, a
// uniform field and the solvent model; H2's terms by hand; a polymer is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis_fixture.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_fixture.hpp"
#include "electronic/partab.hpp"
#include "results/analyses.hpp"

namespace quorb {
namespace {

using namespace analysistest;

// The energy terms are sums of some hundred products of up to a few hundred eV each, summed in
// another order than the SCF's energy: 1E-6 eV is far above their rounding.
constexpr double ENERGY_TOLERANCE = 1e-6;

double partitionedEnergy(bool uhf) {
    Vec<double, MAX_ATOMS> Q;
    CHRGE(DENSTY.totalDensity, Q);
    return ENPART(uhf, HMATRX.coreHamiltonian, DENSTY.alphaDensity, DENSTY.betaDensity, DENSTY.totalDensity, Q,
                  GEOM.geometry);
}

TEST(Enpart, PartsAddUpToTheTotalEnergy) {
    struct Case {
        const char* name;
        std::vector<test::Atom> atoms;
        const char* keywords;
        bool uhf;
        bool mindo = true;      // MINDO/3 has parameters for the atoms
        bool onlyMndo = false;  // only MNDO has parameters for the atoms
    };
    std::vector<test::Atom> waterAndSparkle = water();
    waterAndSparkle.push_back({106, 0.3, 0.4, 2.6});  // a point charge of -1
    std::vector<test::Atom> cappedMethyl = {{6, 0, 0, 0}, {102, 1.7, 0, 0}, {1, -0.363, 1.028, 0},
                                            {1, -0.363, -0.514, 0.890}, {1, -0.363, -0.514, -0.890}};
    const std::vector<Case> cases = {
        {"water", water(), "", false},
        {"formamide", formamide(), "", false},
        {"methyl UHF", methyl(), "UHF", true},
        {"water and a sparkle", waterAndSparkle, "CHARGE=-1", false},
        {"capped bond", cappedMethyl, "", false, false},
        {"water in a field", water(), "FIELD(0.01,-0.02,0.005)", false},
        {"methyl in a field, UHF", methyl(), "UHF FIELD(0.0,0.0,0.02)", true},
        {"chromium with d orbitals", {{24, 0, 0, 0}, {8, 1.6, 0, 0}, {8, -0.8, 0, 1.3}}, "", false, false, true},
    };
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        for (const Case& c : cases) {
            if ((std::string(method) == "MINDO" && !c.mindo) || (std::string(method) != "MNDO" && c.onlyMndo)) continue;
            SCOPED_TRACE(std::string(method) + ", " + c.name);
            scf(c.atoms, std::string("ENPART ") + method + " " + c.keywords);
            ASSERT_EQ(MESAGE.scfMessage, 1);
            EXPECT_NEAR(partitionedEnergy(c.uhf), ELECT.electronicEnergy + ENUCLR.coreRepulsion, ENERGY_TOLERANCE);
        }
    }
}

// The summary names the method of the job, not a word of the keywords; with a field its line
// stands before the total.
TEST(Enpart, SummaryLines) {
    scf(water(), "ENPART PM3 FIELD(0.01)");
    const double etot = partitionedEnergy(false);
    const auto& lines = test::listingLines();
    EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + "TOTAL ENERGY PARTITIONING IN PM3"));
    EXPECT_TRUE(test::listedWithin(" ELECTRIC FIELD TERMS"));
    EXPECT_EQ(lines[lines.size() - 3], " ETOT (EONE + ETWO + FIELD)" + std::string(26, ' ') + F(etot, 15, 4) + " EV");
    scf(water(), "ENPART");
    KEYWRD.keywords.assign(" ENPART EXTERNAL=/NOWHERE/PM3AM1");  // a file name is no method
    partitionedEnergy(false);
    EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + "TOTAL ENERGY PARTITIONING IN MNDO"));
    EXPECT_FALSE(test::listedWithin(" ELECTRIC FIELD TERMS"));
}

// H2 in MNDO by hand from the SCF's density, core Hamiltonian and (ss|ss): one-centre U P and
// GSS PA PB; resonance 2 P12 H12; electron-electron P11 P22 g; exchange -g (PA12^2 + PB12^2);
// attraction -g (P11 + P22); core-core g (1 + 2 exp(-alpha R)).
TEST(Enpart, HydrogenByHand) {
    scf(hydrogen(), "ENPART");
    const double p11 = DENSTY.totalDensity(1), p12 = DENSTY.totalDensity(2), p22 = DENSTY.totalDensity(3);
    const double g = WMATRX.twoElectronIntegrals(1);
    const double uss = ONELEC.USS(1), gss = TWOELE.GSS(1), alpha = ALPHA.ALP(1);
    const double oneCentre = uss * (p11 + p22) + gss * 0.25 * (p11 * p11 + p22 * p22);
    const double resonance = 2.0 * p12 * HMATRX.coreHamiltonian(2);
    const double coulomb = p11 * p22 * g, exchange = -g * 0.5 * p12 * p12, attraction = -g * (p11 + p22);
    const double coreCore = g * (1.0 + 2.0 * std::exp(-alpha * 0.74));
    const double etot = partitionedEnergy(false);
    EXPECT_NEAR(etot, oneCentre + resonance + coulomb + exchange + attraction + coreCore, ENERGY_TOLERANCE);
    const std::string pair = "  H  2  H  1 " + F(resonance, 9, 4) + F(exchange, 9, 4) + F(coulomb, 9, 4) +
                             F(attraction, 10, 4) + F(coreCore, 9, 4) + F(coulomb + attraction + coreCore, 8, 4) +
                             F(resonance + exchange + coulomb + attraction + coreCore, 9, 4);
    EXPECT_TRUE(test::listedExactly(pair));
    EXPECT_TRUE(test::listedExactly("   H  1 " + F(gss * 0.25 * p11 * p11, 10, 4) + F(uss * p11, 10, 4) +
                                    F(gss * 0.25 * p11 * p11 + uss * p11, 10, 4)));
}

// In water ("EPS=") the solvent's terms of the core Hamiltonian, the core-core repulsion and the
// Fock matrix get one line, the dielectric energy, and the parts still add up to the total: a
// closed shell, a UHF radical, MINDO/3, and a field besides.
TEST(Enpart, SolventLineKeepsTheSum) {
    test::SolventSwitches off;
    struct Case {
        const char* name;
        std::vector<test::Atom> atoms;
        const char* keywords;
        bool uhf;
        const char* total;
    };
    for (const Case& c : {Case{"water", water(), "", false, " ETOT (EONE + ETWO + SOLVENT)"},
                          Case{"methyl, UHF", methyl(), "UHF", true, " ETOT (EONE + ETWO + SOLVENT)"},
                          Case{"formamide, MINDO/3", formamide(), "MINDO", false, " ETOT (EONE + ETWO + SOLVENT)"},
                          Case{"water in a field", water(), "FIELD(0.01)", false, " ETOT (EONE + ETWO + FIELD + SOLVENT)"}}) {
        SCOPED_TRACE(c.name);
        ISEPS = IsepsRecord{true, true, true};
        scf(c.atoms, std::string("ENPART EPS=78.4 ") + c.keywords);  // the job set-up keeps the switches
        ASSERT_EQ(MESAGE.scfMessage, 1);
        const double etot = partitionedEnergy(c.uhf);
        EXPECT_NEAR(etot, ELECT.electronicEnergy + ENUCLR.coreRepulsion, ENERGY_TOLERANCE);
        double dielectric = 0.0;
        DIELEN(dielectric);
        EXPECT_LT(dielectric, 0.0);
        const auto& lines = test::listingLines();
        EXPECT_TRUE(test::listedExactly(" DIELECTRIC TERMS (SOLVENT)       " + std::string(18, ' ') + F(dielectric, 15, 4) + " EV"));
        EXPECT_EQ(lines[lines.size() - 3], c.total + std::string(53 - std::string(c.total).size(), ' ') + F(etot, 15, 4) + " EV");
    }
}

// A polymer stores its pairs with the images of each atom: the partition is refused.
TEST(Enpart, RefusedWithTranslationVectors) {
    scf(hydrogen(), "ENPART");
    EULER.translationCount = 1;
    try {
        partitionedEnergy(false);
        ADD_FAILURE() << "ENPART returned";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status, STATUS_ERROR);
    }
    EULER.translationCount = 0;
    EXPECT_TRUE(test::listedWithin("ENPART) IS NOT AVAILABLE WITH TRANSLATION VECTORS"));
}

}  // namespace
}  // namespace quorb

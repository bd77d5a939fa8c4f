// Whole runs with configuration interaction and partly filled levels: lone atoms and separated
// atoms whose heats are known exactly, radicals by the half-electron method against UHF, and
// large active spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::runDeck;

std::vector<double> finalHeats(const std::string& listing) {
    std::vector<double> heats;
    const std::string key = "FINAL HEAT OF FORMATION =";
    for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1))
        heats.push_back(std::stod(listing.substr(at + key.size(), 17)));
    return heats;
}

double heatOf(const std::string& deck, std::string* listing = nullptr) {
    const auto run = runDeck(deck);
    EXPECT_EQ(run.status, 0) << run.listing;
    const auto heats = finalHeats(run.listing);
    EXPECT_EQ(heats.size(), 1u) << run.listing;
    if (listing) *listing = run.listing;
    return heats.empty() ? 0.0 : heats[0];
}

const std::string METHYL =
    "  C  0.0       0  0.0       0  0.0 0\n"
    "  H  1.08      0  0.0       0  0.0 0\n"
    "  H -0.54      0  0.935307  0  0.0 0\n"
    "  H -0.54      0 -0.935307  0  0.0 0\n\n";
const std::string OXYGEN = "  O 0.0 0 0.0 0 0.0 0\n  O 1.21 0 0.0 0 0.0 0\n\n";
const std::string ETHYLENE =
    "  C  0.0  0  0.0  0 0.0 0\n  C  1.33 0  0.0  0 0.0 0\n"
    "  H -0.56 0  0.93 0 0.0 0\n  H -0.56 0 -0.93 0 0.0 0\n"
    "  H  1.89 0  0.93 0 0.0 0\n  H  1.89 0 -0.93 0 0.0 0\n\n";

// One electron in one orbital: the half-electron energy with its C.I. correction is USS, equal
// to the isolated-atom energy, so the heat is the published heat of formation of the H atom.
TEST(CiDeck, LoneHydrogenAtomInEveryMethod) {
    for (const char* method : {"", "AM1", "PM3", "MINDO"}) {
        SCOPED_TRACE(method);
        EXPECT_NEAR(heatOf(std::string(" 1SCF ") + method + "\nH atom\n\n  H 0.0 0 0.0 0 0.0 0\n\n"), 52.102, 1e-4);
    }
}

// Two hydrogen atoms 10 Angstrom apart: with two active M.O.s the C.I. separates them into two
// atoms again (last printed digit of twice 52.102).
TEST(CiDeck, SeparatedHydrogenAtomsWithTwoActiveOrbitals) {
    EXPECT_NEAR(heatOf(" 1SCF C.I.=2\nH2 apart\n\n  H 0.0 0 0.0 0 0.0 0\n  H 10.0 0 0.0 0 0.0 0\n\n"), 2 * 52.102,
                1e-3);
}

// Radicals: the restricted open-shell state is a single determinant of the right spin, whose
// energy cannot lie below the UHF minimum of the same geometry.
TEST(CiDeck, RadicalsByHalfElectronAndByUhf) {
    struct Case {
        const char* name;
        std::string keywords, geometry, stateLine;
    };
    const Case cases[] = {{"methyl doublet", "", METHYL, "DOUBLET         0.75000"},
                          {"oxygen triplet", " TRIPLET", OXYGEN, "TRIPLET         2.00000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string listing;
        const double rhf = heatOf(" 1SCF MECI" + c.keywords + "\nradical\n\n" + c.geometry, &listing);
        EXPECT_NE(listing.find("MULTI-ELECTRON CONFIGURATION INTERACTION CALCULATION"), std::string::npos);
        EXPECT_NE(listing.find(c.stateLine), std::string::npos) << listing;
        const double uhf = heatOf(" 1SCF UHF" + c.keywords + "\nradical\n\n" + c.geometry);
        EXPECT_LT(uhf, rhf);
        EXPECT_GT(uhf, rhf - 5.0);  // the same state, a little spin contamination
    }
}

// Six and eight active M.O.s on a closed shell: 400 and 4900 microstates are formed before the
// truncation; the reference is among the configurations kept, so the C.I. lowers the heat.
TEST(CiDeck, LargeActiveSpacesOnAClosedShell) {
    const double scf = heatOf(" 1SCF\nethylene\n\n" + ETHYLENE);
    struct Case {
        const char* keywords;
        const char* countLine;
    };
    for (const Case& c : {Case{" C.I.=6", "CONFIGURATIONS CONSIDERED =  400"}, Case{" C.I.=8 GEO-OK", "CONFIGURATIONS CONSIDERED = 4900"}}) {
        SCOPED_TRACE(c.keywords);
        std::string listing;
        const double ci = heatOf(std::string(" 1SCF MECI") + c.keywords + "\nethylene\n\n" + ETHYLENE, &listing);
        EXPECT_NE(listing.find(c.countLine), std::string::npos) << listing;
        EXPECT_LT(ci, scf);
    }
}

// Microstates given after the geometry, the job after them read as usual: the four microstates
// of two electrons in two M.O.s, read, give the heat of the same four generated.
TEST(CiDeck, MicrostatesFromTheDeckThenAnotherJob) {
    const std::string job = " 1SCF C.I.=2 MICROS=4\nethylene\n\n" + ETHYLENE + "MICROSTATES\n1010\n1001\n0110\n0101\n";
    const auto run = runDeck(job + " 1SCF C.I.=2\nethylene\n\n" + ETHYLENE);
    EXPECT_EQ(run.status, 0) << run.listing;
    const auto heats = finalHeats(run.listing);
    ASSERT_EQ(heats.size(), 2u) << run.listing;
    EXPECT_NEAR(heats[0], heats[1], 1e-5);  // the same four microstates, read or generated
}

TEST(CiDeck, ActiveSpaceBeyondEightOrbitalsIsRefused) {
    const auto run = runDeck(" 1SCF C.I.=9\nethylene\n\n" + ETHYLENE);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.listing.find("C.I. ACTIVE SPACE NOT POSSIBLE:   9 M.O.S"), std::string::npos) << run.listing;
}

}  // namespace
}  // namespace quorb

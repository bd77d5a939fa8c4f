// Whole runs of the charges fitted to the electrostatic potential (" ESP"): the four methods on
// neutral and charged molecules, the dipole constraints, the averaging over equivalent atoms, the
// scaled MNDO column, jobs that follow one another, the dump and its restart, the potential file,
// and hostile decks that must end with a message rather than a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

const std::string FORMALDEHYDE =
    " O\n"
    " C 1.22 1\n"
    " H 1.10 1 122.0 1 0 0 2 1\n"
    " H 1.10 1 122.0 1 180.0 0 2 1 3\n"
    "\n";
// Tetrahedral ammonium, N-H 1.03 Angstrom, in Cartesian form.
const std::string AMMONIUM =
    " N  0 0 0 0 0 0\n"
    " H  0.594671 0  0.594671 0  0.594671 0\n"
    " H -0.594671 0 -0.594671 0  0.594671 0\n"
    " H -0.594671 0  0.594671 0 -0.594671 0\n"
    " H  0.594671 0 -0.594671 0 -0.594671 0\n"
    "\n";

std::string job(const std::string& keywords, const std::string& geometry, const std::string& title = " ESP TEST") {
    return keywords + "\n" + title + "\n\n" + geometry;
}

struct EspTable {
    std::vector<std::string> symbols;
    std::vector<double> charges, scaled;  // scaled: empty for one column
    int points = -1;
    bool hasDipole = false;
    double dipole[4] = {0, 0, 0, 0};  // X, Y, Z, TOTAL of the point charges
};

// The k-th (1-based) table of fitted charges of the listing; charges empty when none.
EspTable espTable(const std::string& listing, int k = 1) {
    EspTable t;
    const Lines lines = linesOf(listing);
    size_t i = 0;
    for (int seen = 0; i < lines.size(); ++i)
        if (lines[i] == "            ELECTROSTATIC POTENTIAL CHARGES" && ++seen == k) break;
    for (; i < lines.size() && lines[i].find("ATOM NO.    TYPE    CHARGE") == std::string::npos; ++i)
        if (lines[i].find("TIME TO CALCULATE ESP") != std::string::npos) return t;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
        std::istringstream in(lines[i]);
        int atom = 0;
        std::string symbol;
        double q = 0.0, s = 0.0;
        in >> atom >> symbol >> q;
        t.symbols.push_back(symbol);
        t.charges.push_back(q);
        if (in >> s) t.scaled.push_back(s);
    }
    for (; i < lines.size() && lines[i].find("TIME TO CALCULATE ESP") == std::string::npos; ++i) {
        if (lines[i].find("THE NUMBER OF POINTS IS:") != std::string::npos) t.points = std::stoi(lines[i].substr(40));
        if (lines[i] == "     DIPOLE MOMENT EVALUATED FROM THE POINT CHARGES" && i + 3 < lines.size()) {
            std::istringstream in(lines[i + 3]);
            in >> t.dipole[0] >> t.dipole[1] >> t.dipole[2] >> t.dipole[3];
            t.hasDipole = true;
        }
    }
    return t;
}

// The SUM line of the dipole of the final results: X, Y, Z, TOTAL.
std::vector<double> listingDipole(const std::string& listing) {
    const size_t at = listing.find("\n SUM ");
    std::istringstream in(listing.substr(at + 5, 60));
    std::vector<double> d(4);
    for (double& x : d) in >> x;
    return d;
}

double sum(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s;
}

// Printed charges carry four decimals: their sum may be off by half a unit of the last digit per atom.
double roundingOfSum(size_t atoms) { return 0.5e-4 * atoms + 1e-12; }

TEST(EspDecks, ChargesOfEveryMethodAddUpToTheMoleculesCharge) {
    const struct {
        const char* name;
        std::string geometry;
        const char* charge;
        double total;
    } molecules[] = {{"water", WATER_DECK, "", 0.0}, {"formaldehyde", FORMALDEHYDE, "", 0.0}, {"ammonium", AMMONIUM, " CHARGE=1", 1.0}};
    const char* methods[] = {"", " AM1", " PM3", " MINDO/3"};
    for (const auto& m : molecules)
        for (const char* method : methods) {
            SCOPED_TRACE(std::string(m.name) + method);
            const RunResult r = runDeck(job(std::string(" 1SCF ESP") + method + m.charge, m.geometry));
            ASSERT_EQ(r.status, 0) << r.listing;
            const EspTable t = espTable(r.listing);
            ASSERT_FALSE(t.charges.empty()) << r.listing;
            EXPECT_NEAR(sum(t.charges), m.total, roundingOfSum(t.charges.size()));
            EXPECT_EQ(t.scaled.empty(), std::string(method) != "") << "a scaled column for MNDO only";
            EXPECT_GT(t.points, 100);
            EXPECT_EQ(t.hasDipole, m.total == 0.0);
            if (std::string(m.name) == "water") {
                EXPECT_LT(t.charges[0], 0.0);
                EXPECT_GT(t.charges[1], 0.0);
                EXPECT_NEAR(t.charges[1], t.charges[2], 0.01);
            }
            if (std::string(m.name) == "water" && std::string(method).empty()) {
                // The slope 1.422 aims at potential charges of 6-31G* quality, about -0.8 on O.
                EXPECT_GT(t.scaled[0], -1.0);
                EXPECT_LT(t.scaled[0], -0.6);
                for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(t.scaled[i], 1.422 * t.charges[i], 1e-4);
            }
        }
}

TEST(EspDecks, DipoleConstraintsReproduceTheDipoleOfTheListing) {
    for (const std::string& geometry : {WATER_DECK, FORMALDEHYDE}) {
        const RunResult r = runDeck(job(" 1SCF ESP DIPOLE", geometry));
        ASSERT_EQ(r.status, 0) << r.listing;
        EXPECT_NE(r.listing.find("\n            DIPOLE CONSTRAINTS WILL BE USED\n"), std::string::npos);
        const EspTable t = espTable(r.listing);
        ASSERT_TRUE(t.hasDipole) << r.listing;
        const std::vector<double> d = listingDipole(r.listing);
        // Both printed: the listing to 3 decimals, the point charges to 4.
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(t.dipole[c], d[c], 0.5e-3 + 0.5e-4) << c;
        EXPECT_NEAR(sum(t.charges), 0.0, roundingOfSum(t.charges.size()));
    }
}

TEST(EspDecks, ChargedMoleculeDropsTheDipoleConstraints) {
    const RunResult r = runDeck(job(" 1SCF ESP DIPOLE CHARGE=1", AMMONIUM));
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_TRUE(hasBlock(linesOf(r.listing), {"", "              DIPOLE CONSTRAINTS NOT USED",
                                              "                    CHARGED MOLECULE", ""}));
    EXPECT_EQ(r.listing.find("DIPOLE CONSTRAINTS WILL BE USED"), std::string::npos);
    const EspTable t = espTable(r.listing);
    EXPECT_FALSE(t.hasDipole);
    EXPECT_NEAR(sum(t.charges), 1.0, roundingOfSum(t.charges.size()));
    // Tetrahedral: four equal hydrogens, to the sampling of the shells.
    for (int i = 2; i <= 4; ++i) EXPECT_NEAR(t.charges[i], t.charges[1], 0.002);
}

TEST(EspDecks, SymavgAndSlope) {
    // "SYMAVG" also reads a block of symmetry relations after the geometry: here an empty one.
    const RunResult r = runDeck(job(" 1SCF ESP SYMAVG SLOPE=1.0", WATER_DECK + "\n"));
    ASSERT_EQ(r.status, 0) << r.listing;
    const EspTable fitted = espTable(r.listing);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(fitted.scaled[i], fitted.charges[i]);
    const size_t at = r.listing.find("    SYMMETRY EQUIVALENT ATOMS");
    ASSERT_NE(at, std::string::npos) << r.listing;
    const EspTable averaged = espTable("            ELECTROSTATIC POTENTIAL CHARGES\n" + r.listing.substr(at));
    ASSERT_EQ(averaged.charges.size(), 3u);
    EXPECT_EQ(averaged.charges[1], averaged.charges[2]);
    EXPECT_NEAR(averaged.charges[1], 0.5 * (fitted.charges[1] + fitted.charges[2]), 1e-4);
    EXPECT_EQ(averaged.charges[0], fitted.charges[0]);
}

TEST(EspDecks, LaterJobsAndTheMullikenAnalysisGiveTheChargesOfALoneJob) {
    const RunResult alone = runDeck(job(" 1SCF ESP", WATER_DECK));
    ASSERT_EQ(alone.status, 0) << alone.listing;
    const EspTable a = espTable(alone.listing);
    const RunResult many = runDeck(job(" 1SCF ESP AM1", FORMALDEHYDE) + job(" 1SCF", AMMONIUM) + job(" 1SCF ESP", WATER_DECK));
    ASSERT_EQ(many.status, 0) << many.listing;
    const EspTable b = espTable(many.listing, 2);
    EXPECT_EQ(b.charges, a.charges);
    EXPECT_EQ(b.points, a.points);
    // The Mulliken analysis of the final results leaves the SCF orbitals and densities as it
    // found them.
    const RunResult mulliken = runDeck(job(" 1SCF MULLIK ESP", WATER_DECK));
    ASSERT_EQ(mulliken.status, 0) << mulliken.listing;
    ASSERT_NE(mulliken.listing.find("MULLIKEN POPULATION ANALYSIS"), std::string::npos) << mulliken.listing;
    EXPECT_EQ(espTable(mulliken.listing).charges, a.charges);
}

TEST(EspDecks, RestartFromTheDumpGivesTheSameCharges) {
    const RunResult first = runDeck(job(" 1SCF ESP", FORMALDEHYDE));
    ASSERT_EQ(first.status, 0) << first.listing;
    ASSERT_TRUE(first.hasFile("ESP.DUMP"));
    const std::string dump = first.file("ESP.DUMP");
    const RunResult again = runDeck(job(" 1SCF ESP ESPRST", FORMALDEHYDE), {{"ESP.DUMP", dump}});
    ASSERT_EQ(again.status, 0) << again.listing;
    EXPECT_EQ(espTable(again.listing).charges, espTable(first.listing).charges);
    // No point is left to do: no progress line of either stage.
    EXPECT_EQ(again.listing.find("DUMPED:"), std::string::npos);

    const RunResult other = runDeck(job(" 1SCF ESP ESPRST", WATER_DECK), {{"ESP.DUMP", dump}});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.listing.find(" THE DUMP FILE ESP.DUMP DOES NOT FIT THIS ELECTROSTATIC POTENTIAL"), std::string::npos)
        << other.listing;
    const RunResult none = runDeck(job(" 1SCF ESP ESPRST", WATER_DECK));
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.listing.find("(\"ESPRST\") NEEDS THE DUMP FILE ESP.DUMP"), std::string::npos) << none.listing;
}

TEST(EspDecks, PotentialFileHoldsEachJobsPointsInBohr) {
    const RunResult r = runDeck(job(" 1SCF ESP POTWRT", WATER_DECK) + job(" 1SCF ESP POTWRT NSURF=1", WATER_DECK));
    ASSERT_EQ(r.status, 0) << r.listing;
    const Lines lines = linesOf(r.file("FOR021"));
    const int first = espTable(r.listing, 1).points, second = espTable(r.listing, 2).points;
    ASSERT_EQ(static_cast<int>(lines.size()), first + second + 2);
    char count[8];
    std::snprintf(count, sizeof count, "%5d", first);
    EXPECT_EQ(lines[0], count);
    std::snprintf(count, sizeof count, "%5d", second);
    EXPECT_EQ(lines[first + 1], count);
    for (int k = 1; k <= first; ++k) {
        const std::string& l = lines[k];
        ASSERT_EQ(l.size(), 65u) << l;
        for (int f = 0; f < 4; ++f) EXPECT_EQ(l.substr(1 + 16 * f + 16 - 4, 1), "E") << l;
    }
    // The first point: the north pole of the oxygen's first shell, 1.4 x 1.4 Angstrom above it.
    std::istringstream in(lines[1]);
    double V = 1e9, x = 1.0, y = 1.0, z = 0.0;
    in >> V >> x >> y >> z;
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_NEAR(z, 1.96 / 0.529167, 1e-6);
}

TEST(EspDecks, PotentialFileFromBeforeTheRunIsNeverTouched) {
    const std::string old = "AN EARLIER POTENTIAL FILE\n   12\n";
    const RunResult r = runDeck(job(" 1SCF ESP POTWRT", WATER_DECK) + job(" 1SCF ESP", WATER_DECK), {{"FOR021", old}});
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(r.file("FOR021"), old);
    EXPECT_NE(r.listing.find(" ELECTROSTATIC POTENTIAL CHARGES NOT CALCULATED:\n THE POTENTIAL FILE FOR021 EXISTS ALREADY"),
              std::string::npos)
        << r.listing;
    EXPECT_FALSE(espTable(r.listing, 1).charges.empty()) << "the second job fits its charges";
    EXPECT_EQ(occurrences(r.listing, " == QUORB DONE =="), 2);
}

TEST(EspDecks, WilliamsGrid) {
    const RunResult r = runDeck(job(" 1SCF ESP WILLIAMS NSURF=0", WATER_DECK));
    ASSERT_EQ(r.status, 0) << r.listing;
    const EspTable t = espTable(r.listing);
    EXPECT_GT(t.points, 300);
    EXPECT_NEAR(sum(t.charges), 0.0, roundingOfSum(3));
}

TEST(EspDecks, HostileDecksEndWithAMessage) {
    // Sixty hydrogens in thirty molecules on a 5 x 3 x 2 lattice: 64 rows in the bordered matrix.
    std::string hydrogens;
    for (int m = 0; m < 30; ++m) {
        const double x = 3.0 * (m % 5), y = 3.0 * ((m / 5) % 3), z = 3.0 * (m / 15);
        for (double dz : {0.0, 0.74}) {
            char line[96];
            std::snprintf(line, sizeof line, " H %.3f 0 %.3f 0 %.3f 0\n", x, y, z + dz);
            hydrogens += line;
        }
    }
    hydrogens += "\n";
    // The keyword echo explains no "DEN=": decks that give it also give "DEBUG".
    const struct {
        const char* name;
        std::string deck;
        int status;
        const char* line;  // a line of the listing
    } cases[] = {
        {"no point per atom", job(" 1SCF ESP DEBUG DEN=0.01", WATER_DECK), 1, "\n VECTOR LENGTH OF ZERO IN SURFAC\n"},
        {"a negative density", job(" 1SCF ESP DEBUG DEN=-1", WATER_DECK), 1, "\n VECTOR LENGTH OF ZERO IN SURFAC\n"},
        {"one point per atom", job(" 1SCF ESP DEBUG DEN=0.03 NSURF=1", WATER_DECK), 0, "NO CHARGES CAN BE FITTED: THERE ARE"},
        {"no shell", job(" 1SCF ESP NSURF=0", WATER_DECK), 0,
         "NO CHARGES CAN BE FITTED: THERE ARE     0 POINTS FOR  3 ATOMS"},
        {"too many points", job(" 1SCF ESP DEBUG NSURF=60 DEN=100", WATER_DECK), 1,
         "\n\nERROR - TO MANY POINTS GENERATED IN SURFAC\n    REDUCE NSURF, SCALE, DEN, OR SCINCR\n"},
        {"sixty atoms with the dipole", job(" 1SCF ESP DEBUG GEO-OK DIPOLE DEN=0.5 NSURF=1 STO3G", hydrogens), 0,
         "DIPOLE MOMENT EVALUATED FROM THE POINT CHARGES"},
        {"a sparkle", job(" 1SCF ESP", " O 0 0 0 0 0 0\n H 0.96 0 0 0 0 0\n H -0.2404 0 0.9294 0 0 0\n + 3 0 3 0 0 0\n\n"), 0,
         " ELECTROSTATIC POTENTIAL CHARGES NOT CALCULATED:\n ATOM  4 ( +) LIES OUTSIDE THE GAUSSIAN BASIS OF THE POTENTIAL FIT\n"},
        {"a polymer", job(" 1SCF ESP", " C 0 0 0 0 0 0\n C 1.5 0 0 0 0 0\n Tv 2.5 0 0 0 0 0\n\n"), 0,
         " ELECTROSTATIC POTENTIAL CHARGES NOT CALCULATED:\n A POLYMER (TRANSLATION VECTOR) LIES OUTSIDE THE POTENTIAL FIT\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runDeck(c.deck);
        EXPECT_EQ(r.status, c.status) << r.listing;
        EXPECT_NE(r.listing.find(c.line), std::string::npos) << r.listing;
        if (c.status == 0) {
            EXPECT_NE(r.listing.find(" == QUORB DONE =="), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace quorb::test

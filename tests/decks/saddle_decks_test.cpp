// Whole runs of the saddle-point search ("SADDLE") on the inversion of ammonia, from the pyramid
// (X-N-H 112 degrees about a dummy atom on the axis) to its mirror image (68 degrees): the best
// estimate is planar, its heat that of an optimisation with the angle held at 90 degrees and
// above the pyramidal minimum, in internal coordinates with symmetry relations and in the
// Cartesian form (" XYZ"); a search stopped by its time limit prints a deck that runs to the
// same estimate; second geometries that do not fit are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

// The bar stops within 0.01 of the other structure, in Angstrom and radians mixed: the estimate
// lies within a few tenths of a degree of the saddle, and a heat so close to the top of the
// barrier differs from the constrained optimum by less than this.
constexpr double NEAR_THE_SADDLE = 0.3;  // kcal/mol
constexpr double PLANAR = 1.0;           // degrees

// Ammonia about a dummy atom on its axis, the three H tied by symmetry relations.
std::string ammonia(const std::string& angle, const std::string& flags = "1") {
    return " XX\n"
           " N  1.0 0\n"
           " H  1.0 1 " + angle + " " + flags + "   0.0 0  2 1 0\n"
           " H  1.0 0 " + angle + " 0 120.0 0  2 1 3\n"
           " H  1.0 0 " + angle + " 0 240.0 0  2 1 3\n\n";
}
const std::string RELATIONS = " 3 1 4 5\n 3 2 4 5\n\n";

// Every coordinate of the H atoms flagged, for the Cartesian form.
std::string ammoniaAllFlagged(const std::string& angle) {
    return " XX\n"
           " N  1.0 0\n"
           " H  1.0 1 " + angle + " 1   0.0 0  2 1 0\n"
           " H  1.0 1 " + angle + " 1 120.0 1  2 1 3\n"
           " H  1.0 1 " + angle + " 1 240.0 1  2 1 3\n\n";
}

std::string saddleDeck(const std::string& keywords) {
    return " MNDO SADDLE SYM " + keywords + "\n ammonia inversion\n\n" + ammonia("112.0") + RELATIONS + ammonia("68.0");
}

// The X-N-H angle of the last final results (the table's angle of atom 3).
double lastAngle(const std::string& listing) {
    const size_t at = listing.rfind("      3      H   ");
    if (at == std::string::npos) return std::nan("");
    std::istringstream in(listing.substr(at + 17));
    double bond = 0.0, angle = 0.0;
    std::string star;
    in >> bond >> star >> angle;
    return angle;
}

// How far N stands out of the plane of the three H in the last Cartesian coordinates, as the
// angle between an N-H bond and that plane (degrees).
double pyramidality(const std::string& listing) {
    const size_t head = listing.rfind("    NO.       ATOM               X         Y         Z");
    if (head == std::string::npos) return std::nan("");
    std::istringstream in(listing.substr(head));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    double xyz[4][3];
    for (auto& atom : xyz) {
        std::getline(in, line);
        std::istringstream fields(line);
        int number = 0;
        std::string symbol;
        fields >> number >> symbol >> atom[0] >> atom[1] >> atom[2];
    }
    double u[3], v[3], n[3], d[3];
    for (int c = 0; c < 3; ++c) {
        u[c] = xyz[2][c] - xyz[1][c];
        v[c] = xyz[3][c] - xyz[1][c];
        d[c] = xyz[0][c] - xyz[1][c];
    }
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double dd = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double out = std::abs(n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / nn;
    return std::asin(out / dd) * 180.0 / std::acos(-1.0);
}

// The constrained optimisation (angle held at 90) and the pyramidal minimum.
struct References {
    double planar = 0.0, minimum = 0.0;
};
References references() {
    const RunResult r = runDeck(" MNDO SYM\n planar ammonia\n\n" + ammonia("90.0", "0") + RELATIONS +
                                " MNDO SYM\n pyramidal ammonia\n\n" + ammonia("112.0") + RELATIONS);
    EXPECT_EQ(r.status, 0) << r.listing;
    const std::vector<double> heats = numbersAfter(r.listing, "FINAL HEAT OF FORMATION =");
    EXPECT_EQ(heats.size(), 2u);
    return heats.size() == 2 ? References{heats[0], heats[1]} : References{};
}

TEST(SaddleDecks, AmmoniaInversionEstimateIsPlanarAtTheTopOfTheBarrier) {
    const References ref = references();
    ASSERT_GT(ref.planar, ref.minimum);
    struct Case {
        const char* name;
        std::string deck;
    };
    const Case cases[] = {
        {"internal coordinates with symmetry relations", saddleDeck("")},
        {"Cartesian form", " MNDO SADDLE XYZ\n ammonia inversion\n\n" + ammoniaAllFlagged("112.0") +
                               ammoniaAllFlagged("68.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runDeck(c.deck);
        ASSERT_EQ(r.status, 0) << r.listing;
        EXPECT_NE(r.listing.find(" BEST ESTIMATE GEOMETRY OF THE TRANSITION STATE"), std::string::npos);
        const std::vector<double> heats = numbersAfter(r.listing, "FINAL HEAT OF FORMATION =");
        ASSERT_EQ(heats.size(), 2u) << "the last structure and the best estimate";
        EXPECT_NEAR(heats[1], ref.planar, NEAR_THE_SADDLE);
        EXPECT_GT(heats[1], ref.minimum + 1.0);
        EXPECT_LT(pyramidality(r.listing), PLANAR);
        const std::vector<double> c1 = numbersAfter(r.listing, " C1=");
        ASSERT_EQ(c1.size(), 1u);
        EXPECT_GE(c1[0], 0.0);
        EXPECT_LE(c1[0], 1.0);
    }
}

TEST(SaddleDecks, DeckPrintedAtATimeOutRunsToTheSameEstimate) {
    const RunResult whole = runDeck(saddleDeck(""));
    ASSERT_EQ(whole.status, 0);
    const std::vector<double> reference = numbersAfter(whole.listing, "FINAL HEAT OF FORMATION =");
    ASSERT_EQ(reference.size(), 2u);

    const RunResult cut = runDeck(saddleDeck("T=0"));
    ASSERT_EQ(cut.status, 0) << "an orderly end after the time limit";
    EXPECT_EQ(cut.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
    const size_t from = cut.listing.find("FOR RESTARTING THE CALCULATION");
    const size_t to = cut.listing.find("CALCULATION TERMINATED HERE");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The deck: after the heading and three blank lines, up to the closing line.
    Lines lines = linesOf(cut.listing.substr(from, to - from));
    ASSERT_GT(lines.size(), 8u);
    std::string deck;
    for (size_t k = 4; k + 1 < lines.size(); ++k) {
        std::string line = lines[k];
        const size_t t = line.find(" T=0");
        if (t != std::string::npos) line.erase(t, 4);  // given more time
        deck += line + "\n";
    }
    EXPECT_EQ(deck.rfind(" MNDO SADDLE SYM", 0), 0u) << deck;
    const RunResult again = runDeck(deck);
    ASSERT_EQ(again.status, 0) << deck << again.listing;
    const std::vector<double> heats = numbersAfter(again.listing, "FINAL HEAT OF FORMATION =");
    ASSERT_EQ(heats.size(), 2u) << again.listing;
    EXPECT_NEAR(heats[1], reference[1], NEAR_THE_SADDLE);
    EXPECT_NEAR(lastAngle(again.listing), 90.0, PLANAR);
}

TEST(SaddleDecks, SecondGeometriesThatDoNotFitAreRefused) {
    const std::string head = " MNDO SADDLE SYM\n ammonia inversion\n\n" + ammonia("112.0") + RELATIONS;
    std::string missingAtom = ammonia("68.0");
    missingAtom.erase(missingAtom.rfind(" H  1.0 0"));
    missingAtom += "\n";
    std::string carbon = ammonia("68.0");
    carbon.replace(carbon.find(" N  1.0"), 7, " C  1.0");
    std::string otherPartner = ammonia("68.0");
    otherPartner.replace(otherPartner.rfind("2 1 3"), 5, "2 1 4");
    struct Case {
        const char* name;
        std::string deck;
        int status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"identical geometries", head + ammonia("112.0"), 1,
         {"      BOTH GEOMETRIES ARE IDENTICAL", "      A SADDLE CALCULATION INVOLVES A REACTANT AND A PRODUCT",
          "      THESE MUST BE DIFFERENT GEOMETRIES"}},
        {"an atom missing: the job ends without results", head + missingAtom, 0,
         {"           NUMBER OF ATOMS IN SECOND SYSTEM IS INCORRECT", "",
          " NUMBER OF ATOMS IN FIRST  SYSTEM =   4", " NUMBER OF ATOMS IN SECOND SYSTEM =   3"}},
        {"another element", head + carbon, 1,
         {"          ERRORS DETECTED IN ELEMENTS", " FOR ATOM  2 THE ELEMENTS ARE DIFFERENT:          C AND  N",
          "           CORRECT BEFORE RESUBMISSION"}},
        {"another connectivity", head + otherPartner, 1,
         {"          ERRORS DETECTED IN CONNECTIVITY", " FOR ATOM  5 THE DIHEDRAL LABELS ARE DIFFERENT:    4 AND  3",
          "           CORRECT BEFORE RESUBMISSION"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runDeck(c.deck);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(hasBlock(linesOf(r.listing), c.lines)) << r.listing;
        EXPECT_EQ(r.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
        EXPECT_EQ(r.listing.find("BAR SHORTENED"), std::string::npos) << "the search never starts";
    }
}

}  // namespace
}  // namespace quorb::test

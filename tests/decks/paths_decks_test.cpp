// Whole runs of the scan drivers on real molecules, each checked against separate optimisations
// with the scanned coordinates fixed (flag 0) in jobs of the same deck: a 3 x 3 water grid (one
// O-H bond, the H-O-H angle) in its table, its archive and its grid heats file; the ethane
// H-C-C-H torsion profile by fixed steps, with the three-fold and mirror symmetry of the torsion;
// a listed-point path and the notice of an extrapolation that strays too far.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

// Two optimisations of the same point that started from different geometries end within the
// optimiser's convergence of each other; with "PRECISE" well within this.
constexpr double SAME_OPTIMUM = 0.01;
// The tables print two decimals.
constexpr double PRINTED_TWO_DECIMALS = 0.005;

std::vector<double> numbersOf(const std::string& line) {
    std::vector<double> values;
    std::istringstream in(line);
    for (double v; in >> v;) values.push_back(v);
    return values;
}

// The lines after the first line holding the label, up to the first empty (or blank) line.
std::vector<std::string> blockAfter(const std::string& text, const std::string& label, size_t skip) {
    const Lines lines = linesOf(text);
    std::vector<std::string> block;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].find(label) == std::string::npos) continue;
        for (size_t j = k + 1 + skip; j < lines.size() && lines[j].find_first_not_of(' ') != std::string::npos; ++j)
            block.push_back(lines[j]);
        break;
    }
    return block;
}

// One job of a water deck: the bond of the second H and the angle fixed or flagged.
std::string waterJob(const std::string& keywords, const std::string& bond, const std::string& bondFlag,
                     const std::string& angle, const std::string& angleFlag) {
    return " " + keywords + "\n water\n\n O\n H  " + bond + " " + bondFlag + "\n H  0.96 1  " + angle + " " +
           angleFlag + "    0.0 0  1 2 0\n\n";
}

TEST(PathsDecks, WaterGridHeatsEqualNineFixedCoordinateOptimisations) {
    const double bonds[3] = {0.92, 0.96, 1.00};
    const double angles[3] = {100.0, 105.0, 110.0};
    std::string deck = waterJob("MNDO STEP1=0.04 STEP2=5 POINT1=3 POINT2=3", "0.92", "-1", "100.0", "-1");
    for (const double b : bonds)
        for (const double a : angles) deck += waterJob("MNDO", std::to_string(b), "0", std::to_string(a), "0");
    const RunResult r = runDeck(deck);
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::vector<double> separate = numbersAfter(r.listing, "FINAL HEAT OF FORMATION =");
    ASSERT_EQ(separate.size(), 9u) << "the grid prints no final results";

    const std::vector<std::string> table = blockAfter(r.listing, "WHOLE OF GRID, SUITABLE FOR PLOTTING", 1);
    const std::vector<std::string> archived = blockAfter(r.file("FOR012"), "TOTAL CPU TIME IN FLEPO :", 1);
    const Lines grid = linesOf(r.file("FOR020"));
    ASSERT_EQ(table.size(), 3u);
    ASSERT_EQ(archived.size(), 3u);
    ASSERT_EQ(grid.size(), 9u);
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> row = numbersOf(table[i]), archivedRow = numbersOf(archived[i]);
        ASSERT_EQ(row.size(), 3u);
        ASSERT_EQ(archivedRow.size(), 3u);
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE("bond " + std::to_string(bonds[i]) + ", angle " + std::to_string(angles[j]));
            const double reference = separate[i * 3 + j];
            EXPECT_NEAR(row[j], reference, SAME_OPTIMUM + PRINTED_TWO_DECIMALS);
            EXPECT_NEAR(archivedRow[j], reference, SAME_OPTIMUM + PRINTED_TWO_DECIMALS);
            // The grid heats file: the angle in radians, the bond, the heat (three decimals).
            const std::vector<double> line = numbersOf(grid[i * 3 + j]);
            ASSERT_EQ(line.size(), 3u);
            EXPECT_NEAR(line[0], angles[j] * std::acos(-1.0) / 180.0, 0.0005);
            EXPECT_NEAR(line[1], bonds[i], 0.0005);
            EXPECT_NEAR(line[2], reference, SAME_OPTIMUM + 0.0005);
        }
    }
}

// Ethane with the torsion H6-C2-C1-H3 as the reaction coordinate (flag of the torsion given); the
// dihedrals of H7 and H8 are measured from H6 (they turn with it) or, with "3", from H3 (they
// must be optimised to follow it).
std::string ethane(const std::string& keywords, const std::string& torsion, const std::string& flag,
                   const std::string& reference = "6") {
    return " " + keywords +
           "\n ethane\n\n"
           " C\n"
           " C  1.54 1\n"
           " H  1.10 1  110.0 1    0.0 0  1 2 0\n"
           " H  1.10 1  110.0 1  120.0 1  1 2 3\n"
           " H  1.10 1  110.0 1 -120.0 1  1 2 3\n"
           " H  1.10 1  110.0 1 " +
           torsion + " " + flag +
           "  2 1 3\n"
           " H  1.10 1  110.0 1  120.0 1  2 1 " + reference + "\n" +
           " H  1.10 1  110.0 1 -120.0 1  2 1 " + reference + "\n\n";
}

TEST(PathsDecks, EthaneTorsionProfileHasTheTorsionsSymmetryAndMatchesFixedTorsions) {
    std::string deck = ethane("MNDO PRECISE STEP=20 POINT=13", "0.0", "-1");
    for (int t = 0; t <= 240; t += 20) deck += ethane("MNDO PRECISE", std::to_string(t) + ".0", "0");
    const RunResult r = runDeck(deck);
    ASSERT_EQ(r.status, 0) << r.listing;
    // The point lines: " :", the torsion in degrees, the heat.
    std::vector<double> torsion, heat;
    for (const std::string& line : linesOf(r.listing))
        if (line.rfind(" :", 0) == 0) {
            const std::vector<double> v = numbersOf(line.substr(2));
            torsion.push_back(v.at(0));
            heat.push_back(v.at(1));
        }
    ASSERT_EQ(heat.size(), 13u);
    const std::vector<double> separate = numbersAfter(r.listing, "FINAL HEAT OF FORMATION =");
    ASSERT_EQ(separate.size(), 13u);
    for (size_t k = 0; k < 13; ++k) {
        SCOPED_TRACE(20 * k);
        EXPECT_NEAR(torsion[k], 20.0 * static_cast<double>(k), 1e-5);
        EXPECT_NEAR(heat[k], separate[k], SAME_OPTIMUM);
    }
    // Three-fold: heat(t) = heat(t + 120); mirror: heat(60 - x) = heat(60 + x).
    for (size_t k = 0; k + 6 < 13; ++k) EXPECT_NEAR(heat[k], heat[k + 6], SAME_OPTIMUM) << 20 * k;
    for (size_t x = 1; x <= 3; ++x) EXPECT_NEAR(heat[3 - x], heat[3 + x], SAME_OPTIMUM) << 20 * x;
    // Staggered (60) lies below eclipsed (0, 120) by the MNDO barrier: positive, under 3 kcal/mol.
    EXPECT_GT(heat[0] - heat[3], 0.5);
    EXPECT_LT(heat[0] - heat[3], 3.0);

    // The profile in blocks of 8 on the listing and the archive.
    for (const std::string& text : {r.listing, r.file("FOR012")}) {
        const size_t at = text.find("AND CORRESPONDING HEATS") != std::string::npos
                              ? text.find("AND CORRESPONDING HEATS")
                              : text.find("TOTAL CPU TIME IN FLEPO :");
        ASSERT_NE(at, std::string::npos);
        const Lines lines = linesOf(text.substr(at));
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(numbersOf(lines[2]).size(), 8u);
        EXPECT_EQ(numbersOf(lines[5]).size(), 5u);
        EXPECT_NEAR(numbersOf(lines[3]).at(3), heat[3], PRINTED_TWO_DECIMALS + 1e-9);
    }
}

TEST(PathsDecks, ListedPointPathHeatsEqualFixedCoordinateOptimisations) {
    // Hydrogen peroxide: the H-O-O-H torsion at 60 (the geometry's value), then 75, 150, 165.
    const auto peroxide = [](const std::string& keywords, const std::string& torsion, const std::string& flag) {
        return " " + keywords + "\n peroxide\n\n O\n O  1.30 1\n H  0.96 1  105.0 1    0.0 0  2 1 0\n H  0.96 1  105.0 1 " +
               torsion + " " + flag + "  1 2 3\n\n";
    };
    std::string deck = peroxide("MNDO", "60.0", "-1") + " 75 150 165\n\n";
    for (const char* t : {"60.0", "75.0", "150.0", "165.0"}) deck += peroxide("MNDO", t, "0");
    const RunResult r = runDeck(deck);
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::vector<double> heats = numbersAfter(r.listing, "FINAL HEAT OF FORMATION =");
    ASSERT_EQ(heats.size(), 8u) << "final results for each of the four points, then the four jobs";
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(heats[k], heats[k + 4], SAME_OPTIMUM) << "point " << k + 1;
    const std::vector<double> coordinates = numbersAfter(r.listing, "FOR REACTION COORDINATE =");
    ASSERT_GE(coordinates.size(), 4u);
    EXPECT_NEAR(coordinates[2], 150.0, 1e-4);
    EXPECT_NE(r.listing.find("                 REACTION COORDINATE =      75.0000  DEGREES   "), std::string::npos);
    EXPECT_NE(r.listing.find("                   REACTION COORDINATE =     150.0000  DEGREES   "), std::string::npos);
}

TEST(PathsDecks, ExtrapolationThatStraysTooFarIsReplacedByTheLastGeometry) {
    // Along the ethane torsion the other two H of the second methyl group follow the torsion (their
    // dihedrals measured from H3 are variables): the
    // straight-line start of the third point moves their dihedrals by one step, 30 degrees (0.52
    // radians, beyond the 0.2 limit) or 10 degrees (0.17 radians, within it).
    struct Case {
        const char* points;
        bool notice;
    };
    for (const Case c : {Case{" 30 60\n\n", true}, Case{" 10 20\n\n", false}}) {
        SCOPED_TRACE(c.points);
        const RunResult r = runDeck(ethane("MNDO", "0.0", "-1", "3") + c.points);
        ASSERT_EQ(r.status, 0) << r.listing;
        EXPECT_EQ(numbersAfter(r.listing, "FINAL HEAT OF FORMATION =").size(), 3u);
        const bool notice = r.listing.find(" GEOMETRY TOO UNSTABLE FOR EXTRAPOLATION TO BE USED\n"
                                           " - THE LAST GEOMETRY IS BEING USED TO START THE NEXT CALCULATION\n") !=
                            std::string::npos;
        EXPECT_EQ(notice, c.notice);
    }
}

}  // namespace
}  // namespace quorb::test

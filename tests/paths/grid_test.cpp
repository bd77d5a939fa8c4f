// The two-coordinate grid ("STEP1") on a model surface whose optimised heat at every point is a
// known function of the two held coordinates: the serpentine order of the points, every heat at
// its cell of the table, the archive and the grid heats file, the counts of points, the refusals,
// and a scan stopped for lack of time in a backward row and resumed with "RESTART".
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/paths_records.hpp"
#include "model_scan.hpp"
#include "scan_fixture.hpp"

namespace quorb::test {
namespace {

constexpr double RADIAN = 57.29577951307855;  // the grid's own degrees per radian
// The optimised heats are the surface's exact minima to the optimiser's convergence
// ("GNORM=0.01": well below 1e-4 kcal/mol on these wells); the table prints two decimals.
constexpr double PRINTED_TWO_DECIMALS = 0.005 + 1.0e-4;
constexpr double OPTIMISED = 1.0e-4;
// The same values reached through other sums of the same steps.
constexpr double SAME_VALUE = 1.0e-9;

// The heat at the optimised point: distinct in every cell (rows 5 apart, columns 3.49 apart).
double V(const std::vector<double>& h) { return 100.0 * h[0] + 20.0 * h[1]; }

ModelScan gridModel(bool movingCentre = true) {
    ModelScan m;
    m.held = {{1, 2}, {2, 3}};  // the O bond, the first H's angle
    m.V = V;
    m.movingCentre = movingCentre;
    return m;
}

std::vector<std::string> gridDeck(const std::string& keywords) {
    std::vector<std::string> deck = {" MNDO NOLOG GNORM=0.01 LET " + keywords, " model grid", ""};
    for (const std::string& line : modelGeometry("-1", "-1")) deck.push_back(line);
    return deck;
}

struct Point {
    double first, second, heat;  // listing units (Angstrom, degrees), kcal/mol
};

std::vector<Point> pointLines(const ScanRun& r) {
    std::vector<Point> points;
    for (const std::string& line : r.listing)
        if (line.rfind(" :", 0) == 0) {
            const std::vector<double> v = fields(line, 16, 2);
            points.push_back({v.at(0), v.at(1), v.at(2)});
        }
    return points;
}

// The rows of the table: the lines after the heading and its blank line, up to the next blank.
std::vector<std::vector<double>> tableRows(const std::vector<std::string>& lines, size_t from) {
    std::vector<std::vector<double>> rows;
    for (size_t k = from; k < lines.size() && !lines[k].empty() && lines[k] != " "; ++k)
        rows.push_back(fields(lines[k], 7));
    return rows;
}

std::vector<std::vector<double>> listingTable(const ScanRun& r) {
    for (size_t k = 0; k < r.listing.size(); ++k)
        if (r.listing[k].find("WHOLE OF GRID, SUITABLE FOR PLOTTING") != std::string::npos)
            return tableRows(r.listing, k + 2);
    return {};
}

// Two tables of the same grid; the optimised heats may differ in the last digits, so a printed
// value may round the other way.
void expectSameTable(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size());
        for (size_t j = 0; j < a[i].size(); ++j) EXPECT_NEAR(a[i][j], b[i][j], 0.01 + OPTIMISED) << i << "," << j;
    }
}

TEST_F(ScanJob, GridVisitsThePointsInSerpentineOrderAndFilesEachHeatAtItsCell) {
    std::ofstream(folder() / "FOR012") << "EARLIER ARCHIVE\n";
    ModelScan m = gridModel();
    const ScanRun r = run(gridDeck("STEP1=0.05 STEP2=10 POINT1=3 POINT2=3"), m.body());
    ASSERT_FALSE(r.stopped) << r.listing.back();

    // Rows along the first coordinate, the second running 1 2 3, 3 2 1, 1 2 3.
    const std::vector<Point> points = pointLines(r);
    ASSERT_EQ(points.size(), 9u);
    const int columns[9] = {1, 2, 3, 3, 2, 1, 1, 2, 3};
    for (size_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(k + 1);
        const double bond = 1.20 + 0.05 * static_cast<double>(k / 3);
        const double angle = 120.0 + 10.0 * (columns[k] - 1);
        EXPECT_NEAR(points[k].first, bond, 1e-5);
        EXPECT_NEAR(points[k].second, angle, 1e-5);
        EXPECT_NEAR(points[k].heat, V({bond, angle / RADIAN}), OPTIMISED);
    }

    // Table, archive and grid heats file: heat (i, j) at the i-th bond and the j-th angle.
    const std::vector<std::vector<double>> table = listingTable(r);
    ASSERT_EQ(table.size(), 3u);
    const std::vector<std::string> archive = fileLines("FOR012aa");
    ASSERT_GE(archive.size(), 3u);
    EXPECT_EQ(archive[0], " ARCHIVE FILE FOR GRID CALCULATION");
    EXPECT_EQ(archive[1], "GRID OF HEATS");
    EXPECT_EQ(file("FOR012"), "EARLIER ARCHIVE\n") << "an existing archive is never overwritten";
    size_t at = 0;
    while (at < archive.size() && archive[at].find("TOTAL CPU TIME IN FLEPO :") == std::string::npos) ++at;
    const std::vector<std::vector<double>> archived = tableRows(archive, at + 2);
    const std::vector<std::string> grid = fileLines("FOR020");
    ASSERT_EQ(grid.size(), 9u);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            SCOPED_TRACE("cell " + std::to_string(i) + "," + std::to_string(j));
            const double bond = 1.20 + 0.05 * (i - 1);
            const double angle = (120.0 + 10.0 * (j - 1)) / RADIAN;
            const double heat = V({bond, angle});
            ASSERT_EQ(table[i - 1].size(), 3u);
            EXPECT_NEAR(table[i - 1][j - 1], heat, PRINTED_TWO_DECIMALS);
            EXPECT_NEAR(archived.at(i - 1).at(j - 1), heat, PRINTED_TWO_DECIMALS);
            // The grid heats file: the second coordinate, then the first, in radians.
            const std::vector<double> line = fields(grid[(i - 1) * 3 + (j - 1)], 9);
            EXPECT_NEAR(line.at(0), angle, 0.0005);
            EXPECT_NEAR(line.at(1), bond, 0.0005);
            EXPECT_NEAR(line.at(2), heat, 0.0005 + OPTIMISED);
        }
}

TEST_F(ScanJob, GridWithNegativeStepsScansFromTheFarEndAndPrintsTheSameTable) {
    ModelScan up = gridModel();
    const ScanRun a = run(gridDeck("STEP1=0.05 STEP2=10 POINT1=3 POINT2=4"), up.body());
    const std::vector<std::string> gridUp = fileLines("FOR020");
    ModelScan down = gridModel();
    const ScanRun b = run(gridDeck("STEP1=-0.05 STEP2=-10 POINT1=3 POINT2=4"), down.body());
    ASSERT_FALSE(a.stopped);
    ASSERT_FALSE(b.stopped);
    // The scan starts at the far end of both coordinates ...
    const std::vector<Point> points = pointLines(b);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_NEAR(points.front().first, 1.30, 1e-5);
    EXPECT_NEAR(points.front().second, 150.0, 1e-5);
    EXPECT_NEAR(points.back().first, 1.20, 1e-5);
    // ... yet the table and the grid heats file run upward, as for positive steps.
    expectSameTable(listingTable(b), listingTable(a));
    const std::vector<std::string> gridDown = fileLines("FOR020");
    ASSERT_EQ(gridDown.size(), gridUp.size());
    for (size_t k = 0; k < gridUp.size(); ++k) {
        const std::vector<double> u = fields(gridUp[k], 9), d = fields(gridDown[k], 9);
        for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(d.at(j), u.at(j), 0.0015) << gridUp[k] << " / " << gridDown[k];
    }
}

TEST_F(ScanJob, GridPointCounts) {
    struct Case {
        const char* name;
        std::string keywords;
        int N1, N2;
    };
    const Case cases[] = {
        {"no counts: 11 x 11", "STEP1=0.01 STEP2=1", 11, 11},
        {"MAX: 23 x 23 whatever POINT1 says", "STEP1=0.01 STEP2=1 MAX POINT1=3", 23, 23},
        {"POINT1=-5.7: 5 rows", "STEP1=0.01 STEP2=1 POINT1=-5.7 POINT2=2", 5, 2},
        {"no columns: nothing optimised", "STEP1=0.01 STEP2=1 POINT1=3 POINT2=0", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelScan m = gridModel(false);
        const ScanRun r = run(gridDeck(c.keywords), m.body());
        ASSERT_FALSE(r.stopped) << r.listing.back();
        EXPECT_EQ(static_cast<int>(pointLines(r).size()), c.N1 * c.N2);
        const std::vector<std::vector<double>> table = listingTable(r);
        // Rows of more than 11 values go on over further lines.
        const int linesPerRow = (c.N2 + 10) / 11;
        EXPECT_EQ(static_cast<int>(table.size()), c.N1 * linesPerRow);
        for (size_t k = 0; k < table.size(); ++k)
            EXPECT_EQ(static_cast<int>(table[k].size()), std::min(11, c.N2 - 11 * static_cast<int>(k % linesPerRow)));
        EXPECT_EQ(static_cast<int>(fileLines("FOR020").size()), c.N1 * c.N2);
        if (c.N1 * c.N2 > 0) {
            // The last cell: the high ends of both coordinates.
            EXPECT_NEAR(table.back().back(), V({1.20 + 0.01 * (c.N1 - 1), (120.0 + (c.N2 - 1)) / RADIAN}),
                        PRINTED_TWO_DECIMALS);
        }
    }
}

TEST_F(ScanJob, GridRefusesWhatItCannotScan) {
    struct Case {
        const char* name;
        std::string keywords;
        std::string angleFlag;
        std::string message;
    };
    const Case cases[] = {
        {"one coordinate flagged", "STEP1=0.05 STEP2=10", "1", "NEEDS TWO DIFFERENT COORDINATES"},
        {"24 points", "STEP1=0.05 STEP2=10 POINT1=24", "-1", "A GRID HAS AT MOST 23 POINTS ALONG EACH COORDINATE"},
        {"zero step", "STEP1=0 STEP2=10", "-1", "THE STEPS OF A GRID (STEP1, STEP2) MUST NOT BE ZERO"},
        {"no STEP2", "STEP1=0.05 POINT2=3", "-1", "A GRID CALCULATION NEEDS \"STEP2\" AS WELL AS \"STEP1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> deck = {" MNDO NOLOG " + c.keywords, " refused grid", ""};
        for (const std::string& line : modelGeometry("-1", c.angleFlag)) deck.push_back(line);
        ModelScan m = gridModel(false);
        const ScanRun r = run(deck, m.body());
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.status, STATUS_ERROR);
        EXPECT_TRUE(r.has(c.message));
        EXPECT_TRUE(m.evaluations.empty());
    }
}

TEST_F(ScanJob, GridStoppedInABackwardRowResumesThereGoingBackward) {
    const std::string keywords = "STEP1=0.05 STEP2=10 POINT1=3 POINT2=5";
    ModelScan whole = gridModel();
    const ScanRun reference = run(gridDeck(keywords), whole.body());
    ASSERT_FALSE(reference.stopped);
    const std::vector<Point> all = pointLines(reference);
    ASSERT_EQ(all.size(), 15u);

    // Row 2 runs backward; its fourth point is point 9 of the scan. Time runs out two
    // evaluations into it.
    const std::vector<double> ninth = {all[8].first, all[8].second / RADIAN};
    const int at = firstEvaluationAt(whole, ninth, SAME_VALUE);
    ASSERT_GT(at, 0);
    ModelScan cut = gridModel();
    cut.afterEvaluation = [at](int count) {
        if (count == at + 2) TIMDMP.timeLeft = -1.0;
    };
    const ScanRun interrupted = run(gridDeck(keywords), cut.body());
    ASSERT_FALSE(interrupted.stopped);
    EXPECT_TRUE(interrupted.has("GRID STOPPED FOR LACK OF TIME AT POINT   9"));
    EXPECT_TRUE(interrupted.has("- - - - - - - TIME UP - - - - - - -"));
    EXPECT_FALSE(interrupted.has("WHOLE OF GRID")) << "the job ends at once";
    EXPECT_EQ(pointLines(interrupted).size(), 8u);
    EXPECT_EQ(IJLP.gridRow, 2);
    EXPECT_EQ(IJLP.gridScanDirection, -1);

    // The resumed run starts at point 9, computes no earlier point, and goes on backward.
    ModelScan resumed = gridModel();
    const ScanRun rest = run(gridDeck("RESTART " + keywords), resumed.body());
    ASSERT_FALSE(rest.stopped) << rest.listing.back();
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(resumed.evaluationsAt({all[k].first, all[k].second / RADIAN}, SAME_VALUE), 0) << "point " << k + 1;
    ASSERT_FALSE(resumed.evaluations.empty());
    EXPECT_NEAR(resumed.evaluations.front()[1], ninth[1], SAME_VALUE);
    const std::vector<Point> later = pointLines(rest);
    ASSERT_EQ(later.size(), 7u);
    for (size_t k = 0; k < later.size(); ++k) {
        SCOPED_TRACE(k + 9);
        EXPECT_NEAR(later[k].first, all[k + 8].first, 1e-5);
        EXPECT_NEAR(later[k].second, all[k + 8].second, 1e-5);
        EXPECT_NEAR(later[k].heat, all[k + 8].heat, 0.001);
    }
    expectSameTable(listingTable(rest), listingTable(reference));

    // The deck the dump printed holds the two coordinates at point 9; resumed from it, the grid
    // still begins where the interrupted one began.
    std::vector<std::string> dumpedDeck = {" MNDO NOLOG GNORM=0.01 LET RESTART " + keywords, " model grid", ""};
    for (const std::string& line : modelGeometry("-1", "-1", all[8].first, all[8].second)) dumpedDeck.push_back(line);
    ModelScan again = gridModel();
    const ScanRun fromDump = run(dumpedDeck, again.body());
    ASSERT_FALSE(fromDump.stopped) << fromDump.listing.back();
    expectSameTable(listingTable(fromDump), listingTable(reference));
    const std::vector<std::string> grid = fileLines("FOR020");
    ASSERT_EQ(grid.size(), 15u);
    EXPECT_NEAR(fields(grid.front(), 9).at(1), 1.20, 0.0005);
    EXPECT_NEAR(fields(grid.front(), 9).at(0), 120.0 / RADIAN, 0.0005);
}

}  // namespace
}  // namespace quorb::test

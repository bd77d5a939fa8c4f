// The fixed-step reaction path ("STEP", "POINT") on a model surface whose optimised heat is a
// known function of the held coordinate: the point lines, the profile in blocks of eight on the
// listing and the archive, the refusals kept for the numbers the path reads, and a path stopped
// for lack of time and resumed with "RESTART".
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/paths_records.hpp"
#include "model_scan.hpp"
#include "scan_fixture.hpp"

namespace quorb::test {
namespace {

constexpr double RADIAN = 57.29577951307855;  // the path's own degrees per radian
// The optimised heats are the surface's minima to the optimiser's convergence ("GNORM=0.01").
constexpr double OPTIMISED = 1.0e-4;
constexpr double PRINTED_TWO_DECIMALS = 0.005 + OPTIMISED;
constexpr double SAME_VALUE = 1.0e-9;

double V(const std::vector<double>& h) { return 30.0 * h[0]; }

// The path along the angle of the first H (coordinate 2 of atom 3), or the O bond.
ModelScan pathModel(bool angle, bool movingCentre = true) {
    ModelScan m;
    m.held = {angle ? Held{2, 3} : Held{1, 2}};
    m.V = V;
    m.movingCentre = movingCentre;
    return m;
}

std::vector<std::string> pathDeck(const std::string& keywords, bool angle, double start) {
    std::vector<std::string> deck = {" MNDO NOLOG GNORM=0.01 LET " + keywords, " model path", ""};
    const std::vector<std::string> geometry =
        angle ? modelGeometry("1", "-1", 1.20, start) : modelGeometry("-1", "1", start, 120.0);
    for (const std::string& line : geometry) deck.push_back(line);
    return deck;
}

struct Point {
    double value, heat;
};

std::vector<Point> pointLines(const ScanRun& r) {
    std::vector<Point> points;
    for (const std::string& line : r.listing)
        if (line.rfind(" :", 0) == 0) {
            const std::vector<double> v = fields(line, 16, 2);
            points.push_back({v.at(0), v.at(1)});
        }
    return points;
}

// The blocks of the profile from the line after the heading's blank line: pairs of lines
// (coordinates, heats), each pair followed by a blank line.
struct Profile {
    std::vector<std::vector<double>> coordinates, heats;
};

Profile profileAt(const std::vector<std::string>& lines, size_t from) {
    Profile p;
    for (size_t k = from; k + 1 < lines.size() && !lines[k].empty(); k += 3) {
        p.coordinates.push_back(fields(lines[k], 7));
        p.heats.push_back(fields(lines[k + 1], 7));
    }
    return p;
}

Profile listingProfile(const ScanRun& r) {
    for (size_t k = 0; k < r.listing.size(); ++k)
        if (r.listing[k] == std::string(16, ' ') + "AND CORRESPONDING HEATS") return profileAt(r.listing, k + 2);
    return {};
}

Profile archiveProfile(const std::vector<std::string>& archive) {
    for (size_t k = 0; k < archive.size(); ++k)
        if (archive[k].find("TOTAL CPU TIME IN FLEPO :") != std::string::npos) return profileAt(archive, k + 2);
    return {};
}

TEST_F(ScanJob, PathkFromAnAngleShowsEveryPointAndTheProfile) {
    ModelScan m = pathModel(true);
    const ScanRun r = run(pathDeck("STEP=10 POINT=3", true, 110.0), m.body());
    ASSERT_FALSE(r.stopped) << r.listing.back();
    const std::vector<Point> points = pointLines(r);
    ASSERT_EQ(points.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k + 1);
        const double degrees = 110.0 + 10.0 * k;
        EXPECT_NEAR(points[k].value, degrees, 1e-5);
        EXPECT_NEAR(points[k].heat, V({degrees / RADIAN}), OPTIMISED);
    }
    EXPECT_TRUE(r.has("          VARIABLE        FUNCTION"));
    const std::vector<std::string> archive = fileLines("FOR012");
    ASSERT_GE(archive.size(), 2u);
    EXPECT_EQ(archive[0], " ARCHIVE FILE FOR PATH CALCULATION");
    EXPECT_EQ(archive[1], "A PROFIL OF COORDINATES - HEATS");
    for (const Profile& p : {listingProfile(r), archiveProfile(archive)}) {
        ASSERT_EQ(p.coordinates.size(), 1u);
        ASSERT_EQ(p.coordinates[0].size(), 3u);
        ASSERT_EQ(p.heats[0].size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p.coordinates[0][k], 110.0 + 10.0 * k, 1e-9);
            EXPECT_NEAR(p.heats[0][k], V({(110.0 + 10.0 * k) / RADIAN}), PRINTED_TWO_DECIMALS);
        }
    }
}

TEST_F(ScanJob, PathkProfileComesInBlocksOfEight) {
    struct Case {
        const char* name;
        std::string keywords;
        bool angle;
        double start;
        std::vector<double> expected;  // the coordinates in listing units
    };
    const Case cases[] = {
        {"POINT=9.9: nine bond points", "STEP=0.02 POINT=9.9", false, 1.20,
         {1.20, 1.22, 1.24, 1.26, 1.28, 1.30, 1.32, 1.34, 1.36}},
        {"a negative angle step walks down", "STEP=-10 POINT=3", true, 110.0, {110.0, 100.0, 90.0}},
        {"one point", "STEP=10 POINT=1", true, 110.0, {110.0}},
        {"no points", "STEP=10 POINT=0", true, 110.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeFile("FOR012");  // else the run writes its archive under the next free name
        ModelScan m = pathModel(c.angle, false);
        const ScanRun r = run(pathDeck(c.keywords, c.angle, c.start), m.body());
        ASSERT_FALSE(r.stopped) << r.listing.back();
        const size_t n = c.expected.size();
        EXPECT_EQ(pointLines(r).size(), n);
        if (n == 0) {
            EXPECT_TRUE(m.evaluations.empty());
        }
        for (const Profile& p : {listingProfile(r), archiveProfile(fileLines("FOR012"))}) {
            ASSERT_EQ(p.coordinates.size(), (n + 7) / 8);
            size_t k = 0;
            for (size_t b = 0; b < p.coordinates.size(); ++b) {
                ASSERT_EQ(p.coordinates[b].size(), std::min<size_t>(8, n - 8 * b));
                ASSERT_EQ(p.heats[b].size(), p.coordinates[b].size());
                for (size_t j = 0; j < p.coordinates[b].size(); ++j, ++k) {
                    EXPECT_NEAR(p.coordinates[b][j], c.expected[k], 0.005);
                    const double internal = c.angle ? c.expected[k] / RADIAN : c.expected[k];
                    EXPECT_NEAR(p.heats[b][j], V({internal}), PRINTED_TWO_DECIMALS);
                }
            }
        }
    }
}

TEST_F(ScanJob, PathkKeepsTheRefusalsForTheNumbersItReads) {
    struct Case {
        const char* name;
        std::string keywords;
        std::string message;
    };
    const Case cases[] = {
        {"a bond step of 0 or less", "STEP=-0.1 POINT=3",
         "    STEP FOR BOND LENGTH SHOULD BE SET POSITIVE TO PREVENT TWO ATOMS COLLAPSE"},
        // The job reader looks for "POINT=" and so reads no count here; the path reads 250.
        {"more than 200 points", "STEP=0.01 POINTS=250", "    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelScan m = pathModel(false, false);
        const ScanRun r = run(pathDeck(c.keywords, false, 1.20), m.body());
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.status, STATUS_ERROR);
        EXPECT_TRUE(r.has(c.message));
        EXPECT_TRUE(m.evaluations.empty());
    }
}

TEST_F(ScanJob, PathkStoppedForLackOfTimeResumesAtTheInterruptedPoint) {
    const std::string keywords = "STEP=10 POINT=5";
    ModelScan whole = pathModel(true);
    const ScanRun reference = run(pathDeck(keywords, true, 100.0), whole.body());
    ASSERT_FALSE(reference.stopped);
    const std::vector<Point> all = pointLines(reference);
    ASSERT_EQ(all.size(), 5u);

    // Time runs out two evaluations into point 3.
    const int at = firstEvaluationAt(whole, {120.0 / RADIAN}, SAME_VALUE);
    ASSERT_GT(at, 0);
    ModelScan cut = pathModel(true);
    cut.afterEvaluation = [at](int count) {
        if (count == at + 2) TIMDMP.timeLeft = -1.0;
    };
    const ScanRun interrupted = run(pathDeck(keywords, true, 100.0), cut.body());
    ASSERT_FALSE(interrupted.stopped);
    EXPECT_TRUE(interrupted.has("PATH STOPPED FOR LACK OF TIME AT POINT   3"));
    EXPECT_FALSE(interrupted.has("POINTS ON REACTION PATH")) << "the job ends at once";
    EXPECT_EQ(pointLines(interrupted).size(), 2u);

    // Resumed from the original deck and from the deck the dump printed (its angle at 120).
    for (const double start : {100.0, 120.0}) {
        SCOPED_TRACE(start);
        ModelScan resumed = pathModel(true);
        const ScanRun rest = run(pathDeck("RESTART " + keywords, true, start), resumed.body());
        ASSERT_FALSE(rest.stopped) << rest.listing.back();
        EXPECT_TRUE(rest.has("           RESTARTING AT POINT   3"));
        EXPECT_EQ(resumed.evaluationsAt({100.0 / RADIAN}, SAME_VALUE), 0);
        EXPECT_EQ(resumed.evaluationsAt({110.0 / RADIAN}, SAME_VALUE), 0);
        const std::vector<Point> later = pointLines(rest);
        ASSERT_EQ(later.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(later[k].value, all[k + 2].value, 1e-5);
            EXPECT_NEAR(later[k].heat, all[k + 2].heat, 0.001);
        }
        // The profile holds all five points, the two before the stop restored from the dump.
        const Profile p = listingProfile(rest);
        ASSERT_EQ(p.coordinates.size(), 1u);
        ASSERT_EQ(p.coordinates[0].size(), 5u);
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_NEAR(p.coordinates[0][k], all[k].value, 0.005);
            EXPECT_NEAR(p.heats[0][k], all[k].heat, PRINTED_TWO_DECIMALS);
        }
    }
}

}  // namespace
}  // namespace quorb::test

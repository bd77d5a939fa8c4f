// Whole runs of the default geometry optimisation: small molecules in MNDO, AM1 and PM3 reach a
// stationary point (the gradient of a single SCF at the result is within the optimiser's own
// gradient test, and a tight re-run from the result hardly moves the heat); a run cut short by
// its time limit and resumed with "RESTART" ends where an uninterrupted run ends; a restart
// without a dump stops with the message.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

struct Molecule {
    const char* name;
    const char* geometry;  // deck lines of the geometry, each with its line end
};

const Molecule WATER = {"water",
                        " O\n"
                        " H  0.96 1\n"
                        " H  0.96 1  105.0 1    0.0 0  1 2 0\n"};
const Molecule METHANE = {"methane",
                          " C\n"
                          " H  1.10 1\n"
                          " H  1.10 1  109.5 1    0.0 0  1 2 0\n"
                          " H  1.10 1  109.5 1  120.0 1  1 2 3\n"
                          " H  1.10 1  109.5 1 -120.0 1  1 2 3\n"};
const Molecule ETHYLENE = {"ethylene",
                           " C\n"
                           " C  1.33 1\n"
                           " H  1.09 1  121.0 1    0.0 0  1 2 0\n"
                           " H  1.09 1  121.0 1  180.0 1  1 2 3\n"
                           " H  1.09 1  121.0 1    0.0 1  2 1 3\n"
                           " H  1.09 1  121.0 1  180.0 1  2 1 3\n"};
const Molecule FORMALDEHYDE = {"formaldehyde",
                               " C\n"
                               " O  1.25 1\n"
                               " H  1.15 1  118.0 1    0.0 0  1 2 0\n"
                               " H  1.15 1  118.0 1  180.0 1  1 2 3\n"};
const Molecule BENZENE = {"benzene",
                          " C\n"
                          " C  1.40 1\n"
                          " C  1.40 1  120.0 1    0.0 0  2 1 0\n"
                          " C  1.40 1  120.0 1    0.0 0  3 2 1\n"
                          " C  1.40 1  120.0 1    0.0 0  4 3 2\n"
                          " C  1.40 1  120.0 1    0.0 0  5 4 3\n"
                          " H  1.10 1  120.0 1  180.0 0  1 2 3\n"
                          " H  1.10 1  120.0 1  180.0 0  2 3 4\n"
                          " H  1.10 1  120.0 1  180.0 0  3 4 5\n"
                          " H  1.10 1  120.0 1  180.0 0  4 5 6\n"
                          " H  1.10 1  120.0 1  180.0 0  5 6 1\n"
                          " H  1.10 1  120.0 1  180.0 0  6 1 2\n"};

std::string job(const std::string& keywords, const Molecule& m) {
    return " " + keywords + "\n " + m.name + "\n\n" + m.geometry + "\n";
}

// Rows of the table of variables and derivatives of the final results.
int variableRows(const std::string& text) {
    const size_t head = text.find("   PARAMETER     ATOM    TYPE");
    if (head == std::string::npos) return 0;
    std::istringstream in(text.substr(head));
    std::string line;
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line) && line.find("KCAL/") != std::string::npos) ++rows;
    return rows;
}

TEST(OptimiseDecks, SmallMoleculesReachAStationaryPoint) {
    for (const Molecule* m : {&WATER, &METHANE, &ETHYLENE, &FORMALDEHYDE, &BENZENE}) {
        for (const char* method : {"MNDO", "AM1", "PM3"}) {
            SCOPED_TRACE(std::string(m->name) + " " + method);
            // The optimisation; one SCF with gradient at its result; a tight re-run from it.
            const std::string deck = job(method, *m) + " " + method + " 1SCF GRAD OLDGEO\n gradient\n\n" + " " +
                                     method + " PRECISE OLDGEO\n tight\n\n";
            const RunResult r = runDeck(deck);
            ASSERT_EQ(r.status, 0) << r.listing;
            const std::vector<std::string> jobs = jobsOf(r.listing);
            ASSERT_EQ(jobs.size(), 3u) << r.listing;
            // Code 6 or code 3 (the final results name the test that ended it).
            EXPECT_TRUE(jobs[0].find("PETERS TEST WAS SATISFIED") != std::string::npos ||
                        jobs[0].find("HERBERTS TEST WAS SATISFIED") != std::string::npos);
            const double heat = numberAfter(jobs[0], "FINAL HEAT OF FORMATION =");
            // The heat handed back is that of the final geometry, to the convergence of two
            // separate SCFs (the single SCF starts from its own guess).
            EXPECT_NEAR(numberAfter(jobs[1], "FINAL HEAT OF FORMATION ="), heat, 0.0005);
            // Stationary: the gradient norm is within the optimiser's gradient test,
            // 1.0 x sqrt(number of variables).
            const int nvar = variableRows(jobs[1]);
            ASSERT_GT(nvar, 0);
            EXPECT_LE(numberAfter(jobs[1], "GRADIENT NORM           ="), std::sqrt(nvar + 0.00001));
            EXPECT_NEAR(numberAfter(jobs[2], "FINAL HEAT OF FORMATION ="), heat, 0.01);
        }
    }
}

TEST(OptimiseDecks, ATimedOutRunResumedWithRestartEndsAsAnUninterruptedOne) {
    const std::string keywords = "MNDO GNORM=0.05";
    const RunResult whole = runDeck(job(keywords, BENZENE));
    ASSERT_EQ(whole.status, 0);
    const double reference = numberAfter(whole.listing, "FINAL HEAT OF FORMATION =");
    ASSERT_TRUE(std::isfinite(reference));

    // T=0: one cycle, the dump, no final results; twice, then a restart runs to the end.
    RunResult part = runDeck(job(keywords + " T=0", BENZENE));
    ASSERT_EQ(part.status, 0);
    EXPECT_NE(part.listing.find("- - - - - - - TIME UP - - - - - - -"), std::string::npos);
    EXPECT_NE(part.listing.find("   RESTART IT USING THE MAGIC WORD \"RESTART\""), std::string::npos);
    EXPECT_EQ(part.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
    part = runDeck(job(keywords + " RESTART T=0", BENZENE),
                   {{"FOR009", part.file("FOR009")}, {"FOR010", part.file("FOR010")}});
    ASSERT_EQ(part.status, 0);
    EXPECT_NE(part.listing.find("TOTAL TIME USED SO FAR:"), std::string::npos);
    EXPECT_EQ(part.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
    const RunResult resumed = runDeck(job(keywords + " RESTART", BENZENE),
                                      {{"FOR009", part.file("FOR009")}, {"FOR010", part.file("FOR010")}});
    ASSERT_EQ(resumed.status, 0);
    EXPECT_NEAR(numberAfter(resumed.listing, "FINAL HEAT OF FORMATION ="), reference, 0.001);
}

TEST(OptimiseDecks, RestartWithoutADumpStops) {
    const RunResult r = runDeck(job("MNDO RESTART", WATER));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.listing.find("          NO RESTART FILE EXISTS!"), std::string::npos);
    EXPECT_EQ(r.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
}

}  // namespace
}  // namespace quorb::test

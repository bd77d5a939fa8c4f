// Whole runs of the default optimiser with its GDIIS step, against the same runs with "NODIIS":
// the heat on the cycle lines never rises from one cycle to the next, and both runs end at the
// same heat. Benzene from a standard D6h geometry (Cartesian) in AM1 and MNDO, and naphthalene
// from internal coordinates in MNDO, a case that once climbed by 8 kcal/mol and was abandoned.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

// Benzene, D6h: C-C 1.39, C-H 1.09 Angstrom.
const char* const BENZENE =
    " C     1.390000 1     0.000000 1     0.000000 1\n"
    " C     0.695000 1     1.203775 1     0.000000 1\n"
    " C    -0.695000 1     1.203775 1     0.000000 1\n"
    " C    -1.390000 1     0.000000 1     0.000000 1\n"
    " C    -0.695000 1    -1.203775 1     0.000000 1\n"
    " C     0.695000 1    -1.203775 1     0.000000 1\n"
    " H     2.480000 1     0.000000 1     0.000000 1\n"
    " H     1.240000 1     2.147743 1     0.000000 1\n"
    " H    -1.240000 1     2.147743 1     0.000000 1\n"
    " H    -2.480000 1     0.000000 1     0.000000 1\n"
    " H    -1.240000 1    -2.147743 1     0.000000 1\n"
    " H     1.240000 1    -2.147743 1     0.000000 1\n";

// Naphthalene as the molecule set of bench/molecules/ has it (C-C 1.40, C-H 1.09, 120 degrees).
const char* const NAPHTHALENE =
    " C     0.000000 0     0.00000 0     0.00000 0   0   0   0\n"
    " C     1.400000 1     0.00000 0     0.00000 0   1   0   0\n"
    " C     1.400000 1   120.00000 1     0.00000 0   2   1   0\n"
    " C     1.400000 1   120.00000 1     0.00005 1   3   2   1\n"
    " C     1.400000 1   120.00000 1  -179.99983 1   4   3   2\n"
    " C     1.400000 1   120.00000 1  -179.99990 1   5   4   3\n"
    " C     1.400000 1   120.00000 1     0.00003 1   6   5   4\n"
    " C     1.400000 1   120.00000 1    -0.00010 1   7   6   5\n"
    " C     1.400000 1   120.00000 1     0.00002 1   8   7   6\n"
    " C     1.400000 1   120.00000 1  -179.99978 1   9   8   7\n"
    " H     1.090000 1   120.00000 1   179.99984 1   1   2   3\n"
    " H     1.090000 1   120.00000 1   179.99985 1   2   1  10\n"
    " H     1.090000 1   120.00000 1  -179.99999 1   3   2   1\n"
    " H     1.090000 1   120.00000 1     0.00014 1   5   4   3\n"
    " H     1.090000 1   120.00000 1  -179.99993 1   6   5   4\n"
    " H     1.090000 1   120.00000 1   179.99987 1   7   6   5\n"
    " H     1.090000 1   120.00000 1   179.99997 1   8   7   6\n"
    " H     1.090000 1   120.00000 1     0.00015 1  10   9   8\n";

struct Optimisation {
    int status = -1;
    std::vector<double> cycleHeats;
    double finalHeat = 0.0;
};

Optimisation optimise(const std::string& keywords, const char* geometry) {
    const RunResult r = runDeck(" " + keywords + "\n optimisation\n\n" + geometry + "\n");
    Optimisation run;
    run.status = r.status;
    for (const std::string& line : linesOf(r.listing)) {
        if (line.rfind(" CYCLE:", 0) == 0 && line.find(" HEAT:") != std::string::npos)
            run.cycleHeats.push_back(std::stod(line.substr(line.find(" HEAT:") + 6)));
    }
    const size_t at = r.listing.find("FINAL HEAT OF FORMATION =");
    EXPECT_NE(at, std::string::npos) << r.listing;
    if (at != std::string::npos) std::istringstream(r.listing.substr(at + 25)) >> run.finalHeat;
    return run;
}

TEST(GdiisDecks, CycleHeatsNeverRiseAndTheRunEndsWhereNodiisEnds) {
    struct Case {
        const char* name;
        const char* method;
        const char* geometry;
    };
    const std::vector<Case> cases = {
        {"benzene AM1", "AM1", BENZENE},
        {"benzene MNDO", "MNDO", BENZENE},
        {"naphthalene MNDO", "MNDO", NAPHTHALENE},
    };
    // The cycle line prints the heat with 7 significant digits: 1E-4 kcal/mol covers its last
    // digit for heats below 1000.
    const double printedDigit = 1.0E-4;
    // Two optimisations ended by the optimiser's own tests, on different paths, agree to this
    // (the heat test ends a run once a line search lowers the heat by less than 0.002).
    const double sameMinimum = 0.01;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Optimisation gdiis = optimise(c.method, c.geometry);
        const Optimisation plain = optimise(std::string(c.method) + " NODIIS", c.geometry);
        ASSERT_EQ(gdiis.status, 0);
        ASSERT_EQ(plain.status, 0);
        ASSERT_GE(gdiis.cycleHeats.size(), 2u);
        for (size_t k = 1; k < gdiis.cycleHeats.size(); ++k)
            EXPECT_LE(gdiis.cycleHeats[k], gdiis.cycleHeats[k - 1] + printedDigit) << "cycle " << k + 1;
        EXPECT_NEAR(gdiis.finalHeat, plain.finalHeat, sameMinimum);
    }
}

}  // namespace
}  // namespace quorb::test

// CALPAR: the derived parameters recomputed from the primary ones must reproduce the tabulated
// values of every s-p row (a check of the transcription of the tables), the published carbon
// row, and leave the alternative entries 90 and 91 alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "electronic/partab.hpp"
#include "parameter_fixture.hpp"

namespace quorb {
namespace {

using namespace test;
namespace a = setArray;

// The published tables round to 7 decimals; a recomputation agrees to the last digit.
constexpr double TABLE_ROUNDING = 1e-6;

// Set-up of a job on H2 with the method of the keywords, so that MOLDAT copies the set.
void loadSet(const char* keywords) {
    startJob({{1, 0.0, 0.0, 0.0}, {1, 1.0, 0.0, 0.0}}, keywords);
    MOLDAT(0);
}

TEST(Calpar, ReproducesTheTabulatedTermsOfEverySpRow) {
    struct Known {
        int el;
        int array;
    };
    // The published tables themselves differ from a recomputation here (data README).
    const Known knownMndo[] = {{7, a::EISOL}, {7, a::AQ},  {35, a::EISOL}, {35, a::DD}, {35, a::QQ},
                               {35, a::AQ},   {53, a::EISOL}, {53, a::DD}, {53, a::QQ}, {53, a::AQ}};
    const Known knownAm1[] = {{14, a::AQ}};
    struct Case {
        const char* name;
        const char* keywords;
        const MethodSetRecord* set;
        const Known* known;
        int knownCount;
    };
    const Case cases[] = {{"MNDO", "NOINTER", &MNDO, knownMndo, 10},
                          {"AM1", "AM1 NOINTER", &AM1BLO, knownAm1, 1},
                          {"PM3", "PM3 NOINTER", &PM3, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadSet(c.keywords);
        const MethodSetRecord tabulated = *c.set;  // CALPAR writes into the MNDO set
        CALPAR();
        int rows = 0;
        for (int el = 1; el <= 89; ++el) {
            if (tabulated.value(el, a::ZS) == 0.0) continue;
            ++rows;
            SCOPED_TRACE("element " + std::to_string(el));
            const struct {
                int array;
                double got;
            } derived[] = {{a::EISOL, ATOMIC.EISOL(el)}, {a::DD, MULTIP.DD(el)}, {a::QQ, MULTIP.QQ(el)},
                           {a::AM, MULTIP.AM(el)},       {a::AD, MULTIP.AD(el)}, {a::AQ, MULTIP.AQ(el)}};
            for (const auto& d : derived) {
                bool known = false;
                for (int q = 0; q < c.knownCount; ++q) known |= c.known[q].el == el && c.known[q].array == d.array;
                if (known) continue;
                EXPECT_NEAR(d.got, tabulated.value(el, d.array), TABLE_ROUNDING) << "array " << d.array;
            }
        }
        EXPECT_GE(rows, 18);
    }
}

TEST(Calpar, GivesThePublishedMndoCarbonRow) {
    loadSet("NOINTER");
    CALPAR();
    // Published to 7 decimals: the recomputation rounds to them.
    const double half = 0.5e-7;
    EXPECT_NEAR(ATOMIC.EISOL(6), -120.500606, half);
    EXPECT_NEAR(MULTIP.DD(6), 0.8074662, half);
    EXPECT_NEAR(MULTIP.QQ(6), 0.6851578, half);
    EXPECT_NEAR(MULTIP.AM(6), 0.4494671, half);
    EXPECT_NEAR(MULTIP.AD(6), 0.6149474, half);
    EXPECT_NEAR(MULTIP.AQ(6), 0.6685897, half);
    // The MNDO set receives the multipole terms; EISOL stays in the working record only.
    EXPECT_EQ(MNDO.value(6, a::DD), MULTIP.DD(6));
    EXPECT_EQ(MNDO.value(6, a::EISOL), -120.500606);
    // Hydrogen: AM = AD = AQ = GSS / 27.21, EISOL = USS.
    EXPECT_DOUBLE_EQ(MULTIP.AD(1), 12.848 / 27.21);
    EXPECT_EQ(ATOMIC.EISOL(1), -11.906276);
}

// Entries 90 and 91 are the older Si and S sets; a pass over thorium and protactinium would have
// replaced their terms with values for principal quantum number 0.
TEST(Calpar, KeepsTheAlternativeEntries) {
    loadSet("NOINTER");
    CALPAR();
    EXPECT_EQ(MULTIP.DD(90), 1.4078712);
    EXPECT_EQ(MULTIP.AQ(90), 0.3999442);
    EXPECT_EQ(ATOMIC.EISOL(91), -235.441356);
    EXPECT_EQ(MNDO.value(91, a::QQ), 0.8225156);
    EXPECT_EQ(MNDO.value(90, a::AD), 0.3441817);
}

// A zero ZS beside a non-zero ZP would make DD zero and the secant start infinite.
TEST(Calpar, ZeroZsWithZpStops) {
    loadSet("NOINTER");
    EXPONT.ZS(6) = 0.0;
    EXPECT_THROW(CALPAR(), RunStop);
    EXPECT_TRUE(listedExactly("          ZERO OR NEGATIVE ZS FOR ELEMENT NO.  6"));
}

TEST(Calpar, DepPrintsDataLines) {
    loadSet("NOINTER DEP ");
    CALPAR();
    EXPECT_TRUE(listedExactly("C                    DATA FOR ELEMENT  6"));
    EXPECT_TRUE(listedExactly("      DATA USSPM3(  6)/     -52.2797450D0/"));
    // A zero UDD is not printed; AM always is.
    EXPECT_FALSE(listedWithin("UDDPM3(  6)"));
    EXPECT_TRUE(listedWithin("AMPM3 (  6)/"));
}

}  // namespace
}  // namespace quorb

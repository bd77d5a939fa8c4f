// The pole search: the second-order pole of H2 against its closed form, the end of searches that
// cannot converge (a tolerance below the arithmetic, a strongly coupled model whose iteration
// diverges), the messages of vanishing divisors of the FINAL expressions, and the layouts of an
// empty option line and of the second-order-only switch.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "green_fixture.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"
#include "properties/properties.hpp"
#include "support/time_limit.hpp"

namespace quorb {
namespace {

using greentest::countListed;
using greentest::deckLines;
using greentest::listed;
using greentest::resultRows;

// The value after " W1 = " on the listing line of the k-th pole printed (k from 0).
double printedPole(int k) {
    int seen = 0;
    for (const std::string& line : listed()) {
        const size_t at = line.find(" W1 = ");
        if (at == std::string::npos) continue;
        if (seen++ == k) return std::stod(line.substr(at + 6, 12));
    }
    ADD_FAILURE() << "no pole line " << k;
    return 0.0;
}

// H2 in its minimal basis: the 2h1p term needs (11|21), zero by symmetry, so only the 2p1h term
// K^2 / (w + e1 - 2 e2) with K = (12|12) = (GSS - g)/2 remains (g the two-centre (ss|ss)). Its
// pole near e1 is e2 - sqrt((e2 - e1)^2 + K^2). The published MNDO values give
// K = (12.848 - 10.721547)/2 eV, the pole -15.23336 eV and e1 = -15.20431 eV.
TEST(GreenPoles, SecondOrderPoleOfHydrogenHasItsClosedForm) {
    greentest::scf(greentest::hydrogen(), "GEO-OK");
    deckLines({"1 1 0", "1 1 1 1 8 0 1 0 1 1"});
    GREENF();
    const double e1 = VECTOR.alphaEnergies(1), e2 = VECTOR.alphaEnergies(2);
    const double K = (TWOELE.GSS(1) - WMATRX.twoElectronIntegrals(1)) / 2.0;
    EXPECT_NEAR(K, (12.848 - 10.721547) / 2.0, 1e-5);  // the integral code against the value given
    const double pole = printedPole(0);
    EXPECT_NEAR(pole, e2 - std::sqrt((e2 - e1) * (e2 - e1) + K * K), 1e-8);  // printed with 8 decimals
    EXPECT_NEAR(e1, -15.20431, 1e-5);
    EXPECT_NEAR(pole, -15.23336, 1e-5);
    EXPECT_EQ(SUMA.secondOrderTerm2, 0.0);
    const std::vector<greentest::Row> rows = resultRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].second, pole, 5e-4);  // 3 decimals
    EXPECT_EQ(rows[0].thirdCount, 0);
    EXPECT_EQ(rows[0].finalCount, 0);
    EXPECT_EQ(countListed("     1    0.000000   -15.2043         15.2043"), 1);  // no relaxation
    EXPECT_EQ(countListed("NUMH ="), 0);
}

// A model of one occupied and one empty M.O. (energies e1, e2 in eV) whose integrals come from
// modelList: (21|11) couples the level to 2h1p states, (21|21) to 2p1h states.
void twoLevelModel(double e1, double e2) {
    beginJob(1);
    listing().openMemory();
    MOLKST = MolkstRecord{};
    MOLKST.systemOrbitalCount = 2;
    MOLKST.electronCount = 2;
    VECTOR.alphaEnergies(1) = e1;
    VECTOR.alphaEnergies(2) = e2;
    fillGreenIndexTables();
}

std::vector<double> modelList(double holeCoupling, double particleCoupling) {
    std::vector<double> G(6, 0.0);  // P = 3 pairs
    const VecView list(G.data(), 6);
    GSTORE(1, 1, 1, 1, 12.0, list, 6);
    GSTORE(2, 1, 1, 1, holeCoupling, list, 6);
    GSTORE(2, 1, 2, 1, particleCoupling, list, 6);
    GSTORE(2, 2, 1, 1, 11.0, list, 6);
    GSTORE(2, 2, 2, 2, 11.5, list, 6);
    return G;
}

GreenOptions secondLine(std::vector<int> fields) {
    GreenOptions o;
    for (size_t k = 0; k < fields.size(); ++k) o.second(static_cast<int>(k) + 1) = fields[k];
    return o;
}

// Second order only: the fixed-point map of the two-level model contracts by
// -(s - D)/(s + D) per step, s = sqrt(D^2 + K^2): with D = 0.5 and K = 10 eV about -0.9, so 100
// steps cannot reach 1E-20 (nor 1E-6).
TEST(GreenPoles, SearchBelowTheArithmeticEndsAtTheLimit) {
    test::TimeLimit limit(20);
    twoLevelModel(-12.0, -11.5);
    const std::vector<double> G = modelList(0.0, 10.0);
    FCNPP(ConstVecView(G.data(), 6), 6, secondLine({1, 1, 1, 1, 20, 0, 1, 0, 0, 1}));
    EXPECT_EQ(countListed("      LEVEL   1, SECOND-ORDER POLE: THE SEARCH STOPPED AFTER 100 ITERATIONS"), 1);
    const std::vector<greentest::Row> rows = resultRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].secondCount, 100);
    // Still near the pole e2 - s: the iteration oscillates about it.
    EXPECT_NEAR(rows[0].second, -11.5 - std::sqrt(0.25 + 100.0), 0.01);
}

// Strong coupling to both kinds of states across small gaps: the map is steep at every root
// and the iterates jump about; the search ends with its line.
TEST(GreenPoles, DivergingSearchEndsWithItsLine) {
    test::TimeLimit limit(20);
    twoLevelModel(-10.0, -9.9);
    const std::vector<double> G = modelList(1.0, 1.0);
    FCNPP(ConstVecView(G.data(), 6), 6, secondLine({1, 1, 1, 1, 6, 0, 1, 0, 0, 1}));
    const std::string head = "      LEVEL   1, SECOND-ORDER POLE: THE SEARCH STOPPED ";
    EXPECT_EQ(countListed(head + "AFTER 100 ITERATIONS") + countListed(head + "AT A VALUE THAT IS NOT FINITE"), 1);
    ASSERT_EQ(resultRows().size(), 1u);
}

// Vanishing divisors of the FINAL expressions in H2, where the 2h1p sum is exactly 0: its
// ratio G1 is 0, with one message at the first value and one per later value with the count.
TEST(GreenPoles, VanishingDivisorsOfTheFinalMethodsAreReported) {
    struct Case {
        const char* name;
        int method;
        const char* first;
        const char* later;
    };
    const Case cases[] = {
        {"FINAL=1", 1, "     SUM1=0 ON 0  STEP  ", "     SUM1=0 ON    1 STEP  "},
        {"FINAL=-1", -1, "     SUM1 B 3 =0 ON 0  STEP  ", "     SUM1=0 ON    1  STEP "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        greentest::scf(greentest::hydrogen(), "GEO-OK");
        deckLines({"1 1 0", "1 1 1 1 8 1 1 " + std::to_string(c.method) + " 0 0"});
        GREENF();
        EXPECT_EQ(countListed(c.first), 1);
        EXPECT_EQ(countListed(c.later), 1);
        const std::vector<greentest::Row> rows = resultRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_GE(rows[0].finalCount, 1);
        EXPECT_TRUE(std::isfinite(rows[0].final));
    }
}

// Without any coupling the second-order sum is 0: FINAL=0 divides by it.
TEST(GreenPoles, UncoupledLevelKeepsItsEnergyAndReportsTheZeroSum) {
    twoLevelModel(-12.0, 3.0);
    const std::vector<double> G = modelList(0.0, 0.0);
    FCNPP(ConstVecView(G.data(), 6), 6, secondLine({1, 1, 1, 1, 6, 0, 0, 0, 0, 0}));
    EXPECT_EQ(countListed("     SU2R=0 ON 0  STEP "), 1);
    EXPECT_EQ(countListed("     SU2R =0 ON     1 STEP "), 1);
    const std::vector<greentest::Row> rows = resultRows();
    ASSERT_EQ(rows.size(), 1u);
    for (double pole : {rows[0].second, rows[0].third, rows[0].final}) EXPECT_EQ(pole, -12.0);
    EXPECT_EQ(rows[0].secondCount, 1);
}

// An empty second line: no windows, no levels; the summary and both tables keep their
// headings, the tolerance is 10^0 and FINAL=0 is reported.
TEST(GreenPoles, EmptyOptionLineGivesHeadingsOnly) {
    twoLevelModel(-12.0, 3.0);
    const std::vector<double> G = modelList(1.0, 1.0);
    FCNPP(ConstVecView(G.data(), 6), 6, GreenOptions{});
    EXPECT_EQ(countListed("     TOLERANCE FACTOR =   1.00000000"), 1);
    EXPECT_EQ(countListed("     NUMH =   1     NUMV =   0"), 1);
    EXPECT_EQ(countListed("      FINAL RESULT CALCULATED BY   0  METHOD "), 1);
    EXPECT_EQ(countListed("   LEVEL  R.effect   ENERGY SCF     ENERGY"), 1);
    EXPECT_TRUE(resultRows().empty());
    EXPECT_EQ(listed().back(), "   LEVEL  R.effect   ENERGY SCF     ENERGY");
}

// Field 6 set with field 10 clear: the FINAL block counts the rows, the second-order columns
// are 0 with count 0.
TEST(GreenPoles, SkippedSecondOrderLeavesItsColumnsAtZero) {
    twoLevelModel(-12.0, 3.0);
    const std::vector<double> G = modelList(1.0, 1.0);
    FCNPP(ConstVecView(G.data(), 6), 6, secondLine({1, 1, 1, 1, 6, 1, 0, 0, 0, 0}));
    const std::vector<greentest::Row> rows = resultRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second, 0.0);
    EXPECT_EQ(rows[0].secondCount, 0);
    EXPECT_GE(rows[0].thirdCount, 1);
    EXPECT_GE(rows[0].finalCount, 1);
    EXPECT_EQ(countListed("     TOLERANCE FACTOR =   0.00000100"), 1);
}

}  // namespace
}  // namespace quorb

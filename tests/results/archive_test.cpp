// The empirical formula of the summary: carbon first, then increasing atomic number; counts as
// two characters (blanks for 1, digit and blank for 2 to 9, two digits from 10); 17 entries to a
// line, the first line after one blank.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "results/archive.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

void setAtoms(const std::vector<int>& elements) {
    MOLKST = {};
    MOLKST.realAtomCount = static_cast<int>(elements.size());
    for (int ia = 1; ia <= MOLKST.realAtomCount; ++ia)
        MOLKST.realAtomElement(ia) = elements[static_cast<size_t>(ia - 1)];
}

std::vector<int> repeated(int el, int n) { return std::vector<int>(static_cast<size_t>(n), el); }

TEST(EmpiricalFormula, CarbonFirstThenByAtomicNumber) {
    struct Case {
        const char* name;
        std::vector<int> atoms;
        std::vector<std::string> entries;
    };
    std::vector<int> methanol = {8, 1, 6, 1, 1, 1};
    std::vector<int> big = repeated(1, 13);
    for (int el : repeated(6, 12)) big.push_back(el);
    big.push_back(17);
    big.push_back(8);
    const Case cases[] = {
        {"benzene", [] { std::vector<int> v = repeated(6, 6); v.resize(12, 1); return v; }(), {" C6 ", " H6 "}},
        {"one oxygen", {8}, {" O  "}},
        {"methanol, carbon moved first", methanol, {" C  ", " H4 ", " O  "}},
        {"two-digit counts", big, {" C12", " H13", " O  ", "Cl  "}},
        {"no atoms", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setAtoms(c.atoms);
        EXPECT_EQ(empiricalFormula(), c.entries);
    }
}

// Eighteen different elements: the first line holds 17 entries after one blank, the 18th goes
// on a line of its own without that blank.
TEST(EmpiricalFormula, EighteenthEntryStartsANewLine) {
    const std::string shutdown = (test::newScratchFolder("archive") / "SHUTDOWN").string();
    ::setenv("SHUTDOWN", shutdown.c_str(), 1);  // the clock's operator-stop file
    GEOKST = {};
    GEOSYM = {};
    MOLKST = {};
    KEYWRD.keywords.assign(" 1SCF");
    TITLES.firstTextLine.assign(" T");
    TITLES.secondTextLine.assign(" C");
    std::vector<std::string> formula;
    std::string first = " ";
    for (int k = 1; k <= 18; ++k) {
        const std::string entry = "E" + std::string(1, static_cast<char>('a' + k - 1)) + "  ";
        formula.push_back(entry);
        if (k <= 17) first += entry;
    }
    SummaryValues v;
    v.methodName = " MNDO  ";
    v.date = std::string(24, 'D');
    unit(77).openMemory();
    writeSummary(77, v, formula);
    const std::vector<std::string> lines = unit(77).memoryLines();
    unit(77).close();
    ::unsetenv("SHUTDOWN");
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[7], first);
    EXPECT_EQ(lines[8], "Er  ");
    EXPECT_EQ(lines[9], std::string(55, ' ') + std::string(24, 'D'));
}

}  // namespace
}  // namespace quorb

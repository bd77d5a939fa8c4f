// The driver of the Green's-function calculation: the choice of M.O.s from the first option
// line, the option lines read once per job, the refusals of windows and levels outside the
// choice (a message, no poles), of lines that are missing or not numbers (the run stops), of
// molecules the calculation cannot treat, and the size check of the job's set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "green_fixture.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"
#include "properties/properties.hpp"

namespace quorb {
namespace {

using greentest::countListed;
using greentest::deckLines;
using greentest::listed;
using greentest::resultRows;

// A molecule as far as the set-up records go: `heavy` atoms of four orbitals (carbon), then
// `light` of one (hydrogen), closed shell.
void moleculeOf(int heavy, int light, int el = 6) {
    MOLKST = MolkstRecord{};
    int next = 1, electrons = 0;
    for (int ia = 1; ia <= heavy + light; ++ia) {
        const int orbitals = ia <= heavy ? 4 : 1;
        MOLKST.realAtomElement(ia) = ia <= heavy ? el : 1;
        MOLKST.firstOrbital(ia) = next;
        MOLKST.lastOrbital(ia) = next + orbitals - 1;
        MOLKST.lastSpOrbital(ia) = next + orbitals - 1;
        next += orbitals;
        electrons += orbitals;
    }
    MOLKST.realAtomCount = heavy + light;
    MOLKST.systemOrbitalCount = next - 1;
    MOLKST.electronCount = electrons;
    MOLKST.doublyOccupiedLevels = MOLKST.filledPlusPartlyFilledLevels = electrons / 2;
}

void newJob(const std::string& keywords) {
    beginJob(1);
    listing().openMemory();
    KEYWRD.keywords.assign(" " + keywords);
}

int stopStatus(void (*body)()) {
    try {
        body();
    } catch (const RunStop& stop) {
        return stop.status;
    }
    return -1;
}

// Five doubly occupied M.O.s of eight: 20 and 20 are cut to 5 and 3; the list runs down from the
// highest occupied M.O., then up from the lowest empty one. A request above the cap echoes the cap.
TEST(GreenChoice, DefaultsAndCapsOfTheFirstLine) {
    struct Case {
        const char* name;
        std::vector<int> line;
        int occupied, empty, print;
        std::vector<int> list;
    };
    const Case cases[] = {
        {"empty line", {}, 5, 3, 0, {5, 4, 3, 2, 1, 6, 7, 8}},
        {"requests above the caps", {9, 4, 3}, 5, 3, 3, {5, 4, 3, 2, 1, 6, 7, 8}},
        {"two and one", {2, 1, -5}, 2, 1, -5, {5, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newJob("GREENF");
        moleculeOf(2, 0);  // N2-like: 8 orbitals, but 10 electrons below
        MOLKST.electronCount = 10;
        MOLKST.doublyOccupiedLevels = MOLKST.filledPlusPartlyFilledLevels = 5;
        GreenOptions o;
        for (size_t k = 0; k < c.line.size(); ++k) o.first(static_cast<int>(k) + 1) = c.line[k];
        INSYMC(o);
        EXPECT_EQ(CIPARM.greenOccupiedCount, c.occupied);
        EXPECT_EQ(CIPARM.greenVirtualCount, c.empty);
        EXPECT_EQ(CIPARM.greenPrintFlag, c.print);
        for (size_t k = 0; k < c.list.size(); ++k) EXPECT_EQ(CIMOS.greenOrbitalList(static_cast<int>(k) + 1), c.list[k]);
        const std::vector<std::string>& lines = listed();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[3], " NUMBER OF OCCUPIED MOS" + X(4) + I(c.occupied, 4));
        EXPECT_EQ(lines[4], " NUMBER OF UNOCCUPIED MOS" + X(2) + I(c.empty, 4));
        EXPECT_EQ(lines[5], " PRINTING FLAG" + X(13) + I(c.print, 4));
    }
}

// The final results of a path over listed points come once per point: the lines are read at
// the first and used again, and the line after them stays for whatever reads next.
TEST(GreenOptionLines, ReadOncePerJob) {
    greentest::scf(greentest::water(), "");
    deckLines({"0 0 0", "4 2 2 4 6 0 0 0 0 0", " NEXT JOB"});
    GREENF();
    const std::vector<greentest::Row> first = resultRows();
    GREENF();
    const std::vector<greentest::Row> second = resultRows();
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].second, second[k].second);
        EXPECT_EQ(first[k].final, second[k].final);
    }
    std::string next;
    ASSERT_TRUE(unit(DECK_UNIT).readLine(next));
    EXPECT_EQ(trimRight(next), " NEXT JOB");
}

// Numbers missing from a line are 0 in every job, not the previous job's values.
TEST(GreenOptionLines, MissingNumbersAreZeroInEveryJob) {
    greentest::scf(greentest::water(), "");
    deckLines({"2 1 5", "2 1 3 4 6 0 0 0 0 0", "3", "3 2 2 4 6 0 0 0 0 0"});
    GREENF();
    beginJob(2);
    listing().openMemory();
    GREENF();
    EXPECT_EQ(countListed(" NUMBER OF OCCUPIED MOS       3"), 1);
    EXPECT_EQ(countListed(" NUMBER OF UNOCCUPIED MOS     2"), 1);
    EXPECT_EQ(countListed(" PRINTING FLAG                0"), 1);
    EXPECT_EQ(resultRows().size(), 3u);
}

// Windows and levels outside the M.O.s chosen, more than 20 levels and negative counts: a
// message and no poles; the job goes on.
TEST(GreenOptionLines, SelectionFaultsGiveAMessageAndNoPoles) {
    struct Case {
        const char* name;
        std::string first, second, message;
    };
    const Case cases[] = {
        {"occupied window", "2 2 0", "3 1 3 4 6 0 0 0 0 0", " THE SUMS ASK FOR 3 OCCUPIED M.O.S, BUT ONLY 2 ARE TRANSFORMED"},
        {"empty window", "2 1 0", "2 2 3 4 6 0 0 0 0 0", " THE SUMS ASK FOR 2 EMPTY M.O.S, BUT ONLY 1 ARE TRANSFORMED"},
        {"levels", "2 2 0", "2 2 1 4 6 0 0 0 0 0", " LEVELS 1 TO 4 LIE OUTSIDE THE M.O.S TRANSFORMED, 3 TO 6"},
        {"empty level above", "0 1 0", "4 1 4 6 6 0 0 0 0 0", " LEVELS 4 TO 6 LIE OUTSIDE THE M.O.S TRANSFORMED, 1 TO 5"},
        {"21 levels", "0 0 0", "4 2 1 21 6 0 0 0 0 0", " AT MOST 20 LEVELS CAN BE CORRECTED: LEVELS 1 TO 21 WERE ASKED FOR"},
        {"negative first line", "-1 2 0", "1 1 4 4 6 0 0 0 0 0",
         " NEGATIVE NUMBERS OF M.O.S ARE NOT ALLOWED ON THE GREEN'S FUNCTION OPTION LINES"},
        {"negative second line", "0 0 0", "4 -1 4 4 6 0 0 0 0 0",
         " NEGATIVE NUMBERS OF M.O.S ARE NOT ALLOWED ON THE GREEN'S FUNCTION OPTION LINES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        greentest::scf(greentest::water(), "");
        deckLines({c.first, c.second});
        GREENF();
        EXPECT_EQ(countListed(c.message), 1);
        EXPECT_EQ(listed().back(), " NO GREEN'S FUNCTION POLES ARE CALCULATED");
        EXPECT_EQ(countListed("RESULTS OF CALCULATION PES"), 0);
    }
}

// A line that is missing or holds a word that is not a number is no option line: the run
// stops with a message, rather than taking the next job's keywords for numbers ("1SCF" would
// read as 1).
TEST(GreenOptionLines, MissingOrWordyLinesStopTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> deck;
        std::string message;
    };
    const Case cases[] = {
        {"no lines", {}, " THE FIRST OPTION LINE OF THE GREEN'S FUNCTION CALCULATION (GREENF)"},
        {"one line", {"0 0 0"}, " THE SECOND OPTION LINE OF THE GREEN'S FUNCTION CALCULATION (GREENF)"},
        {"next job's keywords", {"0 0 0", " 1SCF GREENF"}, " HOLDS A WORD THAT IS NOT A NUMBER:"},
        {"a letter in a number", {"4 2 O"}, " HOLDS A WORD THAT IS NOT A NUMBER:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        greentest::scf(greentest::water(), "");
        deckLines(c.deck);
        EXPECT_EQ(stopStatus([] { GREENF(); }), STATUS_ERROR);
        EXPECT_EQ(countListed(c.message), 1);
        EXPECT_EQ(countListed("RESULTS OF CALCULATION PES"), 0);
    }
}

// Numbers in every form the deck reader knows are option numbers; fields are truncated.
TEST(GreenOptionLines, NumbersInAnyFormAreAccepted) {
    greentest::scf(greentest::water(), "");
    deckLines({"+2.9, 1.E0\t0", "2 1 3. 4.7 6D0 0 0 0 0 0"});
    GREENF();
    EXPECT_EQ(countListed(" NUMBER OF OCCUPIED MOS       2"), 1);
    EXPECT_EQ(countListed(" NUMBER OF UNOCCUPIED MOS     1"), 1);
    EXPECT_EQ(resultRows().size(), 2u);
}

// The set-up check: 46 orbitals fit the work space whatever the atoms, 47 never do; atoms
// without one or four orbitals and open shells are refused before the first SCF.
TEST(GreenSetUpCheck, SizeAtomsAndShells) {
    for (int heavy = 0; 4 * heavy <= 47; ++heavy) {
        for (const int orbitals : {46, 47}) {
            const int light = orbitals - 4 * heavy;
            if (light < 0 || heavy + light > MAX_ATOMS) continue;
            SCOPED_TRACE(testing::Message() << heavy << " heavy atoms, " << light << " hydrogens");
            newJob("GREENF");
            moleculeOf(heavy, light);
            MOLKST.electronCount = 2 * (orbitals / 2);  // an even count: the shell is no reason
            MOLKST.doublyOccupiedLevels = MOLKST.filledPlusPartlyFilledLevels = orbitals / 2;
            CHANEL.listingUnit = LISTING_UNIT;
            const int status = stopStatus([] { checkGreenFunctionJob(); });
            if (orbitals == 46) {
                EXPECT_EQ(status, -1);
                EXPECT_TRUE(listed().empty());
            } else {
                EXPECT_EQ(status, STATUS_ERROR);
                ASSERT_EQ(listed().size(), 3u);
                EXPECT_EQ(listed()[0], " AVAILABLE MEMORY IN GREENS FUNCTION CALCULATION");
                EXPECT_EQ(listed()[1].substr(0, 23), " TOO SMALL.  AVAILABLE:");
                EXPECT_EQ(listed()[2],
                          " TO RUN THIS JOB, MODIFY IGREEN IN SUBROUTINE MO (CALLED BY GREENF) AND RECOMPILE");
            }
        }
    }

    struct Case {
        const char* name;
        const char* keywords;
        void (*molecule)();
        const char* message;
    };
    const Case cases[] = {
        {"d atom", "GREENF",
         [] {
             moleculeOf(1, 2);
             MOLKST.lastOrbital(1) += 5;  // nine orbitals on the first atom
             MOLKST.realAtomElement(1) = 22;
         },
         " ATOM   1 (Ti) HAS  9 ORBITALS"},
        {"sparkle", "GREENF",
         [] {
             moleculeOf(1, 2);
             MOLKST.realAtomElement(4) = 103;
             MOLKST.firstOrbital(4) = MOLKST.systemOrbitalCount + 1;
             MOLKST.lastOrbital(4) = MOLKST.systemOrbitalCount;
             MOLKST.realAtomCount = 4;
         },
         " ATOM   4 (++) HAS  0 ORBITALS"},
        {"UHF", "GREENF UHF",
         [] {
             moleculeOf(1, 2);
             MOLKST.alphaElectronCount = 3;
             MOLKST.betaElectronCount = 3;
         },
         " IT IS NOT AVAILABLE WITH UHF, C.I. OR PARTLY FILLED LEVELS"},
        {"C.I.", "GREENF C.I.=2", [] { moleculeOf(1, 2); }, " IT IS NOT AVAILABLE WITH UHF, C.I. OR PARTLY FILLED LEVELS"},
        {"partly filled", "GREENF",
         [] {
             moleculeOf(1, 3);
             MOLKST.electronCount = 7;
             MOLKST.doublyOccupiedLevels = 3;
             MOLKST.filledPlusPartlyFilledLevels = 4;
         },
         " IT IS NOT AVAILABLE WITH UHF, C.I. OR PARTLY FILLED LEVELS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newJob(c.keywords);
        c.molecule();
        EXPECT_EQ(stopStatus([] { checkGreenFunctionJob(); }), STATUS_ERROR);
        EXPECT_EQ(countListed(c.message), 1);
        // Called from the final results the same molecule gets the message and no poles, after
        // the option lines are taken from the deck.
        listing().openMemory();
        deckLines({"0 0 0", "0 0 0 0 0 0 0 0 0 0", " NEXT"});
        GREENF();
        EXPECT_EQ(countListed(c.message), 1);
        EXPECT_EQ(listed().back(), " NO GREEN'S FUNCTION POLES ARE CALCULATED");
        std::string next;
        ASSERT_TRUE(unit(DECK_UNIT).readLine(next));
        EXPECT_EQ(trimRight(next), " NEXT");
    }
}

}  // namespace
}  // namespace quorb

// The run frame: which calculation the keywords choose, the deck copy, and the end-of-job lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

// Keyword lines as GETTXT leaves them: 80 columns each, a leading blank, and a blank column 241.
FixedText<KEYWORD_LENGTH> keywordsOf(const std::string& line1, const std::string& line2 = "") {
    // Filling the first line to 80 columns puts the second at column 81, so a keyword there brings
    // its own leading blank and cannot run into the end of the first line.
    return FixedText<KEYWORD_LENGTH>(padRight(line1, 80) + padRight(line2, 80));
}

// The choice depends only on the two arguments, so no job state has to be set up. Several cases
// name two keywords in the opposite order to their priority, as in " EF SIGMA", to show that the
// order of the tests decides and not the order in the text.
TEST(Dispatch, FirstMatchWins) {
    struct Case {
        const char* name;
        std::string keywords;
        // Zero means that no reaction path is asked for; the 3 used below stands for a path.
        int pathAtom;
        JobAction expected;
        std::string line2 = "";
    };
    // Keywords are found as pieces of text, so THERMO is matched by THERM and POINTS by POINT.
    // Short ones such as DRC and EF count only with a blank before them, which keeps XDRC and XEF
    // out. The equals sign matters too: IRC=1 leads to the force constants, IRC alone to the
    // dynamics.
    const Case cases[] = {
        {"nothing: default optimiser", " PM3", 0, JobAction::DefaultOptimiser},
        {"1SCF", " 1SCF", 0, JobAction::SingleScf},
        {"1SCF with RESTART goes on to the default", " 1SCF RESTART", 0, JobAction::DefaultOptimiser},
        {"1SCF with RESTART goes on to EF", " 1SCF RESTART EF", 0, JobAction::EigenvectorFollowing},
        {"1SCF beats SADDLE", " SADDLE 1SCF", 0, JobAction::SingleScf},
        {"1SCF with a path is still the single evaluation", " 1SCF", 3, JobAction::SingleScf},
        {"SADDLE", " SADDLE", 0, JobAction::SaddleSearch},
        {"STEP1 before a path", " STEP1=0.1 STEP2=0.1", 3, JobAction::Grid},
        {"path with STEP only", " STEP=0.1", 3, JobAction::ListedPointPath},
        {"path with STEP and POINT", " STEP=0.1 POINT=10", 3, JobAction::FixedStepPath},
        {"path with POINTS and STEP", " POINTS=10 STEP=0.1", 3, JobAction::FixedStepPath},
        {"path without keywords", " AM1", 3, JobAction::ListedPointPath},
        {"STEP and POINT without a path", " STEP=0.1 POINT=10", 0, JobAction::DefaultOptimiser},
        {"FORCE", " FORCE", 0, JobAction::ForceConstants},
        {"DFORCE matches FORCE", " DFORCE", 0, JobAction::ForceConstants},
        {"THERMO matches THERM", " THERMO", 0, JobAction::ForceConstants},
        {"IRC= to FORCE", " IRC=1", 0, JobAction::ForceConstants},
        {"IRC alone to the dynamics", " IRC", 0, JobAction::ReactionDynamics},
        {"DRC", " DRC", 0, JobAction::ReactionDynamics},
        {"DRC= at the start of a line", " DRC=2.0", 0, JobAction::ReactionDynamics},
        {"DRC needs its leading blank", " XDRC", 0, JobAction::DefaultOptimiser},
        {"DRC at the start of the second line", " PM3 +", 0, JobAction::ReactionDynamics, " DRC"},
        {"NLLSQ", " NLLSQ", 0, JobAction::LeastSquares},
        {"NLLSQ before SIGMA", " SIGMA NLLSQ", 0, JobAction::LeastSquares},
        {"SIGMA", " SIGMA", 0, JobAction::GradientNorm},
        {"EF", " EF", 0, JobAction::EigenvectorFollowing},
        {"TS", " TS", 0, JobAction::EigenvectorFollowing},
        {"EF needs its leading blank", " XEF", 0, JobAction::DefaultOptimiser},
        {"SIGMA before EF", " EF SIGMA", 0, JobAction::GradientNorm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseJobAction(keywordsOf(c.keywords, c.line2), c.pathAtom), c.expected) << c.keywords;
    }
}

// Gives each test a private folder and points two environment variables into it: FOR005 names the
// deck that GETDAT reads, SHUTDOWN the operator's stop file that SECOND() looks at and creates
// when missing.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::newScratchFolder("qfr").string();
        ::setenv("SHUTDOWN", (folder_ + "/SHUTDOWN").c_str(), 1);
        ::setenv("FOR005", (folder_ + "/deck").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SHUTDOWN");
        ::unsetenv("FOR005");
        listing().close();
        // GETDAT leaves its copy of the deck in this global unit, so it is closed here to keep one
        // test's lines out of the next.
        unit(DECK_UNIT).close();
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    std::string folder_;
};

TEST_F(FrameTest, DeckCopyHasEightyColumnsAndNoCarriageReturns) {
    // One deck covers four cases: a carriage return, a line of 100 characters that is cut to 80,
    // an empty line that becomes 80 blanks, and a last line with no newline. Binary mode keeps the
    // carriage return as written.
    std::ofstream(folder_ + "/deck", std::ios::binary) << " PM3\r\n" << std::string(100, 'x') << "\n\nlast";
    GETDAT();
    const auto& lines = unit(DECK_UNIT).memoryLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], padRight(" PM3", 80));
    EXPECT_EQ(lines[1], std::string(80, 'x'));
    EXPECT_EQ(lines[2], std::string(80, ' '));
    EXPECT_EQ(lines[3], padRight("last", 80));
    std::string first;
    ASSERT_TRUE(unit(DECK_UNIT).readLine(first));  // rewound for the job reader
    EXPECT_EQ(first, lines[0]);
}

TEST_F(FrameTest, DeckOfTwoLinesStops) {
    std::ofstream(folder_ + "/deck") << " PM3\ntitle\n";
    try {
        GETDAT();
        // Reached only if GETDAT returns normally; the stop arrives as an exception, which lets
        // the test look at its status.
        FAIL() << "the run must stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status, STATUS_ERROR);
    }
}

TEST_F(FrameTest, JobWithoutAtomsWritesOnlyTheEndLines) {
    listing().openMemory();
    GEOKST.atomCount = 0;
    // Values left over from an earlier job: runJob must put both back, as the last two checks
    // show, even when there are no atoms to calculate.
    SCFTYP.lowestHeat = -12.0;
    SCFTYP.rapidScfExit = true;
    // Moving the start back by 12.5 seconds makes the total time known in advance. The little time
    // used by the job itself disappears in the two printed decimals.
    TIMEC.jobStartTime = SECOND() - 12.5;
    runJob();
    const std::vector<std::string> expected = {
        "", "", "", " TOTAL CPU TIME:            12.50 SECONDS", "", " == QUORB DONE =="};
    EXPECT_EQ(listing().memoryLines(), expected);
    EXPECT_EQ(SCFTYP.lowestHeat, 0.0);
    EXPECT_FALSE(SCFTYP.rapidScfExit);
}

}  // namespace
}  // namespace quorb

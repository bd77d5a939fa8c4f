// The options of eigenvector following (defaults of " EF" and " TS", the keywords that change
// them, the " PRNT=" clamp and the " GNORM=" floor, the refusals), and its restart dump: a dump
// read back gives every value bit for bit, an unrestricted one carries two density records, the
// final dump reports, and a short or foreign file stops the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/fmatrx.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "ef_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using Efstr = ModelSurface;

// What the options come out as.
struct Settings {
    // The two default tables fill these members by position, so adding or moving one here needs
    // the same change in both tables.
    double trustRadius, minimumTrustRadius, maximumTrustRadius, gradientCutoff;
    int maximumSteps, recalculationInterval, hessianOption, updateOption, followedMode, printLevel, transition;
    double ratioMinimum, ratioMaximum, overlapMinimum;
    bool trustRadiusUpdate, logWanted, scaleLongStep, newtonRaphsonFirst, gradientNormTest;
};

// The defaults as the option table gives them; the ratio and overlap limits of a minimum
// search are not set (0 in the first job of a run).
const Settings EF_DEFAULTS = {0.2, 0.001, 0.5, 1.0, 100, 999999, 0, 2, 0, 0, 0, 0.0, 0.0, 0.0,
                              true, true, false, true, false};
// A saddle search differs from a minimum search in its largest radius (0.3 against 0.5), its
// Hessian option 1 in place of 0, its update option 1 in place of 2, and its followed mode 1. It
// also sets the limits a minimum search leaves at zero: a ratio between 0 and 4 and an overlap of
// at least 0.8.
const Settings TS_DEFAULTS = {0.2, 0.001, 0.3, 1.0, 100, 999999, 1, 1, 1, 0, 1, 0.0, 4.0, 0.8,
                              true, true, false, true, false};

// The settings come in by value, so the change works on a copy and the shared defaults stay
// intact. A row of the case table then names just what its keywords alter.
Settings with(Settings s, const std::function<void(Settings&)>& change) {
    change(s);
    return s;
}

struct Result {
    EfOptions options;
    EfProgress progress;
    int status = -1;  // -1: no stop
};

// Runs the option reading on an uncoupled quadratic of n variables, with curvature 2 and its
// minimum at 0.5 along each. A refusal comes back as a status instead of an exception, so the
// table-driven tests can go on to their next row.
Result runEfstr(const std::string& keywords, int n = 2) {
    startEfJob(keywords, quadratic(std::vector<double>(n, 2.0), std::vector<double>(n, 0.5), 0.0, 0.0));
    Result r;
    Vec<double, MAX_VARIABLES> x;
    double heat = 0.0;
    int count = -n;  // the count is taken by its magnitude
    try {
        EFSTR(x, heat, r.options, r.progress, count);
        // With n = 2 the call receives -2 and must hand back 2 through the same argument. A run
        // that stops jumps past this check.
        EXPECT_EQ(count, n);
    } catch (const RunStop& stop) {
        // After a stop the options may be filled only in part, so a caller has to look at the
        // status before it reads them.
        r.status = stop.status;
    }
    return r;
}

// The expected values are spread over two places: the options EFSTR returns and the global OPTEF
// record. Comparing the full set for each row also shows a keyword that disturbs a setting it has
// no business with.
TEST_F(Efstr, OptionsTakeTheirDefaultsAndTheValuesGiven) {
    struct Case {
        const char* name;
        const char* keywords;
        Settings expected;
        // An empty string means that the row makes no claim about the listing, not that nothing
        // may be printed.
        const char* line;  // a line the options print, or ""
    };
    // The truncation row tells three conversions apart: -3.9 must give -3, where rounding down
    // would give -4, and 2.7 must give 2, where rounding to nearest would give 3. The rows that
    // pair two keywords fix precedence: an explicit GNORM replaces the cutoff of PRECISE, and an
    // explicit PRNT replaces the level 3 that CYCLES=0 brings.
    const std::vector<Case> cases = {
        {"EF alone", "EF", EF_DEFAULTS, ""},
        {"TS alone", "TS", TS_DEFAULTS, ""},
        {"GNORM below the floor", "EF GNORM=0.001", with(EF_DEFAULTS, [](Settings& s) { s.gradientCutoff = 0.01; }), "  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01."},
        {"GNORM below the floor with LET", "EF GNORM=0.001 LET", with(EF_DEFAULTS, [](Settings& s) { s.gradientCutoff = 0.001; }), ""},
        {"PRECISE", "EF PRECISE", with(EF_DEFAULTS, [](Settings& s) { s.gradientCutoff = 0.01; }), ""},
        {"PRECISE then GNORM", "EF PRECISE GNORM=0.5", with(EF_DEFAULTS, [](Settings& s) { s.gradientCutoff = 0.5; }), ""},
        {"no cycles prints the Hessian", "EF CYCLES=0",
         with(EF_DEFAULTS, [](Settings& s) { s.maximumSteps = 0; s.printLevel = 3; }), ""},
        {"no cycles with a print level", "EF CYCLES=0 PRNT=1",
         with(EF_DEFAULTS, [](Settings& s) { s.maximumSteps = 0; s.printLevel = 1; }), ""},
        {"print level above 5", "EF PRNT=9", with(EF_DEFAULTS, [](Settings& s) { s.printLevel = 5; }), ""},
        {"print level below 0", "EF PRNT=-2", with(EF_DEFAULTS, [](Settings& s) { s.printLevel = 0; }), ""},
        {"integers are truncated", "EF CYCLES=-3.9 MODE=2.7",
         with(EF_DEFAULTS, [](Settings& s) { s.maximumSteps = -3; s.followedMode = 2; }), ""},
        {"every option given", "TS IUPD=0 HESS=3 MODE=2 DMAX=0.1 DDMAX=0.4 DDMIN=0.01 RMIN=0.1 RMAX=3 OMIN=0.5 "
                               "RECALC=5 CYCLES=7 RSCAL NONR GNMIN NOUPD NOLOG",
         with(TS_DEFAULTS,
              [](Settings& s) {
                  // Each value in this row differs from its default for a saddle search, so a
                  // keyword that is ignored fails the comparison. Zero is used here because update
                  // option 2 is refused together with TS.
                  s.updateOption = 0;
                  s.hessianOption = 3;
                  s.followedMode = 2;
                  // DMAX sets the starting radius, not the upper limit. The limits come from DDMAX
                  // and DDMIN, and 0.1 lies between 0.01 and 0.4.
                  s.trustRadius = 0.1;
                  s.maximumTrustRadius = 0.4;
                  s.minimumTrustRadius = 0.01;
                  s.ratioMinimum = 0.1;
                  s.ratioMaximum = 3.0;
                  s.overlapMinimum = 0.5;
                  s.recalculationInterval = 5;
                  s.maximumSteps = 7;
                  // The five switches are all turned against their defaults: RSCAL and GNMIN turn
                  // theirs on, while NONR, NOUPD and NOLOG turn theirs off.
                  s.scaleLongStep = true;
                  s.newtonRaphsonFirst = false;
                  s.gradientNormTest = true;
                  s.trustRadiusUpdate = false;
                  s.logWanted = false;
              }),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runEfstr(c.keywords);
        // An unexpected stop ends the whole test here, since comparing half-filled options would
        // only add misleading failures.
        ASSERT_EQ(r.status, -1);
        const EfOptions& o = r.options;
        // This is a reference to the global record, not a copy, so it shows what the run just made
        // has left there and must be read before the next row starts.
        const OptefRecord& ef = OPTEF;
        const Settings& e = c.expected;
        EXPECT_DOUBLE_EQ(o.trustRadius, e.trustRadius);
        EXPECT_DOUBLE_EQ(o.minimumTrustRadius, e.minimumTrustRadius);
        EXPECT_DOUBLE_EQ(o.maximumTrustRadius, e.maximumTrustRadius);
        EXPECT_DOUBLE_EQ(o.gradientCutoff, e.gradientCutoff);
        EXPECT_EQ(o.maximumSteps, e.maximumSteps);
        EXPECT_EQ(o.recalculationInterval, e.recalculationInterval);
        EXPECT_EQ(o.hessianOption, e.hessianOption);
        EXPECT_EQ(o.updateOption, e.updateOption);
        EXPECT_EQ(ef.followedModeNumber, e.followedMode);
        EXPECT_EQ(ef.printLevel, e.printLevel);
        EXPECT_EQ(ef.transitionStateSearch, e.transition);
        EXPECT_DOUBLE_EQ(ef.ratioMinimum, e.ratioMinimum);
        EXPECT_DOUBLE_EQ(ef.ratioMaximum, e.ratioMaximum);
        EXPECT_DOUBLE_EQ(ef.overlapMinimum, e.overlapMinimum);
        EXPECT_EQ(o.trustRadiusUpdate, e.trustRadiusUpdate);
        EXPECT_EQ(o.logWanted, e.logWanted);
        EXPECT_EQ(o.scaleLongStep, e.scaleLongStep);
        EXPECT_EQ(o.newtonRaphsonFirst, e.newtonRaphsonFirst);
        EXPECT_EQ(o.gradientNormTest, e.gradientNormTest);
        // Without a restart, a numerical Hessian has to begin at the first variable and the step
        // count at zero.
        EXPECT_EQ(o.hessianStartIndex, 1);
        EXPECT_EQ(ef.stepCount, 0);
        EXPECT_EQ(r.progress.dumpWords(1), 0);
        EXPECT_FALSE(SCFTYP.rapidScfExit);
        if (*c.line != '\0') {
            EXPECT_TRUE(listingHas(c.line));
        }
        // One evaluation with the gradient, of the point as given.
        ASSERT_EQ(recorder().calls.size(), 1u);
        EXPECT_TRUE(recorder().calls[0].gradientWanted);
    }
}

TEST_F(Efstr, ImpossibleOptionsStopTheRunBeforeAnyEvaluation) {
    struct Case {
        const char* keywords;
        const char* message;
    };
    // The first two rows use values that are the defaults of a minimum search, so it is the
    // combination with TS that is refused. The HESS and OMIN rows try both sides of their ranges;
    // HESS=3, just inside the upper end, is accepted in the test above.
    const std::vector<Case> cases = {
        {"TS IUPD=2", "  TS SEARCH AND BFGS UPDATE WILL NOT WORK"},
        {"TS HESS=0", "  TS SEARCH REQUIRE BETTER THAN DIAGONAL HESSIAN"},
        {"EF HESS=4", "  UNRECOGNIZED HESS OPTION 4"},
        {"EF HESS=-1", "  UNRECOGNIZED HESS OPTION -1"},
        {"TS OMIN=1.5", "  OMIN MUST BE BETWEEN 0 AND 1"},
        {"TS OMIN=-0.1", "  OMIN MUST BE BETWEEN 0 AND 1"},
        {"TS MODE=-1", "  MODE MUST NOT BE NEGATIVE -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        const Result r = runEfstr(c.keywords);
        EXPECT_EQ(r.status, STATUS_ERROR);
        EXPECT_TRUE(listingHas(c.message));
        // The options have to be checked before the first energy is asked for, so a refused job
        // costs no SCF calculation.
        EXPECT_TRUE(recorder().calls.empty());
    }
}

TEST_F(Efstr, MoreVariablesThanDegreesOfFreedomOnlyWarn) {
    startEfJob("EF", quadratic({2, 2, 2, 2}, {0, 0, 0, 0}, 0.0, 0.0));
    // The atom count has to be set between starting the job and reading the options. runEfstr does
    // both in one call, which is why this test calls EFSTR itself.
    MOLKST.realAtomCount = 3;  // 3 x 3 - 6 = 3 degrees of freedom, 4 variables
    Vec<double, MAX_VARIABLES> x;
    double heat = 0.0;
    EfOptions o;
    EfProgress p;
    int n = 4;
    EFSTR(x, heat, o, p, n);
    EXPECT_TRUE(listingHas("*** WARNING! MORE VARIABLES THAN DEGREES OF FREEDOM"));
    // The evaluation still takes place, which shows that the run went on after the warning.
    EXPECT_EQ(recorder().calls.size(), 1u);
}

// ---- The restart dump ----

struct DumpSide {
    // These are the values EFSAV takes as arguments. The rest of a dump lives in the global
    // records OPTEF, DENSTY and NUMSCF, and the matrices are passed straight from NLLCOM.
    double cpuTime = 0.0, heat = 0.0;
    int pointIndex = 0, stepNumber = 0;
    Vec<double, MAX_VARIABLES> gradient, variables;
    Vec<int, EF_DUMP_WORDS> words;
};

// Distinct values in every array and scalar the dump holds, for n variables and m orbitals.
DumpSide fillDump(int n, int m, double seed, int mode) {
    // Besides filling the returned side, this overwrites the global records, so a test that needs
    // their earlier contents must copy them first. Two calls with different seeds give different
    // arrays, which lets a value that was really restored be told from one left over.
    DumpSide d;
    d.cpuTime = 2000012.5 + seed;  // two operator stops' worth of millions
    d.heat = -17.125 + seed;
    d.pointIndex = -3;
    d.stepNumber = 3;
    for (int i = 1; i <= n; ++i) {
        d.gradient(i) = seed - 0.5 * i;
        d.variables(i) = 1.0 + seed * i;
        OPTEF.efPreviousGradient(i) = 2.0 * seed + i;
        OPTEF.efStep(i) = seed / (i + 1.0);
        OPTEF.followedMode(i) = -seed * i;
        for (int j = 1; j <= n; ++j) {
            // The indices enter with different weights, so a swapped row and column would show:
            // with seed 0.75, element (1,2) is 12.75 and element (2,1) is 21.75.
            NLLCOM.workMatrix1(i, j) = seed + 10.0 * i + j;
            NLLCOM.workMatrix2(i, j) = seed - 10.0 * i - j;
        }
    }
    // Symmetric matrices are held as packed triangles: 4 variables need 4 x 5 / 2 = 10 elements
    // here, and 3 orbitals need 6 in each density.
    for (int k = 1; k <= n * (n + 1) / 2; ++k) NLLCOM.workMatrix3(k) = seed * k;
    for (int k = 1; k <= m * (m + 1) / 2; ++k) {
        DENSTY.alphaDensity(k) = seed + 0.125 * k;
        // The beta values run the other way from the alpha ones, so a mix-up of the two density
        // records cannot pass.
        DENSTY.betaDensity(k) = seed - 0.25 * k;
    }
    OPTEF.stepLength = 0.375 + seed;
    OPTEF.followedModeNumber = 2;
    OPTEF.stepCount = 3;
    OPTEF.transitionStateSearch = 1;
    NUMSCF.scfCount = 41;
    d.words(1) = 5;
    // The last word selects what EFSAV does: 0 reads a dump back, 1 writes the final dump with its
    // report, and 2 writes silently.
    d.words(EF_DUMP_WORDS) = mode;
    return d;
}

// The same call serves for writing and reading. On a read, the results come back through these
// arguments and the global records, replacing what was there.
void callEfsav(DumpSide& d) {
    EFSAV(d.cpuTime, NLLCOM.workMatrix1, d.heat, d.gradient, d.variables, NLLCOM.workMatrix3, d.pointIndex,
          d.stepNumber, NLLCOM.workMatrix2, d.words);
}

int densityRecords() {
    RecordFile file;
    EXPECT_TRUE(file.open((optimiserFolder() / "density.bin").string(), OpenMode::ReadExisting));
    Record r;
    // Any status other than Ok ends the count, whether it is the end of the file or a record that
    // cannot be read.
    int count = 0;
    while (file.read(r) == ReadStatus::Ok) ++count;
    return count;
}

// Old files go first, so that a test cannot pass on a dump left by an earlier one. The orbital
// count fixes the length of a density record, and a nonzero alpha electron count makes the
// calculation unrestricted.
void setUpDumpJob(int n, int m, int alphaElectrons) {
    removeRestartFiles();
    startEfJob("EF", quadratic(std::vector<double>(n, 1.0), std::vector<double>(n, 0.0), 0.0, 0.0));
    MOLKST.systemOrbitalCount = m;
    MOLKST.alphaElectronCount = alphaElectrons;
}

// The order matters: write a dump, copy the global records, overwrite everything with another
// seed, then read. Without the overwriting, a restore that did nothing would pass as well.
TEST_F(Efstr, ADumpReadBackGivesEveryValueBitForBit) {
    for (const int alphaElectrons : {0, 2}) {
        SCOPED_TRACE(alphaElectrons == 0 ? "restricted" : "unrestricted");
        const int n = 4, m = 3;
        setUpDumpJob(n, m, alphaElectrons);
        DumpSide written = fillDump(n, m, 0.75, 2);
        callEfsav(written);
        EXPECT_EQ(written.words(8), 41);  // the SCF count goes into word 8
        EXPECT_FALSE(listingHas("CURRENT VALUE OF GRADIENT NORM"));  // silent
        // One density record, two for an unrestricted calculation.
        EXPECT_EQ(densityRecords(), alphaElectrons == 0 ? 1 : 2);

        // The records are large: their copies are kept off the stack.
        static OptefRecord savedOptef;
        static NllcomRecord savedWork;
        static DenstyRecord savedDensity;
        // The copies must be taken before the next fillDump, which writes to these same records.
        savedOptef = OPTEF;
        savedWork = NLLCOM;
        savedDensity = DENSTY;
        DumpSide overwritten = fillDump(n, m, -3.0, 0);
        // fillDump has just set this count to 41 again, so it is cleared here to make sure that
        // the 41 checked below comes from the dump.
        NUMSCF.scfCount = 0;
        callEfsav(overwritten);
        // EXPECT_EQ is used for the restored reals because EXPECT_DOUBLE_EQ would let differences
        // of a few units in the last place through.
        EXPECT_EQ(overwritten.heat, written.heat);
        EXPECT_EQ(overwritten.pointIndex, -3);
        EXPECT_EQ(overwritten.stepNumber, 3);
        EXPECT_EQ(overwritten.words(1), 5);
        EXPECT_EQ(NUMSCF.scfCount, 41);
        // The CPU time loses its whole millions of seconds.
        EXPECT_DOUBLE_EQ(overwritten.cpuTime, 13.25);
        // The written time was 2000012.5 + 0.75 = 2000013.25, which leaves 13.25 without its two
        // millions. The heat on the next line is -17.125 + 0.75 = -16.375.
        EXPECT_TRUE(listingHas("          TOTAL TIME USED SO FAR:        13.25 SECONDS"));
        EXPECT_TRUE(listingHas("                        FUNCTION:       -16.375000"));
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(overwritten.variables(i), written.variables(i));
            EXPECT_EQ(overwritten.gradient(i), written.gradient(i));
            EXPECT_EQ(OPTEF.efPreviousGradient(i), savedOptef.efPreviousGradient(i));
            EXPECT_EQ(OPTEF.efStep(i), savedOptef.efStep(i));
            EXPECT_EQ(OPTEF.followedMode(i), savedOptef.followedMode(i));
            for (int j = 1; j <= n; ++j) {
                EXPECT_EQ(NLLCOM.workMatrix1(i, j), savedWork.workMatrix1(i, j));
                EXPECT_EQ(NLLCOM.workMatrix2(i, j), savedWork.workMatrix2(i, j));
            }
        }
        for (int k = 1; k <= n * (n + 1) / 2; ++k) EXPECT_EQ(NLLCOM.workMatrix3(k), savedWork.workMatrix3(k));
        for (int k = 1; k <= m * (m + 1) / 2; ++k) {
            EXPECT_EQ(DENSTY.alphaDensity(k), savedDensity.alphaDensity(k));
            // A restricted dump holds no beta record, so there is nothing in the file to compare
            // the beta density with.
            if (alphaElectrons != 0) {
                EXPECT_EQ(DENSTY.betaDensity(k), savedDensity.betaDensity(k));
            }
        }
        EXPECT_EQ(OPTEF.stepLength, savedOptef.stepLength);
        EXPECT_EQ(OPTEF.followedModeNumber, 2);
        EXPECT_EQ(OPTEF.stepCount, 3);
        EXPECT_EQ(OPTEF.transitionStateSearch, 1);
    }
}

TEST_F(Efstr, TheFinalDumpReportsTheGradientNormAndTheGeometry) {
    setUpDumpJob(2, 1, 0);
    DumpSide d = fillDump(2, 1, 0.0, 1);
    // The gradient is replaced by components 3 and 4, whose norm is exactly 5 and easy to
    // recognise in the listing.
    d.gradient(1) = 3.0;
    d.gradient(2) = 4.0;
    callEfsav(d);
    EXPECT_TRUE(listingHas("          CURRENT VALUE OF GRADIENT NORM =    5.000000"));
    EXPECT_TRUE(listingHas("          CURRENT VALUE OF GEOMETRY"));
}

// The restart file cut after `keep` records.
void truncateRestartFile(int keep) {
    // The kept records are held in memory, and the inner block ends the reader's life before the
    // same path is opened again for replacement. The size is tested ahead of each read, so no
    // record beyond the limit is taken.
    const std::string path = (optimiserFolder() / "restart.bin").string();
    std::vector<Record> records;
    {
        RecordFile in;
        // In a helper, a failed assertion returns from the helper alone; the calling test carries
        // on with the file as it was.
        ASSERT_TRUE(in.open(path, OpenMode::ReadExisting));
        Record r;
        while (static_cast<int>(records.size()) < keep && in.read(r) == ReadStatus::Ok) records.push_back(r);
    }
    RecordFile out;
    ASSERT_TRUE(out.open(path, OpenMode::Replace));
    for (const Record& r : records) out.write(r);
}

TEST_F(Efstr, AShortOrForeignFileDoesNotFit) {
    struct Case {
        const char* name;
        std::function<void()> spoil;  // run after a dump of 3 variables and 2 orbitals
        const char* message;
    };
    // The two cuts leave a file that begins correctly but ends too early. With 4 orbitals, a
    // density needs 10 elements where the dump of 2 orbitals holds 3, so the restart file still
    // fits and the complaint is about the density file.
    const std::vector<Case> cases = {
        {"missing", [] { removeRestartFiles(); }, "          NO RESTART FILE EXISTS!"},
        {"cut after record 5", [] { truncateRestartFile(5); }, "          RESTART FILE DOES NOT FIT THIS CALCULATION!"},
        {"cut after record 1", [] { truncateRestartFile(1); }, "          RESTART FILE DOES NOT FIT THIS CALCULATION!"},
        {"another molecule's densities", [] { MOLKST.systemOrbitalCount = 4; },
         "          DENSITY FILE DOES NOT FIT THIS CALCULATION!"},
        {"a dump of the default optimiser",
         [] {
             // This dump takes the place of the one written just before, so the restore meets a
             // restart file that exists but has another layout.
             Vec<double, MAX_VARIABLES> a, b, c;
             Vec<int, 9> words;
             Vec<double, 9> values;
             words(9) = 2;
             double time = 0.0, heat = 0.0;
             DFPSAV(time, a, b, c, heat, words, values);
         },
         "          RESTART FILE DOES NOT FIT THIS CALCULATION!"},
        {"a hessian point beyond the variables",
         [] {
             DumpSide d = fillDump(3, 2, 0.0, 2);
             // Writing accepts the index 4 and the read has to refuse it: resuming there would
             // mean displacing a fourth variable where there are only 3.
             d.pointIndex = 4;
             callEfsav(d);
         },
         "          RESTART FILE DOES NOT FIT THIS CALCULATION!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with a complete, fitting dump and its own orbital count, so the damage
        // done by one case does not reach the next.
        setUpDumpJob(3, 2, 0);
        DumpSide d = fillDump(3, 2, 1.0, 2);
        callEfsav(d);
        c.spoil();
        // The mode 0 passed here turns the coming call into a read, which needs the same 3
        // variables as the dump; otherwise a case could be refused for the wrong reason.
        DumpSide read = fillDump(3, 2, 0.0, 0);
        read.words(EF_DUMP_WORDS) = 0;
        try {
            callEfsav(read);
            // Reaching this line means that the unusable file was accepted. The failure is
            // recorded without throwing, so the remaining cases still run.
            ADD_FAILURE() << "the restore must stop the run";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.status, STATUS_ERROR);
        }
        EXPECT_TRUE(listingHas(c.message));
    }
}

}  // namespace
}  // namespace quorb::test

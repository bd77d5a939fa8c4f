// EFSTR: the start of every eigenvector-following search. Reads the options of EF from the
// keywords, with the defaults of a minimum search (" EF") or a transition-state search (" TS"),
// refuses the impossible ones, restores the restart dump with "RESTART", and makes the first
// evaluation of the heat and the gradient.
// Owns OPTEF and TIMEX (both cleared at the start of a run). Also writes GRADNT (gradient), LAST
// (finalCalculation), SCFTYP (rapidScfExit), NLLCOM, NUMSCF, DENSTY (through EFSAV), GEOM.
// Reads KEYWRD, MOLKST, GEOVAR.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/format.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"
#include "optimize/restart_files.hpp"

namespace quorb {

namespace {

[[maybe_unused]] const bool resetRegistered = registerRunReset([] {
    OPTEF = OptefRecord{};
    TIMEX = TimexRecord{};
});

constexpr double GNORM_FLOOR = 0.01;

void readOptions(EfOptions& o);
void checkOptions(const EfOptions& o);
bool restoreDump(VecView variableValue, double& heat, EfOptions& o);

}  // namespace

void EFSTR(VecView variableValue, double& heat, EfOptions& options, EfProgress& progress, int& variableCount) {
    OptefRecord& ef = OPTEF;
    EfOptions& o = options;
    variableCount = std::abs(variableCount);
    const int n = variableCount;

    // Flags and counters of a new search.
    progress.dumpJustWritten = false;
    o.trustRadiusUpdate = !keyword(" NOUPD");
    const bool restart = keyword("RESTART");
    o.logWanted = !keyword("NOLOG");
    o.singleScfJob = keyword("1SCF");
    ef.stepCount = 0;
    progress.dumpWords.fill(0);
    progress.stepsSinceHessian() = 0;
    LAST.finalCalculation = 0;
    progress.dumpCount = 0;
    o.hessianStartIndex = 1;
    resetModeFollowing();

    // The defaults of the two kinds of search, then the options given.
    if (keyword(" EF")) {
        ef.followedModeNumber = 0;
        o.hessianOption = 0;
        o.updateOption = 2;
        o.maximumTrustRadius = 0.5;
        ef.transitionStateSearch = 0;
    }
    SCFTYP.rapidScfExit = false;
    if (keyword(" TS")) {
        ef.followedModeNumber = 1;
        ef.ratioMinimum = 0.0;
        o.updateOption = 1;
        o.hessianOption = 1;
        ef.transitionStateSearch = 1;
        ef.ratioMaximum = 4.0;
        ef.overlapMinimum = 0.8;
        o.maximumTrustRadius = 0.3;
    }
    readOptions(o);
    progress.previousClock = TIMEX.restartTimeOffset;
    progress.currentClock = TIMEX.restartTimeOffset;

    const int atoms = MOLKST.realAtomCount;
    if (atoms >= 3 && n > 3 * atoms - 6) {
        TextFile& out = listing();
        out.line("");
        out.line("*** WARNING! MORE VARIABLES THAN DEGREES OF FREEDOM");
        out.line("");
    }
    checkOptions(o);

    if (restart && restoreDump(variableValue, heat, o)) return;

    VecView gradient(GRADNT.gradient);
    for (int i = 1; i <= n; ++i) gradient(i) = 0.0;
    optimiserEnergy(variableValue, true, heat, true, gradient, true);
}

namespace {

double optionValue(std::string_view literal) { return READA(KEYWRD.keywords.view(), keywordAt(literal)); }

// Integer options take the integer part of the number, truncated towards zero.
int integerOption(std::string_view literal) {
    const double value = std::clamp(optionValue(literal), double(INT_MIN), double(INT_MAX));
    return static_cast<int>(value);
}

// The options of the table in its order; a keyword that is absent leaves the default.
void readOptions(EfOptions& o) {
    OptefRecord& ef = OPTEF;
    o.scaleLongStep = keyword(" RSCAL");
    o.newtonRaphsonFirst = !keyword(" NONR");
    o.gradientNormTest = keyword(" GNMIN");
    ef.printLevel = keyword(" PRNT=") ? std::clamp(integerOption(" PRNT="), 0, 5) : 0;
    o.maximumSteps = keyword(" CYCLES=") ? integerOption(" CYCLES=") : 100;
    if (o.maximumSteps == 0 && !keyword(" PRNT=")) ef.printLevel = 3;
    o.recalculationInterval = keyword(" RECALC=") ? integerOption(" RECALC=") : 999999;
    if (keyword(" IUPD=")) o.updateOption = integerOption(" IUPD=");
    if (keyword(" MODE=")) ef.followedModeNumber = integerOption(" MODE=");
    o.minimumTrustRadius = keyword(" DDMIN=") ? optionValue(" DDMIN=") : 0.001;
    o.trustRadius = keyword(" DMAX=") ? optionValue(" DMAX=") : 0.2;
    if (keyword(" DDMAX=")) o.maximumTrustRadius = optionValue(" DDMAX=");
    o.gradientCutoff = keyword(" PREC") ? 0.01 : 1.0;
    if (keyword(" GNORM=")) o.gradientCutoff = optionValue(" GNORM=");
    if (o.gradientCutoff < GNORM_FLOOR && !keyword(" LET")) {
        TextFile& out = listing();
        out.line("");
        out.line("  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01. SPECIFY LET AS KEYWORD TO ALLOW GNORM LESS THAN 0.01");
        o.gradientCutoff = GNORM_FLOOR;
    }
    if (keyword(" HESS=")) o.hessianOption = integerOption(" HESS=");
    if (keyword(" RMIN=")) ef.ratioMinimum = optionValue(" RMIN=");
    if (keyword(" RMAX=")) ef.ratioMaximum = optionValue(" RMAX=");
    if (keyword(" OMIN=")) ef.overlapMinimum = optionValue(" OMIN=");
}

// Combinations that cannot work stop the run before any evaluation.
void checkOptions(const EfOptions& o) {
    const OptefRecord& ef = OPTEF;
    const bool ts = keyword(" TS");
    if (ts && o.updateOption == 2) stopWithLines({"  TS SEARCH AND BFGS UPDATE WILL NOT WORK"});
    if (ts && o.hessianOption == 0) stopWithLines({"  TS SEARCH REQUIRE BETTER THAN DIAGONAL HESSIAN"});
    if (o.hessianOption < 0 || o.hessianOption > 3)
        stopWithLines({"  UNRECOGNIZED HESS OPTION " + std::to_string(o.hessianOption)});
    if (ef.overlapMinimum < 0.0 || ef.overlapMinimum > 1.0)
        stopWithLines({"  OMIN MUST BE BETWEEN 0 AND 1" + freeNumber(ef.overlapMinimum)});
    // Deliberate: a negative mode would pick an eigenvector outside the Hessian; 0 means the
    // lowest mode without mode following.
    if (ef.followedModeNumber < 0)
        stopWithLines({"  MODE MUST NOT BE NEGATIVE " + std::to_string(ef.followedModeNumber)});
}

// "RESTART": the state of the interrupted search. True when the dump was written inside a
// numerical Hessian: the restored heat and gradient then stand and no evaluation follows.
bool restoreDump(VecView variableValue, double& heat, EfOptions& o) {
    OptefRecord& ef = OPTEF;
    NllcomRecord& work = NLLCOM;
    TextFile& out = listing();
    Vec<int, EF_DUMP_WORDS> words;
    int pointIndex = 0;
    int stepNumber = 0;
    double cpuTime = 0.0;
    const int keywordMode = ef.followedModeNumber;
    EFSAV(cpuTime, work.workMatrix1, heat, GRADNT.gradient, variableValue, work.workMatrix3, pointIndex, stepNumber,
          work.workMatrix2, words);
    ef.followedModeNumber = keywordMode;
    TIMEX.restartTimeOffset -= cpuTime;
    // The final results show the geometry of the restored variables even when no evaluation
    // puts them there.
    variablesIntoGeometry(variableValue);

    o.hessianStartIndex = pointIndex;
    ef.stepCount = stepNumber;
    if (pointIndex > 0) {
        o.hessianOption = 4;
        out.line(X(10) + "RESTARTING HESSIAN AT POINT" + I(pointIndex, 4));
        if (ef.stepCount != 0) out.line(X(10) + "IN OPTIMIZATION STEP" + I(ef.stepCount, 4));
        return true;
    }
    out.line("");
    out.line("");
    out.line(X(10) + "RESTARTING OPTIMIZATION AT STEP" + I(ef.stepCount, 4));
    return false;
}

}  // namespace

}  // namespace quorb

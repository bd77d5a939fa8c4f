// The main program: copies the deck (GETDAT), creates the listing, then runs one job after
// another: reading, method set-up, the calculation the keywords choose, final results, response
// calculations and the end-of-job lines, until the deck is used up or a job allows no more jobs.
// Owns NUMCAL, TIMEC, LAST, MESAGE, ISEPS, OKMANY. Also writes ATHEAT (with "EXTERNAL"), SCFTYP
// (lowestHeat, rapidScfExit), GRADNT (the single evaluation). Reads KEYWRD, GEOKST, GEOVAR, PATH,
// MOLKST.
#include <cstdio>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "optimize/optimize.hpp"
#include "paths/paths.hpp"
#include "properties/properties.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

// Kept across jobs.
struct ProgramState {
    double finalHeat = 0.0;  // kcal/mol: the heat of the job, handed to the final results
};
ProgramState state;

void openListing();
void calculate();
void writeCredits();
void echoGeometryOnly();
bool singleEvaluation();
void endOfJob();

}  // namespace

void runProgram() {
    loadInitialTables();
    GETDAT();
    openListing();
    OKMANY.moreJobsAllowed = true;
    int jobNumber = 0;
    do {
        beginJob(++jobNumber);
        TIMEC.jobStartTime = SECOND();
        READMO();  // at the end of the deck it ends the run itself
        runJob();
    } while (OKMANY.moreJobsAllowed);
}

void GETDAT() {
    const std::string path = pathOf("FOR005");
    TextFile deck;
    if (!deck.open(path, OpenMode::ReadExisting) && !fileExists(path)) {
        // A missing deck is left behind as an empty file.
        TextFile created;
        created.open(path, OpenMode::ReadOrCreate);
    }
    TextFile& copy = unit(DECK_UNIT);
    copy.openMemory();
    int lineCount = 0;
    std::string line;
    while (deck.isOpen() && deck.readLine(line)) {
        copy.line(padRight(line, DECK_LINE_LENGTH));
        ++lineCount;
    }
    deck.close();
    if (lineCount < 3) {
        std::printf(" INPUT FILE MISSING OR EMPTY\n");
        stopRun(STATUS_ERROR);
    }
    copy.rewind();
}

void runJob() {
    SCFTYP.lowestHeat = 0.0;
    // Only "OLDGEO" without an earlier geometry leaves a job without atoms.
    if (GEOKST.atomCount > 0) calculate();
    endOfJob();
}

JobAction chooseJobAction(const FixedText<KEYWORD_LENGTH>& keywords, int pathAtom) {
    const auto has = [&](std::string_view literal) { return keywords.has(literal); };
    if (has("1SCF") && !has("RESTART")) return JobAction::SingleScf;
    if (has("SADDLE")) return JobAction::SaddleSearch;
    if (has("STEP1")) return JobAction::Grid;
    if (pathAtom != 0) return (has("STEP") && has("POINT")) ? JobAction::FixedStepPath : JobAction::ListedPointPath;
    if (has("FORCE") || has("IRC=") || has("THERM")) return JobAction::ForceConstants;
    if (has(" DRC") || has(" IRC")) return JobAction::ReactionDynamics;
    if (has("NLLSQ")) return JobAction::LeastSquares;
    if (has("SIGMA")) return JobAction::GradientNorm;
    if (has(" EF") || has(" TS")) return JobAction::EigenvectorFollowing;
    return JobAction::DefaultOptimiser;
}

namespace {

// The listing must be new: an existing one is never overwritten.
void openListing() {
    TextFile& out = listing();
    if (!out.open(pathOf("FOR006"), OpenMode::NewOnly))
        stopWithLines({" THE LISTING FILE CANNOT BE CREATED AS A NEW FILE; AN EXISTING LISTING",
                       " IS NEVER OVERWRITTEN. " + out.error()});
}

// Set-up, the chosen calculation and the post-processing of a job that has atoms.
void calculate() {
    GeovarRecord& var = GEOVAR;
    if (keyword("AUTHOR")) writeCredits();
    if (keyword("0SCF")) {
        echoGeometryOnly();
        return;
    }
    MOLDAT(0);
    const bool solvent = keyword("EPS=");
    ISEPS.solventRequested = ISEPS.solventActive = ISEPS.solventSpare = solvent;
    if (keyword("EXTERNAL")) {
        DATIN();
        recomputeAtomisationHeat();
    }
    // A Green's-function calculation the final results would refuse stops the job before its
    // first SCF rather than after a long optimisation.
    if (keyword("GREENF")) checkGreenFunctionJob();

    double& heat = state.finalHeat;
    switch (chooseJobAction(KEYWRD.keywords, PATH.pathAtom)) {
        case JobAction::SingleScf:
            if (!singleEvaluation()) return;
            break;
        case JobAction::SaddleSearch:
            REACT1(heat);
            return;
        case JobAction::Grid:
            GRID();
            return;
        case JobAction::FixedStepPath:
            PATHK();
            return;
        case JobAction::ListedPointPath:
            PATHS();
            return;
        case JobAction::ForceConstants:
            FORCE();
            return;
        case JobAction::ReactionDynamics:
            DRC(PATH.pathValues, PATH.pathValues);
            return;
        case JobAction::LeastSquares:
            NLLSQ(var.variableValue, var.variableCount);
            COMPFG(var.variableValue, true, heat, true, GRADNT.gradient, true);
            break;
        case JobAction::GradientNorm:
            POWSQ(var.variableValue, var.variableCount, heat);
            break;
        case JobAction::EigenvectorFollowing:
            if (!keyword("GEO-OK") && var.variableCount > 3 * GEOKST.atomCount - 6)
                stopWithLines({" EIGENVECTOR FOLLOWING IS NOT RECOMMENDED WHEN",
                               " MORE THAN 3N-6 COORDINATES ARE TO BE OPTIMIZED",
                               " TO CONTINUE, SPECIFY 'GEO-OK'"});
            EF(var.variableValue, var.variableCount, heat);
            break;
        case JobAction::DefaultOptimiser:
            ISEPS.solventSpare = false;
            FLEPO(var.variableValue, var.variableCount, heat);
            break;
    }

    // Final results unless the optimiser ran out of time and wrote its restart dump; the
    // response calculations run in either case.
    LAST.finalCalculation = 1;
    if (MESAGE.optimiserMessage >= 0) WRITMO(TIMEC.jobStartTime, heat);
    if (keyword("POLAR")) POLAR();
    if (keyword(" ESP")) ESP();
}

void writeCredits() {
    TextFile& out = listing();
    out.line("");
    out.line(X(10) + "QUORB: SEMI-EMPIRICAL MOLECULAR-ORBITAL CALCULATIONS WITH THE");
    out.line(X(10) + "MNDO, AM1, PM3 AND MINDO/3 HAMILTONIANS.");
    out.line(X(10) + "WRITTEN AND MAINTAINED BY THE QUORB DEVELOPERS. THE METHODS AND");
    out.line(X(10) + "THEIR PARAMETERS COME FROM THE PUBLISHED LITERATURE: PLEASE CITE");
    out.line(X(10) + "THE ORIGINAL PUBLICATIONS OF THE METHOD YOU USE.");
    out.line("");
}

// "0SCF": the geometry in deck form (and with " AIGOUT" in the Gaussian form), no calculation.
void echoGeometryOnly() {
    TextFile& out = listing();
    out.line(" GEOMETRY IN QUORB Z-MATRIX FORMAT");
    GEOUT(6);
    if (keyword(" AIGOUT")) {
        out.line("");
        out.line("");
        out.line("  GEOMETRY IN GAUSSIAN Z-MATRIX FORMAT");
        WRTTXT(6);
        GEOUTG(6);
    }
}

// One energy evaluation; false when the job is refused because it has a reaction coordinate.
bool singleEvaluation() {
    if (PATH.pathAtom != 0) {
        TextFile& out = listing();
        out.line("");
        out.line("");
        out.line(X(10) + "1SCF SPECIFIED WITH PATH.  THIS PAIR OF");
        out.line(X(10) + "OPTIONS IS NOT ALLOWED");
        return false;
    }
    GeovarRecord& var = GEOVAR;
    MESAGE.optimiserMessage = 1;
    MESAGE.scfMessage = 1;
    LAST.finalCalculation = 1;
    for (int k = 1; k <= var.variableCount; ++k) GRADNT.gradient(k) = 0.0;
    COMPFG(var.variableValue, true, state.finalHeat, true, GRADNT.gradient, keyword("GRAD"));
    return true;
}

void endOfJob() {
    const double seconds = SECOND() - TIMEC.jobStartTime;
    SCFTYP.rapidScfExit = false;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line("");
    out.line(" TOTAL CPU TIME: " + F(seconds, 16, 2) + " SECONDS");
    out.line("");
    out.line(" == QUORB DONE ==");
}

}  // namespace

}  // namespace quorb

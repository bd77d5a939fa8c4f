// PATHK: a reaction-path profile at equal steps of the reaction coordinate (PATH): from its value
// in the geometry as read, the coordinate is held at each of "POINT" values "STEP" apart while
// FLEPO optimises every variable, each point starting from the previous one's result; the scan
// resumes from the restart file after a time-out. Then the profile of coordinates and heats on
// the listing and the archive.
// Owns KLOOP, PPARAM, PROFIC. Also writes GEOM (the coordinate), GEOVAR, LAST and what FLEPO
// writes. Reads KEYWRD, PATH, MESAGE.
#include <algorithm>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/numconv.hpp"
#include "common/paths_records.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "optimize/optimize.hpp"
#include "paths/paths.hpp"
#include "paths/scan.hpp"

namespace quorb {

namespace {

constexpr int VALUES_PER_BLOCK = 8;

void checkPoints(int N, double STEP);
void printPoint(double value, double heat);
void writeProfile(ConstVecView V, int N, double optimiserTime);
void writeBlock(TextFile& out, ConstVecView V, int first, int last);

}  // namespace

void PATHK() {
    const PathRecord& path = PATH;
    GeovarRecord& var = GEOVAR;
    KloopRecord& kl = KLOOP;
    PparamRecord& pp = PPARAM;
    ProficRecord& prof = PROFIC;
    double& coordinate = GEOM.geometry(path.pathCoordinate, path.pathAtom);
    TextFile& out = listing();

    // The step (Angstrom or degrees on input) and the number of points, the start included.
    double STEP = scanKeywordValue("STEP");
    const int N = truncateToInt(scanKeywordValue("POINT"));
    checkPoints(N, STEP);
    double printFactor = 1.0;
    if (path.pathCoordinate != 1) {
        STEP /= DEGREES_PER_RADIAN_SCAN;
        printFactor = DEGREES_PER_RADIAN_SCAN;
    }
    double optimiserTime = 0.0;
    double currentHeat = 0.0;

    kl.pathStepIndex = 1;
    pp.pathStepValue = coordinate;
    prof.pathStepHeat(1) = 0.0;
    double startValue = coordinate;
    if (keyword("RESTART")) {
        restoreScan(optimiserTime, currentHeat);
        if (kl.pathStepIndex < 1 || kl.pathStepIndex > std::max(N, 1)) scanRestartDoesNotFit("PATH");
        out.line("");
        out.line("");
        out.line(X(10) + " RESTARTING AT POINT " + I(kl.pathStepIndex, 3));
        // The profile starts where the interrupted job started, whatever the deck's value (the
        // deck the dump printed holds the coordinate at the interrupted point).
        startValue = pp.pathStepValue - (kl.pathStepIndex - 1) * STEP;
    }
    coordinate = pp.pathStepValue;

    // The points; each optimisation starts from the variables the previous one left.
    const int remaining = N - kl.pathStepIndex + 1;
    for (int k = 1; k <= remaining; ++k) {
        const double t0 = SECOND();
        pp.pathStepValue = coordinate;
        // Choice: every point is optimised as a job of its own would be, not with the
        // final-evaluation flag the previous point's optimiser left set.
        LAST.finalCalculation = 0;
        FLEPO(var.variableValue, var.variableCount, currentHeat);
        if (scanTimedOut("PATH", kl.pathStepIndex)) return;
        const int point = kl.pathStepIndex++;
        optimiserTime += SECOND() - t0;
        prof.pathStepHeat(point) = currentHeat;
        printPoint(coordinate * printFactor, currentHeat);
        coordinate += STEP;
    }

    // The profile's coordinates in the listing's units.
    Vec<double, MAX_PATH_STEPS> V;
    if (N >= 1) V(1) = startValue * printFactor;
    for (int k = 1; k < N; ++k) V(k + 1) = V(k) + STEP * printFactor;
    writeProfile(V, N, optimiserTime);
}

namespace {

// The job reader refuses these already for the numbers it reads; the numbers read here are the
// ones the path uses, so they are checked again.
void checkPoints(int N, double STEP) {
    TextFile& out = listing();
    if (N > MAX_PATH_STEPS) {
        out.line("");
        out.line("");
        out.line("");
        out.line("    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE");
        stopRun(STATUS_ERROR);
    }
    if (PATH.pathCoordinate == 1 && STEP <= 0.0) {
        out.line("");
        out.line("");
        out.line("");
        out.line("    STEP FOR BOND LENGTH SHOULD BE SET POSITIVE TO PREVENT TWO ATOMS COLLAPSE");
        stopRun(STATUS_ERROR);
    }
}

void printPoint(double value, double heat) {
    TextFile& out = listing();
    out.line("");
    out.line("          VARIABLE        FUNCTION");
    out.line(" :" + F(value, 16, 5) + F(heat, 16, 6));
    GEOUT(6);
}

// The profile in blocks of 8 points on the listing, then on the archive with its header.
void writeProfile(ConstVecView V, int N, double optimiserTime) {
    TextFile& out = listing();
    out.line("");
    out.line(X(16) + "POINTS ON REACTION PATH ");
    out.line(X(16) + "AND CORRESPONDING HEATS");
    out.line("");

    TextFile& archive = unit(openScanArchive(" ARCHIVE FILE FOR PATH CALCULATION", "A PROFIL OF COORDINATES - HEATS", optimiserTime));

    for (int first = 1; first <= N; first += VALUES_PER_BLOCK) {
        const int last = std::min(N, first + VALUES_PER_BLOCK - 1);
        writeBlock(out, V, first, last);
        writeBlock(archive, V, first, last);
    }
    archive.flush();
}

// A line of coordinates, a line of heats, a blank line.
void writeBlock(TextFile& out, ConstVecView V, int first, int last) {
    const ProficRecord& prof = PROFIC;
    std::string coordinates, heats;
    for (int k = first; k <= last; ++k) {
        coordinates += F(V(k), 7, 2);
        heats += F(prof.pathStepHeat(k), 7, 2);
    }
    out.line(coordinates);
    out.line(heats);
    out.line("");
}

}  // namespace

}  // namespace quorb

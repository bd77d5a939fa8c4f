// PATHS: a reaction path through the listed values of the reaction coordinate (PATH). At every
// value the coordinate is held while FLEPO optimises every variable, and the final results are
// printed for the point; from the third point on, each optimisation starts from the quadratic
// extrapolation of the last three optimised geometries, unless that strays too far from the last
// one. Resumes from the restart file after a time-out.
// Owns ALPARM. Also writes GEOM (the coordinate), GEOVAR, TIMEC (jobStartTime per point), LAST and
// what FLEPO and WRITMO write. Reads KEYWRD, PATH, MESAGE.
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/paths_records.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "optimize/optimize.hpp"
#include "paths/paths.hpp"
#include "paths/scan.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr int MAX_LISTED_POINTS = 100;
constexpr double END_OF_LIST = -100.0;  // path values below this end the list
constexpr double EXTRAPOLATION_LIMIT = double(0.2f);  // Angstrom and radians alike
constexpr double NO_PARABOLA = 1.0E-8;

void optimisePoint(double& currentHeat);
void banner(int indent, double value);
void takeLatestRow();
void guardExtrapolation();

}  // namespace

void PATHS() {
    AlparmRecord& p = ALPARM;
    const PathRecord& path = PATH;
    GeovarRecord& var = GEOVAR;
    double& coordinate = GEOM.geometry(path.pathCoordinate, path.pathAtom);
    TextFile& out = listing();
    double currentHeat = 0.0;

    p.pathPointIndex = 1;
    bool resumedInLoop = false;
    if (keyword("RESTAR")) {
        double timeUsed = 0.0;
        restoreScan(timeUsed, currentHeat);
        if (p.pathPointIndex < 1 || p.pathPointIndex > MAX_LISTED_POINTS ||
            path.pathValues(p.pathPointIndex) < END_OF_LIST)
            scanRestartDoesNotFit("PATH");
        out.line("");
        out.line("");
        out.line(X(10) + " RESTARTING AT POINT" + I(p.pathPointIndex, 3));
        resumedInLoop = p.pathPointIndex >= 3;
    }

    // The first point: the geometry as read.
    if (p.pathPointIndex == 1) {
        out.line("  ABOUT TO ENTER FLEPO FROM PATH");
        TIMEC.jobStartTime = SECOND();
        optimisePoint(currentHeat);
        if (scanTimedOut("PATH", 1)) return;
        out.line("  OPTIMIZED VALUES OF PARAMETERS, INITIAL POINT");
        WRITMO(TIMEC.jobStartTime, currentHeat);
        TIMEC.jobStartTime = SECOND();
    }

    // The second point: the first listed value, from the first point's geometry.
    if (p.pathPointIndex == 1 || p.pathPointIndex == 2) {
        coordinate = path.pathValues(2);
        if (p.pathPointIndex == 1) {
            p.recentPathValue1 = p.recentPathValue2 = path.pathValues(1);
            p.recentPathValue3 = path.pathValues(2);
            if (path.pathValues(2) < END_OF_LIST)
                stopWithLines({"", "", X(10) + " NO POINTS SUPPLIED FOR REACTION PATH"});
            for (int k = 1; k <= var.variableCount; ++k)
                p.recentPathVariables(1, k) = p.recentPathVariables(2, k) = var.variableValue(k);
            p.pathPointIndex = 2;
        }
        optimisePoint(currentHeat);
        if (scanTimedOut("PATH", 2)) return;
        banner(17, path.pathValues(2));
        WRITMO(TIMEC.jobStartTime, currentHeat);
        TIMEC.jobStartTime = SECOND();
        takeLatestRow();
        if (p.pathPointIndex == 2) p.pathPointIndex = 3;
    }

    // The rest of the list, each from the extrapolation of the last three points.
    while (p.pathPointIndex <= MAX_LISTED_POINTS) {
        const double C = path.pathValues(p.pathPointIndex);
        if (C < END_OF_LIST) return;
        banner(19, C);
        if (resumedInLoop) {
            // Deliberate: the dump was written after the rows and values had been moved on for
            // this point, and the optimiser resumes from its own state; moving them again would
            // make the last two values equal.
            resumedInLoop = false;
        } else {
            extrapolatePathPoint(MatView(p.recentPathVariables), var.variableCount, p.recentPathValue1,
                                 p.recentPathValue2, p.recentPathValue3, C, VecView(var.variableValue));
            guardExtrapolation();
            p.recentPathValue1 = p.recentPathValue2;
            p.recentPathValue2 = p.recentPathValue3;
            p.recentPathValue3 = C;
        }
        coordinate = C;
        optimisePoint(currentHeat);
        if (scanTimedOut("PATH", p.pathPointIndex)) return;
        WRITMO(TIMEC.jobStartTime, currentHeat);
        TIMEC.jobStartTime = SECOND();
        takeLatestRow();
        ++p.pathPointIndex;
    }
}

void extrapolatePathPoint(MatView recent, int count, double X1, double X2, double X3, double C,
                          VecView values) {
    // Deliberate: two equal values give no line through points 2 and 3; the last geometry
    // stands (the job reader refuses such lists, so only a direct caller meets this).
    const bool noLine = X2 == X3;
    const double D = (X1 * X1 - X2 * X2) * (X2 - X3) - (X1 - X2) * (X2 * X2 - X3 * X3);
    double E = 0.0, F = 0.0;
    if (std::abs(D) >= NO_PARABOLA) {
        E = (X1 - X2) / D;
        F = (X2 - X3) / D;
    }
    for (int k = 1; k <= count; ++k) {
        const double Y1 = recent(1, k);
        const double Y2 = recent(2, k);
        const double Y3 = recent(3, k);
        if (noLine) {
            values(k) = Y3;
        } else {
            const double a = (Y1 - Y2) * F - (Y2 - Y3) * E;
            const double b = (Y2 - Y3) / (X2 - X3) - a * (X2 * X2 - X3 * X3) / (X2 - X3);
            const double c = Y3 - b * X3 - a * X3 * X3;
            values(k) = a * C * C + b * C + c;
        }
        recent(1, k) = Y2;
        recent(2, k) = Y3;
    }
}

namespace {

// One point's optimisation with the coordinate set in the geometry.
void optimisePoint(double& currentHeat) {
    GeovarRecord& var = GEOVAR;
    // Choice: every point is optimised as a job of its own would be, not with the final-evaluation
    // flag the previous point's optimiser left set.
    LAST.finalCalculation = 0;
    FLEPO(var.variableValue, var.variableCount, currentHeat);
}

void banner(int indent, double value) {
    const PathRecord& path = PATH;
    TextFile& out = listing();
    const bool angle = path.pathCoordinate > 1;
    const std::string stars = " " + std::string(80, '*');
    out.line(stars);
    out.line("");
    out.line(X(indent) + "REACTION COORDINATE = " + F(angle ? value * DEGREES_PER_RADIAN : value, 12, 4) + X(2) +
             (angle ? "DEGREES   " : "ANGSTROMS ") + X(19));
    out.line("");
    out.line(stars);
}

// Row 3 of the recent variables takes the point just optimised.
void takeLatestRow() {
    AlparmRecord& p = ALPARM;
    const GeovarRecord& var = GEOVAR;
    for (int k = 1; k <= var.variableCount; ++k) p.recentPathVariables(3, k) = var.variableValue(k);
}

// An extrapolation that moves any variable by more than the limit from the last geometry is not
// used; a value that is no number at all counts as too far.
void guardExtrapolation() {
    const AlparmRecord& p = ALPARM;
    GeovarRecord& var = GEOVAR;
    bool tooFar = false;
    for (int k = 1; k <= var.variableCount; ++k)
        if (!(std::abs(var.variableValue(k) - p.recentPathVariables(3, k)) <= EXTRAPOLATION_LIMIT)) tooFar = true;
    if (!tooFar) return;
    TextFile& out = listing();
    out.line(" GEOMETRY TOO UNSTABLE FOR EXTRAPOLATION TO BE USED");
    out.line(" - THE LAST GEOMETRY IS BEING USED TO START THE NEXT" + std::string(" CALCULATION"));
    for (int k = 1; k <= var.variableCount; ++k) var.variableValue(k) = p.recentPathVariables(3, k);
}

}  // namespace

}  // namespace quorb

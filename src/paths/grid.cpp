// GRID: the heat of formation over a grid of two coordinates (MESH). Each point holds the two
// coordinates at its values while FLEPO optimises every variable; the scan is serpentine (the
// first coordinate steps once per row, the second runs along the row and back along the next), so
// that each optimisation starts from its neighbour's result, and it resumes from the restart file
// after a time-out. Then the table for plotting on the listing and the archive, and the grid
// heats file ("FOR020").
// Owns IJLP, GPARAM, SURF. Also writes GEOM (the two coordinates), GEOVAR, LAST and what FLEPO
// writes. Reads KEYWRD, MESH, GEOKST, MESAGE.
#include <cmath>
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

constexpr int MAX_SIDE = 23;  // points along one coordinate; MAX_SIDE^2 = MAX_GRID_POINTS
constexpr int DEFAULT_SIDE = 11;
constexpr int VALUES_PER_LINE = 11;
constexpr int GRID_UNIT = 20;

// One coordinate of the grid: where it lives, its step (internal units) and point count.
struct Axis {
    int atom = 0;
    int coordinate = 0;  // 1 bond, 2 angle, 3 dihedral
    double step = 0.0;   // Angstrom or radians; its sign chooses the end the scan starts at
    int points = 0;
    double printFactor = 1.0;
    double entry = 0.0;  // the value when the grid was entered (the low end of the axis)
    // The value at which the scan starts: the low end for a positive step, the high end else.
    double start() const { return step > 0.0 ? entry : entry + (points - 1) * std::abs(step); }
};

void checkCoordinates();
void readAxes(Axis& first, Axis& second);
void placeRestoredScan(Axis& first, Axis& second, int D);
void printPoint(double value1, double value2, double heat);
void writeResults(const Axis& first, const Axis& second, double optimiserTime);
void unfoldScan(int N1, int N2, Mat<double, MAX_SIDE, MAX_SIDE>& table);
void writeRow(TextFile& out, ConstVecView values, int count);
void writeGridFile(const Axis& first, const Axis& second, ConstVecView flat);

}  // namespace

void GRID() {
    const MeshRecord& mesh = MESH;
    GeomRecord& geom = GEOM;
    GeovarRecord& var = GEOVAR;
    IjlpRecord& ij = IJLP;
    GparamRecord& gp = GPARAM;
    SurfRecord& surf = SURF;

    // Set-up: the two coordinates, their steps and counts, the start of the scan.
    checkCoordinates();
    Axis first, second;
    first.atom = mesh.gridAtom1;
    first.coordinate = mesh.gridCoordinate1;
    second.atom = mesh.gridAtom2;
    second.coordinate = mesh.gridCoordinate2;
    readAxes(first, second);
    double& coordinate1 = geom.geometry(first.coordinate, first.atom);
    double& coordinate2 = geom.geometry(second.coordinate, second.atom);
    first.entry = coordinate1;
    second.entry = coordinate2;
    const int N1 = first.points;
    const int N2 = second.points;
    const double STEP1 = first.step;
    const double STEP2 = second.step;

    double optimiserTime = 0.0;
    double currentHeat = 0.0;
    gp.gridValue1 = first.start();
    gp.gridValue2 = second.start();
    ij.gridPointsDone = 0;
    ij.gridRow = 1;
    ij.gridColumn = 1;
    ij.gridColumnStart = 1;
    surf.gridHeat(1) = 0.0;
    int D = -1;
    bool resuming = false;
    if (keyword("RESTART")) {
        ij.gridScanDirection = -1;
        restoreScan(optimiserTime, currentHeat);
        D = ij.gridScanDirection;
        placeRestoredScan(first, second, D);
        resuming = true;
    }
    coordinate1 = gp.gridValue1;
    coordinate2 = gp.gridValue2;

    // The serpentine scan; the loop counts are fixed when each loop begins.
    const int rows = N1 - ij.gridRow + 1;
    for (int row = 1; row <= rows; ++row) {
        D = -D;
        const int points = N2 - ij.gridColumn + 1;
        for (int point = 1; point <= points; ++point) {
            if (resuming) {
                // The resumed row keeps the direction it had when the dump was written.
                D = -D;
                resuming = false;
            } else {
                ij.gridColumnStart = D > 0 ? 1 : N2;
            }
            ij.gridScanDirection = D;
            const double t0 = SECOND();
            gp.gridValue1 = coordinate1;
            gp.gridValue2 = coordinate2;
            // Choice: every point is optimised as a job of its own would be, not with the
            // final-evaluation flag the previous point's optimiser left set.
            LAST.finalCalculation = 0;
            FLEPO(var.variableValue, var.variableCount, currentHeat);
            if (scanTimedOut("GRID", ij.gridPointsDone + 1)) return;
            optimiserTime += SECOND() - t0;
            ++ij.gridColumn;
            ++ij.gridPointsDone;
            surf.gridHeat(ij.gridPointsDone) = currentHeat;
            printPoint(coordinate1 * first.printFactor, coordinate2 * second.printFactor, currentHeat);
            coordinate2 += ij.gridScanDirection * STEP2;
        }
        // The next row begins at the column where this one ended.
        coordinate1 += STEP1;
        ij.gridColumn = 1;
        ++ij.gridRow;
        coordinate2 -= D * STEP2;
    }

    writeResults(first, second, optimiserTime);
}

namespace {

// Deliberate: a grid needs two coordinates flagged -1; "STEP1" with fewer reaches here too.
void checkCoordinates() {
    const MeshRecord& mesh = MESH;
    const int atoms = GEOKST.atomCount;
    const auto valid = [atoms](int atom, int coordinate) {
        return atom >= 1 && atom <= atoms && coordinate >= 1 && coordinate <= 3;
    };
    if (valid(mesh.gridAtom1, mesh.gridCoordinate1) && valid(mesh.gridAtom2, mesh.gridCoordinate2) &&
        !(mesh.gridAtom1 == mesh.gridAtom2 && mesh.gridCoordinate1 == mesh.gridCoordinate2))
        return;
    stopWithLines({"", "", X(10) + "A GRID CALCULATION (STEP1) NEEDS TWO DIFFERENT COORDINATES",
                   X(10) + "FLAGGED -1 IN THE GEOMETRY; THIS GEOMETRY HAS FEWER"});
}

// The steps and point counts from the keywords; angular steps into radians.
void readAxes(Axis& first, Axis& second) {
    // Deliberate: without "STEP2" the second step would be read from wherever a number follows.
    if (!keyword("STEP2"))
        stopWithLines({"", "", X(10) + "A GRID CALCULATION NEEDS \"STEP2\" AS WELL AS \"STEP1\""});
    first.step = scanKeywordValue("STEP1");
    second.step = scanKeywordValue("STEP2");
    // Deliberate: a zero step would put every point of a row at one value.
    if (first.step == 0.0 || second.step == 0.0)
        stopWithLines({"", "", X(10) + "THE STEPS OF A GRID (STEP1, STEP2) MUST NOT BE ZERO"});
    if (keyword(" MAX")) {
        first.points = second.points = MAX_SIDE;
    } else {
        first.points = keyword("POINT1") ? truncateToInt(std::abs(scanKeywordValue("POINT1"))) : DEFAULT_SIDE;
        second.points = keyword("POINT2") ? truncateToInt(std::abs(scanKeywordValue("POINT2"))) : DEFAULT_SIDE;
    }
    // Deliberate: the table holds at most 23 x 23 points.
    if (first.points > MAX_SIDE || second.points > MAX_SIDE)
        stopWithLines({"", "", X(10) + "A GRID HAS AT MOST" + I(MAX_SIDE, 3) + " POINTS ALONG EACH COORDINATE",
                       X(10) + "(POINT1 =" + I(first.points, 11) + ", POINT2 =" + I(second.points, 11) + ")"});
    for (Axis* axis : {&first, &second}) {
        if (axis->coordinate != 1) {
            axis->step /= DEGREES_PER_RADIAN_SCAN;
            axis->printFactor = DEGREES_PER_RADIAN_SCAN;
        }
    }
}

// After a restore: the records must describe a point of this grid, and the grid's low ends are
// worked out from that point (the restart deck may be the one the dump printed, whose coordinates
// stand at the interrupted point rather than where the grid began).
void placeRestoredScan(Axis& first, Axis& second, int D) {
    const IjlpRecord& ij = IJLP;
    const GparamRecord& gp = GPARAM;
    const int N1 = first.points;
    const int N2 = second.points;
    const bool fits = ij.gridRow >= 1 && ij.gridRow <= N1 && ij.gridColumn >= 1 && ij.gridColumn <= N2 &&
                      (D == 1 || D == -1) && ij.gridPointsDone == (ij.gridRow - 1) * N2 + ij.gridColumn - 1;
    if (!fits) scanRestartDoesNotFit("GRID");
    const double start1 = gp.gridValue1 - (ij.gridRow - 1) * first.step;
    const int along = D > 0 ? ij.gridColumn - 1 : N2 - ij.gridColumn;
    const double start2 = gp.gridValue2 - along * second.step;
    first.entry = first.step > 0.0 ? start1 : start1 - (N1 - 1) * std::abs(first.step);
    second.entry = second.step > 0.0 ? start2 : start2 - (N2 - 1) * std::abs(second.step);
}

void printPoint(double value1, double value2, double heat) {
    TextFile& out = listing();
    out.line("");
    out.line("       FIRST VARIABLE   SECOND VARIABLE FUNCTION");
    out.line(" :" + F(value1, 16, 5) + F(value2, 16, 5) + F(heat, 16, 6));
    GEOUT(6);
}

// The table on the listing and the archive, and the grid heats file.
void writeResults(const Axis& first, const Axis& second, double optimiserTime) {
    const int N1 = first.points;
    const int N2 = second.points;
    TextFile& out = listing();
    out.line("");
    out.line(X(10) + "HORIZONTAL: VARYING SECOND PARAMETER,");
    out.line(X(10) + "VERTICAL:   VARYING FIRST PARAMETER");
    out.line("");
    out.line(X(10) + "WHOLE OF GRID, SUITABLE FOR PLOTTING");
    out.line("");

    TextFile& archive = unit(openScanArchive(" ARCHIVE FILE FOR GRID CALCULATION", "GRID OF HEATS", optimiserTime));

    // Rows in ascending order of the first coordinate, columns of the second, whatever the signs
    // of the steps; the flat list keeps that order for the grid heats file.
    Mat<double, MAX_SIDE, MAX_SIDE> table;
    unfoldScan(N1, N2, table);
    Vec<double, MAX_GRID_POINTS> flat;
    int k = 0;
    for (int i = 1; i <= N1; ++i) {
        const int r = first.step > 0.0 ? i : N1 + 1 - i;
        Vec<double, MAX_SIDE> row;
        for (int j = 1; j <= N2; ++j) {
            const int c = second.step > 0.0 ? j : N2 + 1 - j;
            row(j) = table(c, r);
            flat(++k) = row(j);
        }
        writeRow(out, row, N2);
        writeRow(archive, row, N2);
    }
    archive.flush();
    writeGridFile(first, second, flat);
}

// The heats of the scan order into the table, indexed (column, row).
void unfoldScan(int N1, int N2, Mat<double, MAX_SIDE, MAX_SIDE>& table) {
    const SurfRecord& surf = SURF;
    int r = 1, c = 1, d = 1;
    for (int k = 1; k <= N1 * N2; ++k) {
        table(c, r) = surf.gridHeat(k);
        if (k % N2 == 0) {
            ++r;
            c += d;
            d = -d;
        }
        c += d;
    }
}

// One row of the table: 11 values a line.
void writeRow(TextFile& out, ConstVecView values, int count) {
    for (int first = 1; first <= count; first += VALUES_PER_LINE) {
        std::string text;
        for (int j = first; j <= std::min(count, first + VALUES_PER_LINE - 1); ++j) text += F(values(j), 7, 2);
        out.line(text);
    }
}

// "FOR020": per point the second and the first coordinate (internal units) and the heat.
void writeGridFile(const Axis& first, const Axis& second, ConstVecView flat) {
    TextFile& file = unit(GRID_UNIT);
    file.close();
    // Choice: an existing grid file is written anew from its beginning and keeps nothing of its
    // earlier contents.
    if (!file.open(pathOf("FOR020"), OpenMode::Replace))
        stopWithLines({" THE GRID FILE CANNOT BE OPENED: " + pathOf("FOR020"), " " + file.error()});
    for (int i = 1; i <= first.points; ++i) {
        const double axis1 = first.entry + (i - 1) * std::abs(first.step);
        for (int j = 1; j <= second.points; ++j) {
            const double axis2 = second.entry + (j - 1) * std::abs(second.step);
            file.line(" " + F(axis2, 8, 3) + " " + F(axis1, 8, 3) + " " + F(flat((i - 1) * second.points + j), 8, 3));
        }
    }
    file.close();
}

}  // namespace

}  // namespace quorb

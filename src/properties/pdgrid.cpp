// PDGRID: the Williams grid of sampling points of the potential fit: the points of a cubic
// lattice of step 0.8 Angstrom anchored at the coordinate origin that lie outside every atom's
// grid radius and within 1.2 Angstrom beyond the grid radius of at least one atom.
// Writes ABC, POTESP, ESPWRK (espPoints). Reads GEOM, GEOKST.
#include <algorithm>
#include <cmath>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/numconv.hpp"
#include "common/stop.hpp"
#include "properties/esp_routines.hpp"

namespace quorb {

namespace {

constexpr double GRID_STEP = 0.8;   // Angstrom between lattice points
constexpr double SHELL_DEPTH = 1.2;  // Angstrom beyond the grid radius that a point may lie

// Grid radii, Angstrom, by atomic number 1..100; 0 = none.
constexpr Vec<double, 100> gridRadiusTable() {
    Vec<double, 100> r;
    const struct {
        int el;
        double radius;
    } known[] = {{1, 2.4},  {5, 3.0},  {6, 2.9},   {7, 2.7},  {8, 2.6}, {9, 2.55},
                 {15, 3.1}, {16, 3.05}, {17, 3.0}, {35, 3.15}, {53, 3.35}};
    for (const auto& k : known) r(k.el) = k.radius;
    return r;
}
constexpr Vec<double, 100> gridRadius = gridRadiusTable();

double gridRadiusOf(int el) { return el >= 1 && el <= 100 ? gridRadius(el) : 0.0; }

// A lattice index from a whole number of steps; beyond any geometry the program can hold the
// value saturates rather than overflow.
long latticeIndex(double steps) { return static_cast<long>(std::clamp(steps, -1.0e15, 1.0e15)); }

// The lattice index range [low, high] of one axis within the widened box. The lattice is anchored
// at the origin; values below the box minimum lie beyond every atom's shell and are not scanned.
void latticeRange(double boxMin, double boxMax, long& low, long& high) {
    low = latticeIndex(std::floor(boxMin / GRID_STEP));
    high = latticeIndex(std::floor(boxMax / GRID_STEP));
    if (GRID_STEP * (high + 1) <= boxMax) ++high;
    if (GRID_STEP * high > boxMax) --high;
}

}  // namespace

void PDGRID() {
    const AbcRecord& abc = ABC;
    POTESP.surfacePointCount = 0;
    fillEspAtoms();
    const int N = abc.espAtomCount;
    for (int j = 1; j <= N; ++j)
        if (gridRadiusOf(abc.espAtomNumber(j)) == 0.0)
            stopWithLines({" VAN DER WAALS' RADIUS NOT DEFINED FOR ATOM" + I(j, 12),
                           " IN WILLIAMS SURFACE ROUTINE PDGRID!"});

    // The box of the atoms, widened by the largest grid radius of the table and the shell depth.
    double RMAX = 0.0;
    for (int el = 1; el <= 53; ++el) RMAX = std::max(RMAX, gridRadius(el));
    double boxMin[3] = {100000.0, 100000.0, 100000.0}, boxMax[3] = {-100000.0, -100000.0, -100000.0};
    for (int j = 1; j <= N; ++j)
        for (int r = 0; r < 3; ++r) {
            boxMin[r] = std::min(boxMin[r], abc.espAtomCoordinates(r + 1, j));
            boxMax[r] = std::max(boxMax[r], abc.espAtomCoordinates(r + 1, j));
        }
    long low[3], high[3];
    for (int r = 0; r < 3; ++r) latticeRange(boxMin[r] - (RMAX + SHELL_DEPTH), boxMax[r] + RMAX + SHELL_DEPTH, low[r], high[r]);

    // Choice: planes, rows and row ends that no atom's shell reaches hold no accepted point and
    // are not visited; the points kept and their order are those of the scan of the whole box.
    const auto reach = [&](int j) { return gridRadiusOf(abc.espAtomNumber(j)) + SHELL_DEPTH; };
    constexpr double MARGIN = 1.0e-6;  // Angstrom added to the reach, so a bound point is tested
    for (long iz = low[2]; iz <= high[2]; ++iz) {
        const double z = GRID_STEP * iz;
        for (long iy = low[1]; iy <= high[1]; ++iy) {
            const double y = GRID_STEP * iy;
            double xFrom = 1.0e300, xTo = -1.0e300;
            for (int j = 1; j <= N; ++j) {
                const double dz = z - abc.espAtomCoordinates(3, j), dy = y - abc.espAtomCoordinates(2, j);
                const double rest = (reach(j) + MARGIN) * (reach(j) + MARGIN) - dz * dz - dy * dy;
                if (rest < 0.0) continue;
                xFrom = std::min(xFrom, abc.espAtomCoordinates(1, j) - std::sqrt(rest));
                xTo = std::max(xTo, abc.espAtomCoordinates(1, j) + std::sqrt(rest));
            }
            if (xFrom > xTo) continue;
            const long ixFrom = std::max(low[0], latticeIndex(std::floor(xFrom / GRID_STEP)));
            const long ixTo = std::min(high[0], latticeIndex(std::ceil(xTo / GRID_STEP)));
            for (long ix = ixFrom; ix <= ixTo; ++ix) {
                const double x = GRID_STEP * ix;
                bool inside = false, near = false;
                for (int j = 1; j <= N && !inside; ++j) {
                    const double dx = x - abc.espAtomCoordinates(1, j), dy = y - abc.espAtomCoordinates(2, j),
                                 dz = z - abc.espAtomCoordinates(3, j);
                    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                    const double radius = gridRadiusOf(abc.espAtomNumber(j));
                    if (d < radius) inside = true;
                    if (d <= radius + SHELL_DEPTH) near = true;
                }
                if (!inside && near) storeEspPoint(x, y, z);
            }
        }
    }
}

}  // namespace quorb

// SURFAC: one shell of sampling points of the potential fit on the van der Waals spheres of the
// atoms, scaled; GENUN spreads the unit vectors over a sphere, COLLID rejects points buried in a
// neighbour's sphere, DIST2 is the squared distance. Also the two steps both generators share:
// the atoms of ABC from the current geometry and the store of a point.
// Writes ABC, POTESP, ESPWRK (espPoints, scaledRadius, atomSurfaceFlag). Reads GEOM, GEOKST.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/numconv.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "properties/esp_routines.hpp"

namespace quorb {

namespace {

// Van der Waals radii of the shell generator, Angstrom, by atomic number 1..100; 0 = none.
// Zinc takes 1.0.
constexpr Vec<double, 100> vanDerWaalsTable() {
    Vec<double, 100> r;
    const struct {
        int el;
        double radius;
    } known[] = {{1, 1.2},   {2, 1.2},  {3, 1.37}, {4, 1.45},  {5, 1.45},  {6, 1.5},  {7, 1.5},
                 {8, 1.4},   {9, 1.35}, {10, 1.3}, {11, 1.57}, {12, 1.36}, {13, 1.24}, {14, 1.17},
                 {15, 1.8},  {16, 1.75}, {17, 1.7}, {30, 1.0},  {35, 2.3}};
    for (const auto& k : known) r(k.el) = k.radius;
    return r;
}
constexpr Vec<double, 100> vanDerWaalsRadius = vanDerWaalsTable();

double radiusOf(int el) { return el >= 1 && el <= 100 ? vanDerWaalsRadius(el) : 0.0; }

// The neighbours of one atom, kept only during the call.
struct Neighbours {
    int count = 0;
    Vec<int, MAX_NEIGHBOURS> atom;
    Mat<double, 3, MAX_NEIGHBOURS> centre;
    Vec<double, MAX_NEIGHBOURS> radius;
    Vec<bool, MAX_NEIGHBOURS> carriesPoints;
};

void findNeighbours(int i, double probe, Neighbours& nb);

}  // namespace

void SURFAC(double scale, double density, [[maybe_unused]] int layer) {
    const AbcRecord& abc = ABC;
    EspwrkRecord& w = ESPWRK;
    TextFile& out = listing();
    const double PI = std::numbers::pi;
    const double probe = 0.0;

    fillEspAtoms();
    const int N = abc.espAtomCount;
    for (int j = 1; j <= N; ++j) {
        w.scaledRadius(j) = radiusOf(abc.espAtomNumber(j)) * scale;
        if (w.scaledRadius(j) < 0.01)
            out.line(" VAN DER WAALS' RADIUS FOR ATOM " + I(j, 3) + " IS ZERO, SUPPLY A VALUE IN SUBROUTINE SURFAC)");
        w.atomSurfaceFlag(j) = 2;
    }

    Neighbours nb;
    Mat<double, 3, MAX_SPHERE_SURFACE_POINTS> u;
    for (int i = 1; i <= N; ++i) {
        if (w.atomSurfaceFlag(i) == 0) continue;
        findNeighbours(i, probe, nb);
        const double Ri = w.scaledRadius(i);
        if (w.atomSurfaceFlag(i) != 2) continue;
        int n = std::min(truncateToInt(4.0 * PI * Ri * Ri * density), MAX_SPHERE_SURFACE_POINTS);
        // Deliberate: a negative count (a negative density) is as empty as a count of zero.
        if (n <= 0) stopWithLines({" VECTOR LENGTH OF ZERO IN SURFAC"});
        GENUN(u, n);
        for (int v = 1; v <= n; ++v) {
            Vec<double, 3> P;
            for (int r = 1; r <= 3; ++r) P(r) = abc.espAtomCoordinates(r, i) + (Ri + probe) * u(r, v);
            if (COLLID(P, probe, nb.centre, nb.radius, nb.carriesPoints, nb.count, 1, 0, 0)) continue;
            storeEspPoint(abc.espAtomCoordinates(1, i) + Ri * u(1, v), abc.espAtomCoordinates(2, i) + Ri * u(2, v),
                          abc.espAtomCoordinates(3, i) + Ri * u(3, v));
        }
    }
}

void GENUN(MatView vectors, int& n) {
    const double PI = std::numbers::pi;
    const int wanted = std::min(n, MAX_SPHERE_SURFACE_POINTS);
    const int nEquator = truncateToInt(std::sqrt(wanted * PI));
    const int nRings = nEquator / 2;
    int made = 0;
    // Choice: one vector wanted gives no ring of latitude to step over; it is the north pole.
    if (nRings == 0) {
        if (wanted >= 1) {
            vectors(1, 1) = 0.0;
            vectors(2, 1) = 0.0;
            vectors(3, 1) = 1.0;
            made = 1;
        }
        n = made;
        return;
    }
    for (int i = 0; i <= nRings && made < wanted; ++i) {
        const double FI = PI * i / nRings;
        const double z = std::cos(FI);
        const double XY = std::sin(FI);
        const int nAround = std::max(1, truncateToInt(nEquator * XY));
        for (int j = 0; j < nAround && made < wanted; ++j) {
            const double FJ = 2.0 * PI * j / nAround;
            ++made;
            vectors(1, made) = std::cos(FJ) * XY;
            vectors(2, made) = std::sin(FJ) * XY;
            vectors(3, made) = z;
        }
    }
    n = made;
}

bool COLLID(ConstVecView point, double probe, ConstMatView centres, ConstVecView radii,
            BasicVecView<const bool> carriesPoints, int count, int mode, int skip1, int skip2) {
    for (int k = 1; k <= count; ++k) {
        if (mode >= 2 && k == skip1) continue;
        if (mode == 3 && (k == skip2 || !carriesPoints(k))) continue;
        const double r = probe + radii(k);
        const double dx = point(1) - centres(1, k);
        if (std::abs(dx) >= r) continue;
        const double dy = point(2) - centres(2, k);
        if (std::abs(dy) >= r) continue;
        const double dz = point(3) - centres(3, k);
        if (std::abs(dz) >= r) continue;
        if (dx * dx + dy * dy + dz * dz < r * r) return true;
    }
    return false;
}

double DIST2(ConstVecView a, ConstVecView b) {
    const double dx = a(1) - b(1), dy = a(2) - b(2), dz = a(3) - b(3);
    return dx * dx + dy * dy + dz * dz;
}

void fillEspAtoms() {
    AbcRecord& abc = ABC;
    const GeokstRecord& geo = GEOKST;
    Mat<double, 3, MAX_ATOMS> coordinates;
    GMETRY(GEOM.geometry, coordinates);
    abc.espAtomCount = 0;
    for (int k = 1; k <= geo.atomCount; ++k)
        if (geo.atomElement(k) != DUMMY_ATOM) abc.espAtomNumber(++abc.espAtomCount) = geo.atomElement(k);
    for (int i = 1; i <= abc.espAtomCount; ++i)
        for (int r = 1; r <= 3; ++r) abc.espAtomCoordinates(r, i) = coordinates(r, i);
}

void storeEspPoint(double x, double y, double z) {
    PotespRecord& pot = POTESP;
    EspwrkRecord& w = ESPWRK;
    if (pot.surfacePointCount >= MAX_ESP_POINTS)
        stopWithLines({"", "ERROR - TO MANY POINTS GENERATED IN SURFAC", "    REDUCE NSURF, SCALE, DEN, OR SCINCR"});
    const int k = ++pot.surfacePointCount;
    w.espPoints(1, k) = x;
    w.espPoints(2, k) = y;
    w.espPoints(3, k) = z;
}

namespace {

// Every other atom that carries a flag and whose sphere overlaps that of atom i, in index order.
void findNeighbours(int i, double probe, Neighbours& nb) {
    const AbcRecord& abc = ABC;
    const EspwrkRecord& w = ESPWRK;
    nb.count = 0;
    for (int j = 1; j <= abc.espAtomCount; ++j) {
        if (j == i || w.atomSurfaceFlag(j) == 0) continue;
        double d2 = 0.0;
        for (int r = 1; r <= 3; ++r) {
            const double d = abc.espAtomCoordinates(r, i) - abc.espAtomCoordinates(r, j);
            d2 += d * d;
        }
        const double reach = w.scaledRadius(i) + w.scaledRadius(j) + 2.0 * probe;
        if (d2 >= reach * reach) continue;
        if (nb.count == MAX_NEIGHBOURS)
            stopWithLines({"ERROR  TOO MANY NEIGHBORS:" + I(MAX_NEIGHBOURS + 1, 5)});
        const int k = ++nb.count;
        nb.atom(k) = j;
        for (int r = 1; r <= 3; ++r) nb.centre(r, k) = abc.espAtomCoordinates(r, j);
        nb.radius(k) = w.scaledRadius(j);
        nb.carriesPoints(k) = w.atomSurfaceFlag(j) == 2;
    }
}

}  // namespace

}  // namespace quorb

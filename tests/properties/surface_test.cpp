// The sampling points of the potential fit: the unit vectors of a sphere, the shells on scaled van
// der Waals spheres, the buried-point test and the Williams grid, against counts by hand and
// brute-force lattice searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "common/job.hpp"
#include "common/stop.hpp"
#include "electronic/parameter_fixture.hpp"
#include "properties/esp_routines.hpp"

namespace quorb::test {
namespace {

// Tolerance of a distance rebuilt from a stored point: a few ulps of coordinates of order 1.
constexpr double DISTANCE = 1.0e-12;

double distanceToAtom(int k, int i) {
    double d2 = 0.0;
    for (int r = 1; r <= 3; ++r) {
        const double d = ESPWRK.espPoints(r, k) - ABC.espAtomCoordinates(r, i);
        d2 += d * d;
    }
    return std::sqrt(d2);
}

TEST(Genun, RingsOfALoneHydrogenShell) {
    // n = INT(4 pi 1.68^2) = 35: nEquator = INT(sqrt(35 pi)) = 10, five rings of latitude with
    // INT(10 sin(pi i / 5)) points (at least one): 1, 5, 9, 9, 5, 1.
    Mat<double, 3, MAX_SPHERE_SURFACE_POINTS> u;
    int n = 35;
    GENUN(u, n);
    ASSERT_EQ(n, 30);
    std::map<long, int> perRing;  // by z in units of 1E-9
    for (int v = 1; v <= n; ++v) {
        EXPECT_NEAR(u(1, v) * u(1, v) + u(2, v) * u(2, v) + u(3, v) * u(3, v), 1.0, 1e-15);
        ++perRing[std::lround(-u(3, v) * 1e9)];
    }
    std::vector<int> counts;
    for (const auto& [z, count] : perRing) counts.push_back(count);
    EXPECT_EQ(counts, (std::vector<int>{1, 5, 9, 9, 5, 1}));
    EXPECT_DOUBLE_EQ(u(3, 1), 1.0);    // north pole first
    EXPECT_DOUBLE_EQ(u(3, 30), -1.0);  // south pole last
}

TEST(Genun, OneVectorIsTheNorthPoleAndCountsNeverExceedTheRequest) {
    Mat<double, 3, MAX_SPHERE_SURFACE_POINTS> u;
    int n = 1;
    GENUN(u, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(u(1, 1), 0.0);
    EXPECT_EQ(u(2, 1), 0.0);
    EXPECT_EQ(u(3, 1), 1.0);
    for (int wanted : {0, 2, 3, 7, 100, 999, 1000}) {
        int made = wanted;
        GENUN(u, made);
        EXPECT_LE(made, wanted);
        EXPECT_GE(made, wanted == 0 ? 0 : 1);
    }
}

TEST(Surfac, LoneHydrogenFirstDefaultShell) {
    startJob({{1, 0.3, -0.2, 0.7}}, "1SCF ESP");
    POTESP.surfacePointCount = 0;
    SURFAC(1.4, 1.0, 1);
    ASSERT_EQ(POTESP.surfacePointCount, 30);
    for (int k = 1; k <= 30; ++k) EXPECT_NEAR(distanceToAtom(k, 1), 1.68, DISTANCE);
}

TEST(Surfac, ShellPointsLieOnTheirSphereAndOutsideEveryOther) {
    startJob({O_, H1_, H2_, {6, 1.3, 1.1, 0.4}}, "1SCF ESP");
    POTESP.surfacePointCount = 0;
    int before = 0;
    for (double scale : {1.4, 1.6, 1.8, 2.0}) {
        SURFAC(scale, 1.0, 1);
        ASSERT_GT(POTESP.surfacePointCount, before);
        for (int k = before + 1; k <= POTESP.surfacePointCount; ++k) {
            int onSphere = 0;
            for (int i = 1; i <= ABC.espAtomCount; ++i) {
                const double R = ESPWRK.scaledRadius(i);
                EXPECT_NEAR(R, scale * (ABC.espAtomNumber(i) == 8 ? 1.4 : ABC.espAtomNumber(i) == 6 ? 1.5 : 1.2), 1e-15);
                const double d = distanceToAtom(k, i);
                EXPECT_GE(d, R - DISTANCE) << "point " << k << " inside atom " << i;
                if (std::abs(d - R) < DISTANCE) ++onSphere;
            }
            EXPECT_GE(onSphere, 1) << "point " << k;
        }
        before = POTESP.surfacePointCount;
    }
}

TEST(Collid, TouchingIsNoOverlapAndTheModesSkip) {
    Mat<double, 3, 3> centres;
    centres(1, 1) = 2.0;  // (2, 0, 0)
    centres(2, 2) = 1.0;  // (0, 1, 0)
    centres(3, 3) = 5.0;  // (0, 0, 5)
    const Vec<double, 3> radii = [] {
        Vec<double, 3> r;
        r(1) = 1.6;
        r(2) = 0.5;
        r(3) = 1.0;
        return r;
    }();
    Vec<bool, 3> carries;
    carries(1) = true;
    carries(2) = false;
    carries(3) = true;
    Vec<double, 3> origin;
    // The origin touches sphere 2 (distance 1 = 0.5 + probe 0.5): no overlap; sphere 1 (2.1 with
    // the probe, at distance 2) overlaps.
    EXPECT_TRUE(COLLID(origin, 0.5, centres, radii, carries, 3, 1, 0, 0));
    EXPECT_FALSE(COLLID(origin, 0.5, centres, radii, carries, 3, 2, 1, 0));
    // With a probe of 0.6 sphere 2 overlaps; mode 3 skips it as it carries no points.
    EXPECT_TRUE(COLLID(origin, 0.6, centres, radii, carries, 3, 2, 1, 0));
    EXPECT_FALSE(COLLID(origin, 0.6, centres, radii, carries, 3, 3, 1, 0));
    // Mode 3 also skips the second neighbour named.
    Vec<double, 3> nearThird;
    nearThird(3) = 4.5;
    EXPECT_TRUE(COLLID(nearThird, 0.0, centres, radii, carries, 3, 3, 1, 0));
    EXPECT_FALSE(COLLID(nearThird, 0.0, centres, radii, carries, 3, 3, 1, 3));
    EXPECT_DOUBLE_EQ(DIST2(origin, nearThird), 20.25);
}

// The Williams points by brute force: lattice points k x 0.8 (anchored at the origin) outside
// every atom's grid radius and within 1.2 beyond that of one atom; those within 1E-9 of a bound
// are left out of both sides of the comparison.
using LatticePoint = std::tuple<long, long, long>;  // (z, y, x) indices: the order of the grid

struct GridAtom {
    double x, y, z, radius;
};

bool nearBound(double x, double y, double z, const std::vector<GridAtom>& atoms) {
    for (const GridAtom& a : atoms) {
        const double d = std::sqrt((x - a.x) * (x - a.x) + (y - a.y) * (y - a.y) + (z - a.z) * (z - a.z));
        if (std::abs(d - a.radius) < 1e-9 || std::abs(d - a.radius - 1.2) < 1e-9) return true;
    }
    return false;
}

std::set<LatticePoint> bruteForceGrid(const std::vector<GridAtom>& atoms) {
    // Every lattice point of a cube reaching 5 Angstrom beyond the atoms.
    double low = 1e300, high = -1e300;
    for (const GridAtom& a : atoms) low = std::min({low, a.x, a.y, a.z}), high = std::max({high, a.x, a.y, a.z});
    const long from = std::lround(low / 0.8) - 7, to = std::lround(high / 0.8) + 7;
    std::set<LatticePoint> out;
    for (long iz = from; iz <= to; ++iz)
        for (long iy = from; iy <= to; ++iy)
            for (long ix = from; ix <= to; ++ix) {
                const double x = 0.8 * ix, y = 0.8 * iy, z = 0.8 * iz;
                bool inside = false, near = false;
                for (const GridAtom& a : atoms) {
                    const double d = std::sqrt((x - a.x) * (x - a.x) + (y - a.y) * (y - a.y) + (z - a.z) * (z - a.z));
                    inside = inside || d < a.radius;
                    near = near || d <= a.radius + 1.2;
                }
                if (!inside && near && !nearBound(x, y, z, atoms)) out.insert({iz, iy, ix});
            }
    return out;
}

TEST(Pdgrid, WilliamsPointsAreTheLatticePointsOfTheShell) {
    const struct {
        const char* name;
        std::vector<Atom> atoms;
        std::vector<double> radii;
    } cases[] = {
        {"lone carbon near the origin", {{6, 0.13, -0.27, 0.41}}, {2.9}},
        {"lone oxygen away from the origin", {{8, 31.3, 22.05, -17.7}}, {2.6}},
        {"water", {{8, 0.1, 0.2, 0.3}, {1, 1.06, 0.2, 0.3}, {1, -0.14, 1.13, 0.3}}, {2.6, 2.4, 2.4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startJob({}, "1SCF ESP WILLIAMS");
        for (size_t k = 0; k < c.atoms.size(); ++k) {
            GEOKST.atomElement(k + 1) = c.atoms[k].el;
            GEOM.geometry(1, k + 1) = c.atoms[k].x;
            GEOM.geometry(2, k + 1) = c.atoms[k].y;
            GEOM.geometry(3, k + 1) = c.atoms[k].z;
        }
        GEOKST.atomCount = static_cast<int>(c.atoms.size());
        std::vector<GridAtom> atoms;
        for (size_t k = 0; k < c.atoms.size(); ++k) atoms.push_back({c.atoms[k].x, c.atoms[k].y, c.atoms[k].z, c.radii[k]});
        PDGRID();
        std::vector<LatticePoint> made;
        for (int k = 1; k <= POTESP.surfacePointCount; ++k) {
            const double x = ESPWRK.espPoints(1, k), y = ESPWRK.espPoints(2, k), z = ESPWRK.espPoints(3, k);
            if (nearBound(x, y, z, atoms)) continue;
            made.push_back({std::lround(z / 0.8), std::lround(y / 0.8), std::lround(x / 0.8)});
            EXPECT_NEAR(x, 0.8 * std::get<2>(made.back()), 1e-12);
        }
        const std::set<LatticePoint> expected = bruteForceGrid(atoms);
        EXPECT_TRUE(std::is_sorted(made.begin(), made.end())) << "z outermost, x innermost";
        EXPECT_EQ(std::set<LatticePoint>(made.begin(), made.end()), expected);
        EXPECT_EQ(made.size(), expected.size());
        EXPECT_GT(expected.size(), 300u);
    }
}

// A stop of the run, with the listing lines it wrote.
template <class Body>
bool stops(Body body) {
    try {
        body();
    } catch (const RunStop& s) {
        return s.status == STATUS_ERROR;
    }
    return false;
}

TEST(EspPoints, LimitsAndMissingRadiiStopTheRun) {
    startJob({{30, 0.0, 0.0, 0.0}}, "1SCF ESP WILLIAMS");
    EXPECT_TRUE(stops([] { PDGRID(); }));
    EXPECT_TRUE(listedExactly(" VAN DER WAALS' RADIUS NOT DEFINED FOR ATOM           1"));
    EXPECT_TRUE(listedExactly(" IN WILLIAMS SURFACE ROUTINE PDGRID!"));

    startJob({{1, 0.0, 0.0, 0.0}}, "1SCF ESP");
    EXPECT_TRUE(stops([] { SURFAC(1.4, 0.01, 1); }));  // INT(4 pi 1.68^2 x 0.01) = 0 points
    EXPECT_TRUE(listedExactly(" VECTOR LENGTH OF ZERO IN SURFAC"));

    startJob({{2, 0.0, 0.0, 0.0}}, "1SCF ESP");
    POTESP.surfacePointCount = MAX_ESP_POINTS - 1;
    storeEspPoint(1.0, 2.0, 3.0);  // the last place
    EXPECT_EQ(ESPWRK.espPoints(3, MAX_ESP_POINTS), 3.0);
    EXPECT_TRUE(stops([] { storeEspPoint(0.0, 0.0, 0.0); }));
    EXPECT_EQ(POTESP.surfacePointCount, MAX_ESP_POINTS);
    EXPECT_TRUE(listedExactly("ERROR - TO MANY POINTS GENERATED IN SURFAC"));
    EXPECT_TRUE(listedExactly("    REDUCE NSURF, SCALE, DEN, OR SCINCR"));
}

}  // namespace
}  // namespace quorb::test

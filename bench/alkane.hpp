// Geometries of the benchmarks: all-trans n-alkanes (n-octadecane, C18H38, the largest) in
// Cartesian coordinates, and the set-up of a single-point job of such a geometry.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"

namespace bench {

using Point = std::array<double, 3>;

inline Point add(Point a, Point b, double s = 1.0) { return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]}; }
inline Point unit(Point a) {
    const double r = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return {a[0] / r, a[1] / r, a[2] / r};
}

// Carbons in a zig-zag in the xy plane (C-C 1.54, tetrahedral angles), hydrogens at 1.09 in
// tetrahedral directions.
inline std::vector<std::pair<int, Point>> alkane(int carbons) {
    const double cc = 1.54, ch = 1.09;
    const double half = std::acos(-1.0 / 3.0) / 2.0;  // half the tetrahedral angle
    std::vector<Point> c;
    for (int i = 0; i < carbons; ++i) c.push_back({i * cc * std::sin(half), (i % 2) * cc * std::cos(half), 0.0});
    std::vector<std::pair<int, Point>> atoms;
    for (const Point& p : c) atoms.push_back({6, p});
    const Point z = {0, 0, 1};
    for (int i = 0; i < carbons; ++i) {
        if (i > 0 && i < carbons - 1) {
            const Point away = unit(add(add(c[i], c[i - 1], -1.0), add(c[i], c[i + 1], -1.0)));
            for (double side : {1.0, -1.0})
                atoms.push_back({1, add(c[i], unit(add(away, z, side * std::tan(half))), ch)});
        } else {
            const Point d = unit(add(c[i == 0 ? 1 : i - 1], c[i], -1.0));  // towards the neighbour
            const Point w = {-d[1], d[0], 0};  // in-plane perpendicular
            for (int k = 0; k < 3; ++k) {
                const double phi = 2.0 * std::acos(-1.0) * k / 3.0;
                Point h = add(add(Point{0, 0, 0}, d, -1.0 / 3.0), w, std::sqrt(8.0 / 9.0) * std::cos(phi));
                h = add(h, z, std::sqrt(8.0 / 9.0) * std::sin(phi));
                atoms.push_back({1, add(c[i], unit(h), ch)});
            }
        }
    }
    return atoms;
}

inline std::vector<std::pair<int, Point>> octadecane() { return alkane(18); }

// A new "1SCF" job of the atoms in Cartesian coordinates, set up as the job reader and the
// method set-up leave it, as the final evaluation of the job; with variables, every coordinate
// is one.
inline void setUpSinglePoint(const std::vector<std::pair<int, Point>>& atoms, const std::string& keywords,
                             bool everyCoordinateVariable) {
    using namespace quorb;
    GEOKST = GeokstRecord{};
    GEOM = GeomRecord{};
    GEOVAR = GeovarRecord{};
    int n = 0;
    for (const auto& [el, p] : atoms) {
        ++n;
        GEOKST.atomElement(n) = el;
        for (int c = 1; c <= 3; ++c) {
            GEOM.geometry(c, n) = p[c - 1];
            if (!everyCoordinateVariable) continue;
            const int k = ++GEOVAR.variableCount;
            GEOVAR.variableLocation(1, k) = n;
            GEOVAR.variableLocation(2, k) = c;
            GEOVAR.variableValue(k) = p[c - 1];
        }
    }
    GEOKST.atomCount = n;
    GEOKST.bondPartner(1) = 99;
    KEYWRD.keywords.assign(" 1SCF NOINTER " + keywords);
    beginJob(NUMCAL.jobNumber + 1);
    listing().openMemory();
    MOLDAT(0);
    LAST.finalCalculation = 1;
    SCFTYP.lowestHeat = 0.0;
    GRADNT.gradient.fill(0.0);
}

}  // namespace bench

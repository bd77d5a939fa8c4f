// Jobs for the gradient tests: molecules in internal coordinates (with dummy atoms, symmetry
// relations and chosen variables) or in Cartesian coordinates, set up as the job reader and the
// method set-up leave them, and energies and gradients through the energy function.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/integrals.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"

namespace quorb::gradtest {

constexpr double DEGREE = 3.14159265358979323846 / 180.0;

// One line of a Z-matrix: element, bond (Angstrom), angle and dihedral (degrees), the three
// reference atoms, and which of the three coordinates are variables.
struct ZLine {
    int el;
    double r = 0.0, a = 0.0, d = 0.0;
    int nb = 0, na = 0, nd = 0;
    bool vr = false, va = false, vd = false;
};

// A symmetry relation: the dependent atom's coordinate follows the reference atom by function.
struct Relation {
    int reference, function, dependent;
};

// Shows the listing when a run stop ends a test unexpectedly.
template <class Body>
void showingListing(Body body) {
    try {
        body();
    } catch (const RunStop&) {
        for (const std::string& line : listing().memoryLines()) ADD_FAILURE() << line;
        throw;
    }
}

// How many listing lines hold the text.
inline int countListed(const std::string& text) {
    int count = 0;
    for (const std::string& line : listing().memoryLines())
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

inline void startJob(const std::string& keywords) {
    loadInitialTables();
    GEOKST = GeokstRecord{};
    GEOM = GeomRecord{};
    GEOVAR = GeovarRecord{};
    GEOSYM = GeosymRecord{};
    EULER = EulerRecord{};
    ISEPS = IsepsRecord{};
    KEYWRD.keywords.assign(" " + keywords + " ");
    beginJob(1);
    listing().openMemory();
}

inline void finishSetUp() {
    showingListing([] { MOLDAT(0); });
    LAST.finalCalculation = 0;
    SCFTYP.lowestHeat = 0.0;
    SCFTYP.rapidScfExit = false;
    GRADNT.gradientNorm = 0.0;
    GRADNT.gradient.fill(0.0);
}

// Tight SCF and central differences everywhere, so the comparisons below are limited by the
// finite-difference steps only.
inline const std::string TIGHT = "PREC SCFCRT=1.D-11 NOINTER";

// The geometry, variables and relations of a Z-matrix job, before the method set-up.
inline void zMatrixGeometry(const std::vector<ZLine>& lines, const std::vector<Relation>& relations,
                            const std::string& keywords) {
    startJob(keywords);
    int n = 0;
    for (const ZLine& z : lines) {
        ++n;
        GEOKST.atomElement(n) = z.el;
        GEOM.geometry(1, n) = z.r;
        GEOM.geometry(2, n) = z.a * DEGREE;
        GEOM.geometry(3, n) = z.d * DEGREE;
        GEOKST.bondPartner(n) = z.nb;
        GEOKST.anglePartner(n) = z.na;
        GEOKST.dihedralPartner(n) = z.nd;
        const bool flags[3] = {z.vr, z.va, z.vd};
        for (int c = 1; c <= 3; ++c) {
            if (!flags[c - 1]) continue;
            const int k = ++GEOVAR.variableCount;
            GEOVAR.variableLocation(1, k) = n;
            GEOVAR.variableLocation(2, k) = c;
            GEOVAR.variableValue(k) = GEOM.geometry(c, n);
        }
    }
    GEOKST.atomCount = n;
    for (const Relation& rel : relations) {
        const int k = ++GEOSYM.dependencyCount;
        GEOSYM.referenceAtom(k) = rel.reference;
        GEOSYM.symmetryFunction(k) = rel.function;
        GEOSYM.dependentAtom(k) = rel.dependent;
    }
    if (GEOSYM.dependencyCount != 0) SYMTRY();
}

inline void zMatrixJob(const std::vector<ZLine>& lines, const std::vector<Relation>& relations,
                       const std::string& keywords) {
    zMatrixGeometry(lines, relations, keywords);
    finishSetUp();
}

// The same molecule as Cartesian input with every coordinate a variable: the Cartesian
// coordinates GMETRY builds from the Z-matrix (dummy atoms dropped).
inline void cartesianJob(const std::vector<ZLine>& lines, const std::vector<Relation>& relations,
                         const std::string& keywords) {
    zMatrixJob(lines, relations, keywords);
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    std::vector<int> elements;
    for (int i = 1; i <= GEOKST.atomCount; ++i)
        if (GEOKST.atomElement(i) != DUMMY_ATOM) elements.push_back(GEOKST.atomElement(i));
    startJob(keywords + " XYZ");
    int n = 0;
    for (int el : elements) {
        ++n;
        GEOKST.atomElement(n) = el;
        for (int c = 1; c <= 3; ++c) {
            GEOM.geometry(c, n) = xyz(c, n);
            const int k = ++GEOVAR.variableCount;
            GEOVAR.variableLocation(1, k) = n;
            GEOVAR.variableLocation(2, k) = c;
            GEOVAR.variableValue(k) = xyz(c, n);
        }
    }
    GEOKST.atomCount = n;
    GEOKST.bondPartner(1) = 99;
    finishSetUp();
}

inline std::vector<double> variables() {
    std::vector<double> x(GEOVAR.variableCount);
    for (int i = 1; i <= GEOVAR.variableCount; ++i) x[i - 1] = GEOVAR.variableValue(i);
    return x;
}

inline double heatAt(std::vector<double> x) {
    double heat = 0.0;
    Vec<double, MAX_VARIABLES> g;
    showingListing([&] { COMPFG(VecView(x.data(), static_cast<int>(x.size())), true, heat, true, g, false); });
    return heat;
}

inline std::vector<double> gradientAt(std::vector<double> x, double* heat = nullptr) {
    double h = 0.0;
    Vec<double, MAX_VARIABLES> g;
    showingListing([&] { COMPFG(VecView(x.data(), static_cast<int>(x.size())), true, h, true, g, true); });
    if (heat) *heat = h;
    return std::vector<double>(g.data, g.data + x.size());
}

// Central differences of the heat of formation, step h in every variable.
inline std::vector<double> centralDifferences(const std::vector<double>& x, double h) {
    std::vector<double> g(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        std::vector<double> up = x, down = x;
        up[i] += h;
        down[i] -= h;
        g[i] = (heatAt(up) - heatAt(down)) / (2.0 * h);
    }
    return g;
}

// ---- Polymers ----

// One repeat unit of planar zigzag polyethylene (C-C 1.53, C-C-C 111 degrees, C-H 1.105, H-C-H
// 106.5), the first carbon of the next unit and the translation vector from carbon 1 to it.
inline std::vector<ZLine> polyethyleneUnit() {
    return {{6},
            {6, 1.53, 0, 0, 1, 0, 0, true},
            {1, 1.105, 109.809553, 0, 1, 2, 0, true, true},
            {1, 1.105, 109.809553, 116.783367, 1, 2, 3, true, true, true},
            {1, 1.105, 109.809553, 63.216633, 2, 1, 3, true, true, true},
            {1, 1.105, 109.809553, 180.0, 2, 1, 3, true, true, true},
            {6, 1.53, 111.0, -58.391683, 2, 1, 3, true, true, true},
            {TRANSLATION_VECTOR, 2.521826, 34.5, 58.391683, 1, 2, 3, true}};
}

// A cell of one polyoxymethylene unit, C-O 1.41, C-O-C 113 degrees, C-H 1.10, H-C-H 108.5; the
// translation vector's length, angle and dihedral are all variables.
inline std::vector<ZLine> polyoxymethyleneCell() {
    return {{6},
            {8, 1.41, 0, 0, 1, 0, 0, true},
            {1, 1.10, 108.812305, 0, 1, 2, 0, true, true},
            {1, 1.10, 108.812305, 118.046211, 1, 2, 3, true, true, true},
            {TRANSLATION_VECTOR, 2.351558, 33.5, 59.023105, 1, 2, 3, true, true, true}};
}

// A polymer job as the job reader leaves it: with " MERS" the cell is expanded into that many
// units.
inline void polymerJob(const std::vector<ZLine>& lines, const std::string& keywords) {
    zMatrixGeometry(lines, {}, keywords);
    if (keyword(" MERS")) {
        Mat<double, 3, MAX_ATOMS> coordinates;
        showingListing([&] { MAKPOL(coordinates); });
        SYMTRY();
    }
    finishSetUp();
}

// ---- Molecules (bond lengths in Angstrom, angles in degrees) ----

inline std::vector<ZLine> water() {
    return {{8}, {1, 0.98, 0, 0, 1, 0, 0, true}, {1, 0.95, 106.0, 0, 1, 2, 0, true, true}};
}

inline std::vector<ZLine> formaldehyde() {
    return {{6},
            {8, 1.24, 0, 0, 1, 0, 0, true},
            {1, 1.12, 118.0, 0, 1, 2, 0, true, true},
            {1, 1.09, 123.0, 175.0, 1, 2, 3, true, true, true}};
}

inline std::vector<ZLine> methanol() {
    return {{6},
            {8, 1.40, 0, 0, 1, 0, 0, true},
            {1, 0.97, 107.0, 0, 2, 1, 0, true, true},
            {1, 1.11, 110.0, 60.0, 1, 2, 3, true, true, true},
            {1, 1.10, 108.0, 178.0, 1, 2, 3, true, true, true},
            {1, 1.12, 111.0, 297.0, 1, 2, 3, true, true, true}};
}

// Ammonia about a dummy atom on its axis: the second and third hydrogens follow the first by
// symmetry relations; the dummy distance is a variable that moves no real atom.
inline std::vector<ZLine> ammoniaWithDummy() {
    return {{DUMMY_ATOM},
            {7, 1.0, 0, 0, 1, 0, 0, true},
            {1, 1.03, 113.0, 0, 2, 1, 0, true, true},
            {1, 1.03, 113.0, 120.0, 2, 1, 3},
            {1, 1.03, 113.0, 240.0, 2, 1, 3}};
}
inline std::vector<Relation> ammoniaRelations() {
    return {{3, 1, 4}, {3, 2, 4}, {3, 1, 5}, {3, 2, 5}};
}

// Formamide twisted about C-N, so the peptide torsion term has a derivative.
inline std::vector<ZLine> twistedFormamide() {
    return {{6},
            {8, 1.22, 0, 0, 1, 0, 0, true},
            {7, 1.37, 123.0, 0, 1, 2, 0, true, true},
            {1, 1.10, 118.0, 180.0, 1, 3, 2, true, true, true},
            {1, 1.00, 120.0, 20.0, 3, 1, 2, true, true, true},
            {1, 1.00, 119.0, 190.0, 3, 1, 2, true, true, true}};
}

// The hydroxyl radical.
inline std::vector<ZLine> hydroxyl() { return {{8}, {1, 1.00, 0, 0, 1, 0, 0, true}}; }

// The methyl radical, slightly pyramidal.
inline std::vector<ZLine> methyl() {
    return {{6},
            {1, 1.09, 0, 0, 1, 0, 0, true},
            {1, 1.10, 118.0, 0, 1, 2, 0, true, true},
            {1, 1.08, 119.0, 160.0, 1, 2, 3, true, true, true}};
}

}  // namespace quorb::gradtest

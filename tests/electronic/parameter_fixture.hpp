// Shared set-up of the parameter and method set-up tests: a molecule in Cartesian coordinates,
// the keywords of the job, fresh initial tables and a listing held in memory.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "electronic/electronic.hpp"

namespace quorb::test {

struct Atom {
    int el;
    double x, y, z;  // Angstrom
};

// Starts a new job: initial tables, the atoms as Cartesian input, the keyword text (leading blank
// added), and an empty listing in memory.
inline void startJob(std::initializer_list<Atom> atoms, std::string_view keywords) {
    loadInitialTables();
    // Every geometry record is new, so nothing of an earlier test's job (variables, relations, a
    // reaction coordinate, translation vectors) reaches this one.
    GEOKST = GeokstRecord{};
    GEOM = GeomRecord{};
    GEOVAR = GeovarRecord{};
    GEOSYM = GeosymRecord{};
    PATH = PathRecord{};
    EULER = EulerRecord{};
    int n = 0;
    for (const Atom& a : atoms) {
        ++n;
        GEOKST.atomElement(n) = a.el;
        GEOM.geometry(1, n) = a.x;
        GEOM.geometry(2, n) = a.y;
        GEOM.geometry(3, n) = a.z;
    }
    GEOKST.atomCount = n;
    GEOKST.bondPartner(1) = 99;  // Cartesian coordinates
    KEYWRD.keywords.assign(" " + std::string(keywords));
    beginJob(1);
    listing().openMemory();
}

inline const std::vector<std::string>& listingLines() { return listing().memoryLines(); }

// True when a listing line equals the text exactly.
inline bool listedExactly(std::string_view text) {
    const auto& lines = listingLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// True when a listing line holds the text.
inline bool listedWithin(std::string_view text) {
    for (const std::string& line : listingLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Water, O-H 0.96 Angstrom, angle about 104.5 degrees.
constexpr Atom O_ = {8, 0.0, 0.0, 0.0};
constexpr Atom H1_ = {1, 0.96, 0.0, 0.0};
constexpr Atom H2_ = {1, -0.2404, 0.9294, 0.0};

}  // namespace quorb::test

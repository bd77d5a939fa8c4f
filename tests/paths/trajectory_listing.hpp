// Readers of the trajectory listing: the point lines and the Cartesian blocks that the
// trajectory print writes, by their fields.
#pragma once

#include <string>
#include <vector>

namespace quorb::test {

// One point line of the trajectory listing, read by its fields.
struct PointLine {
    bool dynamic = true;
    double time = 0.0;  // femtoseconds (dynamic mode only)
    int point = 0;
    double potential = 0.0, kinetic = 0.0, total = 0.0, error = 0.0;
    int counter = 0;
    std::string rest;  // what follows the percent sign
    size_t line = 0;   // index in the listing
};

inline bool isPointLine(const std::string& line) { return line.size() >= 72 && line.compare(68, 4, "   %") == 0; }

inline std::vector<PointLine> pointLines(const std::vector<std::string>& listing) {
    std::vector<PointLine> points;
    for (size_t k = 0; k < listing.size(); ++k) {
        const std::string& l = listing[k];
        if (!isPointLine(l)) continue;
        // The dynamic line begins with the time (three decimals), the intrinsic one with the point.
        const bool dynamic = l.substr(0, 10).find('.') != std::string::npos;
        PointLine p;
        p.dynamic = dynamic;
        if (dynamic) {
            p.time = std::stod(l.substr(0, 10));
            p.point = std::stoi(l.substr(10, 8));
            p.potential = std::stod(l.substr(18, 12));
            p.kinetic = std::stod(l.substr(30, 11));
            p.total = std::stod(l.substr(41, 11));
        } else {
            p.point = std::stoi(l.substr(0, 8));
            p.potential = std::stod(l.substr(8, 14));
            p.kinetic = std::stod(l.substr(22, 13));
            p.total = std::stod(l.substr(35, 17));
        }
        p.error = std::stod(l.substr(52, 10));
        p.counter = std::stoi(l.substr(63, 5));
        p.rest = l.substr(72);
        p.line = k;
        points.push_back(p);
    }
    return points;
}

// The Cartesian block after a point line: per atom x, y, z (Angstrom) and the velocities (cm/s).
struct CartesianAtom {
    std::string symbol;
    double x[3] = {0.0, 0.0, 0.0};
    double v[3] = {0.0, 0.0, 0.0};
};

inline std::vector<CartesianAtom> cartesianBlockAfter(const std::vector<std::string>& listing, size_t from) {
    std::vector<CartesianAtom> atoms;
    size_t k = from + 1;
    if (k + 1 >= listing.size() || listing[k].find("CARTESIAN GEOMETRY") == std::string::npos) return atoms;
    for (k += 2; k < listing.size() && listing[k].size() >= 77; ++k) {
        const std::string& l = listing[k];
        CartesianAtom a;
        a.symbol = l.substr(7, 2);
        for (int c = 0; c < 3; ++c) a.x[c] = std::stod(l.substr(9 + 11 * static_cast<size_t>(c), 11));
        for (int c = 0; c < 3; ++c) a.v[c] = std::stod(l.substr(44 + 11 * static_cast<size_t>(c), 11));
        atoms.push_back(a);
    }
    return atoms;
}

}  // namespace quorb::test

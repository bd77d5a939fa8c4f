// Shared pieces of the Green's-function tests: small closed-shell molecules at fixed geometries
// with a converged SCF (as the single-SCF job reaches it), the option lines put into the deck
// copy, the listing read back, and the rows of the results table.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/text.hpp"
#include "electronic/scf_job_fixture.hpp"

namespace quorb::greentest {

using test::Atom;

// Water in the xy plane (O-H 0.96 Angstrom, about 104.5 degrees).
inline std::vector<Atom> water() { return {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.2404, 0.9294, 0}}; }
// Ammonia, N-H 1.01 Angstrom, pyramidal.
inline std::vector<Atom> ammonia() {
    return {{7, 0, 0, 0}, {1, 0.9377, 0, 0.3755}, {1, -0.4689, 0.8121, 0.3755}, {1, -0.4689, -0.8121, 0.3755}};
}
// Formaldehyde in the xy plane.
inline std::vector<Atom> formaldehyde() {
    return {{6, 0, 0, 0}, {8, 1.22, 0, 0}, {1, -0.55, 0.94, 0}, {1, -0.55, -0.94, 0}};
}
inline std::vector<Atom> nitrogen() { return {{7, 0, 0, 0}, {7, 1.098, 0, 0}}; }
inline std::vector<Atom> hydrogen() { return {{1, 0, 0, 0}, {1, 0.74, 0, 0}}; }

// A converged SCF of the molecule; the records hold its final state.
inline void scf(const std::vector<Atom>& atoms, const std::string& keywords) {
    test::evaluate(atoms, keywords + " NOMM GREENF");
}

// The deck copy holds these lines and nothing else, read from the first.
inline void deckLines(const std::vector<std::string>& lines) {
    TextFile& deck = unit(DECK_UNIT);
    deck.openMemory();
    for (const std::string& line : lines) deck.line(padRight(line, DECK_LINE_LENGTH));
    deck.rewind();
}

inline const std::vector<std::string>& listed() { return listing().memoryLines(); }

inline int countListed(const std::string& text) {
    int n = 0;
    for (const std::string& line : listed())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// One row of the results table.
struct Row {
    int level = 0;
    double second = 0, third = 0, final = 0, scf = 0;
    int secondCount = 0, thirdCount = 0, finalCount = 0;
};

// The rows of the last results table of the listing.
inline std::vector<Row> resultRows() {
    const std::vector<std::string>& lines = listed();
    size_t at = lines.size();
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == "      RESULTS OF CALCULATION PES  ") at = k;
    std::vector<Row> rows;
    for (size_t k = at + 3; k < lines.size(); ++k) {
        if (lines[k].find("IN CALCULATED USED") != std::string::npos) break;
        if (lines[k].empty()) continue;
        std::istringstream in(lines[k]);
        Row r;
        in >> r.level >> r.second >> r.secondCount >> r.third >> r.thirdCount >> r.final >> r.finalCount >> r.scf;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace quorb::greentest

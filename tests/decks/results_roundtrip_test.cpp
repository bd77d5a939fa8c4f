// Whole runs through the final results. The archive of an optimisation, cut down to its final
// geometry and given "0SCF" as a user would, reads back as a deck and prints the geometry the
// optimisation ended with. A single SCF of water in each of the four methods prints every section
// of the final results in order, with values that agree with each other and with hand knowledge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> tokensOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    return tokens;
}

bool isNumber(const std::string& token, double& value) {
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return !token.empty() && *end == '\0';
}

// Decimals printed in a numeric token.
int decimalsOf(const std::string& token) {
    const size_t dot = token.find('.');
    return dot == std::string::npos ? 0 : int(token.size() - dot - 1);
}

// Compares two printed lines field by field: texts exactly, numbers to within one unit of the
// last printed digit (a value re-read from the archive may round the other way at that digit).
void expectSameFields(const std::string& expected, const std::string& actual, size_t fields) {
    SCOPED_TRACE("expected \"" + expected + "\", got \"" + actual + "\"");
    std::vector<std::string> a = tokensOf(expected);
    std::vector<std::string> b = tokensOf(actual);
    if (a.size() > fields) a.resize(fields);
    if (b.size() > fields) b.resize(fields);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        double x = 0.0;
        double y = 0.0;
        if (isNumber(a[k], x) && isNumber(b[k], y)) {
            const double unit = std::pow(10.0, -std::max(decimalsOf(a[k]), decimalsOf(b[k])));
            EXPECT_LE(std::fabs(x - y), unit * 1.000001) << "field " << k + 1;
        } else {
            EXPECT_EQ(a[k], b[k]) << "field " << k + 1;
        }
    }
}

// Index of the first line at or after `from` that is `text` (whole) or begins with it; npos if none.
size_t findLine(const std::vector<std::string>& lines, size_t from, const std::string& text, bool whole) {
    for (size_t i = from; i < lines.size(); ++i)
        if (whole ? lines[i] == text : lines[i].rfind(text, 0) == 0) return i;
    return std::string::npos;
}

// Rows of the first geometry table (listing form) at or after line `from`: the lines after its
// heading that begin with the atom numbers 1, 2, 3, ...
std::vector<std::string> geometryTable(const std::vector<std::string>& lines, size_t from) {
    std::vector<std::string> rows;
    size_t at = from;
    while (at < lines.size() && lines[at].find("NC:NB:NA:I") == std::string::npos) ++at;
    for (at += 2; at < lines.size(); ++at) {
        const std::vector<std::string> tokens = tokensOf(lines[at]);
        if (tokens.empty() || tokens[0] != std::to_string(rows.size() + 1)) break;
        rows.push_back(lines[at]);
    }
    return rows;
}

// Atom lines of a deck-form geometry whose keyword, title and comment lines start at `from`.
std::vector<std::string> deckAtoms(const std::vector<std::string>& lines, size_t from) {
    std::vector<std::string> rows;
    for (size_t at = from + 3; at < lines.size() && !lines[at].empty(); ++at) rows.push_back(lines[at]);
    return rows;
}

struct Molecule {
    const char* name;
    const char* geometry;  // deck lines of the geometry, each with its line end
    int atoms;
};

TEST(ResultsRoundtrip, ArchiveOfAnOptimisationReadsBackAsAZeroScfDeck) {
    const Molecule molecules[] = {
        {"water",
         " O\n"
         " H  0.96 1\n"
         " H  0.96 1  105.0 1    0.0 0  1 2 0\n",
         3},
        {"formaldehyde",
         " C\n"
         " O  1.25 1\n"
         " H  1.15 1  118.0 1    0.0 0  1 2 0\n"
         " H  1.15 1  118.0 1  180.0 1  1 2 3\n",
         4},
    };
    for (const Molecule& m : molecules) {
        SCOPED_TRACE(m.name);
        const RunResult first = runDeck(std::string(" MNDO\n ") + m.name + "\n\n" + m.geometry + "\n");
        ASSERT_EQ(first.status, 0) << first.listing;
        const std::vector<std::string> listing1 = linesOf(first.listing);
        const size_t results = findLine(listing1, 0, "          FINAL HEAT OF FORMATION =", false);
        ASSERT_NE(results, std::string::npos) << first.listing;
        const std::vector<std::string> final1 = geometryTable(listing1, results);
        ASSERT_EQ(final1.size(), size_t(m.atoms)) << first.listing;

        // The user's edit: keep what follows the heading of the final geometry (the keyword, title
        // and comment lines and the geometry in deck form) and add "0SCF" to the keyword line.
        const std::string archive = first.file("FOR012");
        const size_t heading = archive.find("          FINAL GEOMETRY OBTAINED");
        ASSERT_NE(heading, std::string::npos) << archive;
        std::vector<std::string> deckLines = linesOf(archive.substr(archive.find('\n', heading) + 1));
        ASSERT_GE(deckLines.size(), size_t(m.atoms + 3)) << archive;
        ASSERT_EQ(deckLines[0], " MNDO");
        ASSERT_EQ(deckLines[1], std::string(" ") + m.name);
        const std::vector<std::string> archivedAtoms = deckAtoms(deckLines, 0);
        ASSERT_EQ(archivedAtoms.size(), size_t(m.atoms)) << archive;
        deckLines[0] += " 0SCF";
        std::string deck;
        for (const std::string& line : deckLines) deck += line + "\n";

        const RunResult second = runDeck(deck);
        ASSERT_EQ(second.status, 0) << second.listing;
        EXPECT_EQ(second.listing.find("FINAL HEAT OF FORMATION"), std::string::npos) << second.listing;
        EXPECT_NE(second.listing.find("\n == QUORB DONE ==\n"), std::string::npos) << second.listing;
        const std::vector<std::string> listing2 = linesOf(second.listing);

        // The geometry table of the input echo against that of the first run's final results:
        // number, symbol, values, marks and partners.
        const std::vector<std::string> echoed = geometryTable(listing2, 0);
        ASSERT_EQ(echoed.size(), final1.size()) << second.listing;
        for (size_t i = 0; i < final1.size(); ++i) expectSameFields(final1[i], echoed[i], 99);

        // The deck form printed by "0SCF" against the archived one, without the charge column
        // (no SCF ran, so there is no density to take charges from).
        const size_t zmatrix = findLine(listing2, 0, " GEOMETRY IN QUORB Z-MATRIX FORMAT", true);
        ASSERT_NE(zmatrix, std::string::npos) << second.listing;
        const std::vector<std::string> printed = deckAtoms(listing2, zmatrix + 1);
        ASSERT_EQ(printed.size(), archivedAtoms.size()) << second.listing;
        for (size_t i = 0; i < printed.size(); ++i) expectSameFields(archivedAtoms[i], printed[i], 10);
    }
}

// The numbers on a line after its label.
std::vector<double> numbersAfter(const std::string& line, const std::string& label) {
    std::vector<double> values;
    std::istringstream in(line.substr(std::min(line.size(), label.size())));
    for (double v; in >> v;) values.push_back(v);
    return values;
}

double firstNumberAfter(const std::vector<std::string>& lines, size_t from, const std::string& label) {
    const size_t at = findLine(lines, from, label, false);
    if (at == std::string::npos) return std::nan("");
    const std::vector<double> values = numbersAfter(lines[at], label);
    return values.empty() ? std::nan("") : values[0];
}

std::string blanks(int n) { return std::string(size_t(n), ' '); }

std::string padded(const std::string& text, size_t width) {
    return text + blanks(int(std::max(width, text.size()) - text.size()));
}

struct Heading {
    const char* what;
    std::string text;
    bool whole;  // the whole line, or its beginning (a label followed by a value)
};

// Every section of the final results of a single SCF of a closed-shell molecule, in order.
std::vector<Heading> resultHeadings(const std::string& method7) {
    std::string rule = " ----";
    for (int k = 0; k < 15; ++k) rule += "-----";
    return {
        {"rule", rule, true},
        {"optimiser message", blanks(4) + padded(" 1SCF WAS SPECIFIED, SO BFGS WAS NOT USED", 58), true},
        {"SCF message", blanks(4) + padded(" SCF FIELD WAS ACHIEVED", 58), true},
        {"method", blanks(30) + method7 + "  CALCULATION", true},
        {"heat", blanks(10) + "FINAL HEAT OF FORMATION =", false},
        {"total energy", blanks(10) + "TOTAL ENERGY            =", false},
        {"electronic energy", blanks(10) + "ELECTRONIC ENERGY       =", false},
        {"core-core repulsion", blanks(10) + "CORE-CORE REPULSION     =", false},
        {"ionisation potential", blanks(10) + "IONIZATION POTENTIAL    =", false},
        {"filled levels", blanks(10) + "NO. OF FILLED LEVELS    =", false},
        {"molecular weight", blanks(10) + "MOLECULAR WEIGHT        =", false},
        {"SCF count", blanks(10) + "SCF CALCULATIONS  =   ", false},
        {"geometry heading 1",
         blanks(4) + "ATOM" + blanks(3) + "CHEMICAL" + blanks(2) + "BOND LENGTH" + blanks(4) + "BOND ANGLE" +
             blanks(4) + " TWIST ANGLE",
         true},
        {"geometry heading 2",
         blanks(3) + "NUMBER" + blanks(2) + "SYMBOL" + blanks(4) + "(ANGSTROMS)" + blanks(5) + "(DEGREES)" + blanks(5) +
             " (DEGREES)",
         true},
        {"geometry heading 3",
         blanks(4) + "(I)" + blanks(18) + "NA:I" + blanks(10) + "NB:NA:I" + blanks(5) + " NC:NB:NA:I" + blanks(5) +
             "NA" + blanks(3) + "NB" + blanks(3) + "NC",
         true},
        {"interatomic distances", blanks(10) + "  INTERATOMIC DISTANCES", true},
        {"point group", "      MOLECULAR POINT GROUP   :   ", false},
        {"eigenvalues", blanks(10) + blanks(5) + "   EIGENVALUES", true},
        {"charges heading", blanks(13) + " NET ATOMIC CHARGES AND DIPOLE CONTRIBUTIONS", true},
        {"charges columns", blanks(8) + " ATOM NO.   TYPE          CHARGE        ATOM  ELECTRON DENSITY", true},
        {"dipole heading", " DIPOLE" + blanks(11) + "X         Y         Z       TOTAL", true},
        {"dipole point charges", " POINT-CHG.", false},
        {"dipole hybrid", " HYBRID" + blanks(4), false},
        {"dipole sum", " SUM" + blanks(7), false},
        {"cartesian heading", blanks(10) + "CARTESIAN COORDINATES ", true},
        {"cartesian columns",
         blanks(4) + "NO." + blanks(7) + "ATOM" + blanks(15) + "X" + blanks(9) + "Y" + blanks(9) + "Z", true},
        {"orbital populations", blanks(10) + "ATOMIC ORBITAL ELECTRON POPULATIONS", true},
        {"end of job", " == QUORB DONE ==", true},
    };
}

// The numbers of the `count` lines after the line at `at` (a table under its heading).
std::vector<std::vector<double>> rowsAfter(const std::vector<std::string>& lines, size_t at, int skip, int count) {
    std::vector<std::vector<double>> rows;
    for (size_t i = at + 1 + size_t(skip); i < lines.size() && int(rows.size()) < count; ++i) {
        std::vector<double> row;
        for (const std::string& t : tokensOf(lines[i])) {
            double v = 0.0;
            if (isNumber(t, v)) row.push_back(v);
        }
        rows.push_back(row);
    }
    rows.resize(size_t(count));  // missing rows come back empty, so the callers' size checks fail
    return rows;
}

TEST(ResultsRoundtrip, WaterSingleScfPrintsEveryResultsSectionInEachMethod) {
    const struct {
        const char* keyword;
        const char* method7;  // the method name as the heading prints it, 7 characters
    } methods[] = {{"MNDO", " MNDO  "}, {"AM1", "  AM1  "}, {"PM3", "  PM3  "}, {"MINDO", "MINDO/3"}};

    // Tolerances of the listing's printed digits.
    const double energyDigits = 1.0e-5;  // F17.5 and F10.5 values
    const double chargeDigits = 1.0e-4;  // F13.4 and F16.4 values
    const double dipoleDigits = 1.0e-3;  // F10.3 values

    // Hand geometry: O-H 0.96 Angstrom twice, H-O-H 104.5 degrees.
    const double pi = std::acos(-1.0);
    const double hh = 2.0 * 0.96 * std::sin(0.5 * 104.5 * pi / 180.0);

    std::vector<double> heats;
    for (const auto& method : methods) {
        SCOPED_TRACE(method.keyword);
        const RunResult r = runDeck(std::string(" 1SCF ") + method.keyword +
                                    "\n water\n\n O\n H 0.96 1\n H 0.96 1 104.5 1 0 0 1 2\n\n");
        ASSERT_EQ(r.status, 0) << r.listing;
        const std::vector<std::string> lines = linesOf(r.listing);

        // Presence and order of the sections.
        std::map<std::string, size_t> where;  // line of each section
        size_t from = 0;
        for (const Heading& h : resultHeadings(method.method7)) {
            const size_t at = findLine(lines, from, h.text, h.whole);
            ASSERT_NE(at, std::string::npos) << "missing or out of order: " << h.what << "\n" << r.listing;
            where[h.what] = at;
            from = at + 1;
        }
        const size_t start = where["rule"];

        // Energies: the total is the sum of its two parts.
        const double heat = firstNumberAfter(lines, start, blanks(10) + "FINAL HEAT OF FORMATION =");
        heats.push_back(heat);
        const double total = firstNumberAfter(lines, start, blanks(10) + "TOTAL ENERGY            =");
        const double electronic = firstNumberAfter(lines, start, blanks(10) + "ELECTRONIC ENERGY       =");
        const double core = firstNumberAfter(lines, start, blanks(10) + "CORE-CORE REPULSION     =");
        EXPECT_NEAR(total, electronic + core, 1.5 * energyDigits);
        EXPECT_LT(electronic, 0.0);
        EXPECT_GT(core, 0.0);

        // 8 valence electrons: 4 filled levels, over 6 orbitals (O 2s 2p, two H 1s).
        EXPECT_EQ(firstNumberAfter(lines, start, blanks(10) + "NO. OF FILLED LEVELS    ="), 4.0);
        // Published atomic masses: O 15.999, H 1.008.
        EXPECT_NEAR(firstNumberAfter(lines, start, blanks(10) + "MOLECULAR WEIGHT        ="), 15.999 + 2 * 1.008,
                    0.0015);

        // Eigenvalues, ascending; the ionisation potential is minus the highest filled one.
        const std::vector<std::vector<double>> eigen = rowsAfter(lines, where["eigenvalues"], 1, 1);
        ASSERT_EQ(eigen[0].size(), 6u) << lines[where["eigenvalues"] + 2];
        for (size_t k = 1; k < 6; ++k) EXPECT_LE(eigen[0][k - 1], eigen[0][k]);
        EXPECT_LT(eigen[0][3], 0.0);
        EXPECT_NEAR(firstNumberAfter(lines, start, blanks(10) + "IONIZATION POTENTIAL    ="), -eigen[0][3],
                    energyDigits * 1.000001);

        // The geometry table and the distances are the input's: the 1SCF job does not move it.
        const std::vector<std::vector<double>> geometry = rowsAfter(lines, where["geometry heading 3"], 1, 3);
        ASSERT_EQ(geometry[2].size(), 5u) << lines[where["geometry heading 3"] + 4];
        EXPECT_NEAR(geometry[2][1], 0.96, 0.5e-5);
        EXPECT_NEAR(geometry[2][2], 104.5, 0.5e-5);
        const size_t lastDistanceRow = findLine(lines, where["interatomic distances"], "     H    3", false);
        ASSERT_LT(lastDistanceRow, where["eigenvalues"]) << r.listing;
        const std::vector<double> distances = numbersAfter(lines[lastDistanceRow], "     H    3");
        ASSERT_EQ(distances.size(), 3u) << lines[lastDistanceRow];
        EXPECT_NEAR(distances[0], 0.96, 0.5e-6);
        EXPECT_NEAR(distances[1], hh, 0.5e-6);
        EXPECT_NEAR(distances[2], 0.0, 0.5e-6);

        // Charges: charge + density = core charge per atom (O 6, H 1); the charges sum to 0 and the
        // densities to 8; the two hydrogens are alike by symmetry.
        const std::vector<std::vector<double>> charges = rowsAfter(lines, where["charges columns"], 0, 3);
        const double coreCharge[] = {6.0, 1.0, 1.0};
        double chargeSum = 0.0;
        double densitySum = 0.0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(charges[size_t(i)].size(), 3u) << lines[where["charges columns"] + 1 + size_t(i)];
            EXPECT_EQ(charges[size_t(i)][0], i + 1);
            EXPECT_NEAR(charges[size_t(i)][1] + charges[size_t(i)][2], coreCharge[i], chargeDigits * 1.000001);
            chargeSum += charges[size_t(i)][1];
            densitySum += charges[size_t(i)][2];
        }
        EXPECT_NEAR(chargeSum, 0.0, 1.5 * chargeDigits);
        EXPECT_NEAR(densitySum, 8.0, 1.5 * chargeDigits);
        EXPECT_LT(charges[0][1], 0.0);  // oxygen draws electrons from the hydrogens
        EXPECT_NEAR(charges[1][1], charges[2][1], chargeDigits * 1.000001);

        // Dipole: the sum row is the two terms added; each total is the length of its vector;
        // the molecule lies in the xy plane, so z is 0.
        const std::vector<std::vector<double>> dipole = rowsAfter(lines, where["dipole heading"], 0, 3);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(dipole[size_t(k)].size(), 4u) << lines[where["dipole heading"] + 1 + size_t(k)];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(dipole[2][size_t(c)], dipole[0][size_t(c)] + dipole[1][size_t(c)], 1.5 * dipoleDigits);
        for (const std::vector<double>& row : dipole) {
            EXPECT_NEAR(row[3], std::hypot(row[0], row[1], row[2]), 1.5 * dipoleDigits);
            EXPECT_EQ(row[2], 0.0);
        }
        EXPECT_GT(dipole[2][3], 0.5);

        // Orbital populations: 6 values that add up to the 8 electrons.
        const std::vector<std::vector<double>> populations = rowsAfter(lines, where["orbital populations"], 1, 1);
        ASSERT_EQ(populations[0].size(), 6u) << lines[where["orbital populations"] + 2];
        double populationSum = 0.0;
        for (double p : populations[0]) populationSum += p;
        EXPECT_NEAR(populationSum, 8.0, 6 * 0.5e-5);
    }

    // Four methods, four parameter sets: four different heats.
    ASSERT_EQ(heats.size(), 4u);
    for (size_t a = 0; a < heats.size(); ++a)
        for (size_t b = a + 1; b < heats.size(); ++b)
            EXPECT_GT(std::fabs(heats[a] - heats[b]), 0.01) << methods[a].keyword << " and " << methods[b].keyword;
    for (double h : heats) EXPECT_LT(h, 0.0);  // water is formed exothermically in every method
}

}  // namespace
}  // namespace quorb::test

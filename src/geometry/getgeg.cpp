// GETGEG: reads a geometry block in the Gaussian Z-matrix form, where atoms refer to earlier
// atoms by number and every coordinate is a number or a symbol, then the block that gives the
// symbols their values. Each symbol becomes one optimisation variable; every further coordinate
// that names it becomes a symmetry relation (functions 1, 2, 3, or 14 for "-" dihedrals).
// GETVAL reads one value word of an atom line.
// Writes the caller's atom arrays (shaped as GEOKST and GEOM), GEOVAR, GEOSYM, SIMBOL, ATOMTX,
// ATMASS. Reads ELEMTS.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geoline.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

namespace {

constexpr int MAX_ATOM_LINES = 100;  // the atom block ends after this many lines in any case
constexpr double UNDEFINED_BELOW = -998.0;
constexpr int NAME_LENGTH = 12;

// Working data of one call.
struct GaussianBlock {
    Mat<FixedText<NAME_LENGTH>, 3, MAX_ATOMS> coordinateText;  // the symbol of each coordinate
    Mat<int, 3, MAX_ATOMS> definitions;                        // -1 until given a value
    int errors = 0;
};

void upcase(std::string& line);
int wordStart(const std::string& line, int k);
int gaussianElement(const std::string& word1);
void appendVariable(int atom, int coordinate, double value, const FixedText<NAME_LENGTH>& text);
void appendRelation(int reference, int function, int dependent);
int countUndefined(int atomCount, MatView geometry);
void sortVariables();

}  // namespace

void GETGEG(int unitNumber, IntView atomElement, MatView geometry, IntView bondPartner,
            IntView anglePartner, IntView dihedralPartner, ConstVecView defaultMass,
            int& atomCount, bool& internalCoordinates) {
    GeovarRecord& vars = GEOVAR;
    GeosymRecord& sym = GEOSYM;
    SimbolRecord& symbols = SIMBOL;
    AtomtxRecord& tx = ATOMTX;
    AtmassRecord& masses = ATMASS;
    TextFile& in = unit(unitNumber);
    TextFile& out = listing();
    GaussianBlock block;

    // Set-up.
    internalCoordinates = true;
    bondPartner(1) = anglePartner(1) = dihedralPartner(1) = 0;
    anglePartner(2) = dihedralPartner(2) = dihedralPartner(3) = 0;
    for (int k = 1; k <= MAX_VARIABLES; ++k) symbols.variableSymbol(k).assign("---");
    int realAtoms = 0;
    int longestLabel = 0;

    // Atom block.
    atomCount = 0;
    std::string line;
    for (int n = 1; n <= MAX_ATOM_LINES; ++n) {
        if (!in.readLine(line)) break;
        line = padRight(line, DECK_LINE_LENGTH);
        if (isBlankLine(line)) break;
        if (n > MAX_ATOMS) {
            out.line("");
            out.line("");
            out.line(X(10) + "****  MAX. NUMBER OF ATOMS ALLOWED:" + I(MAX_ATOMS, 4));
            stopRun(STATUS_ERROR);
        }
        const std::string label = cutLabel(line);
        tx.atomTag(n).assign(label);
        longestLabel = std::max(longestLabel, static_cast<int>(label.size()));
        upcase(line);

        // Element.
        const int start1 = wordStart(line, 1);
        const std::string word1 = start1 == 0 ? std::string(3, ' ') : line.substr(start1 - 1, 3);
        const int el = gaussianElement(word1);
        if (el == 0) {
            out.line(" ELEMENT NOT RECOGNIZED: ");
            out.line(word1);
            ++block.errors;
        }
        atomElement(n) = el;
        if (el != DUMMY_ATOM) {
            ++realAtoms;
            // Deliberate: an unrecognised element gets mass 0; the block is refused at its end.
            masses.atomMass(realAtoms) = el == 0 ? 0.0 : defaultMass(el);
        }

        // Partners and values.
        for (int j = 1; j <= 3; ++j) block.coordinateText(j, n).fill(' ');
        auto partnerOf = [&](int k) {
            const int start = wordStart(line, k);
            return start == 0 ? 0 : truncateToInt(READA(line, start));
        };
        auto valueOf = [&](int k, int j) {
            const int start = wordStart(line, k);
            // Choice: a missing word reads as the number 0.
            const std::string_view text =
                start == 0 ? std::string_view(" ") : std::string_view(line).substr(start - 1);
            GETVAL(text, geometry(j, n), block.coordinateText(j, n));
        };
        // Choice: partners are stored as read; the job reader judges the connectivity
        // (" IS ILL-DEFINED") and the conversions refuse a partner that is not an earlier atom.
        if (n >= 2) {
            bondPartner(n) = partnerOf(2);
            valueOf(3, 1);
        }
        if (n >= 3) {
            anglePartner(n) = partnerOf(4);
            valueOf(5, 2);
        }
        if (n >= 4) {
            dihedralPartner(n) = partnerOf(6);
            valueOf(7, 3);
        }
        atomCount = n;
    }

    // Variables block.
    for (int i = 1; i <= atomCount; ++i)
        for (int j = 1; j <= 3; ++j) block.definitions(j, i) = -1;
    vars.variableCount = 0;
    sym.dependencyCount = 0;
    int savedCount = -1;  // variables made before the first blank line, -1 while not saved
    while (in.readLine(line)) {
        line = padRight(line, DECK_LINE_LENGTH);
        if (isBlankLine(line)) {
            if (savedCount >= 0 || atomCount == 0 || countUndefined(atomCount, geometry) == 0) break;
            savedCount = vars.variableCount;
            continue;
        }
        upcase(line);
        const size_t first = line.find_first_not_of(' ');
        size_t after = line.find(' ', first);
        if (after == std::string::npos) after = line.size();
        const std::string name = line.substr(first, after - first);
        const double value = READA(line, static_cast<int>(after) + 1);
        const FixedText<NAME_LENGTH> padded(name);

        bool definedTwice = false;
        int variableAtom = 0, variableCoordinate = 0;
        for (int i = 1; i <= atomCount; ++i) {
            for (int j = 1; j <= 3; ++j) {
                const FixedText<NAME_LENGTH>& text = block.coordinateText(j, i);
                const bool negative = text(1) == '-';
                const bool match =
                    name.size() <= NAME_LENGTH &&
                    (text == padded || (negative && FixedText<NAME_LENGTH>(text.sub(2, NAME_LENGTH)) == padded));
                if (!match) continue;
                if (block.definitions(j, i) != -1) definedTwice = true;
                ++block.definitions(j, i);
                geometry(j, i) = value;
                if (variableAtom == 0) {
                    appendVariable(i, j, value, text);
                    variableAtom = i;
                    variableCoordinate = j;
                    if (negative) {
                        out.line(" NEGATIVE SYMBOLICS MUST BE PRECEEDED BY  THE POSITIVE EQUIVALENT");
                        out.line(" FAULTY SYMBOLIC:  " + text.sub(1, 10));
                        stopRun(STATUS_ERROR);
                    }
                } else if (negative) {
                    appendRelation(variableAtom, 14, i);
                    if (variableCoordinate != 3) {
                        out.line(" ONLY DIHEDRAL SYMBOLICS CAN BE PRECEEDED BY A \"-\" SIGN");
                        ++block.errors;
                    }
                } else {
                    appendRelation(variableAtom, variableCoordinate, i);
                }
            }
        }
        if (definedTwice) {
            out.line(" THE FOLLOWING SYMBOL HAS BEEN DEFINED MORE THAN ONCE:");
            out.line(name);
            block.errors += 2;
        }
        if (variableAtom == 0) {
            out.line(" THE FOLLOWING SYMBOLIC WAS NOT USED:");
            out.line(name);
            ++block.errors;
        }
    }

    // End: undefined symbols, the error total, order and units of the variables.
    if (atomCount > 0) {
        const int undefined = countUndefined(atomCount, geometry);
        if (undefined > 0) {
            out.line(I(undefined, 4) + " GEOMETRY VARIABLES WERE NOT DEFINED");
            block.errors += undefined;
        }
    }
    if (block.errors != 0) {
        out.line(" THE GEOMETRY DATA-SET CONTAINED" + I(block.errors, 3) + " ERRORS");
        stopRun(STATUS_ERROR);
    }
    if (savedCount >= 0) vars.variableCount = savedCount;
    sortVariables();
    const double toRadians = std::asin(1.0) / 90.0;
    for (int k = 1; k <= vars.variableCount; ++k)
        if (vars.variableLocation(2, k) != 1) vars.variableValue(k) *= toRadians;
    tx.labelWidth = static_cast<char>(longestLabel);
}

void GETVAL(std::string_view text, double& value, FixedText<12>& coordinateText) {
    auto capital = [&](size_t i) { return i < text.size() && text[i] >= 'A' && text[i] <= 'Z'; };
    if (capital(0) || capital(1)) {
        value = -999.0;
        coordinateText.assign(text.substr(0, std::min(text.find(' '), text.size())));
    } else {
        value = READA(text, 1);
        coordinateText.fill(' ');
    }
}

namespace {

void upcase(std::string& line) {
    for (char& c : line)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Start column of word k (only blanks separate words here), 0 when the line has fewer words.
int wordStart(const std::string& line, int k) {
    int found = 0;
    for (int col = 1; col <= static_cast<int>(line.size()); ++col) {
        if (line[col - 1] != ' ' && (col == 1 || line[col - 2] == ' ') && ++found == k) return col;
    }
    return 0;
}

// The element of word 1 (its first three characters): the first symbol of the table (upper
// case, one-letter symbols with a blank first) that, followed by a blank, occurs in a blank and
// those three characters; a word beginning with X is a dummy atom; 0 when not recognised.
int gaussianElement(const std::string& word1) {
    const std::string text = " " + padRight(word1, 3);
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el) {
        std::string symbol = ELEMTS.elementSymbol(el).str();
        upcase(symbol);
        if (text.find(symbol + " ") != std::string::npos) return el;
    }
    return text.find(" X") != std::string::npos ? DUMMY_ATOM : 0;
}

void appendVariable(int atom, int coordinate, double value, const FixedText<NAME_LENGTH>& text) {
    GeovarRecord& vars = GEOVAR;
    if (vars.variableCount >= MAX_VARIABLES) {
        listing().line("");
        listing().line("");
        listing().line(X(10) + "****  MAX. NUMBER OF VARIABLES ALLOWED:" + I(MAX_VARIABLES, 4));
        stopRun(STATUS_ERROR);
    }
    const int k = ++vars.variableCount;
    vars.variableLocation(1, k) = atom;
    vars.variableLocation(2, k) = coordinate;
    vars.variableValue(k) = value;
    SIMBOL.variableSymbol(k).assign(text.sub(1, 10));
}

void appendRelation(int reference, int function, int dependent) {
    GeosymRecord& sym = GEOSYM;
    if (sym.dependencyCount >= MAX_VARIABLES) {
        listing().line("");
        listing().line("");
        listing().line(X(10) + "****  MAX. NUMBER OF SYMMETRY RELATIONS ALLOWED:" +
                       I(MAX_VARIABLES, 4));
        stopRun(STATUS_ERROR);
    }
    const int k = ++sym.dependencyCount;
    sym.referenceAtom(k) = reference;
    sym.symmetryFunction(k) = function;
    sym.dependentAtom(k) = dependent;
}

// Coordinates still holding the value of a symbol never defined.
int countUndefined(int atomCount, MatView geometry) {
    int count = 0;
    for (int i = 1; i <= atomCount; ++i)
        for (int j = 1; j <= 3; ++j)
            if (geometry(j, i) < UNDEFINED_BELOW) ++count;
    return count;
}

// Variables in atom order and, within an atom, coordinate order; symbol, value and location
// move together.
void sortVariables() {
    GeovarRecord& vars = GEOVAR;
    SimbolRecord& symbols = SIMBOL;
    auto key = [&](int k) { return 4 * vars.variableLocation(1, k) + vars.variableLocation(2, k); };
    for (int k = 2; k <= vars.variableCount; ++k) {
        for (int m = k; m > 1 && key(m - 1) > key(m); --m) {
            std::swap(vars.variableLocation(1, m), vars.variableLocation(1, m - 1));
            std::swap(vars.variableLocation(2, m), vars.variableLocation(2, m - 1));
            std::swap(vars.variableValue(m), vars.variableValue(m - 1));
            std::swap(symbols.variableSymbol(m), symbols.variableSymbol(m - 1));
        }
    }
}

}  // namespace

}  // namespace quorb

// GETGEO: reads the geometry block of a job, one line per atom, in internal coordinates (values,
// optimisation flags, partners) or in Cartesian coordinates, until a blank line, an atomic number
// 0 or the end of the file. Hands back atomCount -1 when the block is in the Gaussian Z-matrix
// form, so that the caller can read it again with GETGEG.
// Writes the caller's atom arrays (shaped as GEOKST and GEOM) and flags, ATOMTX, ATMASS, SIMBOL
// and, with "VELO", PATH (starting velocities). Reads KEYWRD.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geoline.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

namespace {

constexpr int WORDS_USED = 10;  // element, three values with flags, three partners

// One geometry line after the label is cut out: upper case, commas and tabs blanked, 80 columns.
struct GeometryLine {
    std::string text;
    int start[WORDS_USED + 2] = {};  // start column of words 1..WORDS_USED+1, 0 when missing

    // The number read from word k on (to the end of the line); a missing word reads as 0.
    // Choice: a missing word is 0 outright rather than whatever column 80 holds.
    double number(int k) const { return start[k] == 0 ? 0.0 : READA(text, start[k]); }
    // First character of word k, blank when the word is missing.
    char first(int k) const { return start[k] == 0 ? ' ' : text[start[k] - 1]; }
    // Word k up to the start of the next word (or to the end of the line).
    std::string word(int k) const {
        if (start[k] == 0) return std::string();
        const int end = start[k + 1] == 0 ? static_cast<int>(text.size()) + 1 : start[k + 1];
        return text.substr(start[k] - 1, end - start[k]);
    }
};

// The atom a line describes, before anything of it is stored.
struct AtomRead {
    int element = 0;
    double isotopicMass = 0.0;  // 0 = none given
    double value[4] = {};       // 1..3
    int flag[4] = {};
    int partner[4] = {};        // 1 bond, 2 angle, 3 dihedral
    bool notThisForm = false;   // a flag field began with a letter
};

GeometryLine splitLine(std::string line);
[[noreturn]] void errorListing(int atomsRead, IntView atomElement, MatView geometry,
                               IntView bondPartner, IntView anglePartner, IntView dihedralPartner,
                               IntMatView flags);
bool allValuesWhole(int atomCount, MatView geometry);
void readVelocities(int atomCount, MatView geometry);
void endOfBlock(int atomCount, int longestLabel, MatView geometry, IntView bondPartner,
                IntView anglePartner, IntView dihedralPartner, IntMatView flags, bool ircMode,
                bool& internalCoordinates);

}  // namespace

void GETGEO(int unitNumber, IntView atomElement, MatView geometry, IntView bondPartner,
            IntView anglePartner, IntView dihedralPartner, IntMatView optimisationFlags,
            ConstVecView defaultMass, int& atomCount, bool& internalCoordinates) {
    AtomtxRecord& tx = ATOMTX;
    AtmassRecord& masses = ATMASS;
    SimbolRecord& symbols = SIMBOL;
    TextFile& in = unit(unitNumber);
    TextFile& out = listing();

    // Set-up.
    const bool ircMode = keyword("IRC") || keyword("DRC");
    for (int k = 1; k <= MAX_VARIABLES; ++k) symbols.variableSymbol(k).assign("---");
    atomCount = 0;
    int longestLabel = 0;
    int realAtoms = 0;

    auto listAndStop = [&](int atomsRead) {
        errorListing(atomsRead, atomElement, geometry, bondPartner, anglePartner, dihedralPartner,
                     optimisationFlags);
    };

    std::string raw;
    while (in.readLine(raw)) {
        std::string line = padRight(raw, DECK_LINE_LENGTH);
        if (isBlankLine(line)) break;
        const int n = atomCount + 1;  // the atom of this line

        // Label and words.
        const std::string label = cutLabel(line);
        const GeometryLine g = splitLine(line);

        // Element from word 1.
        AtomRead a;
        const std::string w1 = g.word(1);
        if (std::isdigit(static_cast<unsigned char>(g.first(1)))) {
            const int z = truncateToInt(READA(w1, 1));
            if (z == 0) break;  // atomic number 0 ends the block; the line is used up
            if (z < 0 || z > ELEMENT_TABLE_SIZE) {
                out.line("  ILLEGAL ATOMIC NUMBER");
                listAndStop(n - 1);
            }
            a.element = z;
        } else {
            const double mass = std::fabs(READA(w1, 1));
            if (mass >= 1.0E-15) a.isotopicMass = mass;
            std::string symbol = padRight(w1, 2);
            if (a.isotopicMass > 0.0 && std::isdigit(static_cast<unsigned char>(symbol[1])))
                symbol[1] = ' ';
            if (symbol[0] == '-' && symbol[1] != '-') symbol[1] = ' ';
            a.element = elementOfInputSymbol(symbol);
            if (a.element == 0 && symbol[0] == 'X') {
                a.element = DUMMY_ATOM;
            } else if (a.element == 0) {
                out.line("  UNRECOGNIZED ELEMENT NAME: (" + symbol + ")");
                listAndStop(n - 1);
            }
        }
        if (a.element != DUMMY_ATOM) ++realAtoms;

        // Limit: nothing of an atom beyond the records is stored.
        if (n > MAX_ATOMS) {
            out.line("");
            out.line("");
            out.line(X(10) + "****  MAX. NUMBER OF ATOMS ALLOWED:" + I(MAX_ATOMS, 4));
            stopRun(STATUS_ERROR);
        }

        // Values, flags and partners.
        for (int j = 1; j <= 3; ++j) {
            a.value[j] = g.number(2 * j);
            const char f = g.first(2 * j + 1);
            if (ircMode) {
                a.flag[j] = f == 'T' ? 1 : 0;
            } else {
                a.flag[j] = truncateToInt(g.number(2 * j + 1));
                if (f >= 'A' && f <= 'Z') a.notThisForm = true;
            }
            a.partner[j] = truncateToInt(g.number(7 + j));
        }
        if (ircMode && n == 1 && g.first(3) == 'T')
            out.line(" IN DRC MONITOR POTENTIAL ENERGY TURNING POINTS");

        // Short form of the third atom: the two numbers after the angle flag were its partners.
        if (n == 3) {
            if (a.flag[3] == 2) {
                a.partner[1] = 1;
                a.partner[2] = 2;
                a.value[3] = 0.0;
                a.flag[3] = 0;
            } else if (a.flag[3] == 1 && std::fabs(a.value[3] - 2.0) < 1.0E-4) {
                a.partner[1] = 2;
                a.partner[2] = 1;
                a.value[3] = 0.0;
                a.flag[3] = 0;
            }
        }
        const bool otherForm =
            a.notThisForm || a.flag[1] > 1 || a.flag[2] > 1 || a.flag[3] > 1;

        // Choice: partners are stored as read; the job reader judges the connectivity of
        // internal input (" IS ILL-DEFINED"), Cartesian input gets a connectivity of its own,
        // and the conversions refuse a partner that is not an earlier atom.

        // Store the atom.
        atomCount = n;
        tx.atomTag(n).assign(label);
        longestLabel = std::max(longestLabel, static_cast<int>(label.size()));
        if (a.element != DUMMY_ATOM) {
            if (a.isotopicMass > 0.0) {
                out.line(" FOR ATOM" + I(n, 4) + "  ISOTOPIC MASS:" + F(a.isotopicMass, 15, 5));
                masses.atomMass(realAtoms) = a.isotopicMass;
            } else {
                masses.atomMass(realAtoms) = defaultMass(a.element);
            }
        }
        atomElement(n) = a.element;
        for (int j = 1; j <= 3; ++j) {
            geometry(j, n) = a.value[j];
            optimisationFlags(j, n) = a.flag[j];
        }
        bondPartner(n) = a.partner[1];
        anglePartner(n) = a.partner[2];
        dihedralPartner(n) = a.partner[3];

        if (otherForm) {
            // Gaussian check: whole numbers throughout mean the block is in the Gaussian form.
            if (allValuesWhole(atomCount, geometry)) {
                atomCount = -1;
                return;
            }
            out.line(" GEOMETRY IS FAULTY.  GEOMETRY READ INIS");
            for (int i = 1; i <= atomCount; ++i) {
                geometry(2, i) *= RADIANS_PER_DEGREE;
                geometry(3, i) *= RADIANS_PER_DEGREE;
            }
            GEOUT(6);
            stopRun(STATUS_ERROR);
        }
    }
    endOfBlock(atomCount, longestLabel, geometry, bondPartner, anglePartner, dihedralPartner,
               optimisationFlags, ircMode, internalCoordinates);
}

namespace {

// Upper case, separators blanked, word starts found.
GeometryLine splitLine(std::string line) {
    for (char& c : line) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == ',' || c == '\t') c = ' ';
    }
    GeometryLine g;
    g.text = line;
    int k = 0;
    for (int col = 1; col <= static_cast<int>(line.size()) && k <= WORDS_USED; ++col) {
        if (line[col - 1] != ' ' && (col == 1 || line[col - 2] == ' ')) g.start[++k] = col;
    }
    return g;
}

// Lists the atoms read before the failing line and stops the run.
[[noreturn]] void errorListing(int atomsRead, IntView atomElement, MatView geometry,
                               IntView bondPartner, IntView anglePartner, IntView dihedralPartner,
                               IntMatView flags) {
    TextFile& out = listing();
    out.line(" DATA CURRENTLY READ IN ARE ");
    for (int i = 1; i <= atomsRead; ++i) {
        std::string text = I(atomElement(i), 4) + X(2);
        for (int j = 1; j <= 3; ++j) text += F(geometry(j, i), 10, 5) + X(2) + I(flags(j, i), 2) + X(2);
        text += I(bondPartner(i), 2) + X(1) + I(anglePartner(i), 2) + X(1) +
                I(dihedralPartner(i), 2) + X(1);
        out.line(text);
    }
    stopRun(STATUS_ERROR);
}

// Every value of atoms 2 on is a whole number (within 1.0E-5, negative values never are).
bool allValuesWhole(int atomCount, MatView geometry) {
    for (int i = 2; i <= atomCount; ++i) {
        for (int j = 1; j <= 3; ++j) {
            const double v = geometry(j, i);
            const int whole = truncateToInt(v + 0.4);
            if (std::fabs(v - whole) > 1.0E-5) return false;
        }
    }
    return true;
}

// One rotation step: s from the component over the root of the two squares, c with the sign of
// the y component (positive when it is 0).
void rotationOf(double component, double other, double y, double& s, double& c) {
    s = component / std::sqrt(component * component + other * other + 1.0E-20);
    c = std::sqrt(std::max(0.0, 1.0 - s * s));
    if (y < 0.0) c = -c;
}

// About x: y' = s z + c y, z' = c z - s y.
void turnAboutX(double s, double c, double* v) {
    const double y = s * v[2] + c * v[1];
    const double z = c * v[2] - s * v[1];
    v[1] = y;
    v[2] = z;
}

// About z: x' = c y + s x, y' = s y - c x.
void turnAboutZ(double s, double c, double* v) {
    const double x = c * v[1] + s * v[0];
    const double y = s * v[1] - c * v[0];
    v[0] = x;
    v[1] = y;
}

// Reads one line of three velocities per atom from the deck copy and turns them into the frame
// in which the Cartesian geometry will be rebuilt (atom 2 on +x, atom 3 in the xy plane, y >= 0).
void readVelocities(int atomCount, MatView geometry) {
    PathRecord& path = PATH;
    TextFile& deck = unit(DECK_UNIT);
    TextFile& out = listing();
    for (int i = 1; i <= atomCount; ++i) {
        std::string line;
        if (!deck.readLine(line)) line.clear();
        line = padRight(line, DECK_LINE_LENGTH);
        Vec<double, 40> values;
        int count = 0;
        NUCHAR(line, values, count);
        if (count != 3) {
            out.line("");
            out.line(X(10) + "  THERE MUST BE EXACTLY THREE VELOCITY DATA PER LINE");
            stopRun(STATUS_ERROR);
        }
        for (int j = 1; j <= 3; ++j) path.pathValues(3 * i - 3 + j) = values(j);
    }
    double a[3], b[3];
    for (int j = 0; j < 3; ++j) {
        a[j] = geometry(j + 1, 2) - geometry(j + 1, 1);
        b[j] = geometry(j + 1, 3) - geometry(j + 1, 1);
    }
    auto turnAll = [&](void (*turn)(double, double, double*), double s, double c) {
        turn(s, c, a);
        turn(s, c, b);
        for (int i = 1; i <= atomCount; ++i) turn(s, c, &path.pathValues(3 * i - 2));
    };
    double s = 0.0, c = 0.0;
    rotationOf(a[2], a[1], a[1], s, c);
    turnAll(turnAboutX, s, c);
    rotationOf(a[0], a[1], a[1], s, c);
    turnAll(turnAboutZ, s, c);
    rotationOf(b[2], b[1], b[1], s, c);
    turnAll(turnAboutX, s, c);
}

// End of the block: defaults, internal or Cartesian input, velocities, flags without meaning.
void endOfBlock(int atomCount, int longestLabel, MatView geometry, IntView bondPartner,
                IntView anglePartner, IntView dihedralPartner, IntMatView flags, bool ircMode,
                bool& internalCoordinates) {
    TextFile& out = listing();
    AtomtxRecord& tx = ATOMTX;
    if (atomCount >= 2) bondPartner(2) = 1;
    tx.labelWidth = static_cast<char>(longestLabel);
    // Choice: an empty block goes straight back; the caller ends the run on it.
    if (atomCount == 0) {
        internalCoordinates = true;
        return;
    }

    // Internal or Cartesian.
    if (atomCount <= 3) {
        internalCoordinates = true;
        if (atomCount == 3 && geometry(2, 3) < 10.0) {
            out.line("");
            out.line("");
            out.line(X(10) + " WARNING: INTERNAL COORDINATES ARE ASSUMED -");
            out.line(X(10) + " FOR THREE-ATOM SYSTEMS ");
            out.line("");
            out.line("");
        }
    } else {
        internalCoordinates = bondPartner(4) != 0;
    }
    if (internalCoordinates) geometry(2, 2) = 0.0;

    // Starting velocities.
    if (keyword("VELO")) {
        if (internalCoordinates) {
            out.line(" COORDINATES MUST BE CARTESIAN WHEN VELOCITY VECTOR IS USED.");
            stopRun(STATUS_ERROR);
        }
        readVelocities(atomCount, geometry);
    }

    if (!internalCoordinates) {
        // Cartesian input: internal coordinates in degrees with a connectivity of their own.
        Mat<double, 3, MAX_ATOMS> xyz;
        for (int i = 1; i <= atomCount; ++i)
            for (int j = 1; j <= 3; ++j) xyz(j, i) = geometry(j, i);
        XYZINT(xyz, atomCount, bondPartner, anglePartner, dihedralPartner,
               90.0 / std::asin(1.0), geometry);
        if (!keyword(" XYZ")) {
            for (int j = 1; j <= 3; ++j) flags(j, 1) = 0;
            flags(2, 2) = 0;
            flags(3, 2) = 0;
            flags(3, 3) = 0;
        }
        if (std::fabs(geometry(2, 3)) < 1.0E-4 || std::fabs(geometry(2, 3) - 180.0) < 1.0E-4) {
            out.line(" DUE TO PROGRAM BUG, THE FIRST THREE ATOMS MUST NOT LIE IN A STRAIGHT LINE.");
            stopRun(STATUS_ERROR);
        }
    } else if (!ircMode) {
        // Flags on coordinates that the atom does not have. Choice: only atoms of this block
        // are looked at; flags beyond it belong to no atom.
        if (atomCount >= 2) flags(2, 2) = 0;
        bool marked = flags(1, 1) != 0 || flags(2, 1) != 0 || flags(3, 1) != 0;
        if (atomCount >= 2 && flags(3, 2) != 0) marked = true;
        if (atomCount >= 3 && flags(3, 3) != 0) marked = true;
        if (marked) {
            for (int j = 1; j <= 3; ++j) flags(j, 1) = 0;
            if (atomCount >= 2) flags(3, 2) = 0;
            if (atomCount >= 3) flags(3, 3) = 0;
            out.line("");
            out.line("");
            out.line(X(10) + " AN UNOPTIMIZABLE GEOMETRIC PARAMETER HAS");
            out.line(X(10) + " BEEN MARKED FOR OPTIMIZATION. THIS IS A NON-FATAL ERROR");
        }
    }
    if (atomCount >= 3 && bondPartner(3) == 0) {
        bondPartner(3) = 2;
        anglePartner(3) = 1;
    }
}

}  // namespace

}  // namespace quorb

// Symmetry relations: GETSYM reads the relation lines of the deck and echoes them, SYMTRY applies
// every relation to the geometry, HADDON evaluates one of the eighteen relation functions and
// DEPVAR the user function 18 (a translation vector tied to a bond length).
// Owns GEOSYM (written by GETSYM); SYMTRY writes GEOM.geometry. Reads GEOKST, KEYWRD, NUMCAL.
#include <array>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

namespace {

constexpr int FUNCTION_COUNT = 18;

// What each function does, as the echo of the relation lines describes it (60 columns each).
const std::array<const char*, FUNCTION_COUNT> kDescriptions = {
    " BOND LENGTH    IS SET EQUAL TO THE REFERENCE BOND LENGTH   ",
    " BOND ANGLE     IS SET EQUAL TO THE REFERENCE BOND ANGLE    ",
    " DIHEDRAL ANGLE IS SET EQUAL TO THE REFERENCE DIHEDRAL ANGLE",
    " DIHEDRAL ANGLE VARIES AS  90 DEGREES - REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS  90 DEGREES + REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS 120 DEGREES - REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS 120 DEGREES + REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS 180 DEGREES - REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS 180 DEGREES + REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS 240 DEGREES - REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS 240 DEGREES + REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS 270 DEGREES - REFERENCE DIHEDRAL  ",
    // Choice: worded like its neighbours, for 270 degrees plus the reference dihedral.
    " DIHEDRAL ANGLE VARIES AS 270 DEGREES + REFERENCE DIHEDRAL  ",
    " DIHEDRAL ANGLE VARIES AS - REFERENCE DIHEDRAL              ",
    " BOND LENGTH VARIES AS HALF THE REFERENCE BOND LENGTH       ",
    " BOND ANGLE VARIES AS HALF THE REFERENCE BOND ANGLE         ",
    " BOND ANGLE VARIES AS 180 DEGREES - REFERENCE BOND ANGLE    ",
    " THE USER HAS TO SUPPLY THIS FUNCTION IN DEPVAR             ",
};

// Kept between calls of DEPVAR, per job: the factor read from the keywords.
struct DepvarState {
    JobMark job;
    double factor = 1.0;
};
DepvarState depvar;

void echoRelationLine(int reference, int function, const int* dependents, int count);
void checkRelationAtom(int k, int atom);

}  // namespace

void GETSYM() {
    GeosymRecord& sym = GEOSYM;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line("");
    out.line(X(5) + "PARAMETER DEPENDENCE DATA");
    out.line("");
    out.line("");
    out.line("        REFERENCE ATOM      FUNCTION NO.    DEPENDENT ATOM(S)");
    sym.dependencyCount = 0;

    std::string line;
    Vec<double, 40> values;
    while (unit(DECK_UNIT).readLine(line)) {
        line = padRight(line, DECK_LINE_LENGTH);
        int count = 0;
        NUCHAR(line, VecView(values), count);
        // Choice: a line with fewer than three numbers has no dependent atom and ends the block.
        if (count < 3) break;
        const int reference = truncateToInt(values(1));
        const int function = truncateToInt(values(2));
        if (truncateToInt(values(3)) == 0) break;
        int dependents[40];
        int n = 0;
        for (int k = 3; k <= count; ++k) {
            const int atom = truncateToInt(values(k));
            if (atom == 0) break;
            if (sym.dependencyCount >= MAX_VARIABLES) {
                stopWithLines({"", " MORE THAN" + I(MAX_VARIABLES, 4) + " SYMMETRY RELATIONS ARE NOT ALLOWED"});
            }
            sym.dependencyCount += 1;
            sym.referenceAtom(sym.dependencyCount) = reference;
            sym.symmetryFunction(sym.dependencyCount) = function;
            sym.dependentAtom(sym.dependencyCount) = atom;
            dependents[n++] = atom;
        }
        echoRelationLine(reference, function, dependents, n);
    }

    out.line("");
    out.line(X(10) + "   DESCRIPTIONS OF THE FUNCTIONS USED");
    out.line("");
    for (int f = 1; f <= FUNCTION_COUNT; ++f) {
        bool used = false;
        for (int k = 1; k <= sym.dependencyCount && !used; ++k) used = sym.symmetryFunction(k) == f;
        if (used) out.line(I(f, 4) + X(5) + kDescriptions[f - 1]);
    }
}

void SYMTRY() {
    const GeosymRecord& sym = GEOSYM;
    GeomRecord& geom = GEOM;
    QUORB_BOUNDS(sym.dependencyCount <= MAX_VARIABLES);
    // In list order: a relation sees the values that earlier relations have set.
    for (int k = 1; k <= sym.dependencyCount; ++k) {
        checkRelationAtom(k, sym.referenceAtom(k));
        checkRelationAtom(k, sym.dependentAtom(k));
        double value = 0.0;
        int coordinate = 1;
        HADDON(value, coordinate, sym.symmetryFunction(k), sym.referenceAtom(k), ConstMatView(geom.geometry));
        geom.geometry(coordinate, sym.dependentAtom(k)) = value;
    }
}

void HADDON(double& value, int& coordinate, int function, int referenceAtom, ConstMatView geometry) {
    const double r = geometry(1, referenceAtom);
    const double a = geometry(2, referenceAtom);
    const double d = geometry(3, referenceAtom);
    // Deliberate: the angle constants are the ten-decimal values, not multiples of pi.
    switch (function) {
        case 1: coordinate = 1; value = r; break;
        case 2: coordinate = 2; value = a; break;
        case 3: coordinate = 3; value = d; break;
        case 4: coordinate = 3; value = 1.5707963268 - d; break;
        case 5: coordinate = 3; value = d + 1.5707963268; break;
        case 6: coordinate = 3; value = 2.0943951024 - d; break;
        case 7: coordinate = 3; value = d + 2.0943951024; break;
        case 8: coordinate = 3; value = PI_TEN_DIGITS - d; break;
        case 9: coordinate = 3; value = d + PI_TEN_DIGITS; break;
        case 10: coordinate = 3; value = 4.1887902048 - d; break;
        case 11: coordinate = 3; value = d + 4.1887902048; break;
        case 12: coordinate = 3; value = 4.7123889804 - d; break;
        case 13: coordinate = 3; value = d + 4.7123889804; break;
        case 14: coordinate = 3; value = -d; break;
        case 15: coordinate = 1; value = r / 2.0; break;
        case 16: coordinate = 2; value = a / 2.0; break;
        case 17: coordinate = 2; value = PI_TEN_DIGITS - a; break;
        case 18: DEPVAR(geometry, referenceAtom, value, coordinate); break;
        default:
            stopWithLines({"", "", "", X(10) + "UNDEFINED SYMMETRY FUNCTION USED"});
    }
}

void DEPVAR(ConstMatView geometry, int referenceAtom, double& value, int& coordinate) {
    if (depvar.job.firstInJob()) {
        const int at = keywordAt("DEPVAR");
        // Choice: without "DEPVAR" among the keywords the factor is 1 (the cell as long as the bond).
        depvar.factor = at > 0 ? READA(KEYWRD.keywords.view(), at) : 1.0;
        listing().line("  UNIT CELL LENGTH =" + F(depvar.factor, 14, 7) + " TIMES BOND LENGTH");
    }
    value = depvar.factor * geometry(1, referenceAtom);
    coordinate = 1;
}

namespace {

// Reference atom (I13), function (I19), first dependent atom (I14) and up to 11 more (I3); the
// rest on continuation lines of 43 blanks and up to 12 atoms.
void echoRelationLine(int reference, int function, const int* dependents, int count) {
    TextFile& out = listing();
    std::string text = I(reference, 13) + I(function, 19);
    if (count >= 1) text += I(dependents[0], 14);
    int k = 1;
    for (; k < count && k < 12; ++k) text += I(dependents[k], 3);
    out.line(text);
    while (k < count) {
        text = X(43);
        for (int m = 0; m < 12 && k < count; ++m, ++k) text += I(dependents[k], 3);
        out.line(text);
    }
}

// A relation may only name atoms of the geometry; anything else would write outside it.
void checkRelationAtom(int k, int atom) {
    if (atom < 1 || atom > GEOKST.atomCount) {
        stopWithLines({"", " SYMMETRY RELATION" + I(k, 4) + " REFERS TO ATOM" + I(atom, 4) +
                               ", WHICH IS NOT IN THE GEOMETRY"});
    }
}

}  // namespace

}  // namespace quorb

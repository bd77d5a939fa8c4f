// Geometry writers: GEOUT prints the geometry as the labelled table of the listing or in deck form
// (with net charges and the symmetry relations), GEOUTG as a Z-matrix of the Gaussian form with
// variable names and their values, XXX makes such a name.
// Writes GEOKST partners when the geometry is Cartesian (the connectivity used to print it; the
// Cartesian mark is put back), and GEOOK through that conversion. Reads GEOKST, GEOM, GEOVAR, GEOSYM, PATH, SIMBOL, ATOMTX, ELEMTS,
// CORE, MOLKST, DENSTY, NUMCAL.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

namespace {


enum class Mark { Fixed, Optimised, Reaction };

struct Marks {
    Mark m[3][MAX_ATOMS];
    Mark& operator()(int j, int i) { return m[j - 1][i - 1]; }
};

// One coordinate field of the Gaussian form: a number (print units) or a name, maybe negated.
struct Field {
    bool symbolic = false;
    bool negative = false;
    int variable = 0;  // the variable whose name this is
    double value = 0.0;
    std::string name;
    std::string text() const {
        return symbolic ? std::string(negative ? "  -" : "   ") + padRight(name, 12) : F(value, 12, 6) + "   ";
    }
};

int labelWidthCode() { return static_cast<unsigned char>(ATOMTX.labelWidth); }
bool isRealAtom(int el) { return el != DUMMY_ATOM && el != TRANSLATION_VECTOR; }
std::string symbolField(int i, int width, bool dummyAsX);
void assignMarks(Marks& marks, bool cartesian);
void reduceAngles(double& angle, double& dihedral);
void writeListingForm(TextFile& out, ConstMatView coords, Marks& marks);
void writeDeckForm(TextFile& out, ConstMatView coords, Marks& marks);
void netCharges(VecView charge, int realCount);
void writeSymmetryLines(TextFile& out);
bool relationAtomsInGeometry(int k);

}  // namespace

void GEOUT(int mode) {
    GeokstRecord& geo = GEOKST;
    const int atomCount = std::max(geo.atomCount, 0);
    TextFile& out = mode == 1 ? listing() : unit(std::abs(mode));

    // A Cartesian geometry is printed through internal coordinates (radians) of a connectivity
    // built for the purpose; every meaningful coordinate then counts as optimised.
    const bool cartesian = geo.bondPartner(1) == 99;
    Mat<double, 3, MAX_ATOMS> internal;
    if (cartesian) {
        XYZINT(ConstMatView(GEOM.geometry), atomCount, IntView(geo.bondPartner), IntView(geo.anglePartner),
               IntView(geo.dihedralPartner), 1.0, MatView(internal));
    } else {
        internal = GEOM.geometry;
    }
    Marks marks;
    assignMarks(marks, cartesian);

    if (mode == 1) {
        writeListingForm(out, ConstMatView(internal), marks);
    } else {
        if (mode > 0) WRTTXT(std::abs(mode));
        writeDeckForm(out, ConstMatView(internal), marks);
    }
    if (cartesian) geo.bondPartner(1) = 99;
}

void GEOUTG(int unitNumber) {
    const GeokstRecord& geo = GEOKST;
    const GeovarRecord& var = GEOVAR;
    const GeosymRecord& sym = GEOSYM;
    const GeomRecord& geom = GEOM;
    TextFile& out = unit(std::abs(unitNumber));
    const int atomCount = std::max(geo.atomCount, 0);
    const double factor = 90.0 / std::asin(1.0);
    const int width = std::max(labelWidthCode() + 2, 4);

    // Which variable each coordinate is (0 = none).
    int variableAt[3][MAX_ATOMS] = {};
    for (int v = 1; v <= var.variableCount; ++v) {
        const int i = var.variableLocation(1, v);
        const int j = var.variableLocation(2, v);
        if (i >= 1 && i <= atomCount && j >= 1 && j <= 3) variableAt[j - 1][i - 1] = v;
    }

    // Numbers and names first, in atom order.
    Field field[3][MAX_ATOMS];
    Vec<std::string, MAX_VARIABLES> variableName;
    Vec<bool, MAX_VARIABLES> named;
    static const char letters[3] = {'r', 'a', 'd'};
    for (int i = 1; i <= atomCount; ++i) {
        for (int j = 1; j <= 3; ++j) {
            Field& f = field[j - 1][i - 1];
            const int v = variableAt[j - 1][i - 1];
            if (v == 0) {
                f.value = geom.geometry(j, i) * (j == 1 ? 1.0 : factor);
                continue;
            }
            f.symbolic = true;
            f.variable = v;
            if (SIMBOL.variableSymbol(v).trimmed() == "---") {
                FixedText<12> name;
                XXX(letters[j - 1], i, geo.bondPartner(i), j >= 2 ? geo.anglePartner(i) : 0,
                    j == 3 ? geo.dihedralPartner(i) : 0, name);
                f.name = name.str();
            } else {
                f.name = SIMBOL.variableSymbol(v).str();
            }
        }
    }
    // Then the relations that tie one field to another, in atom order of the dependent atom.
    // Choice: a reference atom after its dependent atom lends the field it had before the
    // relations were applied.
    for (int i = 1; i <= atomCount; ++i) {
        for (int k = 1; k <= sym.dependencyCount; ++k) {
            if (sym.dependentAtom(k) != i || !relationAtomsInGeometry(k)) continue;
            const int fn = sym.symmetryFunction(k);
            const int ref = sym.referenceAtom(k);
            if (fn >= 1 && fn <= 3) {
                field[fn - 1][i - 1] = field[fn - 1][ref - 1];
            } else if (fn == 14) {
                // Deliberate: the mirror image negates the reference field: a name gets (or loses)
                // its minus sign, a number is negated, rather than a character of it overwritten.
                Field f = field[2][ref - 1];
                if (f.symbolic)
                    f.negative = !f.negative;
                else
                    f.value = -f.value;
                field[2][i - 1] = f;
            }
        }
    }
    // The names of the value list: a variable whose field a relation has replaced has none.
    for (int i = 1; i <= atomCount; ++i) {
        for (int j = 1; j <= 3; ++j) {
            const int v = variableAt[j - 1][i - 1];
            const Field& f = field[j - 1][i - 1];
            if (v != 0 && f.symbolic && f.variable == v && !f.negative && !named(v)) {
                variableName(v) = f.text().substr(0, 14);
                named(v) = true;
            }
        }
    }

    for (int i = 1; i <= atomCount; ++i) {
        std::string text = " " + symbolField(i, width, true);
        if (i >= 2) text += I(geo.bondPartner(i), 4) + field[0][i - 1].text();
        if (i >= 3) text += I(geo.anglePartner(i), 4) + field[1][i - 1].text();
        if (i >= 4) text += I(geo.dihedralPartner(i), 4) + field[2][i - 1].text() + I(0, 4);
        out.line(text);
    }
    out.line("");
    for (int j = 1; j <= 3; ++j) {
        for (int v = 1; v <= var.variableCount; ++v) {
            if (var.variableLocation(2, v) != j || !named(v)) continue;
            const int i = var.variableLocation(1, v);
            out.line(variableName(v) + F(geom.geometry(j, i) * (j == 1 ? 1.0 : factor), 12, 6));
        }
    }
}

void XXX(char type, int i, int j, int k, int l, FixedText<12>& name) {
    std::string text(1, type);
    for (const int n : {i, j, k, l})
        if (n != 0) text += std::to_string(n);
    name.assign(text);
}

namespace {

// Element symbol and label in a field of the given width; a dummy atom may print as X.
std::string symbolField(int i, int width, bool dummyAsX) {
    const int el = GEOKST.atomElement(i);
    std::string symbol = (el >= 1 && el <= ELEMENT_TABLE_SIZE) ? ELEMTS.elementSymbol(el).str() : "  ";
    if (dummyAsX && el == DUMMY_ATOM) symbol[0] = ' ';
    return padRight(symbol + ATOMTX.atomTag(i).str(), width);
}

// The k-th variable marks its coordinate only when reached in atom-then-coordinate order.
void assignMarks(Marks& marks, bool cartesian) {
    const GeokstRecord& geo = GEOKST;
    const GeovarRecord& var = GEOVAR;
    const PathRecord& path = PATH;
    const int atomCount = std::max(geo.atomCount, 0);
    int k = 1;
    for (int i = 1; i <= atomCount; ++i) {
        for (int j = 1; j <= 3; ++j) {
            Mark mark = Mark::Fixed;
            if (cartesian) {
                if ((i == 2 && j == 1) || (i == 3 && j <= 2) || i >= 4) mark = Mark::Optimised;
            } else if (k <= var.variableCount && var.variableLocation(1, k) == i &&
                       var.variableLocation(2, k) == j) {
                mark = Mark::Optimised;
                ++k;
            }
            marks(j, i) = mark;
        }
    }
    if (path.pathAtom >= 1 && path.pathAtom <= atomCount && path.pathCoordinate >= 1 && path.pathCoordinate <= 3)
        marks(path.pathCoordinate, path.pathAtom) = Mark::Reaction;
}

// Degrees; the angle into 0..180 (a reflex angle turns the dihedral by 180), the dihedral into
// (-180, 180].
void reduceAngles(double& angle, double& dihedral) {
    double a = angle * DEGREES_PER_RADIAN;
    double d = dihedral * DEGREES_PER_RADIAN;
    a = a - 360.0 * std::trunc(a / 360.0);
    if (a < 0.0) a += 360.0;
    if (a > 180.0) {
        d += 180.0;
        a = 360.0 - a;
    }
    const double s = d >= 0.0 ? 0.499999999 : -0.499999999;
    d = d - 360.0 * std::trunc(d / 360.0 + s - 1.0E-9);
    angle = a;
    dihedral = d;
}

void writeListingForm(TextFile& out, ConstMatView coords, Marks& marks) {
    const GeokstRecord& geo = GEOKST;
    const int atomCount = std::max(geo.atomCount, 0);
    const int w = labelWidthCode();
    const int width = std::max(w + 3, 9);
    auto mark = [&](int j, int i) -> std::string {
        switch (marks(j, i)) {
            case Mark::Optimised: return " *";
            case Mark::Reaction: return " +";
            default: return "  ";
        }
    };
    out.line("");
    out.line(X(4) + "ATOM" + X(3) + "CHEMICAL" + X(std::max(w - 4, 2)) + "BOND LENGTH" + X(4) + "BOND ANGLE" +
             X(4) + " TWIST ANGLE");
    out.line(X(3) + "NUMBER" + X(2) + "SYMBOL" + X(std::max(w - 2, 4)) + "(ANGSTROMS)" + X(5) + "(DEGREES)" + X(5) +
             " (DEGREES)");
    out.line(X(4) + "(I)" + X(std::max(w + 12, 18)) + "NA:I" + X(10) + "NB:NA:I" + X(5) + " NC:NB:NA:I" + X(5) +
             "NA" + X(3) + "NB" + X(3) + "NC");
    out.line("");
    for (int i = 1; i <= atomCount; ++i) {
        if (geo.atomElement(i) == 0) continue;
        double a = coords(2, i);
        double d = coords(3, i);
        reduceAngles(a, d);
        const std::string sym = symbolField(i, width, false);
        const std::string bond = F(coords(1, i), 9, 5) + " " + mark(1, i);
        if (i == 1) {
            out.line("      1" + X(5) + sym);
        } else if (i == 2) {
            out.line("      2" + X(5) + sym + bond + X(30) + I(geo.bondPartner(i), 5));
        } else if (i == 3) {
            out.line("      3" + X(5) + sym + bond + F(a, 14, 5) + " " + mark(2, i) + X(13) +
                     I(geo.bondPartner(i), 5) + I(geo.anglePartner(i), 5));
        } else {
            out.line(X(3) + I(i, 4) + X(5) + sym + bond + F(a, 14, 5) + " " + mark(2, i) + F(d, 11, 5) + " " +
                     mark(3, i) + I(geo.bondPartner(i), 4) + I(geo.anglePartner(i), 5) +
                     I(geo.dihedralPartner(i), 5));
        }
    }
}

void writeDeckForm(TextFile& out, ConstMatView coords, Marks& marks) {
    const GeokstRecord& geo = GEOKST;
    const int atomCount = std::max(geo.atomCount, 0);
    const int width = std::max(labelWidthCode() + 2, 4);
    auto mark = [&](int j, int i) -> std::string {
        switch (marks(j, i)) {
            case Mark::Optimised: return " 1";
            case Mark::Reaction: return "-1";
            default: return " 0";
        }
    };
    int realCount = 0;
    for (int i = 1; i <= atomCount; ++i)
        if (isRealAtom(geo.atomElement(i)) && geo.atomElement(i) != 0) ++realCount;
    Vec<double, MAX_ATOMS> charge;
    netCharges(VecView(charge), realCount);

    int ia = 0;
    for (int i = 1; i <= atomCount; ++i) {
        const int el = geo.atomElement(i);
        if (el == 0) continue;
        double a = coords(2, i);
        double d = coords(3, i);
        reduceAngles(a, d);
        std::string text = " " + symbolField(i, width, false) + F(coords(1, i), 11, 7) + " " + mark(1, i) +
                           F(a, 14, 6) + " " + mark(2, i) + F(d, 14, 6) + " " + mark(3, i) +
                           I(geo.bondPartner(i), 5) + I(geo.anglePartner(i), 5) + I(geo.dihedralPartner(i), 5);
        if (isRealAtom(el)) {
            ++ia;
            text += X(std::max(8 - width, 0) + 1) + F(charge(ia), 7, 4);
        }
        out.line(text);
    }
    out.line("");
    writeSymmetryLines(out);
}

// Net charge of each real atom: its core charge less its population in the current density.
// Deliberate: the density and the orbital numbering are only those of this molecule when the
// method set-up has run in this job for these atoms; otherwise (a geometry echo, a reader's error
// path, the record of an earlier molecule) every charge is printed as 0.
void netCharges(VecView charge, int realCount) {
    const MolkstRecord& mol = MOLKST;
    const GeokstRecord& geo = GEOKST;
    for (int ia = 1; ia <= realCount; ++ia) charge(ia) = 0.0;
    if (!mol.setupInJob.inThisJob()) return;
    if (mol.realAtomCount != realCount) return;
    const int n = mol.systemOrbitalCount;
    if (n < 0 || n > MAX_ORBITALS) return;
    int ia = 0;
    for (int i = 1; i <= std::max(geo.atomCount, 0); ++i) {
        const int el = geo.atomElement(i);
        if (el == 0 || !isRealAtom(el)) continue;
        ++ia;
        if (mol.realAtomElement(ia) != el) return;
        if (mol.firstOrbital(ia) < 1 || mol.lastOrbital(ia) > n || mol.lastOrbital(ia) < mol.firstOrbital(ia) - 1)
            return;
    }
    Vec<double, MAX_ATOMS> population;
    CHRGE(ConstPackedView(DENSTY.totalDensity), VecView(population));
    for (int k = 1; k <= realCount; ++k) charge(k) = CORE.coreCharge(mol.realAtomElement(k)) - population(k);
}

// Consecutive relations with one reference atom and function share a line, 16 atoms at most.
void writeSymmetryLines(TextFile& out) {
    const GeosymRecord& sym = GEOSYM;
    int k = 1;
    while (k <= sym.dependencyCount) {
        const int ref = sym.referenceAtom(k);
        const int fn = sym.symmetryFunction(k);
        std::string text = I(ref, 4) + I(fn, 3) + I(sym.dependentAtom(k), 5);
        int n = 1;
        ++k;
        while (k <= sym.dependencyCount && n < 16 && sym.referenceAtom(k) == ref && sym.symmetryFunction(k) == fn) {
            text += I(sym.dependentAtom(k), 4);
            ++n;
            ++k;
        }
        out.line(text);
    }
}

bool relationAtomsInGeometry(int k) {
    const int n = GEOKST.atomCount;
    const int ref = GEOSYM.referenceAtom(k);
    const int dep = GEOSYM.dependentAtom(k);
    return ref >= 1 && ref <= n && dep >= 1 && dep <= n;
}

}  // namespace

}  // namespace quorb

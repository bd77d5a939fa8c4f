// MAKPOL: expands the unit cell of a one-dimensional polymer (one repeat unit, the first atom of
// the next unit, the translation vector) into a cell of several repeat units (" MERS"), tying
// the copies to the first unit by symmetry relations and lengthening the translation vector.
// Writes GEOKST, GEOM, GEOVAR, GEOSYM, ATOMTX, SIMBOL, EULER, ATMASS (the copies' masses). Reads
// KEYWRD.
#include <string>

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

constexpr int MARKED_DUMMY = 100;  // a dummy atom while the conversion must keep its position
constexpr int NEW_VARIABLES = 7;

int relationsToAdd(int U, int M);
int variablesToRemove(int U);
void checkLayout(int N, int U, int M);
void copyUnits(int N, int U, int M, MatView coordinates);
void copyMasses(int U, int M);
void tieUnits(int U, int M);
void setVariables(int U, int M);
void printCell();

}  // namespace

void MAKPOL(MatView coordinates) {
    GeokstRecord& geo = GEOKST;
    GeomRecord& g = GEOM;
    GeovarRecord& vars = GEOVAR;
    AtomtxRecord& tx = ATOMTX;
    EulerRecord& euler = EULER;

    const int N = geo.atomCount;
    const int U = N - 2;
    const int M = truncateToInt(READA(KEYWRD.keywords.view(), keywordAt(" MERS")));
    checkLayout(N, U, M);

    // Cartesian coordinates of every atom but the translation vector, dummy atoms kept.
    for (int i = 1; i <= N; ++i)
        if (geo.atomElement(i) == DUMMY_ATOM) geo.atomElement(i) = MARKED_DUMMY;
    GMETRY(g.geometry, coordinates);
    for (int i = 1; i <= N; ++i)
        if (geo.atomElement(i) == MARKED_DUMMY) geo.atomElement(i) = DUMMY_ATOM;

    copyUnits(N, U, M, coordinates);
    copyMasses(U, M);
    tieUnits(U, M);

    // The new translation vector ends at the first atom of unit M + 1.
    const int last = U * M + 2;
    for (int j = 1; j <= 3; ++j) coordinates(j, last) = coordinates(j, last - 1);
    setVariables(U, M);
    geo.atomElement(last - 1) = DUMMY_ATOM;
    geo.atomElement(last) = TRANSLATION_VECTOR;
    tx.atomTag(last - 1).fill(' ');
    tx.atomTag(last).fill(' ');
    geo.bondPartner(last) = 1;
    geo.anglePartner(last) = last - 1;
    geo.dihedralPartner(last) = last - 2;

    // Internal coordinates of the expanded cell with the partners just built.
    geo.bondPartner(2) = -2;
    const ConstMatView positions(coordinates.ptr(), coordinates.ld, coordinates.cols);
    XYZINT(positions, last, geo.bondPartner, geo.anglePartner, geo.dihedralPartner, 1.0,
           g.geometry);
    geo.atomCount = last;

    // The first atom lies at the origin, so this is M times the old vector.
    for (int j = 1; j <= 3; ++j) euler.translationVector(j, 1) = coordinates(j, last);
    for (int k = vars.variableCount - NEW_VARIABLES + 1; k <= vars.variableCount; ++k)
        vars.variableValue(k) = g.geometry(vars.variableLocation(2, k), vars.variableLocation(1, k));
    printCell();
}

namespace {

// Relations appended by tieUnits.
int relationsToAdd(int U, int M) {
    int count = 0;
    for (int j = 1; j <= U; ++j)
        for (int f = 1; f <= 3; ++f) count += f < j ? M - 1 : M - 2 + (j == 1 ? 1 : 0);
    return count;
}

// Variables of atoms beyond the first unit at the end of the list, at most six.
int variablesToRemove(int U) {
    const GeovarRecord& vars = GEOVAR;
    int removed = 0;
    while (removed < 6 && vars.variableCount - removed > 0 &&
           vars.variableLocation(1, vars.variableCount - removed) > U)
        ++removed;
    return removed;
}

// The cell must be a unit of at least three atoms, the next unit's first atom and the one
// translation vector, and the expanded cell must fit the records; otherwise the run stops.
void checkLayout(int N, int U, int M) {
    const GeokstRecord& geo = GEOKST;
    TextFile& out = listing();
    bool onlyLastIsVector = N >= 1 && geo.atomElement(N) == TRANSLATION_VECTOR;
    for (int i = 1; i < N && onlyLastIsVector; ++i)
        if (geo.atomElement(i) == TRANSLATION_VECTOR) onlyLastIsVector = false;
    if (!onlyLastIsVector) {
        out.line(" FOR MERS THE LAST ATOM, AND ONLY THE LAST ATOM, MUST BE A TRANSLATION VECTOR (Tv)");
        stopRun(STATUS_ERROR);
    }
    if (U < 3) {
        out.line(" FOR MERS THE REPEAT UNIT MUST HOLD AT LEAST THREE ATOMS, FOLLOWED BY");
        out.line(" THE FIRST ATOM OF THE NEXT UNIT AND THE TRANSLATION VECTOR");
        stopRun(STATUS_ERROR);
    }
    if (M < 2) {
        out.line(" THE NUMBER OF MERS MUST BE AT LEAST 2");
        stopRun(STATUS_ERROR);
    }
    const long long atoms = static_cast<long long>(U) * M + 2;
    if (atoms > MAX_ATOMS) {
        out.line("");
        out.line("");
        out.line(X(10) + "****  MAX. NUMBER OF ATOMS ALLOWED:" + I(MAX_ATOMS, 4));
        out.line(X(10) + "THE EXPANDED POLYMER UNIT CELL WOULD HOLD" + I(atoms, 6) + " ATOMS");
        stopRun(STATUS_ERROR);
    }
    if (GEOSYM.dependencyCount + relationsToAdd(U, M) > MAX_VARIABLES) {
        out.line("");
        out.line("");
        out.line(X(10) + "****  MAX. NUMBER OF SYMMETRY RELATIONS ALLOWED:" + I(MAX_VARIABLES, 4));
        stopRun(STATUS_ERROR);
    }
    if (GEOVAR.variableCount - variablesToRemove(U) + NEW_VARIABLES > MAX_VARIABLES) {
        out.line("");
        out.line("");
        out.line(X(10) + "****  MAX. NUMBER OF VARIABLES ALLOWED:" + I(MAX_VARIABLES, 4));
        stopRun(STATUS_ERROR);
    }
}

// Units 2 to M and the first atom of unit M + 1, each shifted by the old translation vector
// from the unit before it; atom N - 1 keeps its own partners.
void copyUnits(int N, int U, int M, MatView coordinates) {
    GeokstRecord& geo = GEOKST;
    AtomtxRecord& tx = ATOMTX;
    SimbolRecord& symbols = SIMBOL;
    const EulerRecord& euler = EULER;
    for (int p = 2; p <= M + 1; ++p) {
        const int o = (p - 2) * U;
        const int lastJ = p == M + 1 ? 1 : U;
        for (int j = 1; j <= lastJ; ++j) {
            const int K = o + U + j;
            const int L = o + j;
            // Deliberate: symbols are copied by atom index, as the records hold them.
            symbols.variableSymbol(K) = symbols.variableSymbol(L);
            if (K != N - 1) {
                geo.bondPartner(K) = geo.bondPartner(L) + U;
                geo.anglePartner(K) = geo.anglePartner(L) + U;
                geo.dihedralPartner(K) = geo.dihedralPartner(L) + U;
            }
            geo.atomElement(K) = geo.atomElement(L);
            tx.atomTag(K) = tx.atomTag(L);
            for (int c = 1; c <= 3; ++c)
                coordinates(c, K) = coordinates(c, L) + euler.translationVector(c, 1);
        }
        if (p == 2) {
            // The second unit joins the last atom of the first.
            geo.anglePartner(N) = geo.bondPartner(U);
            geo.dihedralPartner(N) = geo.anglePartner(U);
            geo.dihedralPartner(N + 1) = geo.bondPartner(U);
        }
    }
}

// Deliberate: every atom of the later units takes the mass of its atom in the first unit (an
// isotopic mass included), so the masses follow the atoms of the expanded cell, which the
// molecular weight and the force constants read by real-atom number.
void copyMasses(int U, int M) {
    const GeokstRecord& geo = GEOKST;
    AtmassRecord& masses = ATMASS;
    Vec<double, MAX_ATOMS> unitMass;
    int r = 0;
    for (int j = 1; j <= U; ++j)
        if (geo.atomElement(j) != DUMMY_ATOM) unitMass(j) = masses.atomMass(++r);
    r = 0;
    for (int K = 1; K <= U * M; ++K)
        if (geo.atomElement(K) != DUMMY_ATOM) masses.atomMass(++r) = unitMass((K - 1) % U + 1);
}

// Relations: coordinate f of atom j of every later unit equals that of the first unit, or of
// the second unit for the coordinates the first unit's first atoms lack.
void tieUnits(int U, int M) {
    GeosymRecord& sym = GEOSYM;
    auto add = [&](int reference, int function, int dependent) {
        const int k = ++sym.dependencyCount;
        sym.referenceAtom(k) = reference;
        sym.symmetryFunction(k) = function;
        sym.dependentAtom(k) = dependent;
    };
    for (int j = 1; j <= U; ++j) {
        for (int f = 1; f <= 3; ++f) {
            if (f < j) {
                for (int m = 2; m <= M; ++m) add(j, f, (m - 1) * U + j);
            } else {
                for (int m = 3; m <= M; ++m) add(U + j, f, (m - 1) * U + j);
                if (j == 1) add(U + j, f, M * U + 1);
            }
        }
    }
}

// Variables of atoms beyond the unit leave the end of the list; the seven coordinates that tie
// the cell's end to the units are appended (values are set after the conversion).
void setVariables(int U, int M) {
    GeovarRecord& vars = GEOVAR;
    vars.variableCount -= variablesToRemove(U);
    const int added[NEW_VARIABLES][2] = {{U + 1, 1}, {U + 1, 2}, {U + 1, 3}, {U + 2, 2},
                                         {U + 2, 3}, {U + 3, 3}, {U * M + 2, 1}};
    for (const auto& v : added) {
        const int k = ++vars.variableCount;
        vars.variableLocation(1, k) = v[0];
        vars.variableLocation(2, k) = v[1];
        vars.variableValue(k) = 0.0;
    }
}

void printCell() {
    const EulerRecord& euler = EULER;
    TextFile& out = listing();
    for (int t = 1; t <= euler.translationCount; ++t)
        out.line("    T" + I(t, 1) + " = " + F(euler.translationVector(1, t), 11, 7) + "    " +
                 F(euler.translationVector(2, t), 11, 7) + "    " +
                 F(euler.translationVector(3, t), 11, 7));
    out.line("");
    out.line(X(10) + " EXPANDED POLYMER UNIT CELL");
    GEOUT(1);
}

}  // namespace

}  // namespace quorb

// JCARIN: the Jacobian that carries Cartesian derivatives over to the optimisation variables:
// row i holds the change of every Cartesian coordinate (of every cell copy, for a polymer) when
// variable i moves by the step, as differences not yet divided by the step.
// Writes GEOM (each variable's place, restored after its turn; dependent coordinates through
// SYMTRY), EULER (through GMETRY). Reads GEOVAR, GEOSYM, MOLKST, UCELL.
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/integrals.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "electronic/cell_images.hpp"
#include "geometry/geometry.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

struct JcarinState {
    // per call: the coordinates of every copy of the geometry being built, and of the unchanged one
    Vec<double, 3 * MAX_CARTESIAN_SLOTS> copies, reference;
    // per call: the atoms placed by the last build, for the next one (a variable moves only the
    // atoms from its own on)
    GeometryReuse placed;
};
JcarinState state;

int cellCountOf();
void buildCoordinates(MatView coordinates, int columns, VecView copies);

}  // namespace

void JCARIN(MatView coordinates, ConstVecView variables, double step, bool central, VecView jacobian,
            int& columns) {
    const GeovarRecord& var = GEOVAR;
    const MolkstRecord& mol = MOLKST;
    GeomRecord& geom = GEOM;
    const int nvar = var.variableCount;
    const int cellCount = EULER.translationCount == 0 ? 1 : cellCountOf();
    columns = 3 * mol.realAtomCount * cellCount;

    // Deliberate: the matrix is checked against the store before a single element is written.
    const long long needed = static_cast<long long>(nvar) * columns;
    const long long room = jacobian.n < 0 ? needed : jacobian.n;
    if (mol.realAtomCount * cellCount > MAX_CARTESIAN_SLOTS || needed > room) {
        stopWithLines({"", "", X(10) + "THE JACOBIAN OF" + I(nvar, 4) + " VARIABLES BY" + I(columns, 6) +
                                   " CARTESIAN COORDINATES DOES NOT FIT",
                       X(10) + "INTO THE WORK AREA OF" + I(room, 7) + " VALUES; REDUCE THE NUMBER OF VARIABLES"});
    }
    MatView B(jacobian.ptr(), nvar > 0 ? nvar : 1, columns);

    const auto place = [&](int i) -> double& {
        return geom.geometry(var.variableLocation(2, i), var.variableLocation(1, i));
    };
    for (int i = 1; i <= nvar; ++i) place(i) = variables(i);
    state.placed.placed = 0;

    // Forward pass: row i = coordinates with variable i raised.
    for (int i = 1; i <= nvar; ++i) {
        place(i) = variables(i) + step;
        buildCoordinates(coordinates, columns, state.copies);
        for (int k = 1; k <= columns; ++k) B(i, k) = state.copies(k);
        place(i) = variables(i);
    }

    if (central) {
        // Backward pass: minus the coordinates with variable i lowered.
        for (int i = 1; i <= nvar; ++i) {
            place(i) = variables(i) - step;
            buildCoordinates(coordinates, columns, state.copies);
            for (int k = 1; k <= columns; ++k) B(i, k) -= state.copies(k);
            place(i) = variables(i);
        }
        return;
    }

    // One-sided: minus the coordinates of the unchanged geometry in every row.
    buildCoordinates(coordinates, columns, state.reference);
    for (int k = 1; k <= columns; ++k)
        for (int i = 1; i <= nvar; ++i) B(i, k) -= state.reference(k);
}

namespace {

int cellCountOf() {
    const UcellRecord& cells = UCELL;
    int count = 1;
    for (int d = 1; d <= 3; ++d) {
        const int span = cells.cellHigh(d) - cells.cellLow(d) + 1;
        // Deliberate: an empty or absurd range is refused before the product can overflow.
        if (span < 1 || span > MAX_CARTESIAN_SLOTS) {
            stopWithLines({"", "", X(10) + "THE CELL RANGES OF THE POLYMER ARE NOT USABLE FOR THE DERIVATIVES"});
        }
        count *= span;
    }
    return count;
}

// The Cartesian coordinates of the geometry as it stands, then every coordinate of every copy in
// the order of the Cartesian derivative slots (atom by atom, the cells first index outermost).
void buildCoordinates(MatView coordinates, int columns, VecView copies) {
    const MolkstRecord& mol = MOLKST;
    const EulerRecord& euler = EULER;
    if (GEOSYM.dependencyCount != 0) SYMTRY();
    GMETRY(GEOM.geometry, coordinates, state.placed);
    int k = 0;
    for (int a = 1; a <= mol.realAtomCount; ++a) {
        if (euler.translationCount == 0) {
            for (int c = 1; c <= 3; ++c) copies(++k) = coordinates(c, a);
            continue;
        }
        const double atom[3] = {coordinates(1, a), coordinates(2, a), coordinates(3, a)};
        forEachCellImage(atom, [&](const double* image) {
            for (int c = 1; c <= 3; ++c) copies(++k) = image[c - 1];
        });
    }
    QUORB_BOUNDS(k == columns);
    (void)columns;
}

}  // namespace
}  // namespace quorb

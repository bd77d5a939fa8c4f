// DERITR: derivatives of the heat of formation with respect to each variable by complete
// recalculation (integrals and SCF) at the geometry and at the geometry with that variable
// lowered by a small step; for wavefunctions whose energy is not variational in the orbitals.
// Writes the geometry it is given (restored on return), and, while it runs, HMATRX, WMATRX,
// ENUCLR, DENSTY, VECTOR, FOKMAT (all put back on return), EULER and the solvent model (rebuilt
// for the restored geometry). Reads GEOVAR, GEOSYM, MOLKST, ISEPS, NUMCAL, KEYWRD.
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

struct DeritrState {
    // per job
    JobMark job;
    Vec<double, 3> step;         // by kind of coordinate: bond or x, angle or y, dihedral or z
    Vec<double, 3> halfInverse;  // 0.5 / step
    bool debug = false;
    // per call
    Vec<double, MAX_VARIABLES> savedValues;
    Mat<double, 3, MAX_ATOMS> coordinates;
    // The SCF state of the point the caller evaluated, put back on return.
    HmatrxRecord savedCore;
    WmatrxRecord savedIntegrals;
    EnuclrRecord savedRepulsion;
    DenstyRecord savedDensity;
    VectorRecord savedVectors;
    FokmatRecord savedFock;
};
DeritrState state;

void prepareJob() {
    for (int kind = 1; kind <= 3; ++kind) {
        state.step(kind) = 1.0e-3;
        state.halfInverse(kind) = 0.5 / state.step(kind);
    }
    state.debug = keyword("DERITR");
}

double fullScfEnergy(MatView geometry);
void restoreVariables(MatView geometry);

// The solvent model of the geometry in the private coordinates, as the energy function builds it.
void buildSolventModel() {
    INITSV(keywordAt("EPS="));
    CONSTS(state.coordinates);
    BTOC(state.coordinates);
}

}  // namespace

void DERITR(VecView derivatives, MatView geometry) {
    const GeovarRecord& var = GEOVAR;
    if (state.job.firstInJob()) prepareJob();
    const int nvar = var.variableCount;

    for (int i = 1; i <= nvar; ++i) state.savedValues(i) = geometry(var.variableLocation(2, i), var.variableLocation(1, i));
    state.savedCore = HMATRX;
    state.savedIntegrals = WMATRX;
    state.savedRepulsion = ENUCLR;
    state.savedDensity = DENSTY;
    state.savedVectors = VECTOR;
    state.savedFock = FOKMAT;

    const double E0 = fullScfEnergy(geometry);
    for (int i = 1; i <= nvar; ++i) {
        restoreVariables(geometry);
        const int kind = var.variableLocation(2, i);
        geometry(kind, var.variableLocation(1, i)) -= state.step(kind);
        const double E1 = fullScfEnergy(geometry);
        derivatives(i) = (E0 - E1) * KCAL_PER_EV * state.halfInverse(kind) * 2.0;
    }

    // Deliberate: the caller's point comes back whole, geometry and SCF alike, so that the energy
    // evaluation that asked for these derivatives (a final one included) reports its own point.
    restoreVariables(geometry);
    if (GEOSYM.dependencyCount != 0) SYMTRY();
    GMETRY(geometry, state.coordinates);
    if (ISEPS.solventActive) buildSolventModel();
    HMATRX = state.savedCore;
    WMATRX = state.savedIntegrals;
    ENUCLR = state.savedRepulsion;
    DENSTY = state.savedDensity;
    VECTOR = state.savedVectors;
    FOKMAT = state.savedFock;

    if (state.debug) {
        TextFile& out = listing();
        out.line(" ERROR FUNCTION");
        std::string text;
        for (int i = 1; i <= nvar; ++i) {
            text += F(derivatives(i), 8, 3);
            if (i % 10 == 0 || i == nvar) {
                out.line(text);
                text.clear();
            }
        }
    }
}

namespace {

// Electronic energy plus core-core repulsion (eV) of the geometry by a complete SCF.
double fullScfEnergy(MatView geometry) {
    const MolkstRecord& mol = MOLKST;
    DenstyRecord& den = DENSTY;
    if (GEOSYM.dependencyCount != 0) SYMTRY();
    GMETRY(geometry, state.coordinates);
    if (ISEPS.solventActive) buildSolventModel();
    HCORE(state.coordinates, HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
          WMATRX.exchangeIntegrals, ENUCLR.coreRepulsion);
    double electronic = 0.0;
    if (mol.systemOrbitalCount * mol.electronCount > 0) {
        ITER(HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
             WMATRX.exchangeIntegrals, electronic, true, false);
        // Deliberate: an unrestricted SCF has its own beta density, so the total is the sum of
        // the two spins; twice the alpha density holds only for a restricted one.
        const int n = mol.systemOrbitalCount;
        const bool unrestricted = mol.alphaElectronCount != 0;
        for (int ij = 1; ij <= n * (n + 1) / 2; ++ij)
            den.totalDensity(ij) = unrestricted ? den.alphaDensity(ij) + den.betaDensity(ij) : 2.0 * den.alphaDensity(ij);
    }
    return electronic + ENUCLR.coreRepulsion;
}

void restoreVariables(MatView geometry) {
    const GeovarRecord& var = GEOVAR;
    for (int i = 1; i <= var.variableCount; ++i)
        geometry(var.variableLocation(2, i), var.variableLocation(1, i)) = state.savedValues(i);
}

}  // namespace
}  // namespace quorb

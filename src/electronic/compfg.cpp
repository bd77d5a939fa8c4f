// COMPFG: the energy function. Puts the optimisation variables into the geometry, applies the
// symmetry relations, builds Cartesian coordinates, the solvent model, the core Hamiltonian and
// the integrals, runs the SCF, and forms the heat of formation with the peptide torsion term;
// on request the gradient follows.
// Owns GRADNT (gradientNorm reset once per job), ELECT, NATYPE, SCFTYP (lowestHeat). Also writes
// GEOM, MOLMEC (peptideTorsionConstant), ISEPS (solventActive), HMATRX, WMATRX, ENUCLR (through
// HCORE), the SCF records (through ITER). Reads GEOVAR, GEOSYM, GEOKST, MOLKST, MOLMEC, ATHEAT,
// ENUCLR, ERRFN, LAST, NUMCAL, KEYWRD.
#include <cmath>
#include <string>
#include <utility>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr int FIRST_NON_ELEMENT = 99;  // dummy atoms and beyond take no element type

struct CompfgState {
    // per job
    JobMark job;
    bool aider = false;
    bool times = false;
    bool analytic = false;
    bool force = false;
    bool large = false;
    bool print = false;       // "COMPFG"
    bool debugPrint = false;  // "COMPFG" with "DEBUG": the coordinates of every evaluation
    bool ci = false;          // configuration interaction in use
    Vec<double, 3> printFactor;
    Vec<double, MAX_VARIABLES> initialVariableValues;
    // kept between calls
    Mat<double, 3, MAX_ATOMS> cartesianCoordinates;  // Angstrom, real atoms only
    Mat<double, 8, 8> ciWork1;
    Mat<double, MAX_ORBITALS, 8> ciWork2;
};
CompfgState state;

void prepareJob(ConstVecView variableValues, bool newGeometry);
void buildElementTypes();
void printInputCoordinates();
void printCartesianCoordinates();
void printResult(double heat, ConstVecView gradient, bool newGeometry, bool gradientWanted);

}  // namespace

void COMPFG(VecView variableValues, bool newGeometry, double& heatOfFormation, bool fullScf,
            VecView gradientOut, bool gradientWanted) {
    const GeovarRecord& var = GEOVAR;
    const MolkstRecord& mol = MOLKST;
    GeomRecord& geo = GEOM;
    CompfgState& s = state;
    if (s.job.firstInJob()) prepareJob(variableValues, newGeometry);

    // Variables into the geometry, the symmetry relations, Cartesian coordinates.
    for (int i = 1; i <= var.variableCount; ++i)
        geo.geometry(var.variableLocation(2, i), var.variableLocation(1, i)) = variableValues(i);
    if (GEOSYM.dependencyCount != 0) SYMTRY();
    // The input coordinates are shown before the saddle search's pull moves them.
    if (s.debugPrint) printInputCoordinates();
    GMETRY(geo.geometry, s.cartesianCoordinates);
    if (s.debugPrint) printCartesianCoordinates();

    if (ISEPS.solventRequested) {
        INITSV(keywordAt("EPS="));
        CONSTS(s.cartesianCoordinates);
        BTOC(s.cartesianCoordinates);
        ISEPS.solventActive = true;
    }

    // Core Hamiltonian and integrals, then the SCF.
    if (s.times) TIMER("BEFORE HCORE");
    // With "ANALYT" this integral build, and no other, writes the integral scratch file that
    // the analytic derivatives read back.
    if (newGeometry) {
        if (s.analytic) beginIntegralScratch();
        HCORE(s.cartesianCoordinates, HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals,
              WMATRX.twoElectronIntegrals, WMATRX.exchangeIntegrals, ENUCLR.coreRepulsion);
        endIntegralScratch();
    }
    if (s.times) TIMER("AFTER HCORE");
    if (mol.systemOrbitalCount > 0 && mol.electronCount > 0) {
        if (s.times) TIMER("BEFORE ITER");
        if (newGeometry)
            ITER(HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
                 WMATRX.exchangeIntegrals, ELECT.electronicEnergy, fullScf, true);
        if (s.times) TIMER("AFTER ITER");
    } else {
        ELECT.electronicEnergy = 0.0;
    }

    // Heat of formation; the lowest heat of the job excludes the correction terms.
    double heat = (ENUCLR.coreRepulsion + ELECT.electronicEnergy) * KCAL_PER_EV + ATHEAT.atomisationHeat;
    if (SCFTYP.lowestHeat == 0.0 || heat < SCFTYP.lowestHeat) SCFTYP.lowestHeat = heat;
    const MolmecRecord& mec = MOLMEC;
    for (int k = 1; k <= mec.peptideLinkCount; ++k) {
        double theta = 0.0;
        DIHED(s.cartesianCoordinates, mec.peptideLink(1, k), mec.peptideLink(2, k), mec.peptideLink(3, k),
              mec.peptideLink(4, k), theta);
        heat += mec.peptideTorsionConstant(mec.methodCode) * std::sin(theta) * std::sin(theta);
    }

    if (gradientWanted) {
        if (s.times) TIMER("BEFORE DERIV");
        DERIV(geo.geometry, gradientOut);
        if (s.times) TIMER("AFTER DERIV");
    }
    if (s.aider)
        for (int i = 1; i <= var.variableCount; ++i)
            heat += (variableValues(i) - s.initialVariableValues(i)) * ERRFN.aiderCorrection(i);
    heatOfFormation = heat;
    if (s.print) printResult(heat, gradientOut, newGeometry, gradientWanted);

    if (s.ci && (LAST.finalCalculation == 1 || s.force))
        MECIP(std::as_const(VECTOR).alphaVectors(mol.systemOrbitalCount),
              mol.systemOrbitalCount, s.ciWork1,
              MatView(s.ciWork2.data, std::max(1, mol.systemOrbitalCount), 8));
}

namespace {

// Once per job: the torsion constants, the element types, the flags, the start values.
void prepareJob(ConstVecView variableValues, bool newGeometry) {
    CompfgState& s = state;
    const MolkstRecord& mol = MOLKST;
    MolmecRecord& mec = MOLMEC;
    mec.peptideTorsionConstant(METHOD_MNDO) = 6.1737;
    mec.peptideTorsionConstant(METHOD_AM1) = 3.3191;
    mec.peptideTorsionConstant(METHOD_PM3) = 7.1853;
    mec.peptideTorsionConstant(METHOD_MINDO3) = 1.7712;
    buildElementTypes();

    s.aider = keyword("AIDER");
    s.times = keyword("TIMES");
    s.analytic = keyword("ANALYT");
    if (s.analytic && newGeometry) SETUPG();
    s.printFactor(1) = 1.0;
    s.printFactor(2) = s.printFactor(3) = keyword(" XYZ") ? 1.0 : DEGREES_PER_RADIAN_FULL;
    const double f = mol.partlyFilledOccupancy;
    s.ci = (mol.filledPlusPartlyFilledLevels != mol.doublyOccupiedLevels && f != 2.0 && f != 0.0) ||
           keyword("C.I.");
    s.force = forceJob();
    s.large = keyword("LARGE");
    s.print = keyword("COMPFG");
    s.debugPrint = s.print && keyword("DEBUG");

    SCFTYP.lowestHeat = 0.0;
    // Deliberate: a gradient norm left by an earlier job of the deck must not loosen the SCF
    // criterion of this job's first evaluations.
    GRADNT.gradientNorm = 0.0;
    for (int i = 1; i <= GEOVAR.variableCount; ++i) s.initialVariableValues(i) = variableValues(i);
}

// Element types in the order of first appearance among the real atoms.
void buildElementTypes() {
    const MolkstRecord& mol = MOLKST;
    NatypeRecord& types = NATYPE;
    types.typeCount = 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = mol.realAtomElement(ia);
        if (el >= FIRST_NON_ELEMENT) continue;
        bool known = false;
        for (int t = 1; t <= types.typeCount; ++t) known = known || types.elementOfType(t) == el;
        if (known || types.typeCount == MAX_ELEMENT_TYPES) continue;
        ++types.typeCount;
        types.elementOfType(types.typeCount) = el;
        // Deliberate: entries of elements absent from this molecule keep an earlier job's value.
        types.typeOfElement(el) = types.typeCount;
    }
}

// "COMPFG" with "DEBUG": the input coordinates of the evaluation (five atoms, or all with
// "LARGE").
void printInputCoordinates() {
    const CompfgState& s = state;
    TextFile& out = listing();
    const int geometryAtoms = s.large ? GEOKST.atomCount : std::min(5, GEOKST.atomCount);
    out.line(" INTERNAL COORDS");
    out.line("");
    for (int i = 1; i <= geometryAtoms; ++i) {
        std::string line;
        for (int j = 1; j <= 3; ++j) line += F(GEOM.geometry(j, i) * s.printFactor(j), 12, 6);
        out.line(line);
    }
}

// "COMPFG" with "DEBUG": the Cartesian coordinates of the evaluation (five atoms, or all with
// "LARGE").
void printCartesianCoordinates() {
    const CompfgState& s = state;
    TextFile& out = listing();
    const int realAtoms = s.large ? MOLKST.realAtomCount : std::min(5, MOLKST.realAtomCount);
    out.line(" CARTESIAN COORDS");
    out.line("");
    for (int i = 1; i <= realAtoms; ++i) {
        std::string line;
        for (int j = 1; j <= 3; ++j) line += F(s.cartesianCoordinates(j, i), 16, 9);
        out.line(line);
    }
}

// "COMPFG": the heat of every new geometry and every gradient.
void printResult(double heat, ConstVecView gradient, bool newGeometry, bool gradientWanted) {
    TextFile& out = listing();
    if (newGeometry) {
        out.line("");
        out.line(X(10) + " HEAT OF FORMATION" + G(heat, 30, 17));
    }
    if (!gradientWanted) return;
    const int count = GEOVAR.variableCount;
    std::string line = " GRADIENT       ";
    int inLine = 0, perLine = 8;
    for (int i = 1; i <= count; ++i) {
        line += F(gradient(i), 8, 2);
        if (++inLine == perLine || i == count) {
            out.line(line);
            line.clear();
            inLine = 0;
            perLine = 10;
        }
    }
    if (count == 0) out.line(line);
}

}  // namespace

}  // namespace quorb

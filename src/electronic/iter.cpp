// ITER: the self-consistent-field wavefunction of the current geometry, restricted (closed
// shells and a common occupancy of partly filled levels) or unrestricted. Each iteration builds
// the Fock matrices from the core Hamiltonian, computes the energy, tests convergence, applies
// the level shift, the Camp-King and Pulay convergers, diagonalises (exactly, or by the rapid
// pseudo-diagonalisation near convergence) and forms damped densities. After convergence the
// orbitals are made exact when they are needed and the C.I. correction is added.
// Owns DENSTY, VECTOR, FOKMAT, NUMSCF, PRECI. Also writes SCFTYP (lowestHeat), LAST
// (finalCalculation, once per job), MESAGE (on failure), WORK1, WORK3. Reads MOLKST, MOLORB,
// ATHEAT, ENUCLR, KEYWRD, NUMCAL, TIMEC, GRADNT, PATH.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr int CAPPED_BOND_ELEMENT = 102;
constexpr double AUTOMATIC_SHIFT = 4.44;  // marks the shift that the convergers choose themselves

struct IterState {
    // per job
    int jobNumber = -1;
    bool uhf = false;
    bool campKing = false;
    bool pulay = false;
    bool convergerRequested = false;
    bool force = false;
    bool ci = false;             // "C.I." or "MICROS"
    bool partlyFilled = false;   // partly filled levels of an occupancy other than 0 and 2
    bool debug = false;
    bool printLines = false;     // " PL "
    bool iterPrint = false;      // "ITER"
    bool times = false;          // "TIMES" with "ITER"
    bool eigs = false;
    bool debugVect = false, debugDens = false, debugFock = false, debugOneElectron = false;
    bool failureMessageAllowed = true;
    bool cappedBonds = false;
    double shiftSetting = 0.0;
    double shiftTarget = 0.0;
    double shiftLimit = 20.0;
    double densityChange = 1.0;
    double betaDensityChange = 0.0;
    bool fastPhase = false;
    bool fastPhaseAllowed = false;
    int maxIterations = 200;
    double baseCriterion = 1.0E-4;
    double energyNoise = 0.0;
    int fillForFirstCall = 0;  // minus the "FILL=" orbital, handed to the first SCF only
    int na = 0, nb = 0;        // occupied alpha and beta orbitals
    int ha = 1, hb = 1;        // the level below the shifted levels
    // kept across calls and jobs
    double alphaShift = 1.0;
    double betaShift = 0.0;
    double rememberedAlphaShift = 0.0;
    double rememberedBetaShift = 0.0;
    double rememberedTarget = 0.0;
    Vec<double, 5> recentHeats;
    Mat<double, 20, 20> alphaSystem, betaSystem;  // Pulay's linear systems
    int alphaNextSlot = 0, alphaFilledSlots = 0, betaNextSlot = 0, betaFilledSlots = 0;
    double stampS = 0.0, stampSa = 0.0, stampSb = 0.0;  // CPU stamps of the timing lines
};
IterState state;

// Fresh at every call.
struct CallState {
    int iterationCount = 0;
    double previousHeat = 100.0;
    double heat = 0.0;          // kcal/mol
    double heatChange = 0.0;    // kcal/mol, of the last counted iteration
    double energy = 0.0;        // eV
    double energyCriterion = 0.0;
    double densityCriterion = 0.0;
    int readyCount = 1;
    bool ready = false;
    int alphaMode = 0, betaMode = 0;  // Camp-King modes
    bool alphaStart = true, betaStart = true;
    int lowerRun = 0, higherRun = 0;
    int fill = 0;
    bool counted = false;
};

struct Inputs {
    ConstPackedView H;
    ConstVecView W, WJ, WK;
    bool fullScf;
    bool perturbationAllowed;
};

void prepareJob();
void readDensityFile();
void guessStartDensity();
void setJobCriterion();
void setCallCriterion(CallState& c);
void forceConvergers(CallState& c);
void startAlphaFock(const Inputs& in, const CallState& c);
void levelShift(const CallState& c);
void addTwoElectronTerms(const Inputs& in, PackedView F, PackedView PS, PackedView PO);
void startBetaFock(const Inputs& in, const CallState& c);
double electronicEnergy(const Inputs& in);
bool converged(CallState& c);
bool rapidExit(CallState& c);
bool failure(CallState& c);
void printIterationLine(CallState& c);
void alphaOrbitals(const Inputs& in, CallState& c);
void densities(const Inputs& in, CallState& c);
void fastPhaseUpdate(const CallState& c);
void finish(const Inputs& in, CallState& c);
void printOrbitals(MatView vectors, VecView values, const char* label, const char* eigsLabel,
                   int iteration);
void flushListing();
double stamp();
void timingLine(const std::string& text);

MatView alphaVectors() { return MatView(VECTOR.alphaCoefficients.data, MOLKST.systemOrbitalCount, MAX_ORBITALS); }
MatView betaVectors() { return MatView(VECTOR.betaCoefficients.data, MOLKST.systemOrbitalCount, MAX_ORBITALS); }

}  // namespace

void ITER(ConstPackedView H, ConstVecView W, ConstVecView WJ, ConstVecView WK,
          double& electronicEnergyOut, bool fullScf, bool perturbationAllowed) {
    const MolkstRecord& mol = MOLKST;
    DenstyRecord& dens = DENSTY;
    const int n = mol.systemOrbitalCount;
    const int L = n * (n + 1) / 2;
    const Inputs in{H, W, WJ, WK, fullScf, perturbationAllowed};
    CallState c;

    // Once per job: flags, start density, criterion; later calls of a FORCE job rebuild the
    // restricted total density from the alpha density.
    if (state.jobNumber != NUMCAL.jobNumber) {
        prepareJob();
        c.fill = state.fillForFirstCall;
    } else if (!state.uhf && state.force && NUMSCF.scfCount > 0) {
        for (int k = 1; k <= L; ++k) dens.totalDensity(k) = 2.0 * dens.alphaDensity(k);
    }

    // At every call.
    if (!fullScf) state.alphaShift = 0.0;
    if (std::abs(state.shiftSetting) >= 0.001 || LAST.finalCalculation == 1) state.fastPhase = false;
    setCallCriterion(c);
    c.readyCount = 1;
    c.iterationCount = 0;
    c.alphaMode = c.betaMode = state.campKing ? 1 : 0;
    c.alphaStart = c.betaStart = true;

    for (;;) {
        // The iteration counts unless a Camp-King trial point is being evaluated.
        c.counted = c.alphaMode != 3 && c.betaMode != 3;
        if (c.counted) ++c.iterationCount;
        if (state.times) {
            const double now = stamp();
            timingLine("");
            timingLine("     TIME FOR ITERATION:" + F(now - state.stampS, 7, 2));
            state.stampS = now;
        }
        if (!state.convergerRequested && c.iterationCount > state.maxIterations - 10) {
            forceConvergers(c);
            continue;
        }
        startAlphaFock(in, c);

        // Fock matrices, energy and tests; after convergence under a level shift the unshifted
        // matrices are built and tested once more.
        for (;;) {
            if (state.times) {
                state.stampSa = stamp();
                timingLine(" LOAD FOCK MAT. INTEGRAL" + F(state.stampSa - state.stampS, 7, 2));
            }
            addTwoElectronTerms(in, FOKMAT.alphaFock, dens.alphaDensity, dens.betaDensity);
            if (state.times) {
                state.stampSa = stamp();
                timingLine("  FOCK1:" + F(state.stampSa - state.stampSb, 7, 2) + "INTEGRAL:" +
                           F(state.stampSa - state.stampS, 7, 2));
            }
            if (state.uhf) {
                startBetaFock(in, c);
                addTwoElectronTerms(in, FOKMAT.betaFock, dens.betaDensity, dens.alphaDensity);
            }
            if (!fullScf) {
                finish(in, c);
                electronicEnergyOut = c.energy;
                return;
            }
            if (state.debug && keyword("FOCK")) {
                listing().line("   FOCK MATRIX ON ITERATION" + I(c.iterationCount, 3));
                VECPRT(FOKMAT.alphaFock, n);
            }
            if (c.iterationCount >= state.maxIterations && failure(c)) {
                finish(in, c);
                electronicEnergyOut = c.energy;
                return;
            }
            c.energy = electronicEnergy(in);
            const double f = mol.partlyFilledOccupancy;
            const int nopen = mol.filledPlusPartlyFilledLevels;
            const int nclose = mol.doublyOccupiedLevels;
            const double shiftEnergy =
                state.shiftSetting != 0.0
                    ? (nopen - nclose) * state.alphaShift * KCAL_PER_EV * 0.25 * f * (2.0 - f)
                    : 0.0;
            c.heat = (ENUCLR.coreRepulsion + c.energy) * KCAL_PER_EV + ATHEAT.atomisationHeat +
                     shiftEnergy;
            if (c.counted) {
                if (converged(c) || rapidExit(c)) {
                    if (std::abs(state.alphaShift) >= 1.0E-10) {
                        state.alphaShift = 0.0;
                        state.betaShift = 0.0;
                        for (int k = 1; k <= L; ++k) FOKMAT.alphaFock(k) = H(k);
                        continue;
                    }
                    finish(in, c);
                    electronicEnergyOut = c.energy;
                    return;
                }
                c.ready = c.readyCount > 0 &&
                          (std::abs(c.heatChange) < 10.0 * c.energyCriterion || state.densityChange == 0.0);
                ++c.readyCount;
            }
            break;
        }

        printIterationLine(c);
        if (c.counted) c.previousHeat = c.heat;
        alphaOrbitals(in, c);
        densities(in, c);
        if (state.debug && keyword(" DENS")) {
            listing().line(" DENSITY MATRIX ON ITERATION" + I(c.iterationCount, 4));
            VECPRT(dens.totalDensity, n);
        }
        fastPhaseUpdate(c);
    }
}

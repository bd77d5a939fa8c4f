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
#include <limits>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr int CAPPED_BOND_ELEMENT = 102;
constexpr double AUTOMATIC_SHIFT = 4.44;  // marks the shift that the convergers choose themselves

struct IterState {
    // per job
    JobMark job;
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

// Whether the density records are still as the program was loaded, zero throughout. Kept for the
// life of the process on purpose (no reset of a new run brings it back): once any job has used
// the records, the start density clears them whole, so nothing of an earlier molecule stays
// beyond the molecule's part.
bool densityAsLoaded = true;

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
void setCallCriterion(CallState& c, ConstPackedView H);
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
void alphaOrbitals(CallState& c);
void densities(CallState& c);
void fastPhaseUpdate(const CallState& c);
void finish(const Inputs& in, CallState& c);
void printOrbitals(MatView vectors, VecView values, const char* label, const char* eigsLabel,
                   int iteration);
void flushListing();
double stamp();
void timingLine(const std::string& text);

MatView alphaVectors() { return VECTOR.alphaVectors(MOLKST.systemOrbitalCount); }
MatView betaVectors() { return VECTOR.betaVectors(MOLKST.systemOrbitalCount); }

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
    if (state.job.firstInJob()) {
        prepareJob();
        c.fill = state.fillForFirstCall;
    } else if (!state.uhf && state.force && NUMSCF.scfCount > 0) {
        for (int k = 1; k <= L; ++k) dens.totalDensity(k) = 2.0 * dens.alphaDensity(k);
    }

    // At every call.
    if (!fullScf) state.alphaShift = 0.0;
    if (std::abs(state.shiftSetting) >= 0.001 || LAST.finalCalculation == 1) state.fastPhase = false;
    setCallCriterion(c, H);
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
            if (state.debugFock) {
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
            // Deliberate: a heat that is not a finite number (parameters or a field that
            // overflow) can never become self-consistent; it is reported as a failed SCF at once
            // rather than converging on NaN results.
            if (!std::isfinite(c.heat)) {
                c.heatChange = std::numeric_limits<double>::quiet_NaN();
                failure(c);
            }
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
        alphaOrbitals(c);
        densities(c);
        if (state.debugDens) {
            listing().line(" DENSITY MATRIX ON ITERATION" + I(c.iterationCount, 4));
            VECPRT(dens.totalDensity, n);
        }
        fastPhaseUpdate(c);
    }
}

namespace {

// Flags, settings, start density and criterion of the job.
void prepareJob() {
    const MolkstRecord& mol = MOLKST;
    IterState& s = state;
    const int nclose = mol.doublyOccupiedLevels;
    const int nopen = mol.filledPlusPartlyFilledLevels;
    const double f = mol.partlyFilledOccupancy;

    double eps = 0.0, eta = 0.0;
    EPSETA(eps, eta);
    s.energyNoise = eps * KCAL_PER_EV * 10.0;

    s.uhf = keyword("UHF");
    s.campKing = keyword("CAMP") || keyword("KING");
    s.pulay = keyword("PULAY");
    s.convergerRequested = s.campKing || s.pulay;
    s.force = forceJob();
    s.ci = keyword("C.I.") || keyword("MICROS");
    s.partlyFilled = nclose != nopen && f != 0.0 && f != 2.0;
    s.debug = keyword("DEBUG");
    s.printLines = keyword(" PL ");
    s.iterPrint = keyword("ITER");
    s.times = keyword("TIMES") && s.iterPrint;
    s.eigs = keyword("EIGS");
    s.debugVect = s.debug && keyword("VECT");
    s.debugDens = s.debug && keyword(" DENS");
    s.debugFock = s.debug && keyword("FOCK");
    s.debugOneElectron = s.debug && keyword("1ELE");
    s.failureMessageAllowed = s.debug || (!keyword("SADDLE") && PATH.pathAtom == 0);

    // Settings of the job.
    const std::string_view text = KEYWRD.keywords.view();
    s.shiftSetting = 0.0;
    s.shiftLimit = 20.0;
    s.densityChange = 1.0;
    s.betaDensityChange = 1.0;
    s.alphaShift = 1.0;
    s.fastPhase = false;
    s.maxIterations = 200;
    MESAGE.scfMessage = 1;
    s.fillForFirstCall = 0;
    if (keyword("FILL")) {
        const int orbital = truncateToInt(READA(text, keywordAt("FILL")));
        // Choice: an orbital outside the basis cannot be kept filled; the job is refused rather
        // than letting the orbital follower read columns that hold no orbital.
        if (orbital < 1 || orbital > mol.systemOrbitalCount)
            stopWithLines({"", " THE ORBITAL AFTER FILL= MUST LIE BETWEEN 1 AND" +
                                   I(mol.systemOrbitalCount, 4)});
        s.fillForFirstCall = -orbital;
    }
    if (keyword("SHIFT")) {
        s.shiftSetting = -READA(text, keywordAt("SHIFT"));
        if (s.shiftSetting != 0.0) s.shiftTarget = s.shiftSetting;
    }
    if (keyword("ITRY")) s.maxIterations = truncateToInt(READA(text, keywordAt("ITRY")));
    s.fastPhaseAllowed = std::abs(s.shiftSetting) < 0.001;
    if (s.campKing && std::abs(s.shiftSetting) > 1.0E-5) s.shiftSetting = AUTOMATIC_SHIFT;

    // Deliberate: the rapid-exit history belongs to the job; heats of an earlier job in the deck
    // must not end this job's SCFs early.
    s.recentHeats.fill(0.0);

    s.cappedBonds = false;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        if (mol.realAtomElement(ia) == CAPPED_BOND_ELEMENT) s.cappedBonds = true;

    // Occupied orbitals and the levels below the shifted ones.
    const int nalpha = mol.alphaElectronCount;
    const int nbeta = mol.betaElectronCount;
    s.na = nopen + nalpha;
    s.nb = nopen + nbeta;
    s.ha = std::max(1, nalpha + nclose);
    s.hb = std::max(1, nbeta + nclose);

    if (keyword("RESTART") || keyword("OLDENS"))
        readDensityFile();
    else
        guessStartDensity();
    setJobCriterion();
    if (!keyword("1SCF")) LAST.finalCalculation = 0;
}

// "OLDENS" / "RESTART": the density matrices of the file "FOR010" (record 1 alpha, record 2
// beta with "UHF").
void readDensityFile() {
    DenstyRecord& dens = DENSTY;
    const int n = MOLKST.systemOrbitalCount;
    const int L = n * (n + 1) / 2;
    // Choice: "RESTART" without "OLDENS" opens the file by its logical name as well; no other
    // routine leaves it open for us.
    const std::string path = pathOf("FOR010");
    RecordFile file;
    if (!file.open(path, OpenMode::ReadExisting))
        stopWithLines({"", "", " THE DENSITY FILE " + path + " (FOR010) CANNOT BE READ:",
                       " OLDENS AND RESTART NEED THE DENSITY MATRIX OF AN EARLIER RUN"});
    file.rewind();
    const auto readRecord = [&](VecView target, const char* which) {
        Record record;
        // A record longer than L values is read in part.
        if (file.read(record) != ReadStatus::Ok || !record.get(target.ptr(), L))
            stopWithLines({"", "", std::string(" THE DENSITY FILE (FOR010) HOLDS NO ") + which +
                                       " DENSITY MATRIX OF " + std::to_string(L) + " VALUES",
                           " FOR THIS MOLECULE; IT WAS WRITTEN FOR ANOTHER SYSTEM OR IS DAMAGED"});
    };
    readRecord(dens.alphaDensity, "ALPHA");
    VecView previousAlpha = WORK3.block(1);
    VecView previousBeta = WORK3.block(3);
    if (state.uhf) {
        readRecord(dens.betaDensity, "BETA");
        for (int k = 1; k <= L; ++k) {
            dens.totalDensity(k) = dens.alphaDensity(k) + dens.betaDensity(k);
            previousAlpha(k) = dens.alphaDensity(k);
            previousBeta(k) = dens.betaDensity(k);
        }
    } else {
        for (int k = 1; k <= L; ++k) {
            dens.betaDensity(k) = dens.alphaDensity(k);
            dens.totalDensity(k) = 2.0 * dens.alphaDensity(k);
            previousAlpha(k) = dens.alphaDensity(k);
            previousBeta(k) = dens.alphaDensity(k);
        }
    }
    file.close();
}

// The one-centre guess: the atoms' initial orbital densities on the diagonal, shared between
// the spins; with equal UHF counts the shares alternate by 1.1 to let the spins part.
void guessStartDensity() {
    DenstyRecord& dens = DENSTY;
    const int n = MOLKST.systemOrbitalCount;
    const int L = n * (n + 1) / 2;
    NUMSCF.scfCount = 0;
    // In a fresh process only the molecule's part is cleared, so the pages beyond stay untouched.
    if (densityAsLoaded) {
        std::fill(dens.totalDensity.ptr(), dens.totalDensity.ptr() + L, 0.0);
        std::fill(dens.alphaDensity.ptr(), dens.alphaDensity.ptr() + L, 0.0);
        std::fill(dens.betaDensity.ptr(), dens.betaDensity.ptr() + L, 0.0);
        densityAsLoaded = false;
    } else {
        dens.totalDensity.fill(0.0);
        dens.alphaDensity.fill(0.0);
        dens.betaDensity.fill(0.0);
    }
    const double na = state.na, nb = state.nb;
    double fa = na / (na + nb + 1.0E-6);
    double fb = 1.0 - fa;
    if (fa < 1.0E-6) fa = 0.5;
    if (fb < 1.0E-6) fb = 0.5;
    double w = state.uhf && state.na == state.nb ? 1.1 : 1.0;
    for (int i = 1; i <= n; ++i) {
        const int ii = packedIndex(i, i);
        const double d = MOLORB.initialOrbitalDensity(i);
        dens.totalDensity(ii) = d;
        dens.alphaDensity(ii) = fa * d * w;
        w = 1.0 / w;
        dens.betaDensity(ii) = fb * d * w;
    }
    VecView previousAlpha = WORK3.block(1);
    VecView previousBeta = WORK3.block(3);
    for (int k = 1; k <= L; ++k) {
        previousAlpha(k) = dens.alphaDensity(k);
        previousBeta(k) = dens.betaDensity(k);
    }
}

// The job's energy criterion (kcal/mol) before the gradient scaling of each call.
void setJobCriterion() {
    const MolkstRecord& mol = MOLKST;
    double criterion = keyword("PREC") ? 1.0E-6 : 1.0E-4;
    if (keyword("POLAR") || keyword("NLLSQ") || keyword("SIGMA")) criterion *= 0.001;
    if (state.force) criterion *= 1.0E-4;
    if (mol.filledPlusPartlyFilledLevels - mol.doublyOccupiedLevels > 4) criterion *= 0.1;
    criterion = std::max(criterion, 1.0E-12);
    if (keyword("POLAR")) criterion = 1.0E-11;
    TextFile& out = listing();
    if (keyword("SCFCRT")) {
        criterion = READA(KEYWRD.keywords.view(), keywordAt("SCFCRT"));
        out.line("  SCF CRITERION =" + G(criterion, 14, 4));
        if (criterion < 1.0E-12) {
            // Deliberate: the user's criterion stays in force; only the warning is given.
            out.line("");
            out.line("");
            out.line(std::string("  ") + " THERE IS A RISK OF INFINITE LOOPING WITH" +
                     " THE SCFCRT LESS THAN 1.D-12");
        }
    } else if (state.iterPrint) {
        out.line("  SCF CRITERION =" + G(criterion, 14, 4));
    }
    state.baseCriterion = criterion;
}

// The criterion of this call follows the last gradient norm; the density criterion follows it.
void setCallCriterion(CallState& c, ConstPackedView H) {
    const MolkstRecord& mol = MOLKST;
    const double base = state.baseCriterion;
    double criterion = base;
    if (!state.force && !state.partlyFilled) {
        const double G = GRADNT.gradientNorm;
        if (G > 5.0) criterion = 0.2 * G * base;
        if (G > 200.0) criterion = 40.0 * base;
    }
    PRECI.scfCriterion = criterion;
    c.energyCriterion = criterion;
    c.densityCriterion = 0.05 * std::sqrt(criterion);
    if (state.uhf && mol.alphaElectronCount != mol.betaElectronCount) c.densityCriterion = 0.001;
    TextFile& out = listing();
    if (state.iterPrint) out.line("  SELCON, PLTEST" + G(criterion, 16, 7) + G(c.densityCriterion, 16, 7));
    if (state.debugOneElectron) {
        out.line("");
        out.line("");
        out.line(X(10) + "ONE-ELECTRON MATRIX AT ENTRANCE TO ITER");
        VECPRT(H, mol.systemOrbitalCount);
    }
}

// Near the iteration limit without any converger: every converger on, and the count restarts.
void forceConvergers(CallState& c) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(" ALL CONVERGERS ARE NOW FORCED ON");
    out.line(" SHIFT=10, PULAY ON, CAMP-KING ON");
    out.line(" AND ITERATION COUNTER RESET");
    out.line("");
    out.line("");
    state.shiftSetting = AUTOMATIC_SHIFT;
    state.pulay = true;
    state.campKing = !state.partlyFilled;
    state.convergerRequested = true;
    state.fastPhase = false;
    c.readyCount = -4;
    c.previousHeat = 100.0;
    c.iterationCount = 0;
    c.alphaMode = c.betaMode = state.campKing ? 1 : 0;
    c.alphaStart = c.betaStart = true;
}

// The alpha Fock matrix starts from H, or from the level-shifted H + shift x (P - I).
void startAlphaFock(const Inputs& in, const CallState& c) {
    const int n = MOLKST.systemOrbitalCount;
    const int L = n * (n + 1) / 2;
    PackedView F = FOKMAT.alphaFock;
    if (state.shiftSetting != 0.0 && std::abs(state.alphaShift) > 1.0E-10) {
        levelShift(c);
        const double shift = state.alphaShift;
        for (int k = 1; k <= L; ++k) F(k) = in.H(k) + shift * DENSTY.alphaDensity(k);
        for (int i = 1; i <= n; ++i) F(packedIndex(i, i)) -= shift;
    } else {
        for (int k = 1; k <= L; ++k) F(k) = in.H(k);
    }
}

// Energy gap between the level below the shifted ones and the first shifted one; 0 when every
// orbital lies at or below it.
double gap(ConstVecView energies, int h, int n) { return h < n ? energies(h + 1) - energies(h) : 0.0; }

// The level shifts of this iteration, and the orbital energies moved by them (the rapid
// pseudo-diagonalisation works with these energies).
void levelShift(const CallState& c) {
    IterState& s = state;
    const int n = MOLKST.systemOrbitalCount;
    VecView alphaEnergies = VECTOR.alphaEnergies;
    VecView betaEnergies = VECTOR.betaEnergies;
    const bool plainFastPhase = s.fastPhase && !s.campKing && !s.partlyFilled;
    const bool convergerShift = s.pulay || std::abs(s.shiftSetting - AUTOMATIC_SHIFT) < 1.0E-5;
    if (c.iterationCount >= 2) {
        if (plainFastPhase) {
            if (c.heatChange > 0.0) {
                s.alphaShift = 1.0;
                if (c.heatChange > 1.0) s.fastPhase = false;
            } else {
                s.alphaShift = -0.1;
            }
        } else {
            s.alphaShift = s.shiftTarget + gap(alphaEnergies, s.ha, n) + s.alphaShift;
        }
        if (c.heatChange > 0.0) {
            if (s.alphaShift > 4.0) s.shiftLimit = 4.5;
            if (s.alphaShift > s.shiftLimit) s.shiftLimit = std::max(0.0, s.shiftLimit - 0.5);
        }
        s.alphaShift = std::max(std::min(s.alphaShift, s.shiftLimit), -20.0);
        if (std::abs(s.alphaShift - s.shiftLimit) < 1.0E-5) s.shiftLimit += 0.01;
        if (convergerShift) s.alphaShift = s.fastPhase ? 0.0 : -8.0;
        if (s.uhf) {
            // The alpha step above may have ended the fast phase.
            if (s.fastPhase && !s.campKing && !s.partlyFilled)
                s.betaShift = s.shiftTarget - s.rememberedTarget;
            else
                s.betaShift = s.shiftTarget + gap(betaEnergies, s.hb, n) + s.betaShift;
            if (c.heatChange > 0.0) s.betaShift = std::min(s.betaShift, 4.0);
            s.betaShift = std::max(std::min(s.betaShift, s.shiftLimit), -20.0);
            if (convergerShift) s.betaShift = s.fastPhase ? 0.0 : -8.0;
            for (int k = s.hb + 1; k <= n; ++k) betaEnergies(k) += s.betaShift;
        }
    }
    // The shifts freeze once the density has almost settled.
    s.rememberedTarget = s.shiftTarget;
    if (s.densityChange > 0.005) {
        s.rememberedAlphaShift = s.alphaShift;
        s.rememberedBetaShift = s.betaShift;
    } else {
        s.alphaShift = s.rememberedAlphaShift;
        s.betaShift = s.rememberedBetaShift;
    }
    for (int k = s.ha + 1; k <= n; ++k) alphaEnergies(k) += s.alphaShift;
}

// Two-centre and one-centre two-electron terms of one spin's Fock matrix.
void addTwoElectronTerms(const Inputs& in, PackedView F, PackedView PS, PackedView PO) {
    const MolkstRecord& mol = MOLKST;
    FOCK2(F, DENSTY.totalDensity, PS, in.W, in.WJ, in.WK, mol.realAtomCount, mol.realAtomElement,
          mol.firstOrbital, mol.lastSpOrbital, mol.lastOrbital);
    FOCK1(F, DENSTY.totalDensity, PS, PO);
}

// The beta Fock matrix starts from H, the shifted H, or on the first iteration of a full SCF
// from H with an alternating +-0.001 that lets the spins part.
void startBetaFock(const Inputs& in, const CallState& c) {
    const int n = MOLKST.systemOrbitalCount;
    const int L = n * (n + 1) / 2;
    PackedView FB = FOKMAT.betaFock;
    const double shift = state.betaShift;
    if (shift != 0.0) {
        for (int k = 1; k <= L; ++k) FB(k) = in.H(k) + shift * DENSTY.betaDensity(k);
        for (int i = 1; i <= n; ++i) FB(packedIndex(i, i)) -= shift;
    } else if (in.fullScf && c.iterationCount < 2 && in.perturbationAllowed &&
               LAST.finalCalculation == 0) {
        double sign = -1.0;
        for (int k = 1; k <= L; ++k) {
            FB(k) = in.H(k) + sign * 0.001;
            sign = -sign;
        }
    } else {
        for (int k = 1; k <= L; ++k) FB(k) = in.H(k);
    }
}

// Electronic energy (eV) of the densities in DENSTY with the Fock matrices just built.
double electronicEnergy(const Inputs& in) {
    const MolkstRecord& mol = MOLKST;
    const DenstyRecord& dens = DENSTY;
    const int n = mol.systemOrbitalCount;
    double energy = 0.0;
    if (state.uhf)
        energy = HELECT(n, dens.alphaDensity, in.H, FOKMAT.alphaFock) +
                 HELECT(n, dens.betaDensity, in.H, FOKMAT.betaFock);
    else
        energy = 2.0 * HELECT(n, dens.alphaDensity, in.H, FOKMAT.alphaFock);
    if (state.cappedBonds)
        energy += CAPCOR(mol.realAtomElement, mol.firstOrbital, mol.lastOrbital, mol.realAtomCount,
                         dens.totalDensity, in.H);
    return energy;
}

// Convergence of energy and density; adapts the shift target.
bool converged(CallState& c) {
    c.heatChange = c.heat - c.previousHeat;
    if (c.heatChange > 0.0)
        state.shiftTarget -= 1.0;
    else
        state.shiftTarget = 0.975 * state.shiftTarget + 0.05;
    c.energyCriterion =
        std::max(PRECI.scfCriterion, state.energyNoise * std::max(1.0, std::abs(c.energy)));
    return c.iterationCount > 4 && c.ready &&
           ((state.densityChange < c.densityCriterion && std::abs(c.heatChange) < c.energyCriterion) ||
            state.densityChange == 0.0);
}

// While an optimiser allows it: an SCF whose heats stay consistently on one side of the lowest
// heat of the job ends early.
bool rapidExit(CallState& c) {
    const double lowestHeat = SCFTYP.lowestHeat;
    if (state.partlyFilled || state.ci || !SCFTYP.rapidScfExit || lowestHeat == 0.0) return false;
    const bool lower = c.heat < lowestHeat;
    int count = 0;
    if (lower) {
        c.lowerRun = std::min(c.lowerRun + 1, 5);
        c.higherRun = 0;
        count = c.lowerRun;
    } else {
        c.higherRun = std::min(c.higherRun + 1, 5);
        c.lowerRun = 0;
        count = c.higherRun;
    }
    Vec<double, 5>& recent = state.recentHeats;
    for (int i = 2; i <= count; ++i) recent(i - 1) = recent(i);
    recent(count) = c.heat;
    if (count <= 3) return false;
    const double tolerance = 0.05 * std::abs(c.heat - lowestHeat);
    for (int i = 2; i <= count; ++i)
        if (std::abs(recent(i) - recent(i - 1)) > tolerance) return false;
    if (state.iterPrint)
        listing().line(lower ? " RAPID EXIT BECAUSE ENERGY IS CONSISTENTLY LOWER"
                             : " RAPID EXIT BECAUSE ENERGY IS CONSISTENTLY HIGHER");
    return true;
}

// The iteration limit is reached. True when the job continues with the last densities (the
// changes were already small); otherwise the failure is reported and the run ends.
bool failure(CallState& c) {
    TextFile& out = listing();
    if (!state.force && c.heatChange < 0.001 && state.densityChange < 0.0001) {
        out.line(" " + std::string(15, '"') + "UNABLE TO ACHIEVE SELF-CONSISTENCE, JOB CONTINUING");
        return true;
    }
    if (state.failureMessageAllowed) {
        out.line("");
        out.line("");
        out.line(X(10) + std::string(13, '"') + "UNABLE TO ACHIEVE SELF-CONSISTENCE");
        out.line("");
    }
    out.line("");
    out.line("");
    out.line(X(10) + "DELTAE= " + E(c.heatChange, 12, 4) + X(5) + "DELTAP= " +
             E(state.densityChange, 12, 4));
    out.line("");
    out.line("");
    out.line("");
    MESAGE.optimiserMessage = 9;
    MESAGE.scfMessage = 2;
    WRITMO(TIMEC.jobStartTime, c.heat);
    // The final results end the run after a failed SCF; should they return, the run ends here.
    stopRun(STATUS_ERROR);
}

// " PL " (and "ITER" near the limit): one line per counted iteration, then the listing is
// brought up to date.
void printIterationLine(CallState& c) {
    if (!(state.printLines || (state.iterPrint && c.iterationCount > state.maxIterations - 20))) return;
    // Deliberate: the capped values stay in use, as the printed line shows them.
    if (std::abs(c.heat) > 99999.0) c.heat = std::copysign(9999.0, c.heat);
    if (std::abs(c.heatChange) > 9999.0) c.heatChange = 0.0;
    if (c.counted)
        listing().line(" ITERATION" + I(c.iterationCount, 3) + " PLS=" + E(state.densityChange, 10, 3) +
                       E(state.betaDensityChange, 10, 3) + " ENERGY  " + F(c.heat, 14, 7) +
                       " DELTAE" + F(c.heatChange, 13, 7));
    flushListing();
}

// New alpha orbitals: the Camp-King step, then Pulay's extrapolation and the rapid
// pseudo-diagonalisation near convergence, or the exact diagonalisation.
void alphaOrbitals(CallState& c) {
    IterState& s = state;
    const int n = MOLKST.systemOrbitalCount;
    MatView vectors = alphaVectors();
    VecView energies = VECTOR.alphaEnergies;
    PackedView fock = FOKMAT.alphaFock;
    if (s.campKing && c.iterationCount > 2 && c.betaMode != 3) {
        INTERP(n, s.na, n - s.na, c.alphaMode, c.heat / KCAL_PER_EV, fock, vectors, WORK1.array(1),
               WORK1.array(2), WORK1.array(3), WORK1.array(4));
        if (s.times && c.counted) {
            s.stampSa = stamp();
            timingLine(" ADJUST DAMPER  INTEGRAL" + F(s.stampSa - s.stampS, 7, 2));
        }
    }
    c.counted = c.alphaMode != 3;
    if (!c.counted) return;
    if (s.fastPhase) {
        if (s.pulay && c.betaMode != 3 && c.readyCount > 1)
            PULAY(fock, DENSTY.alphaDensity, n, WORK3.block(1), WORK3.block(2), s.alphaSystem,
                  s.alphaNextSlot, s.alphaFilledSlots, MAX_PACKED, c.alphaStart, s.densityChange);
        if (!s.campKing && !s.partlyFilled)
            DIAG(fock, vectors, s.na, energies, n);
        else
            HQRII(fock, n, n, energies, vectors);
    } else {
        HQRII(fock, n, n, energies, vectors);
        if (s.times) {
            s.stampSb = stamp();
            timingLine("  HQRII:" + F(s.stampSb - s.stampSa, 7, 2) + " INTEGRAL" +
                       F(s.stampSb - s.stampS, 7, 2));
        }
    }
    printOrbitals(vectors, energies, s.uhf ? "ALPHA" : "     ", "     ", c.iterationCount);
}

// New densities from the orbitals, damped and extrapolated; in UHF the beta orbitals first.
void densities(CallState& c) {
    IterState& s = state;
    const MolkstRecord& mol = MOLKST;
    DenstyRecord& dens = DENSTY;
    const int n = mol.systemOrbitalCount;
    const int L = n * (n + 1) / 2;
    const int nclose = mol.doublyOccupiedLevels;
    const double f = mol.partlyFilledOccupancy;
    const bool pulayFast = s.pulay && s.fastPhase;

    // "FILL=": the chosen orbital stays occupied (restricted closed shells).
    // Choice: not applied in UHF, where no doubly occupied level exists to exchange with.
    if (c.fill != 0 && !s.uhf && nclose > 0) SWAP(alphaVectors(), n, nclose, c.fill);

    PackedView first = s.uhf ? dens.alphaDensity : dens.totalDensity;
    int last = s.uhf ? s.na : mol.filledPlusPartlyFilledLevels;
    DENSIT(alphaVectors(), n, s.uhf ? 0 : nclose, last, s.uhf ? 1.0 : f, first, 1);
    if (c.counted && !pulayFast)
        CNVG(first, WORK3.block(1), WORK3.block(2), n, c.iterationCount, s.densityChange);

    if (s.uhf) {
        const bool alphaCounted = c.counted;
        MatView vectors = betaVectors();
        VecView energies = VECTOR.betaEnergies;
        PackedView FB = FOKMAT.betaFock;
        if (s.campKing && alphaCounted && c.iterationCount > 2)
            INTERP(n, s.nb, n - s.nb, c.betaMode, c.heat / KCAL_PER_EV, FB, vectors, WORK1.array(5),
                   WORK1.array(6), WORK1.array(7), WORK1.array(8));
        if (c.betaMode != 3) {
            if (s.fastPhase) {
                if (s.pulay && alphaCounted && c.readyCount > 1)
                    PULAY(FB, dens.betaDensity, n, WORK3.block(3), WORK3.block(4), s.betaSystem,
                          s.betaNextSlot, s.betaFilledSlots, MAX_PACKED, c.betaStart,
                          s.betaDensityChange);
                if (!s.campKing && !s.partlyFilled)
                    DIAG(FB, vectors, s.nb, energies, n);
                else
                    HQRII(FB, n, n, energies, vectors);
            } else {
                HQRII(FB, n, n, energies, vectors);
            }
            printOrbitals(vectors, energies, " BETA", " BETA", c.iterationCount);
        }
        int lastBeta = s.nb;
        DENSIT(vectors, n, 0, lastBeta, 1.0, dens.betaDensity, 1);
        if (!pulayFast)
            CNVG(dens.betaDensity, WORK3.block(3), WORK3.block(4), n, c.iterationCount,
                 s.betaDensityChange);
        for (int k = 1; k <= L; ++k) dens.totalDensity(k) = dens.alphaDensity(k) + dens.betaDensity(k);
    } else {
        for (int k = 1; k <= L; ++k) dens.alphaDensity(k) = dens.betaDensity(k) = 0.5 * dens.totalDensity(k);
    }
}

// The rapid pseudo-diagonalisation takes over once the density has nearly settled.
void fastPhaseUpdate(const CallState& c) {
    IterState& s = state;
    if (s.densityChange < c.energyCriterion) s.fastPhaseAllowed = true;
    if (s.densityChange < 0.1 && s.fastPhaseAllowed) s.fastPhase = true;
    if (s.densityChange < 0.1 * 0.3333) s.fastPhaseAllowed = true;
}

// Energy of the final densities, exact orbitals where they are needed, the C.I. correction, and
// the bookkeeping of the finished SCF.
void finish(const Inputs& in, CallState& c) {
    IterState& s = state;
    const MolkstRecord& mol = MOLKST;
    DenstyRecord& dens = DENSTY;
    const int n = mol.systemOrbitalCount;
    const int L = n * (n + 1) / 2;
    const int nclose = mol.doublyOccupiedLevels;
    const int nopen = mol.filledPlusPartlyFilledLevels;
    const double f = mol.partlyFilledOccupancy;

    c.energy = electronicEnergy(in);
    if (!s.uhf && s.shiftSetting != 0.0) c.energy += (nopen - nclose) * s.alphaShift * 0.25 * f * (2.0 - f);
    // Choice: an energy-only call (no iteration) takes its heat from this energy.
    if (!in.fullScf) c.heat = (ENUCLR.coreRepulsion + c.energy) * KCAL_PER_EV + ATHEAT.atomisationHeat;

    if (s.partlyFilled || s.ci || NUMSCF.scfCount == 0 || LAST.finalCalculation == 1) {
        VecView fockCopy = WORK3.block(1);
        for (int k = 1; k <= L; ++k) fockCopy(k) = FOKMAT.alphaFock(k);
        HQRII(fockCopy, n, n, VECTOR.alphaEnergies, alphaVectors());
        if (s.uhf) {
            for (int k = 1; k <= L; ++k) fockCopy(k) = FOKMAT.betaFock(k);
            HQRII(fockCopy, n, n, VECTOR.betaEnergies, betaVectors());
        }
        const PackedView finalDensity = s.uhf ? PackedView(dens.alphaDensity) : PackedView(dens.totalDensity);
        for (int k = 1; k <= L; ++k) fockCopy(k) = finalDensity(k);
    }

    ++NUMSCF.scfSerial;
    if (s.ci || s.partlyFilled) {
        c.energy += MECI(VECTOR.alphaEnergies, alphaVectors());
        WORK3.halfIntegralsOfScf = NUMSCF.scfSerial;
        if (s.printLines) {
            const double heat = (ENUCLR.coreRepulsion + c.energy) * KCAL_PER_EV + ATHEAT.atomisationHeat;
            listing().line(X(27) + "AFTER MECI, ENERGY  " + F(heat, 14, 7));
        }
    }

    ++NUMSCF.scfCount;
    if (s.iterPrint) listing().line(" NO. OF ITERATIONS =" + I(c.iterationCount, 6));

    // The automatic shift lasts for one SCF; the later SCFs of the job run without convergers.
    if (s.convergerRequested && std::abs(s.shiftSetting - AUTOMATIC_SHIFT) < 1.0E-7) {
        s.campKing = false;
        s.pulay = false;
        s.convergerRequested = false;
        s.fastPhase = false;
        s.shiftSetting = -10.0;
    }
    s.alphaShift = 1.0;
    SCFTYP.lowestHeat = SCFTYP.lowestHeat == 0.0 ? c.heat : std::min(SCFTYP.lowestHeat, c.heat);
}

// "DEBUG" with "VECT": orbitals and energies; "EIGS": the energies.
void printOrbitals(MatView vectors, VecView values, const char* label, const char* eigsLabel,
                   int iteration) {
    const int n = MOLKST.systemOrbitalCount;
    TextFile& out = listing();
    if (state.debugVect) {
        out.line("");
        out.line("");
        out.line(X(10) + label + " EIGENVECTORS AND EIGENVALUES ON ITERATION" + I(iteration, 3));
        MATOUT(vectors, values, n, n, n);
    } else if (state.eigs) {
        out.line(X(10) + eigsLabel + "  EIGENVALUES ON ITERATION" + I(iteration, 3));
        std::string line;
        for (int i = 1; i <= n; ++i) {
            line += G(values(i), 13, 6);
            if (i % 6 == 0 || i == n) {
                out.line(line);
                line.clear();
            }
        }
    }
}

// Choice: the listing is brought up to date by the I/O layer's flush, which has the effect of
// closing, re-opening and positioning it at its end.
void flushListing() { listing().flush(); }

double stamp() { return SECOND(); }

void timingLine(const std::string& text) { listing().line(text); }

}  // namespace

}  // namespace quorb

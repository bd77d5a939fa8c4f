// GETHES: the Hessian of the eigenvector-following optimiser, at the start of a search and on a
// recalculation: a fixed diagonal guess, the Hessian of a restart dump, or finite differences of
// gradients (one-sided or two-sided) with a time check after every variable; then symmetrised.
// Owns nothing shared. Also writes NLLCOM (workMatrix1, the Hessian; the read fills the others),
// SIGMA2 (both vectors as scratch), TIMDMP (timeLeft), OPTEF (stepCount after a read), GEOM,
// MOLKST (alphaElectronCount, put back after a read). Reads GEOVAR, GEOSYM, GRADNT, TIMEX.
#include <cstdio>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr double DISPLACEMENT = 0.001;  // Angstrom or radian

// The dump words of the dumps read and written here (words 1 to 7 stay 0), and the heat that
// receives the heats of the displaced points and of a read dump.
struct GethesState {
    Vec<int, EF_DUMP_WORDS> dumpWords;
    double scratchHeat = 0.0;
};
GethesState state;

void heading(const char* text);
void diagonalGuess(MatView H, int n);
void readFromDump(MatView H);
void finiteDifferences(VecView x, int option, int n, int start, double finalHeat);
void symmetrise(MatView H, int n);

}  // namespace

void GETHES(VecView variableValue, int hessianOption, int variableCount, int hessianStartIndex, double finalHeat) {
    MatView H(NLLCOM.workMatrix1);
    const int n = variableCount;
    switch (hessianOption) {
        case 0:
            diagonalGuess(H, n);
            break;
        case 2:
            readFromDump(H);
            break;
        case 1:
        case 3:
        case 4:
            finiteDifferences(variableValue, hessianOption, n, hessianStartIndex, finalHeat);
            break;
        default:
            break;
    }
    symmetrise(H, n);
}

namespace {

void heading(const char* text) {
    TextFile& out = listing();
    out.line("");
    out.line(X(10) + text);
    out.line("");
}

// 1000 for a bond length or x, 500 for an angle or y, 200 for a dihedral or z, taken in the
// order of the atoms and their coordinates, as the job reader makes the variables.
void diagonalGuess(MatView H, int n) {
    const GeovarRecord& var = GEOVAR;
    constexpr double DIAGONAL[3] = {1000.0, 500.0, 200.0};
    heading("DIAGONAL MATRIX USED AS START HESSIAN");
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) H(i, j) = 0.0;
    int k = 1;
    for (int a = 1; a <= MAX_ATOMS; ++a)
        for (int c = 1; c <= 3; ++c)
            if (k <= n && var.variableLocation(1, k) == a && var.variableLocation(2, k) == c) {
                H(k, k) = DIAGONAL[c - 1];
                ++k;
            }
    if (k - 1 != n) std::printf(" ERROR IN IGTHES=0,IJ,NVAR %d %d\n", k - 1, n);
}

// The Hessian of the restart file; only its alpha density is read, and the dump's variables and
// gradient go to scratch.
void readFromDump(MatView H) {
    GethesState& s = state;
    OptefRecord& ef = OPTEF;
    MolkstRecord& mol = MOLKST;
    NllcomRecord& work = NLLCOM;
    heading("HESSIAN READ FROM DISK");
    const int alphaElectrons = mol.alphaElectronCount;
    const int followedMode = ef.followedModeNumber;
    mol.alphaElectronCount = 0;
    s.dumpWords(EF_DUMP_WORDS) = 0;
    double cpuTime = 0.0;
    int pointIndex = 0;
    int stepNumber = 0;
    EFSAV(cpuTime, H, s.scratchHeat, SIGMA2.searchNextGradient, SIGMA2.searchMinimumGradient, work.workMatrix3,
          pointIndex, stepNumber, work.workMatrix2, s.dumpWords);
    mol.alphaElectronCount = alphaElectrons;
    ef.followedModeNumber = followedMode;
    ef.stepCount = 0;
}

void printGradient(int label, ConstVecView g, int n) {
    writeValueLines(listing(), I(label, 3), X(3), g, n, 9, 4);
}

// The geometry entry of variable i as the variables hold it, after an evaluation displaced it.
void putBack(ConstVecView x, int i) {
    const GeovarRecord& var = GEOVAR;
    GEOM.geometry(var.variableLocation(2, i), var.variableLocation(1, i)) = x(i);
    if (GEOSYM.dependencyCount != 0) SYMTRY();
}

[[noreturn]] void outOfTime(VecView x, int i, double finalHeat);

// Row i from the gradients at variable i raised (and, two-sided, lowered) by DISPLACEMENT; the
// time of each variable is charged, and a variable that would not fit ends the run after a dump.
void finiteDifferences(VecView x, int option, int n, int start, double finalHeat) {
    GethesState& s = state;
    const OptefRecord& ef = OPTEF;
    TimdmpRecord& time = TIMDMP;
    MatView H(NLLCOM.workMatrix1);
    VecView gPlus(SIGMA2.searchNextGradient);
    VecView gMinus(SIGMA2.searchMinimumGradient);
    ConstVecView gradient(GRADNT.gradient);
    if (option == 1) heading("HESSIAN CALCULATED NUMERICALLY");
    if (option == 3) heading("HESSIAN CALCULATED DOUBLE NUMERICALLY");
    if (ef.printLevel >= 5) printGradient(0, gradient, n);
    double t0 = SECOND();
    const double loopStart = t0;
    for (int i = start; i <= n; ++i) {
        // Deliberate: the variable gets back its exact value, not x + 0.001 - 0.001.
        const double xi = x(i);
        x(i) = xi + DISPLACEMENT;
        optimiserEnergy(x, true, s.scratchHeat, true, gPlus, true);
        if (ef.printLevel >= 5) printGradient(i, gPlus, n);
        x(i) = xi;
        if (option == 3) {
            x(i) = xi - DISPLACEMENT;
            optimiserEnergy(x, true, s.scratchHeat, true, gMinus, true);
            if (ef.printLevel >= 5) printGradient(-i, gMinus, n);
            x(i) = xi;
            for (int j = 1; j <= n; ++j) H(i, j) = (gPlus(j) - gMinus(j)) / (2.0 * DISPLACEMENT);
        } else {
            for (int j = 1; j <= n; ++j) H(i, j) = (gPlus(j) - gradient(j)) / DISPLACEMENT;
        }
        const double now = SECOND();
        const double dt = now - t0;
        time.timeLeft -= dt;
        t0 = now;
        // Deliberate: no time left at all stops too, also when the clock has not moved.
        if (2.0 * dt > time.timeLeft || time.timeLeft <= 0.0) outOfTime(x, i, finalHeat);
    }
    if (n >= 1) putBack(x, n);
    // The cycle timing of EF charges this time again.
    time.timeLeft += t0 - loopStart;
}

// The dump with its report; a restart goes on from variable i (computed again).
void outOfTime(VecView x, int i, double finalHeat) {
    GethesState& s = state;
    NllcomRecord& work = NLLCOM;
    TextFile& out = listing();
    // Deliberate: the dump's report prints the geometry of the undisplaced variables.
    putBack(x, i);
    out.line(" NOT ENOUGH TIME TO COMPLETE HESSIAN");
    out.line(" STOPPING IN HESSIAN AT COORDINATE:" + I(i, 4));
    s.dumpWords(EF_DUMP_WORDS) = 1;
    double cpuTime = SECOND() - TIMEX.restartTimeOffset;
    double heat = finalHeat;
    int pointIndex = i;
    int stepNumber = OPTEF.stepCount;
    EFSAV(cpuTime, work.workMatrix1, heat, GRADNT.gradient, x, work.workMatrix3, pointIndex, stepNumber,
          work.workMatrix2, s.dumpWords);
    // Deliberate: an orderly end after the time limit, not an error.
    stopRun(STATUS_NORMAL);
}

void symmetrise(MatView H, int n) {
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) {
            const double mean = 0.5 * (H(i, j) + H(j, i));
            H(i, j) = mean;
            H(j, i) = mean;
        }
}

}  // namespace

}  // namespace quorb

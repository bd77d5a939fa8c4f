// MECI: the multi-electron configuration interaction over a few active M.O.s near the frontier
// of the converged SCF; returns the energy of the selected state relative to the SCF reference.
// PERM: the occupation patterns of one spin.
// Owns CIBITS (first three members), BASEOC, MICROS, NALMAT, CIVECT, RJKS; writes SPQR, WORK2
// (C.I. view), WORK3 (the half-transformed integrals of IJKL), XYIJKL. Reads MOLKST, KEYWRD,
// NUMCAL, LAST and the deck copy (unit 5, for "MICROS").
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ci.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/ci_records.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"

namespace quorb {

namespace {

// Sets up and solves a configuration interaction problem over the active orbitals, then picks one
// state by root number and, if asked, by spin. The first call of a job turns the keywords into
// settings held in the file-wide state and in the common records, and later calls of that job
// reuse them. Each call then runs in a fixed order: integrals, energies stripped of their
// mean-field part, microstates, diagonal, truncation, matrix, eigenvectors, selection. The helpers
// pass data through the common records, so a step may be moved only if the records it reads are
// already filled.
constexpr int MAX_MICROSTATE_SEARCH_LINES = 1000;
constexpr int MULTIPLICITY_COUNTERS = 9;

// Settings and scratch space shared by the functions below. prepareJob replaces the whole object
// at the start of a job, so nothing except the job mark carries over from one job to the next.
struct State {
    // per job
    JobMark job;
    // Stays true until readMicrostates has taken the microstates from the deck, which keeps a
    // later call of the same job from reading further lines.
    bool firstCall = true;
    int root = 1;
    // Number of alpha electrons beyond the most balanced split; generateMicrostates adds it to (N
    // + 1) / 2.
    int spinExcess = 0;
    double targetS2 = -0.5;  // -0.5: no spin required
    // Twice the sum of the per-spin occupancies, so it can be fractional when the partly filled
    // levels hold a fractional number of electrons. The integer below is its nearest whole number
    // and is what the microstates are built from.
    double activeElectrons = 0.0;
    int activeElectronCount = 0;
    bool geoOk = false, esr = false, meci = false, debugMeci = false, large = false;
    int limit = MAX_CI_CONFIGURATIONS;
    // work of one call
    Vec<double, MAX_ACTIVE_ORBITALS> activeEnergies;
    Vec<double, MAX_ACTIVE_ORBITALS + 1> factorial;  // 0! .. 8! at factorial(k + 1)
    // Diagonal part of the spin expectation value for each microstate, filled by MECI after
    // truncation and weighted by the squared C.I. coefficients in selectState.
    Vec<double, MAX_CI_CONFIGURATIONS> spinTerm;
    // Occupation patterns of one spin, one per column, as PERM writes them; generateMicrostates
    // pairs each alpha column with each beta column.
    Mat<int, MAX_ACTIVE_ORBITALS, MAX_OCCUPATION_PATTERNS> alphaPatterns, betaPatterns;
};
State state;

// Print switches worked out afresh on each call, because they depend on the stage the calculation
// has reached as well as on the keywords.
struct Printing {
    bool full = false, large = false, esr = false;
};

// Indexed from zero by multiplicity minus one, so a doublet is entry 1. The names are padded to
// equal width to keep the columns of the state table aligned.
const char* const MULTIPLICITY_NAME[MULTIPLICITY_COUNTERS] = {"SINGLET ", "DOUBLET ", "TRIPLET ", "QUARTET ",
                                                              "QUINTET ", "SEXTET  ", "SEPTET  ",
                                                              // Choice: names for 8 and 9 as well.
                                                              "OCTET   ", "NONET   "};

void prepareJob();
void printValues(ConstVecView values, int count, int perLine, int w, int d);
void checkDegenerateFrontier(ConstVecView eigs);
void printLargeEigenvectors(ConstMatView coefficients);
void printIntegralTables();
void readMicrostates(const Printing& print);
void generateMicrostates(const Printing& print);
double referenceEnergy(ConstVecView e);
void truncateConfigurations(int& count);
void printConfigurations();
int selectState(const Printing& print, int s, double& energy);
void printEsr(ConstMatView coefficients, int s);
double binomial(int n, int k);
// Views of one microstate cut to the active orbitals in use; the columns of MICROS have room for
// the largest active space.
ConstIntView alphaOf(int cf) { return ConstIntView(MICROS.alphaOccupation.column(cf), CIBITS.activeOrbitalCount); }
ConstIntView betaOf(int cf) { return ConstIntView(MICROS.betaOccupation.column(cf), CIBITS.activeOrbitalCount); }

}  // namespace

// Returns the energy of the selected state and leaves its C.I. coefficients in CIVECT. The orbital
// energies are copied before they are changed, so the caller's eigs keep their SCF values. The
// active window starts at column core + 1 of the coefficients.
double MECI(VecView eigs, MatView coefficients) {
    const MolkstRecord& mol = MOLKST;
    const LastRecord& last = LAST;
    CibitsRecord& ci = CIBITS;
    const BaseocRecord& base = BASEOC;
    RjksRecord& rjks = RJKS;
    NalmatRecord& nal = NALMAT;
    CivectRecord& vec = CIVECT;
    const XyijklRecord& xy = XYIJKL;
    if (state.job.firstInJob()) prepareJob();
    TextFile& out = listing();
    const int n = mol.systemOrbitalCount;
    const int a = ci.activeOrbitalCount;
    const int core = ci.coreOrbitalCount;

    // 1. What to print.
    Printing print;
    // The detailed print needs the MECI keyword as well as the right stage or DEBUG, while the ESR
    // print depends on its own keyword and the stage alone.
    print.full = state.meci && (last.finalCalculation == 3 || state.debugMeci);
    print.large = print.full && state.large;
    print.esr = state.esr && last.finalCalculation == 3;

    // 2. Working copy of the active M.O. energies.
    for (int i = 1; i <= a; ++i) state.activeEnergies(i) = eigs(core + i);
    if (print.large) {
        out.line("  INITIAL EIGENVALUES");
        printValues(ConstVecView(state.activeEnergies.data, a), a, 5, 12, 6);
        out.line("");
        out.line("");
        out.line(X(10) + "NUMBER OF ELECTRONS IN C.I. =" + F(state.activeElectrons, 5, 1));
    }

    // 3. A degenerate pair split by the edge of the active space gives unreproducible energies.
    if (!state.geoOk && core > 0) checkDegenerateFrontier(eigs);

    // 4.-5. Integrals over the active M.O.s; the half-transformed list stays in WORK3.
    if (print.large) printLargeEigenvectors(coefficients);
    // The first view starts at the first active orbital and the second spans all orbitals; both
    // keep the caller's leading dimension, since they look into the same coefficient array.
    if (a > 0)
        IJKL(ConstMatView(coefficients.column(core + 1), coefficients.ld), ConstMatView(coefficients.ptr(), coefficients.ld),
             core, a, WORK3.view());

    // 6. Coulomb and exchange integrals.
    for (int i = 1; i <= a; ++i)
        for (int j = 1; j <= a; ++j) {
            // With i and j each repeated, xy(i, i, j, j) is the Coulomb integral J; xy(i, j, i, j)
            // in the next line is the exchange integral K.
            rjks.activeCoulomb(i, j) = xy(i, i, j, j);
            // This array holds J - K and not K itself. Code that needs K must take the difference
            // again, as printIntegralTables does.
            rjks.activeExchange(i, j) = xy(i, i, j, j) - xy(i, j, i, j);
        }

    // 7. Remove the interaction with the active electrons of the reference: e' = e - sum o (2J - K).
    for (int i = 1; i <= a; ++i) {
        double x = 0.0;
        // Adding J to the stored J - K gives 2J - K. For a single active orbital with occupancy 1,
        // J equals K, so the energy falls by exactly one J.
        for (int j = 1; j <= a; ++j)
            x += base.activeOccupancy(j) * (rjks.activeCoulomb(i, j) + rjks.activeExchange(i, j));
        state.activeEnergies(i) -= x;
    }
    if (print.large) printIntegralTables();

    // 8. Microstates.
    if (keyword("MICROS")) {
        // The deck is read once per job. Later calls keep the microstates in MICROS as the
        // previous call left them, including any reduction made by truncateConfigurations.
        if (state.firstCall) readMicrostates(print);
    } else {
        // The full set is rebuilt on each call, because truncation compacts MICROS in place and
        // the lowest microstates at one geometry need not be the lowest at the next.
        generateMicrostates(print);
    }

    // 9.-10. Diagonal energies relative to the SCF reference.
    const double G = referenceEnergy(ConstVecView(state.activeEnergies.data, a));
    VecView diagonal = ciDiagonal();
    int count = ci.configurationCount;
    // Subtracting G puts every diagonal element on the scale of the SCF reference. The same
    // constant comes off each one, so the eigenvectors are unaffected and the eigenvalues are
    // already relative energies.
    for (int cf = 1; cf <= count; ++cf)
        diagonal(cf) = DIAGI(alphaOf(cf), betaOf(cf), ConstVecView(state.activeEnergies.data, a),
                            ConstVecView(xy.activeIntegrals.data, ACTIVE_INTEGRAL_COUNT), a) -
                      G;

    // 11. Keep the configurations of lowest diagonal energy.
    truncateConfigurations(count);
    // The helpers that print and select read the count from the record, so it must be updated here
    // before any of them runs. The alpha counts and spin terms are also filled after this point,
    // because truncation moves microstates to new columns without moving those arrays.
    ci.configurationCount = count;

    // 12. Alpha counts and spin terms.
    for (int cf = 1; cf <= count; ++cf) {
        int alpha = 0, paired = 0;
        for (int k = 1; k <= a; ++k) {
            alpha += MICROS.alphaOccupation(k, cf);
            // A doubly occupied orbital has its two spins coupled to zero, so it must be counted
            // apart from the singly occupied ones.
            if (MICROS.alphaOccupation(k, cf) == 1 && MICROS.betaOccupation(k, cf) == 1) ++paired;
        }
        nal.alphaElectronsInConfiguration(cf) = alpha;
        // Equals the beta count minus the alpha count, which is minus twice the spin component of
        // the microstate.
        const double excess = state.activeElectrons - 2.0 * alpha;
        // selectState uses this as N/2 - term/4. One alpha electron gives term -1 and S**2 = 0.75;
        // one doubly occupied orbital gives term 4 and S**2 = 0; two alpha electrons in different
        // orbitals give term -4 and S**2 = 2.
        state.spinTerm(cf) = 4.0 * paired - excess * excess;
    }

    // 13. Enough configurations for the root?
    if (count < state.root)
        stopWithLines({"", "", X(10) + "C.I. IS OF SIZE LESS THAN ROOT SPECIFIED",
                       X(10) + "MODIFY SIZE OF C.I. OR ROOT NUMBER",
                       " SIZE OF C.I.:" + I(count, 4) + " ROOT REQUIRED:" + I(state.root, 4)});

    // 14.-15. The C.I. matrix.
    if (print.full) printConfigurations();
    // Packed storage of one triangle: count * (count + 1) / 2 elements, so three configurations
    // need six.
    PackedView matrix = ciMatrix();
    MECIH(ConstVecView(diagonal.ptr(), count), matrix, a, count);
    if (print.large) {
        out.line("");
        out.line("");
        out.line(" C.I. MATRIX");
        VECPRT(ConstPackedView(matrix.ptr(), count * (count + 1) / 2), -count);
    } else if (print.full) {
        out.line("");
        out.line("");
        out.line(" DIAGONAL OF C.I. MATRIX");
        printValues(ConstVecView(diagonal.ptr(), count), count, 5, 13, 6);
    }

    // 16. The lowest root + 10 states.
    const int s = std::min(state.root + 10, count);
    VecView eigenvalues = ciEigenvalues();
    // The columns are packed with count as their leading dimension. selectState and printEsr build
    // their own views of this storage and must use the same count, or they would read mixed
    // columns.
    MatView eigenvectors(vec.ciEigenvectors.data, count, MAX_CI_CONFIGURATIONS);
    // Just the lowest s states are requested. The size check above guarantees s >= root, so the
    // state read for a plain root is among them; the ten extra states give a spin search room to
    // pass over states of other multiplicities.
    HQRII(PackedView(matrix.ptr(), count * (count + 1) / 2), count, s, eigenvalues, eigenvectors);

    // 17.-20. Spin of each state and the state selected.
    double energy = 0.0;
    // With no spin required the root is simply a position in the energy order. Otherwise energy
    // and state vector wait for selectState, which counts matching states alone.
    if (state.targetS2 < -0.1) {
        energy = eigenvalues(state.root);
        for (int cf = 1; cf <= count; ++cf) vec.stateVector(cf) = eigenvectors(cf, state.root);
    }
    if (print.large) {
        out.line("");
        out.line("");
        out.line(X(20) + "STATE VECTORS");
        out.line("");
        out.line("");
        MATOUT(ConstMatView(eigenvectors.ptr(), count), ConstVecView(eigenvalues.ptr(), count), std::min(s, n),
               -std::min(count, n), count);
    }
    // Called even when the state is already chosen, since it also prints the spin table. In that
    // case it leaves energy and the state vector as they are.
    selectState(print, s, energy);

    // 21. ESR print.
    if (print.esr) printEsr(ConstMatView(coefficients.ptr(), coefficients.ld), s);
    return energy;
}

// Writes each way of placing the electrons in the orbitals as a column of zeros and ones. Two
// electrons in four orbitals give {1,2}, {1,3}, {1,4}, {2,3}, {2,4}, {3,4}. The number of orbitals
// must not exceed MAX_ACTIVE_ORBITALS, the size of the position table.
void PERM(BasicMatView<int> pattern, int electrons, int orbitals, int ld, int& count) {
    (void)ld;  // the view carries the leading dimension
    // Set first so that the early returns report zero patterns; MECI then stops through its check
    // of the C.I. size against the root.
    count = 0;
    if (electrons > orbitals) {
        listing().line(" NUMBER OF PARTICLES," + I(electrons, 3) + " GREATER THAN NO. " + "OF STATES," + I(orbitals, 3));
        return;
    }
    // Zero electrons is a valid case and passes on: it yields one pattern of zeros, needed for
    // example when all active electrons are alpha.
    if (electrons < 0) return;
    // A negative column count marks a view that does not know its width, and the common limit is
    // used instead.
    const int capacity = pattern.cols < 0 ? MAX_OCCUPATION_PATTERNS : pattern.cols;
    // Positions of the electrons, lowest first; the lowest varies slowest.
    int position[MAX_ACTIVE_ORBITALS + 1];
    for (int e = 1; e <= electrons; ++e) position[e] = e;
    while (true) {
        // Tested before a pattern is written, so a set that exactly fills the array ends normally;
        // the message appears when one more pattern is due. The patterns written so far stay valid
        // and counted.
        if (count == capacity) {
            listing().line(" NUMBER OF PERMUTATIONS TOO GREAT, LIMIT" + I(capacity, 3));
            return;
        }
        ++count;
        for (int r = 1; r <= orbitals; ++r) pattern(r, count) = 0;
        for (int e = 1; e <= electrons; ++e) pattern(position[e], count) = 1;
        // Next set: raise the last position that can still move, and pack the later ones after it.
        int e = electrons;
        while (e >= 1 && position[e] == orbitals - electrons + e) --e;
        // Every electron stands at its highest allowed position, so the last pattern has been
        // written. With no electrons this is reached after the single empty pattern.
        if (e < 1) return;
        // From {1,4} in four orbitals the second electron cannot move, so the first goes to 2 and
        // the second is packed to 3, giving {2,3}. Packing keeps the positions rising and leaves
        // no set out.
        position[e] += 1;
        for (int later = e + 1; later <= electrons; ++later) position[later] = position[later - 1] + 1;
    }
}

namespace {

// Once per job: the active space, the reference occupancy, the root and the spin wanted.
void prepareJob() {
    const MolkstRecord& mol = MOLKST;
    CibitsRecord& ci = CIBITS;
    BaseocRecord& base = BASEOC;
    const JobMark job = state.job;  // the renewal keeps the mark of this job
    state = State{};
    state.job = job;
    state.firstCall = true;
    state.limit = MAX_CI_CONFIGURATIONS;
    state.factorial(1) = 1.0;
    // factorial(k + 1) holds k!, which lets the one-based array include 0!. binomial relies on
    // this table, so it must be filled before any microstates are generated.
    for (int k = 1; k <= MAX_ACTIVE_ORBITALS; ++k) state.factorial(k + 1) = state.factorial(k) * k;
    state.geoOk = keyword("GEO-OK");
    state.esr = keyword("ESR");
    state.meci = keyword("MECI");
    state.large = keyword("LARGE");
    state.debugMeci = keyword("DEBUG") && state.meci;

    const std::string_view kw = KEYWRD.keywords.view();
    const int n = mol.systemOrbitalCount;
    const int c = mol.doublyOccupiedLevels;
    const int o = mol.filledPlusPartlyFilledLevels;
    const double fOcc = mol.partlyFilledOccupancy;

    // Active M.O. count and, with "C.I.=(", the doubly occupied M.O.s in it.
    int a = 0, m = 0;
    bool mGiven = false;
    if (keyword("C.I.=(")) {
        const int at = keywordAt("C.I.=(");
        // The offsets assume a one-digit orbital count. In C.I.=(3,2) the search for the second
        // number starts at the comma and finds 2, while the one for the first starts at the
        // bracket and finds 3.
        m = truncateToInt(READA(kw, at + 7));
        a = truncateToInt(READA(kw, at + 5));
        mGiven = true;
    } else if (keyword("C.I.=")) {
        a = truncateToInt(READA(kw, keywordAt("C.I.=") + 5));
    } else {
        // Without a C.I. keyword the active space is just the partly filled levels.
        a = o - c;
    }

    // Root.
    state.root = 1;
    if (keyword("EXCI")) state.root = 2;
    // Read after EXCI, so an explicit root replaces the 2 which that keyword sets.
    if (keyword("ROOT")) state.root = truncateToInt(READA(kw, keywordAt("ROOT")));
    if (state.root < 1)
        stopWithLines({"", X(10) + "THE ROOT OF THE C.I. MUST BE 1 OR MORE, ROOT REQUIRED:" + I(state.root, 4)});

    // First M.O. of the window.
    int f = 0;
    if (mGiven) {
        // Places m doubly occupied levels at the bottom of the window: with c = 5 and m = 2 it
        // starts at orbital 4.
        f = c - m + 1;
        // Levels counted as partly filled but holding two electrons are in fact full, so the
        // window moves up by one: the example above then starts at 5.
        if (fOcc > 1.99) f += 1;
    } else {
        // Centres the window on the frontier and keeps it within the orbitals. With c = o = 5, two
        // active orbitals give 5 and 6, and three give 4, 5 and 6; one partly filled level with c
        // = 5 and o = 6 gives orbital 6 for a window of one.
        f = std::max(1, std::min(n - a + 1, (c + o + 1) / 2 - (a - 1) / 2));
    }
    // The window must hold the partly filled levels and lie within the M.O.s, or the occupancy
    // below would run past the active M.O.s.
    if (a < 0 || a > MAX_ACTIVE_ORBITALS || f < 1 || f + a - 1 > n)
        stopWithLines({"", X(10) + "C.I. ACTIVE SPACE NOT POSSIBLE:" + I(a, 4) + " M.O.S FROM M.O." + I(f, 4),
                       X(10) + "AT MOST" + I(MAX_ACTIVE_ORBITALS, 2) + " ACTIVE M.O.S, WITHIN THE" + I(n, 4) +
                           " M.O.S OF THE SYSTEM"});
    // The first test demands that no partly filled level lies below the window, the second that
    // none lies above it. Together they make the three loops below fill exactly a entries.
    if (f > c + 1 || f + a - 1 < o)
        stopWithLines({" NUMBER OF OPEN-SHELLS ALLOWED IN C.I. ISLESS ", "    THAN THAT SPECIFIED BY OTHER KEYWORDS"});
    ci.activeOrbitalCount = a;

    // Reference occupancy of the active M.O.s, per spin.
    int k = 0;
    for (int i = f; i <= c; ++i) base.activeOccupancy(++k) = 1.0;
    // Half the level's electrons go to each spin. With c = 5, o = 6, one electron in the open
    // level and a window of 5 to 7, the occupancies are 1, 0.5 and 0.
    for (int i = c + 1; i <= o; ++i) base.activeOccupancy(++k) = 0.5 * fOcc;
    for (int i = o + 1; i <= f + a - 1; ++i) base.activeOccupancy(++k) = 0.0;
    // Clears the rest of the record, which would otherwise keep values from a job with a larger
    // active space.
    for (int i = k + 1; i <= MAX_ACTIVE_ORBITALS; ++i) base.activeOccupancy(i) = 0.0;

    // Spin wanted.
    const bool singlet = keyword("SING") || keyword("EXCI") || keyword("BIRAD");
    if (keyword(" MS")) {
        // The small factor lifts a value that was read slightly under a whole number, so that
        // truncation does not lose one. A half-integer drops its half: 1.5 gives 1, and for an odd
        // electron count the spin component is again 1.5.
        state.spinExcess = truncateToInt(READA(kw, keywordAt(" MS")) * 1.0001);
    } else {
        state.spinExcess = 0;
        // One extra alpha electron serves both cases: four electrons split 3 and 1 for a triplet
        // component of 1, three split 3 and 0 for a quartet component of 1.5.
        if (keyword("TRIP") || keyword("QUAR")) state.spinExcess = 1;
        if (keyword("QUIN") || keyword("SEXT")) state.spinExcess = 2;
    }
    state.targetS2 = -0.5;
    // The targets are S(S + 1), for instance 0.75 for S = 1/2 and 2 for S = 1. Later keywords
    // overwrite earlier ones, so a multiplicity named together with EXCI replaces the singlet.
    if (singlet) state.targetS2 = 0.0;
    if (keyword("DOUB")) state.targetS2 = 0.75;
    if (keyword("TRIP")) state.targetS2 = 2.0;
    if (keyword("QUAR")) state.targetS2 = 3.75;
    if (keyword("QUIN")) state.targetS2 = 6.0;
    if (keyword("SEXT")) state.targetS2 = 8.75;

    // Active electrons and the M.O.s below them.
    double sum = 0.0;
    for (int i = 1; i <= a; ++i) sum += base.activeOccupancy(i);
    state.activeElectrons = 2.0 * sum;
    state.activeElectronCount = truncateToInt(state.activeElectrons + 0.5);
    // Fixes where the window lies for the rest of the file, since f is not kept. With 11 electrons
    // and 3 of them active, (11 - 3 + 1) / 2 = 4 core orbitals, so the window starts at orbital 5.
    // Adding one rounds an odd remainder up.
    ci.coreOrbitalCount = (mol.electronCount - state.activeElectronCount + 1) / 2;
}

// A line is written when it is full or the values end, so seven values at five per line give lines
// of five and two. A count of zero writes nothing.
void printValues(ConstVecView values, int count, int perLine, int w, int d) {
    std::string line;
    for (int i = 1; i <= count; ++i) {
        line += F(values(i), w, d);
        if (i % perLine == 0 || i == count) {
            listing().line(line);
            line.clear();
        }
    }
}

// Compares the orbitals on either side of the lower and the upper edge of the window and stops the
// job if a pair lies within 0.1. The caller must ensure at least one core orbital, because
// eigs(core) is read without a test.
void checkDegenerateFrontier(ConstVecView eigs) {
    const int n = MOLKST.systemOrbitalCount;
    const int core = CIBITS.coreOrbitalCount;
    const int a = CIBITS.activeOrbitalCount;
    bool degenerate = core + 1 <= n && std::abs(eigs(core + 1) - eigs(core)) < 0.1;
    // The upper edge is compared only when an orbital exists above the window.
    if (core + a + 1 <= n && core + a >= 1 && std::abs(eigs(core + a + 1) - eigs(core + a)) < 0.1) degenerate = true;
    if (!degenerate) return;
    stopWithLines({"", "", "", X(10) + "DEGENERATE ENERGY LEVELS DETECTED IN MECI",
                   X(10) + "SOME OF THESE LEVELS WOULD BE TREATED BY MECI,",
                   X(10) + "WHILE OTHERS WOULD NOT.  THIS WOULD RESULT IN", X(10) + "NON-REPRODUCIBLE ELECTRONIC ENERGIES.",
                   X(10) + "  JOB STOPPED.  TO CONTINUE, SPECIFY \"GEO-OK\""});
}

// Prints one basis function after another, each with its coefficients in the active orbitals,
// broken after six values so that eight orbitals take two lines.
void printLargeEigenvectors(ConstMatView coefficients) {
    TextFile& out = listing();
    const int n = MOLKST.systemOrbitalCount;
    const int core = CIBITS.coreOrbitalCount;
    const int a = CIBITS.activeOrbitalCount;
    out.line("");
    out.line("");
    out.line(X(10) + "EIGENVECTORS");
    out.line("");
    for (int mu = 1; mu <= n; ++mu) {
        std::string line;
        for (int i = 1; i <= a; ++i) {
            line += F(coefficients(mu, core + i), 12, 6);
            if (i % 6 == 0 || i == a) {
                out.line(line);
                line.clear();
            }
        }
    }
}

void printIntegralTables() {
    TextFile& out = listing();
    const RjksRecord& rjks = RJKS;
    const int a = CIBITS.activeOrbitalCount;
    out.line("");
    out.line(X(5) + "EIGENVALUES AFTER REMOVAL OF INTER-ELECTRONIC INTERACTIONS");
    out.line("");
    printValues(ConstVecView(state.activeEnergies.data, a), a, 6, 12, 6);
    for (int table = 1; table <= 2; ++table) {
        out.line("");
        out.line("");
        out.line("");
        out.line(X(10) + (table == 1 ? "TWO-ELECTRON J-INTEGRALS" : "TWO-ELECTRON K-INTEGRALS"));
        out.line("");
        for (int i = 1; i <= a; ++i) {
            std::string line;
            for (int j = 1; j <= a; ++j) {
                // Recovers K from the stored difference: J - (J - K).
                const double v = table == 1 ? rjks.activeCoulomb(i, j) : rjks.activeCoulomb(i, j) - rjks.activeExchange(i, j);
                line += F(v, 10, 4);
            }
            out.line(line);
        }
    }
}

// Microstates from the deck: the lines after the second line that contains "MICRO".
void readMicrostates(const Printing& print) {
    CibitsRecord& ci = CIBITS;
    MicrosRecord& mic = MICROS;
    TextFile& out = listing();
    const int a = ci.activeOrbitalCount;
    // The number follows the keyword itself and says how many lines are taken from the deck; it is
    // checked before any column of MICROS is written.
    const int count = truncateToInt(READA(KEYWRD.keywords.view(), keywordAt("MICROS")));
    if (count < 1 || count > MAX_MICROSTATES)
        stopWithLines({"", X(10) + "NUMBER OF MICROSTATES" + I(count, 6) + " NOT ALLOWED: 1 TO" + I(MAX_MICROSTATES, 5)});
    if (print.full) out.line("    MICROSTATES READ IN");

    // Choice: the microstates are the lines after the first line holding "MICRO" that follows
    // what the job reader has read so far (the job's keyword line is behind it), and the deck
    // is left after the last microstate, so that the next job is read from there. Searching
    // from the first line of the deck would find the microstates of an earlier job.
    TextFile& deck = unit(DECK_UNIT);
    std::string text;
    bool found = false;
    // Reaching the end of the data and running out of tries both leave found false and end in the
    // same message.
    for (int tries = 1; tries <= MAX_MICROSTATE_SEARCH_LINES && deck.readLine(text); ++tries) {
        if (text.find("MICRO") != std::string::npos) {
            found = true;
            break;
        }
    }
    if (!found) stopWithLines({"", X(10) + "THE LINES OF THE MICROSTATES (\"MICROS\") WERE NOT FOUND IN THE DATA"});
    for (int cf = 1; cf <= count; ++cf) {
        if (!deck.readLine(text))
            stopWithLines({"", X(10) + "ONLY" + I(cf - 1, 5) + " OF THE" + I(count, 5) + " MICROSTATES WERE FOUND IN THE DATA"});
        // Leading blanks or text without these digits are skipped. From here the line is read by
        // position: a alpha digits, then directly a beta digits. With two active orbitals, 1010
        // puts a pair in the first.
        const size_t start = text.find_first_of("01");
        if (start == std::string::npos)
            stopWithLines({"", X(10) + "MICROSTATE" + I(cf, 5) + " HOLDS NO OCCUPATIONS (0 OR 1)"});
        // A character other than 1, or a position beyond the end of the line, counts as an empty
        // orbital.
        auto digit = [&](size_t at) { return (at < text.size() && text[at] == '1') ? 1 : 0; };
        int electrons = 0;
        for (int k = 1; k <= a; ++k) {
            mic.alphaOccupation(k, cf) = digit(start + k - 1);
            mic.betaOccupation(k, cf) = digit(start + a + k - 1);
            electrons += mic.alphaOccupation(k, cf) + mic.betaOccupation(k, cf);
        }
        if (print.full) {
            std::string line;
            for (int k = 1; k <= a; ++k) line += I(mic.alphaOccupation(k, cf), 6);
            for (int k = 1; k <= a; ++k) line += I(mic.betaOccupation(k, cf), 6);
            out.line(line);
        }
        // The occupations given take precedence over the count derived from the SCF. The spin
        // terms and S**2 use the new number, while the reference energy still rests on the SCF
        // occupancies.
        if (electrons != state.activeElectronCount) {
            state.activeElectronCount = electrons;
            state.activeElectrons = electrons;
            out.line("");
            out.line("NUMBER OF ELECTRONS IN C.I. REDEFINED TO:" + I(electrons, 4));
            out.line("");
        }
    }
    ci.configurationCount = count;
    state.firstCall = false;
}

// Every distribution of the active electrons with the spin component asked for.
void generateMicrostates(const Printing& print) {
    CibitsRecord& ci = CIBITS;
    MicrosRecord& mic = MICROS;
    TextFile& out = listing();
    const int a = ci.activeOrbitalCount;
    const int N = state.activeElectronCount;
    // Integer division gives an odd electron to alpha: N = 3 without excess gives 2 alpha and 1
    // beta.
    const int nalpha = (N + 1) / 2 + state.spinExcess;
    const int nbeta = N - nalpha;
    if (print.full) out.line(X(10) + "COMPONENT OF SPIN  = " + F((nalpha - nbeta) / 2.0, 4, 1));
    // Catches an excess larger than the electrons allow: N = 2 with an excess of 2 gives 3 alpha
    // and -1 beta. Too many alpha electrons for the orbitals is left to PERM, which then returns
    // no pattern.
    if (static_cast<long long>(nalpha) * nbeta < 0) stopWithLines({"", X(10) + "IMPOSSIBLE VALUE OF DELTA S"});
    if (print.full) {
        const double number = binomial(a, nalpha) * binomial(a, nbeta);
        out.line("");
        out.line("");
        out.line(X(10) + " NO OF CONFIGURATIONS CONSIDERED = " + I(roundToInt(number), 4));
    }
    int alphaCount = 0, betaCount = 0;
    PERM(BasicMatView<int>(state.alphaPatterns), nalpha, a, MAX_ACTIVE_ORBITALS, alphaCount);
    PERM(BasicMatView<int>(state.betaPatterns), nbeta, a, MAX_ACTIVE_ORBITALS, betaCount);
    int cf = 0;
    for (int i = 1; i <= alphaCount; ++i)
        for (int j = 1; j <= betaCount; ++j) {
            // Beta patterns vary fastest. Two electrons in two orbitals with one of each spin give
            // 2 x 2 = 4 microstates, and microstate 3 combines the second alpha pattern with the
            // first beta pattern.
            ++cf;
            for (int k = 1; k <= a; ++k) {
                mic.alphaOccupation(k, cf) = state.alphaPatterns(k, i);
                mic.betaOccupation(k, cf) = state.betaPatterns(k, j);
            }
        }
    ci.configurationCount = cf;
}

// Energy of the SCF occupation of the active M.O.s, with the energies e'.
double referenceEnergy(ConstVecView e) {
    const BaseocRecord& base = BASEOC;
    const XyijklRecord& xy = XYIJKL;
    const int a = CIBITS.activeOrbitalCount;
    double G = 0.0;
    for (int i = 1; i <= a; ++i) {
        const double oi = base.activeOccupancy(i);
        // The one-orbital term: at occupancy 1 it is 2e' + J for the pair, at occupancy 0.5 it is
        // e' + J/4.
        G += 2.0 * e(i) * oi + xy(i, i, i, i) * oi * oi;
        for (int j = i + 1; j <= a; ++j)
            G += 2.0 * oi * base.activeOccupancy(j) * (2.0 * xy(i, i, j, j) - xy(i, j, i, j));
    }
    return G;
}

// Drops the microstate of highest diagonal energy (the first of equal ones) until the limit is
// reached; the microstates kept stay in their order. Done in one pass: the order of removal is
// the order of falling energy, earlier first among equal energies.
void truncateConfigurations(int& count) {
    if (count <= state.limit) return;
    MicrosRecord& mic = MICROS;
    VecView diagonal = ciDiagonal();
    std::vector<int> order(count);
    for (int cf = 1; cf <= count; ++cf) order[cf - 1] = cf;
    // Stability keeps equal energies in their original order, so the earlier one is dropped first.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return diagonal(x) > diagonal(y); });
    std::vector<bool> dropped(count + 1, false);
    // With a limit of 3 and energies 5, 7, 7, 2, 6, microstates 2 and 3 are marked and the
    // remaining energies are 5, 2, 6.
    for (int k = 0; k < count - state.limit; ++k) dropped[order[k]] = true;
    int kept = 0;
    for (int cf = 1; cf <= count; ++cf) {
        if (dropped[cf]) continue;
        ++kept;
        // Compaction in place works because kept never exceeds cf, so no column is overwritten
        // before it has been read.
        diagonal(kept) = diagonal(cf);
        for (int k = 1; k <= MAX_ACTIVE_ORBITALS; ++k) {
            mic.alphaOccupation(k, kept) = mic.alphaOccupation(k, cf);
            mic.betaOccupation(k, kept) = mic.betaOccupation(k, cf);
        }
    }
    count = kept;
}

// Each configuration takes two lines, alpha occupations above and beta below, under the orbital
// numbers counted from the bottom of the whole system.
void printConfigurations() {
    TextFile& out = listing();
    const CibitsRecord& ci = CIBITS;
    const int a = ci.activeOrbitalCount;
    const VecView diagonal = ciDiagonal();
    out.line("");
    out.line(" CONFIGURATIONS CONSIDERED IN C.I.      ");
    std::string numbers = " M.O. NUMBER :      ";
    for (int i = 1; i <= a; ++i) numbers += I(ci.coreOrbitalCount + i, 4);
    out.line(numbers);
    out.line("          ENERGY");
    for (int cf = 1; cf <= ci.configurationCount; ++cf) {
        std::string first = X(10) + I(cf, 4) + X(6);
        std::string second = X(6) + F(diagonal(cf), 10, 4) + X(4);
        for (int k = 1; k <= a; ++k) {
            first += I(MICROS.alphaOccupation(k, cf), 4);
            second += I(MICROS.betaOccupation(k, cf), 4);
        }
        out.line("");
        out.line(first);
        out.line(second);
    }
}

// S**2 of the lowest s states; with a spin wanted, the root-th state of that spin is selected.
int selectState(const Printing& print, int s, double& energy) {
    TextFile& out = listing();
    const CibitsRecord& ci = CIBITS;
    const SpqrRecord& spqr = SPQR;
    CivectRecord& vec = CIVECT;
    const int count = ci.configurationCount;
    const VecView eigenvalues = ciEigenvalues();
    const MatView eigenvectors(vec.ciEigenvectors.data, count, MAX_CI_CONFIGURATIONS);
    if (print.full) {
        out.line("");
        out.line("");
        out.line("");
        out.line(" STATE ENERGIES  EXPECTATION VALUE OF S**2  S FROM S**2=S(S+1)");
        out.line("");
        out.line("");
    }
    Vec<double, MULTIPLICITY_COUNTERS> states;
    states.fill(0.1);
    // Zero means not yet found. Without a spin requirement the root is entered at once, which also
    // keeps the failure branch below from running.
    int matches = 0, selected = state.targetS2 < -0.1 ? state.root : 0;
    for (int k = 1; k <= s; ++k) {
        double sum = 0.0, coupling = 0.0;
        for (int cf = 1; cf <= count; ++cf) {
            const double cI = eigenvectors(cf, k);
            sum += cI * cI * state.spinTerm(cf);
            // Element 1 of the list is the last position in use, not the number of partners: a
            // value of 3 means partners in positions 2 and 3, and 1 means none. These are the
            // off-diagonal contributions to S**2.
            for (int p = 2; p <= spqr.spinCouplingList(cf, 1); ++p) coupling += cI * eigenvectors(spqr.spinCouplingList(cf, p), k);
        }
        const double X2 = state.activeElectrons / 2.0 - 0.25 * sum + 2.0 * coupling;
        // Solves S(S + 1) = X2 for S: 0.75 gives (2 - 1) / 2 = 0.5. The lower bound of zero keeps
        // rounding error from reaching the square root as a negative number.
        const double S = (std::sqrt(std::max(0.0, 1.0 + 4.0 * X2)) - 1.0) / 2.0;
        // The root counts states of the wanted spin, so root 2 with a singlet target takes the
        // second singlet whatever states of other spin lie between. The loop goes on after a match
        // to complete the table.
        if (state.targetS2 > -0.1 && std::abs(state.targetS2 - X2) < 0.01) {
            ++matches;
            if (matches == state.root && selected == 0) {
                selected = k;
                energy = eigenvalues(k);
                for (int cf = 1; cf <= count; ++cf) vec.stateVector(cf) = eigenvectors(cf, k);
            }
        }
        // Rounds 2S + 1 to the nearest whole number: S = 0.5 gives 2.5, cut to 2, a doublet. The
        // clamp keeps higher spins within the table.
        const int index = std::clamp(truncateToInt(2.0 * S + 1.5), 1, MULTIPLICITY_COUNTERS);
        states(index) += 1.0;
        if (print.full)
            out.line(I(k, 5) + F(eigenvalues(k), 12, 6) + X(3) + MULTIPLICITY_NAME[index - 1] + F(X2, 15, 5) + F(S, 10, 5));
    }
    if (selected == 0) {
        out.line("");
        out.line("");
        out.line(X(10) + "THE STATE REQUIRED IS NOT PRESENT IN THE");
        out.line(X(10) + "    SET OF CONFIGURATIONS AVAILABLE");
        out.line("");
        out.line(X(4) + "NUMBER OF STATES ACCESSIBLE USING CURRENT KEY-WORDS");
        out.line("");
        for (int index = 1; index <= 7; ++index)
            if (states(index) > 0.5) out.line(X(24) + MULTIPLICITY_NAME[index - 1] + I(roundToInt(states(index)), 4));
        stopRun(STATUS_ERROR);
    }
    return selected;
}

// For up to four of the lowest states, prints the C.I. coefficients, the spin density of each
// active orbital and its distribution over the atoms.
void printEsr(ConstMatView coefficients, int s) {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    const CibitsRecord& ci = CIBITS;
    const CivectRecord& vec = CIVECT;
    const int count = ci.configurationCount;
    const int a = ci.activeOrbitalCount;
    const VecView eigenvalues = ciEigenvalues();
    const ConstMatView eigenvectors(vec.ciEigenvectors.data, count, MAX_CI_CONFIGURATIONS);
    if (state.activeElectronCount % 2 == 0) out.line("   ESR SPECIFIED FOR AN EVEN-ELECTRON SYSTEM");
    for (int k = 1; k <= std::min({count, 4, s}); ++k) {
        out.line("");
        out.line("");
        out.line(std::string("      MICROSTATE CONTRIBUTIONS TO ") + "STATE EIGENFUNCTION" + I(k, 3));
        printValues(ConstVecView(eigenvectors.column(k), count), count, 5, 13, 6);
        // Choice: the spin densities are kept here, not in the caller's orbital energies.
        Vec<double, MAX_ACTIVE_ORBITALS> spin;
        // Squared coefficients weight the alpha minus beta occupation. Over the active orbitals
        // the densities of a normalised state add up to the alpha excess, for example 1 when every
        // configuration has one more alpha than beta electron.
        for (int i = 1; i <= a; ++i)
            for (int cf = 1; cf <= count; ++cf) {
                const double weight = eigenvectors(cf, k) * eigenvectors(cf, k);
                spin(i) += weight * (MICROS.alphaOccupation(i, cf) - MICROS.betaOccupation(i, cf));
            }
        out.line("");
        out.line("    SPIN DENSITIES FROM EACH M.O., ENERGY:" + F(eigenvalues(k), 7, 3));
        printValues(ConstVecView(spin.data, a), a, 5, 12, 6);
        out.line(" ");
        out.line(" " + std::string("     SPIN DENSITIES FROM EACH ATOMIC ORBITAL"));
        out.line(" " + std::string("                              S        PX        PY        PZ        TOTAL"));
        for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
            const int first = mol.firstOrbital(ia), last = mol.lastOrbital(ia);
            Vec<double, 9> value;
            double total = 0.0;
            for (int mu = first; mu <= last; ++mu) {
                double x = 0.0;
                // Spreads each active orbital's spin over the basis functions by squared
                // coefficient, with no overlap terms between functions.
                for (int i = 1; i <= a; ++i) x += coefficients(mu, ci.coreOrbitalCount + i) * coefficients(mu, ci.coreOrbitalCount + i) * spin(i);
                value(mu - first + 1) = x;
                total += x;
            }
            std::string line = "  ATOM" + I(ia, 4) + "    SPIN DENSITY  ";
            // Atoms with four orbitals get the S, PX, PY and PZ columns. Others show the first
            // value and blanks for three columns, so the total, which sums all of the atom's
            // orbitals, stays under its heading.
            if (last - first + 1 == 4) {
                for (int k2 = 1; k2 <= 4; ++k2) line += F(value(k2), 10, 7);
            } else {
                // Choice: an atom without orbitals prints zeros.
                line += F(value(1), 10, 7) + X(30);
            }
            out.line(line + F(total, 10, 7));
        }
    }
}

// Impossible choices count as zero ways, so the product printed by generateMicrostates is zero
// when one spin does not fit. Four orbitals and two electrons give 24 / (2 x 2) = 6.
double binomial(int n, int k) {
    if (k < 0 || k > n || n > MAX_ACTIVE_ORBITALS) return 0.0;
    return state.factorial(n + 1) / (state.factorial(k + 1) * state.factorial(n - k + 1));
}

}  // namespace

}  // namespace quorb

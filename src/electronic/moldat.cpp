// MOLDAT: sets up every job for the electronic-structure code. Chooses the method from the
// keywords, copies its parameters into the working records, numbers the orbitals of the real
// atoms, counts electrons and levels from the charge and spin keywords, checks the size limits,
// sets the starting density, finds the peptide groups and checks the interatomic distances.
// Owns MOLKST, MOLORB, MOLMEC (all but peptideTorsionConstant), ATHEAT and the working parameter
// records ONELEC, EXPONT, BETAS, ALPHA, ATOMIC, TWOELE, MULTIP, POLVOL, IDEAS.
// Also writes REFS (" S1978", "SI1978") and SCRACH (the interatomic distances).
// Reads KEYWRD, GEOKST, GEOM, NATORB, CORE, MNDO, AM1BLO, PM3, IDEAA, IDEAP, ONELE3, EXPON3, ATOMI3.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "common/coretable.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/partab.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

namespace {

constexpr int MAX_PEPTIDE_LINKS = 20;  // torsion entries, two per peptide group

// Kept across jobs: the tabulated heats of the atoms, which the MINDO/3 copy overwrites per job.
struct MoldatState {
    bool atomHeatSaved = false;
    ElementTable initialAtomHeat;
};
MoldatState state;

// The keywords of one call, read once at its start.
struct Flags {
    bool full = true;  // full set-up (mode 0), else the quiet recount
    bool debug = false, pm3 = false, mindo = false, uhf = false, am1 = false;
    int charge = 0;
};

// The occupancy found by the spin and open-shell keywords (RHF).
struct Occupancy {
    int nclose = 0;  // doubly occupied levels
    int nopen = 0;   // partly filled levels
    double f = 0.0;  // electrons per partly filled level
};

void print(const std::string& text) { listing().line(text); }

// The method set of the keywords: PM3 before AM1 before MNDO.
const MethodSetRecord& chosenSet(const Flags& k) { return k.pm3 ? PM3 : (k.am1 ? AM1BLO : MNDO); }

std::string_view keywords() { return KEYWRD.keywords.view(); }

double valueAfter(std::string_view literal) { return READA(keywords(), keywordAt(literal)); }

void copyMethodSet(const Flags& k);
void applyAlternativeParameters(const MethodSetRecord& set);
void applyMindo3Parameters();
void numberOrbitals(double& eisolSum, double& coreSum, int& heavy, int& light);
void checkMindo3Pairs();
void checkLimits(int heavy, int light);
void countElectrons(const Flags& k, double coreSum);
void setUhfOccupancy(const Flags& k);
void setRhfOccupancy(const Flags& k);
void checkSpinComponent();
void checkAnalyticDerivatives();
void setStartingDensity(const Flags& k);
void measureDistances(PackedView distances, double& shortest, int& atomI, int& atomJ);
void findPeptideGroups(const Flags& k, ConstPackedView distances);
void printDebug();

}  // namespace

void MOLDAT(int setupMode) {
    MolkstRecord& mol = MOLKST;
    MolmecRecord& mec = MOLMEC;
    AtheatRecord& heat = ATHEAT;
    AtomicRecord& atomic = ATOMIC;

    if (!initialTablesLoaded()) loadInitialTables();

    // Restore the tabulated heats of the atoms (the MINDO/3 copy of the last job changed some).
    if (!state.atomHeatSaved) {
        state.initialAtomHeat = atomic.atomHeat;
        state.atomHeatSaved = true;
    }
    // Deliberate: the quiet recount keeps the heats this job's full set-up gave (the MINDO/3
    // values among them, which the recount does not copy again); restoring the tables there would
    // put the other methods' heats into a MINDO/3 job read with "EXTERNAL=".
    if (setupMode == 0) atomic.atomHeat = state.initialAtomHeat;

    Flags k;
    k.full = setupMode == 0;
    k.debug = keyword("MOLDAT");
    k.pm3 = keyword("PM3");
    k.mindo = keyword("MINDO");
    k.uhf = keyword("UHF");
    k.am1 = keyword("AM1");
    k.charge = keyword("CHARGE") ? truncateToInt(valueAfter("CHARGE")) : 0;
    heat.atomisationHeat = 0.0;
    mol.realAtomCount = 0;

    if (k.full) {
        copyMethodSet(k);
        applyAlternativeParameters(chosenSet(k));
        if (k.mindo) applyMindo3Parameters();
    }
    if (ONELEC.USS(1) > -1.0)
        stopWithLines({"  THE HAMILTONIAN REQUESTED IS NOT AVAILABLE IN THIS PROGRAM"});

    double eisolSum = 0.0, coreSum = 0.0;
    int heavy = 0, light = 0;
    numberOrbitals(eisolSum, coreSum, heavy, light);
    if (mol.realAtomCount == 1 && forceJob())
        stopWithLines({"", "", "", "      A SINGLE ATOM HAS NO VIBRATIONAL MODES"});
    if (k.full) REFER();
    if (k.mindo) checkMindo3Pairs();

    heat.atomisationHeat -= KCAL_PER_EV * eisolSum;
    mol.systemOrbitalCount = mol.realAtomCount > 0 ? mol.lastOrbital(mol.realAtomCount) : 0;
    checkLimits(heavy, light);

    if (keyword("C.I.") && k.uhf) stopWithLines({"", "", X(10) + "C.I. NOT ALLOWED WITH UHF "});
    countElectrons(k, coreSum);
    if (k.uhf) {
        setUhfOccupancy(k);
    } else {
        setRhfOccupancy(k);
        checkSpinComponent();
    }
    checkAnalyticDerivatives();
    setStartingDensity(k);

    // Distances between the real atoms, packed, in the shared scratch record.
    const int n = mol.realAtomCount;
    PackedView distances(SCRACH.scratchArea.data, n * (n + 1) / 2);
    double shortest = 100.0;
    int atomI = 0, atomJ = 0;
    measureDistances(distances, shortest, atomI, atomJ);

    mec.peptideLinkCount = 0;
    mec.methodCode = METHOD_MNDO;
    if (k.am1) mec.methodCode = METHOD_AM1;
    if (k.pm3) mec.methodCode = METHOD_PM3;
    if (k.mindo) mec.methodCode = METHOD_MINDO3;
    const ConstPackedView interatomicDistances(distances.ptr(), distances.n);
    findPeptideGroups(k, interatomicDistances);

    if (k.full && !keyword("NOINTER")) {
        print("");
        print("");
        print(X(10) + "  INTERATOMIC DISTANCES");
        VECPRT(interatomicDistances, n);
    }
    if (shortest < 0.8 && !keyword("GEO-OK"))
        stopWithLines({"", "",
                       "   ATOMS" + I(atomI, 3) + " AND" + I(atomJ, 3) + " ARE SEPARATED BY" +
                           F(shortest, 8, 4) + " ANGSTROMS.",
                       "   TO CONTINUE CALCULATION SPECIFY \"GEO-OK\""});
    // The orbital ranges and counts now belong to this job's molecule.
    if (k.full) mol.setupInJob.mark();
    if (k.debug) printDebug();
}

namespace {

// Copies the chosen set into the working records.
void copyMethodSet(const Flags& k) {
    const MethodSetRecord& set = chosenSet(k);
    const bool keepVolume = !k.pm3 && !k.am1 && k.mindo;
    namespace a = setArray;
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el) {
        ONELEC.USS(el) = set.value(el, a::USS);
        ONELEC.UPP(el) = set.value(el, a::UPP);
        ONELEC.UDD(el) = set.value(el, a::UDD);
        EXPONT.ZS(el) = set.value(el, a::ZS);
        EXPONT.ZP(el) = set.value(el, a::ZP);
        EXPONT.ZD(el) = set.value(el, a::ZD);
        BETAS.BETAS(el) = set.value(el, a::BETAS);
        BETAS.BETAP(el) = set.value(el, a::BETAP);
        BETAS.BETAD(el) = set.value(el, a::BETAD);
        ALPHA.ALP(el) = set.value(el, a::ALP);
        ATOMIC.EISOL(el) = set.value(el, a::EISOL);
        MULTIP.DD(el) = set.value(el, a::DD);
        MULTIP.QQ(el) = set.value(el, a::QQ);
        MULTIP.AM(el) = set.value(el, a::AM);
        MULTIP.AD(el) = set.value(el, a::AD);
        MULTIP.AQ(el) = set.value(el, a::AQ);
        TWOELE.GSS(el) = set.value(el, a::GSS);
        TWOELE.GSP(el) = set.value(el, a::GSP);
        TWOELE.GPP(el) = set.value(el, a::GPP);
        TWOELE.GP2(el) = set.value(el, a::GP2);
        TWOELE.HSP(el) = set.value(el, a::HSP);
        // Deliberate: a MINDO/3 job on the MNDO set keeps the volumes of the previous job.
        if (!keepVolume) POLVOL.polarizabilityVolume(el) = set.value(el, a::POLVOL);
    }
    if (k.pm3) {
        IDEAS = IDEAP;
    } else if (k.am1) {
        IDEAS = IDEAA;
    } else {
        // Deliberate: MNDO leaves the Gaussian terms of an earlier AM1 or PM3 job in place (the
        // core-core code reads them only for those methods), except carbon's first factor.
        IDEAS.FN1(6, 1) = 0.0;
    }
}

// " S1978" and "SI1978": the older sulfur and silicon parameters of entries 91 and 90 of the
// chosen set.
// Deliberate: PM3 has no such entries; there the copy brings that set's zeros.
void applyAlternativeParameters(const MethodSetRecord& set) {
    struct Alternative {
        const char* key;
        int target, source;
    };
    constexpr Alternative alternatives[] = {{" S1978", 16, 91}, {"SI1978", 14, 90}};
    namespace a = setArray;
    for (const Alternative& alt : alternatives) {
        if (!keyword(alt.key)) continue;
        const int el = alt.target;
        const int src = alt.source;
        // The reference lines change for the rest of the run.
        REFS.referenceText(el, 1) = REFS.referenceText(src, 1);
        REFS.referenceText(el, 3) = REFS.referenceText(src, 1);
        EXPONT.ZS(el) = set.value(src, a::ZS);
        EXPONT.ZP(el) = set.value(src, a::ZP);
        EXPONT.ZD(el) = set.value(src, a::ZD);
        ONELEC.USS(el) = set.value(src, a::USS);
        ONELEC.UPP(el) = set.value(src, a::UPP);
        ONELEC.UDD(el) = set.value(src, a::UDD);
        BETAS.BETAS(el) = set.value(src, a::BETAS);
        BETAS.BETAP(el) = set.value(src, a::BETAP);
        BETAS.BETAD(el) = set.value(src, a::BETAD);
        ALPHA.ALP(el) = set.value(src, a::ALP);
        ATOMIC.EISOL(el) = set.value(src, a::EISOL);
        MULTIP.DD(el) = set.value(src, a::DD);
        MULTIP.QQ(el) = set.value(src, a::QQ);
        MULTIP.AM(el) = set.value(src, a::AM);
        MULTIP.AD(el) = set.value(src, a::AD);
        MULTIP.AQ(el) = set.value(src, a::AQ);
        // One-centre integrals only where the older set gives them.
        auto takeNonZero = [](double& target, double value) {
            if (value != 0.0) target = value;
        };
        takeNonZero(TWOELE.GSS(el), set.value(src, a::GSS));
        takeNonZero(TWOELE.GPP(el), set.value(src, a::GPP));
        takeNonZero(TWOELE.GSP(el), set.value(src, a::GSP));
        takeNonZero(TWOELE.GP2(el), set.value(src, a::GP2));
        takeNonZero(TWOELE.HSP(el), set.value(src, a::HSP));
    }
}

// "MINDO": the MINDO/3 values of the first 17 elements (not helium and neon).
void applyMindo3Parameters() {
    namespace a = setArray;
    for (int el = 1; el <= MINDO3_ELEMENT_LIMIT; ++el) {
        if (el == 2 || el == 10) continue;
        ONELEC.USS(el) = ONELE3.USS(el);
        ONELEC.UPP(el) = ONELE3.UPP(el);
        ATOMIC.EISOL(el) = ATOMI3.EISOL(el);
        ATOMIC.atomHeat(el) = ATOMI3.atomHeat(el);
        EXPONT.ZS(el) = EXPON3.ZS(el);
        EXPONT.ZP(el) = EXPON3.ZP(el);
        TWOELE.GSS(el) = MNDO.value(el, a::GSS);
        TWOELE.GSP(el) = MNDO.value(el, a::GSP);
        TWOELE.GPP(el) = MNDO.value(el, a::GPP);
        TWOELE.GP2(el) = MNDO.value(el, a::GP2);
        TWOELE.HSP(el) = MNDO.value(el, a::HSP);
    }
}

// Numbers the orbitals of the real atoms (geometry order, dummies and translation vectors
// skipped) and sums their heats, isolated-atom energies and core charges.
void numberOrbitals(double& eisolSum, double& coreSum, int& heavy, int& light) {
    MolkstRecord& mol = MOLKST;
    MolorbRecord& orb = MOLORB;
    const GeokstRecord& geo = GEOKST;
    int next = 1;
    for (int ia = 1; ia <= geo.atomCount; ++ia) {
        const int el = geo.atomElement(ia);
        if (el == DUMMY_ATOM || el == TRANSLATION_VECTOR) continue;
        const int n = ++mol.realAtomCount;
        mol.realAtomElement(n) = el;
        ATHEAT.atomisationHeat += ATOMIC.atomHeat(el);
        eisolSum += ATOMIC.EISOL(el);
        coreSum += CORE.coreCharge(el);
        const int k = next;
        const int m = NATORB.orbitalCount(el);
        mol.firstOrbital(n) = k;
        mol.lastOrbital(n) = k + m - 1;
        mol.lastSpOrbital(n) = m == 9 ? k + 3 : k + m - 1;
        for (int i = k; i <= k + m - 1; ++i) {
            const bool spOrbital = i - k < 4;
            if (i > MAX_ORBITALS) {
                if (spOrbital)
                    stopWithLines({"", "", X(10) + " MAXIMUM NUMBER OF ATOMIC ORBITALS EXCEEDED",
                                   X(10) + " MAXIMUM ALLOWED =" + I(MAX_ORBITALS, 4)});
                // Deliberate: a d orbital past the limit is not stored; the orbital count check
                // stops the run.
                continue;
            }
            orb.orbitalOneCentreEnergy(i) = i == k ? ONELEC.USS(el) : (spOrbital ? ONELEC.UPP(el) : ONELEC.UDD(el));
        }
        if (m == 1)
            ++light;
        else
            ++heavy;
        next = k + m;
    }
}

// Three published MINDO/3 pairs are not in the pair table: refuse a job that needs one.
void checkMindo3Pairs() {
    const MolkstRecord& mol = MOLKST;
    constexpr const char* symbol[MINDO3_ELEMENT_LIMIT + 1] = {"",  "H",  "HE", "LI", "BE", "B",
                                                             "C", "N",  "O",  "F",  "NE", "NA",
                                                             "MG", "AL", "SI", "P", "S", "CL"};
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        for (int ja = 1; ja < ia; ++ja) {
            const int e1 = std::max(mol.realAtomElement(ia), mol.realAtomElement(ja));
            const int e2 = std::min(mol.realAtomElement(ia), mol.realAtomElement(ja));
            if (e1 > MINDO3_ELEMENT_LIMIT || !mindo3PairMissing(e1, e2)) continue;
            stopWithLines({"", "",
                           X(10) + "MINDO/3 PARAMETERS FOR THE PAIR " + symbol[e1] + "-" + symbol[e2] +
                               " ARE NOT AVAILABLE IN THIS VERSION OF THE PROGRAM"});
        }
    }
}

// The orbital count and the estimate of the two-electron integrals against their limits.
void checkLimits(int heavy, int light) {
    const int norbs = MOLKST.systemOrbitalCount;
    if (norbs > MAX_ORBITALS)
        stopWithLines({"", "", X(10) + "**** MAX. NUMBER OF ORBITALS:" + I(MAX_ORBITALS, 4),
                       X(10) + "NUMBER OF ORBITALS IN SYSTEM:" + I(norbs, 4)});
    const long long h = heavy;
    const long long l = light;
    long long integrals = 50 * h * (h - 1) + 10 * h * l + l * (l - 1) / 2;
    // A polymer also stores the pair of each atom with its own images.
    bool polymer = false;
    for (int i = 1; i <= GEOKST.atomCount; ++i) polymer = polymer || GEOKST.atomElement(i) == TRANSLATION_VECTOR;
    if (polymer) integrals += 100 * h + l;
    if (integrals > MAX_TWO_ELECTRON_INTEGRALS)
        stopWithLines({"", "", X(10) + "**** MAX. NUMBER OF TWO-ELECTRON INTEGRALS:" + I(MAX_TWO_ELECTRON_INTEGRALS, 8),
                       X(10) + "NUMBER OF TWO ELECTRON INTEGRALS IN SYSTEM:" + I(integrals, 8)});
}

void countElectrons(const Flags& k, double coreSum) {
    MolkstRecord& mol = MOLKST;
    const double valence = coreSum - k.charge + 0.5;
    // Deliberate: a charge that leaves fewer electrons than none, or more than the orbitals can
    // hold, is refused; the counts used to be cut to fit, so the job ran as another system.
    if (valence < 0.0)
        stopWithLines({"", "", X(10) + "THE CHARGE IS LARGER THAN THE NUMBER OF VALENCE ELECTRONS"});
    const int e = truncateToInt(valence);
    if (e > 2 * mol.systemOrbitalCount)
        stopWithLines({"", "", X(10) + "THE SYSTEM HAS MORE ELECTRONS THAN ITS ORBITALS CAN HOLD"});
    mol.electronCount = e;
    mol.alphaElectronCount = 0;
    mol.betaElectronCount = 0;
    mol.doublyOccupiedLevels = 0;
    mol.filledPlusPartlyFilledLevels = 0;
}

[[noreturn]] void parityStop(const std::string& message) { stopWithLines({"", "", X(10) + message}); }

void printState(const Flags& k, const std::string& line) {
    if (!k.full) return;
    print("");
    print("");
    print(line);
}

// UHF: alpha and beta electrons from the multiplicity keywords.
void setUhfOccupancy(const Flags& k) {
    MolkstRecord& mol = MOLKST;
    const int nelecs = mol.electronCount;
    const bool odd = nelecs % 2 == 1;
    mol.partlyFilledOccupancy = 1.0;
    int b = nelecs / 2;
    if (keyword("TRIP")) {
        if (odd) parityStop("TRIPLET SPECIFIED WITH ODD NUMBER OF ELECTRONS, CORRECT FAULT ");
        printState(k, " TRIPLET STATE CALCULATION");
        b -= 1;
    }
    if (keyword("QUAR")) {
        if (!odd) parityStop("QUARTET SPECIFIED WITH EVEN NUMBER OF ELECTRONS, CORRECT FAULT ");
        printState(k, " QUARTET STATE CALCULATION");
        b -= 1;
    }
    if (keyword("QUIN")) {
        if (odd) parityStop("QUINTET SPECIFIED WITH ODD NUMBER OF ELECTRONS, CORRECT FAULT ");
        printState(k, " QUINTET STATE CALCULATION");
        b -= 2;
    }
    if (keyword("SEXT")) {
        if (!odd) parityStop("SEXTET SPECIFIED WITH EVEN NUMBER OF ELECTRONS, CORRECT FAULT ");
        printState(k, " SEXTET STATE CALCULATION");
        b -= 2;
    }
    mol.betaElectronCount = b;
    mol.alphaElectronCount = nelecs - b;
    // Deliberate: a multiplicity that needs a negative number of beta electrons, or more alpha
    // electrons than there are orbitals, cannot be occupied; stop rather than fill past the end.
    if (mol.betaElectronCount < 0 || mol.alphaElectronCount > mol.systemOrbitalCount)
        stopWithLines({"", "", X(10) + "SPIN STATE NEEDS MORE ELECTRONS OR ORBITALS THAN THE SYSTEM HAS"});
    if (k.full) {
        print("");
        print("");
        print(X(10) + "UHF CALCULATION, NO. OF ALPHA ELECTRONS =" + I(mol.alphaElectronCount, 3));
        print(X(27) + "NO. OF BETA  ELECTRONS =" + I(mol.betaElectronCount, 3));
    }
}

// RHF: doubly occupied and partly filled levels from the spin, "OPEN(" and "C.I." keywords.
void setRhfOccupancy(const Flags& k) {
    MolkstRecord& mol = MOLKST;
    const int nelecs = mol.electronCount;
    const int norbs = mol.systemOrbitalCount;
    const bool triplet = keyword("TRIP");
    const bool excited = keyword("EXCI");
    const bool biradical = keyword("BIRAD") || excited;

    // Occupancy pattern: open-shell electrons and levels.
    int openElectrons = 0, openLevels = 0;
    if (!triplet && !biradical) {
        if (nelecs % 2 == 1) openElectrons = openLevels = 1;
    } else {
        if (nelecs % 2 == 1) parityStop("SYSTEM SPECIFIED WITH ODD NUMBER OF ELECTRONS, CORRECT FAULT ");
        if (biradical) printState(k, " SYSTEM IS A BIRADICAL");
        if (triplet) printState(k, " TRIPLET STATE CALCULATION");
        if (excited) printState(k, " EXCITED STATE CALCULATION");
        openElectrons = openLevels = 2;
    }
    if (keyword("QUAR")) {
        printState(k, " QUARTET STATE CALCULATION");
        openElectrons = openLevels = 3;
    }
    if (keyword("QUIN")) {
        printState(k, " QUINTET STATE CALCULATION");
        openElectrons = openLevels = 4;
    }
    if (keyword("SEXT")) {
        printState(k, " SEXTET STATE CALCULATION");
        openElectrons = openLevels = 5;
    }
    if (keyword("OPEN(")) {
        const int at = keywordAt("OPEN(");
        openElectrons = truncateToInt(READA(keywords(), at));
        openLevels = truncateToInt(READA(keywords(), at + 7));
    }

    // Levels.
    Occupancy occ;
    occ.nclose = nelecs / 2;
    // Deliberate: the parity test is made also for 0 open-shell electrons, so that an odd count
    // with "OPEN(0,..." cannot leave a partly filled level without an occupancy.
    if (openElectrons % 2 != nelecs % 2) stopWithLines({" IMPOSSIBLE NUMBER OF OPEN SHELL ELECTRONS"});
    if (openElectrons != 0) {
        // Deliberate: no partly filled levels, or more electrons than they can hold, or fewer
        // doubly occupied levels than none, cannot be occupied; these stop instead of dividing
        // by zero or filling a negative count.
        if (openLevels < 1) stopWithLines({" IMPOSSIBLE NUMBER OF OPEN SHELL LEVELS"});
        occ.nclose = nelecs / 2 - openElectrons / 2;
        if (openElectrons < 0 || openElectrons > 2 * openLevels || occ.nclose < 0)
            stopWithLines({" IMPOSSIBLE NUMBER OF OPEN SHELL ELECTRONS"});
        occ.nopen = openLevels;
        if (occ.nclose + occ.nopen > norbs)
            stopWithLines({" NUMBER OF DOUBLY FILLED PLUS PARTLY FILLED LEVELS", " GREATER THAN TOTAL NUMBER OF ORBITALS."});
        occ.f = static_cast<double>(openElectrons) / static_cast<double>(openLevels);
        if (k.full) print(" THERE ARE" + I(occ.nclose, 3) + " DOUBLY FILLED LEVELS");
    }
    if (k.full) {
        print("");
        print("");
        print(X(10) + "RHF CALCULATION, NO. OF DOUBLY OCCUPIED LEVELS =" + I(occ.nclose, 3));
        if (occ.nopen > 0) {
            print("");
            if (std::abs(occ.f - 1.0) <= 0.0001)
                print(X(27) + "NO. OF SINGLY OCCUPIED LEVELS =" + I(occ.nopen, 3));
            else
                print(X(27) + "NO. OF LEVELS WITH OCCUPANCY" + F(occ.f, 6, 3) + "  =" + I(occ.nopen, 3));
        }
    }

    // Configuration interaction.
    if (keyword("C.I.=(")) {
        const int at = keywordAt("C.I.=(");
        const int n = truncateToInt(READA(keywords(), at));
        const int m = truncateToInt(READA(keywords(), at + 7));
        if (occ.nopen > n - m)
            stopWithLines({" NUMBER OF OPEN-SHELLS ALLOWED IN C.I. ISLESS ", "    THAN THAT SPECIFIED BY OTHER KEYWORDS"});
    }
    // Choice: a closed shell without any doubly occupied level has no level to open for C.I.
    if (keyword("C.I.") && occ.nopen == 0 && occ.nclose > 0) {
        occ.nclose -= 1;
        occ.nopen = 1;
        occ.f = 2.0;
    }
    mol.doublyOccupiedLevels = occ.nclose;
    mol.filledPlusPartlyFilledLevels = occ.nclose + occ.nopen;
    mol.partlyFilledOccupancy = occ.f;
}

// The spin component asked for must lie within the active space of the C.I.
void checkSpinComponent() {
    const MolkstRecord& mol = MOLKST;
    int S = 0;
    if (keyword(" MS"))
        S = truncateToInt(1.0001 * valueAfter(" MS"));
    else if (keyword("QUIN") || keyword("SEXT"))
        S = 2;
    else if (keyword("TRIP") || keyword("QUAR"))
        S = 1;
    if (S == 0) return;

    const int nclose = mol.doublyOccupiedLevels;
    const int nopen = mol.filledPlusPartlyFilledLevels - nclose;
    const double f = mol.partlyFilledOccupancy;
    int n = nopen;
    int firstActive = 0;
    if (keyword("C.I.=(")) {
        const int at = keywordAt("C.I.=(");
        n = truncateToInt(READA(keywords(), at));
        const int m = truncateToInt(READA(keywords(), at + 7));
        firstActive = nclose - m + 1;
    } else {
        if (keyword("C.I.=")) n = truncateToInt(valueAfter("C.I.="));
        firstActive = std::max(1, std::min(mol.systemOrbitalCount - n + 1,
                                           (nclose + mol.filledPlusPartlyFilledLevels + 1) / 2 - (n - 1) / 2));
    }
    const double activeElectrons = 2.0 * std::max(0, nclose - firstActive + 1) + std::max(0.0, nopen * f);
    const int ne = roundToInt(activeElectrons);
    // Deliberate: a component larger than any active space is refused before the electron
    // counts below could overflow.
    if (S > MAX_ORBITALS || S < -MAX_ORBITALS)
        stopWithLines({" SPECIFIED SPIN COMPONENT NOT SPANNED BY ACTIVE SPACE"});
    const int alpha = (ne + 1) / 2 + S;
    const int beta = ne - alpha;
    if (beta > n || alpha > n || (alpha > 0 && beta < 0) || (alpha < 0 && beta > 0))
        stopWithLines({" SPECIFIED SPIN COMPONENT NOT SPANNED BY ACTIVE SPACE"});
}

// Analytic derivatives cannot follow a C.I. wavefunction of the lowest state, nor (mended
// faults) atoms with more than s and p orbitals, whose overlaps, resonance and attraction they do
// not provide for, nor a polymer, whose images write no integral records they could read.
void checkAnalyticDerivatives() {
    const MolkstRecord& mol = MOLKST;
    const int nopen = mol.filledPlusPartlyFilledLevels - mol.doublyOccupiedLevels;
    const double f = mol.partlyFilledOccupancy;
    const bool ciInUse = keyword("C.I.") || (nopen > 0 && f != 2.0 && f != 0.0);
    const bool lowestState = !(keyword("EXCI") || (keyword("ROOT") && !keyword("ROOT=1")));
    if (ciInUse && lowestState && keyword("ANALYT") && !keyword("NOANCI"))
        stopWithLines({"", " KEYWORD 'ANALYT' CANNOT BE USED HERE: ",
                       " ANALYICAL C.I. DERIVATIVES MUST USE FINITE DIFFERENCES",
                       " TO CORRECT, REMOVE KEYWORD 'ANALYT' OR ADD 'NOANCI'"});
    if (!keyword("ANALYT")) return;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = mol.realAtomElement(ia);
        const int orbitals = NATORB.orbitalCount(el);
        if (orbitals == 0 || orbitals == 1 || orbitals == 4) continue;
        stopWithLines({"", " KEYWORD 'ANALYT' CANNOT BE USED HERE: ",
                       " ANALYTICAL DERIVATIVES ARE AVAILABLE FOR ATOMS WITH S AND P ORBITALS ONLY;",
                       " ATOM" + I(ia, 4) + " (ATOMIC NUMBER" + I(el, 4) + ") HAS" + I(orbitals, 2) + " ORBITALS",
                       " TO CORRECT, REMOVE KEYWORD 'ANALYT'"});
    }
    for (int i = 1; i <= GEOKST.atomCount; ++i) {
        if (GEOKST.atomElement(i) != TRANSLATION_VECTOR) continue;
        stopWithLines({"", " KEYWORD 'ANALYT' CANNOT BE USED HERE: ",
                       " ANALYTICAL DERIVATIVES ARE NOT AVAILABLE FOR POLYMERS",
                       " TO CORRECT, REMOVE KEYWORD 'ANALYT'"});
    }
}

// The SCF's first guess: each atom's core charge spread over its orbitals, placed on the s and p
// orbitals, less an even share of the molecule's charge.
void setStartingDensity(const Flags& k) {
    const MolkstRecord& mol = MOLKST;
    MolorbRecord& orb = MOLORB;
    const int norbs = mol.systemOrbitalCount;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = mol.realAtomElement(ia);
        const int first = mol.firstOrbital(ia);
        const int last = mol.lastOrbital(ia);
        const int m = last - first + 1;
        const double share = CORE.coreCharge(el) / (m + 1e-10) - k.charge / (norbs + 1e-10);
        for (int i = first; i <= last; ++i) orb.initialOrbitalDensity(i) = i - first < 4 ? share : 0.0;
    }
}

// Interatomic distances of the real atoms, and the shortest pair that is not two sparkles.
void measureDistances(PackedView distances, double& shortest, int& atomI, int& atomJ) {
    const MolkstRecord& mol = MOLKST;
    Mat<double, 3, MAX_ATOMS> coord;
    GMETRY(MatView(GEOM.geometry), MatView(coord));
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        for (int ja = 1; ja <= ia; ++ja) {
            double r2 = 0.0;
            for (int c = 1; c <= 3; ++c) {
                const double d = coord(c, ia) - coord(c, ja);
                r2 += d * d;
            }
            const double r = std::sqrt(r2);
            distances(packedIndex(ia, ja)) = r;
            if (ja == ia) continue;
            if (mol.realAtomElement(ia) >= 103 && mol.realAtomElement(ja) >= 103) continue;
            if (r < shortest) {
                shortest = r;
                atomI = ia;
                atomJ = ja;
            }
        }
    }
}

// Peptide groups O=C-N(H)-X for the torsion correction: two entries per group.
void findPeptideGroups(const Flags& k, ConstPackedView distances) {
    const MolkstRecord& mol = MOLKST;
    MolmecRecord& mec = MOLMEC;
    const int n = mol.realAtomCount;
    auto dist = [&](int i, int j) { return distances(packedIndexAny(i, j)); };
    auto element = [&](int i) { return mol.realAtomElement(i); };
    // The bond limits are single-precision values.
    constexpr double limitOC = double(1.3f);
    constexpr double limitCN = double(1.6f);
    constexpr double limitNH = double(1.3f);
    constexpr double limitNX = double(1.7f);
    int count = 0;
    for (int o = 1; o <= n; ++o) {
        if (element(o) != 8) continue;
        for (int c = 1; c <= n; ++c) {
            if (element(c) != 6 || dist(o, c) > limitOC) continue;
            for (int nn = 1; nn <= n; ++nn) {
                if (element(nn) != 7 || dist(c, nn) > limitCN) continue;
                for (int h = 1; h <= n; ++h) {
                    if (element(h) != 1 || dist(nn, h) > limitNH) continue;
                    int x = 0;
                    for (int j = 1; j <= n && x == 0; ++j)
                        if (j != c && j != nn && j != h && dist(nn, j) <= limitNX) x = j;
                    // Choice: a group without a fourth neighbour of the nitrogen has no torsion.
                    if (x == 0) continue;
                    if (count + 2 > MAX_PEPTIDE_LINKS)
                        stopWithLines({"", "", X(10) + "TOO MANY PEPTIDE LINKAGES: AT MOST" +
                                                   I(MAX_PEPTIDE_LINKS / 2, 3) + " GROUPS ARE ALLOWED"});
                    const int entries[2][4] = {{o, c, nn, x}, {o, c, nn, h}};
                    for (const auto& e : entries) {
                        ++count;
                        for (int q = 1; q <= 4; ++q) mec.peptideLink(q, count) = e[q - 1];
                    }
                }
            }
        }
    }
    mec.peptideLinkCount = count;
    if (count == 0) return;
    if (!k.full) {
        if (keyword("NOMM")) mec.peptideLinkCount = 0;
        return;
    }
    if (keyword("MMOK")) {
        print(" MOLECULAR MECHANICS CORRECTION APPLIED TO PEPTIDELINKAGE");
    } else if (keyword("NOMM")) {
        print(" THERE ARE " + I(count / 2, 2) + " PEPTIDE LINKAGES");
        print(" IDENTIFIED IN THIS SYSTEM");
        print(" IF YOU WANT MM CORRECTION TO THE CONH BARRIER, ADD THE KEY-WORD \"MMOK\"");
        mec.peptideLinkCount = 0;
    } else {
        stopWithLines({" THIS SYSTEM CONTAINS -HNCO- GROUPS.",
                       " YOU MUST SPECIFY \"NOMM\" OR \"MMOK\" REGARDINGMOLECULAR MECHANICS CORRECTION"});
    }
}

// "MOLDAT": the counts, one-centre energies and starting density.
void printDebug() {
    const MolkstRecord& mol = MOLKST;
    const MolorbRecord& orb = MOLORB;
    const int norbs = mol.systemOrbitalCount;
    int dAtoms = 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        if (NATORB.orbitalCount(mol.realAtomElement(ia)) == 9) ++dAtoms;
    print("   NUMBER OF REAL ATOMS:" + I(mol.realAtomCount, 4));
    print("   NUMBER OF ORBITALS:  " + I(norbs, 4));
    print("   NUMBER OF D ORBITALS:" + I(5 * dAtoms, 4));
    print("   TOTAL NO. OF ATOMS:  " + I(GEOKST.atomCount, 4));
    auto tenPerLine = [&](const Vec<double, MAX_ORBITALS>& v) {
        for (int i = 1; i <= norbs; i += 10) {
            std::string line;
            for (int j = i; j <= std::min(norbs, i + 9); ++j) line += F(v(j), 8, 3);
            print(line);
        }
    };
    print("   ONE-ELECTRON DIAGONAL TERMS");
    print("");
    tenPerLine(orb.orbitalOneCentreEnergy);
    print("   INITIAL P FOR ALL ATOMIC ORBITALS");
    tenPerLine(orb.initialOrbitalDensity);
}

}  // namespace

}  // namespace quorb

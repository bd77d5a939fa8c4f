// WRTKEY: the echo and check of a job's keywords. Runs the fixed list of keyword tests in its
// order; every keyword found writes its explanation line to the listing, has its value read, and
// is blanked in a scratch copy by MYWORD. Impossible combinations stop the run, and so does any
// word left over unless "DEBUG" is given. Also sets the job's time limit and dump interval.
// Owns TIMDMP (written here). Reads KEYWRD (through the argument), NUMCAL.
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

namespace {

// Used by timeLimit only when the keyword is absent and NUMCAL.jobNumber is at most 1; a value
// given in the job replaces it.
constexpr double FIRST_JOB_TIME = 3600.0;  // seconds, both the time limit and the dump interval
// Compared with the number as written, before its unit is applied: T=100000 is shown in exponent
// form, while T=30H is shown as 30.0 although it stands for 108000 seconds.
constexpr double EXPONENT_FORM_FROM = 99999.9;

// What a test does beyond writing its line.
enum class Rule {
    // The default for table entries that name no rule: explain writes the line unchanged and no
    // finding is recorded.
    Plain,
    ThirdLineSetup,    // searched in columns 160-241 only, no line
    Silent,            // removed without a line
    Credits,
    ExternalFile,
    DepvarFactor,
    GreenFunction,
    FirstLinesSetup,   // searched in columns 1-162
    HessianUpdate,
    InitialHessian,
    FollowedMode,
    RecalcCycles,
    MaximumStep,
    SpinComponent,
    IrcCount,
    ReactionType,      // a dynamics or intrinsic-reaction-coordinate run: the count becomes 1
    Charge,
    Uhf,
    Birad,
    Excited,
    Triplet,
    GroupOption,       // only with " GROUP"
    GroupRefusal,      // left over without " GROUP": stops the run
    OpenShell,
    Microstates,
    DrcHalfLife,
    KineticEnergy,
    TimeLimit,
    DumpInterval,
    SingleScf,
    ConfigurationInteraction,
    CalculationType,
    Method,
    Shift,
    ScfCriterion,
    Root,
    DeletedVibrations,
    GradientNorm,
    GridStep,
    PathStep,
    GridPoints,
    PathPoints,
    BarLength,
    Oride,
    FilledLevel,
    ScfIterations,
    GeometryOnly,      // the combination checks follow this test
    Thermo,
    SymmetryNumber,    // only after "THERMO"; its absence stops the run
    SolventValue,      // a value of the solvent model, shown with three decimals
    SolventPoints,     // the points per atom of the solvent surface
    Mers,
};

// One row of TESTS. test looks for the literal and picks the search by rule; explain then uses
// line and rule to write the echo and record the effect.
struct KeywordTest {
    // Matched as plain text, so blanks count: a leading blank ties the match to the start of a
    // word, a trailing one to its end. " DENS" therefore does not match inside "OLDENS", which has
    // its own test further down.
    const char* literal;
    // Start of the echo line; for many rules explain appends a value and closing words. Empty
    // where nothing is written or where explain builds the whole text itself.
    const char* line;
    Rule rule = Rule::Plain;
};

// The tests in their order. The order decides what a shorter literal can still match, because
// every test blanks what it found.
const KeywordTest TESTS[] = {
    {" SETUP", "", Rule::ThirdLineSetup},
    {"&", "", Rule::Silent},
    {" +", "", Rule::Silent},
    {"AUTHOR", "", Rule::Credits},
    {"VECT", " *  VECTORS  - FINAL EIGENVECTORS TO BE PRINTED"},
    {" EXTE", " *  EXTERNAL - USE ATOMIC PARAMETERS FROM THE FOLLOWING FILE", Rule::ExternalFile},
    {" DENS", " *  DENSITY  - FINAL DENSITY MATRIX TO BE PRINTED"},
    {"SPIN", " *  SPIN     - FINAL UHF SPIN MATRIX TO BE PRINTED"},
    {" DEPVAR", " *  DEPVAR=N - SPECIFIED DISTANCE IS", Rule::DepvarFactor},
    {" DEP ", " *  DEP      - OUTPUT FORTRAN CODE FOR BLOCK-DATA"},
    {"VELO", " *  VELOCITY - INPUT STARTING VELOCITIES FOR DRC"},
    {" GREENF", " *  GREEN    - ", Rule::GreenFunction},
    {"TIMES", " *  TIMES    - TIMES OF VARIOUS STAGES TO BE PRINTED"},
    {"PARASOK", " *  PARASOK  - USE SOME MNDO PARAMETERS IN AN AM1 CALCULATION"},
    {"NODIIS", " *  NODIIS   - DO NOT USE GDIIS GEOMETRY OPTIMIZER"},
    {"BONDS", " *  BONDS    - FINAL BOND-ORDER MATRIX TO BE PRINTED"},
    {"GEO-OK", " *  GEO-OK   - OVERRIDE INTERATOMIC DISTANCE CHECK"},
    {"FOCK", " *  FOCK     - LAST FOCK MATRIX TO BE PRINTED"},
    {"LARGE", " *  LARGE    - EXPANDED OUTPUT TO BE PRINTED"},
    {" K=", " *   K=      - BRILLOUIN ZONE STRUCTURE TO BE CALCULATED"},
    {" MERS", " *  MERS=N   - POLYMER UNIT CELL OF", Rule::Mers},
    {"NOLOG", " *  NOLOG    - SUPPRESS LOG FILE TRAIL, WHERE POSSIBLE"},
    {"AIGIN", " *  AIGIN    - GEOMETRY MUST BE IN GAUSSIAN FORMAT"},
    {"AIGOUT", " *  AIGOUT   - IN ARC FILE, INCLUDE AB-INITIO GEOMETRY"},
    {"AIDER", " *  AIDER    - READ IN AB INITIO DERIVATIVES"},
    {" S1978", " *  S1978    - 1978 SULFUR PARAMETERS TO BE USED"},
    {" SI1978", " *  SI1978   - 1978 SILICON PARAMETERS TO BE USED"},
    {" GRAP", " *  GRAPH    - GENERATE FILE FOR GRAPHICS"},
    {"NOANCI", " *  NOANCI   - DO NOT USE ANALYTICAL C.I. DERIVATIVES"},
    {"1ELEC", " *  1ELECTRON- FINAL ONE-ELECTRON MATRIX TO BE PRINTED"},
    {" SETUP", " *  SETUP    - EXTRA KEYWORDS TO BE READ FROM FILE SETUP", Rule::FirstLinesSetup},
    {" NOMM", " *  NOMM     - DO NOT MAKE MM CORRECTION TO CONH BARRIER"},
    {" MMOK", " *  MMOK     - APPLY MM CORRECTION TO CONH BARRIER"},
    {"INTERP", " *  INTERP   - PRINT DETAILS OF CAMP-KING CONVERGER"},
    {" ESR", " *  ESR      - RHF SPIN DENSITY CALCULATION REQUESTED"},
    {"DFP", " *  DFP      - USE DAVIDON FLETCHER POWELL OPTIMIZER"},
    {"ANALYT", " *  ANALYT   - USE ANALYTIC DERIVATIVES "},
    {" MECI", " *  MECI     - M.E.C.I. WORKING TO BE PRINTED"},
    {"LOCAL", " *  LOCALIZE - LOCALIZED ORBITALS TO BE PRINTED"},
    {"MULLIK", " *  MULLIK   - THE MULLIKEN ANALYSIS TO BE PERFORMED"},
    {" XYZ", " *   XYZ     - CARTESIAN COORDINATE SYSTEM TO BE USED"},
    {" PI", " *   PI      - BONDS MATRIX, SPLIT INTO SIGMA-PI-DELL COMPONENTS, TO BE PRINTED"},
    {"ECHO", " *  ECHO     - ALL INPUT DATA TO BE ECHOED BEFORE RUN"},
    {"SING", " *  SINGLET  - SPIN STATE DEFINED AS A SINGLET"},
    {"DOUB", " *  DOUBLET  - SPIN STATE DEFINED AS A DOUBLET"},
    {"QUAR", " *  QUARTET  - SPIN STATE DEFINED AS A QUARTET"},
    {"QUIN", " *  QUINTET  - SPIN STATE DEFINED AS A QUINTET"},
    {"SEXT", " *  SEXTET   - SPIN STATE DEFINED AS A SEXTET"},
    {"H-PRIO", " *  H-PRIOR  - HEAT OF FORMATION TAKES PRIORITY IN DRC"},
    {"X-PRIO", " *  X-PRIOR  - GEOMETRY CHANGES TAKE PRIORITY IN DRC"},
    {"T-PRIO", " *  T-PRIOR  - TIME TAKES PRIORITY IN DRC"},
    {"COMPFG", " *  COMPFG   - PRINT HEAT OF FORMATION CALC'D IN COMPFG"},
    {"POLAR", " *  POLAR    - CALCULATE FIRST, SECOND AND THIRD-ORDER POLARIZABILITIES"},
    {"DEBUG ", " *  DEBUG    - DEBUG OPTION TURNED ON"},
    {"RESTART", " *  RESTART  - CALCULATION RESTARTED"},
    {"ESP ", " *  ESP      - ELECTROSTATIC POTENTIAL CALCULATION"},
    {"NSURF", " *  NSURF    - NUMBER OF LAYERS"},
    {"SCALE", " *  SCALE    - SCALING FACTOR FOR VAN DER WAALS DISTANCE"},
    {"SCINCR", " *  SCINCR   - INCREMENT BETWEEN LAYERS"},
    {"SLOPE", " *  SLOPE    - SLOPE - USED TO SCALE MNDO ESP CHARGES"},
    {"DIPOLE", " *  DIPOLE   - FIT THE ESP TO THE CALCULATED DIPOLE"},
    {"DIPX", " *  DIPX     - X COMPONENT OF DIPOLE TO BE FIT"},
    {"DIPY", " *  DIPY     - Y COMPONENT OF DIPOLE TO BE FIT"},
    {"DIPZ", " *  DIPZ     - Z COMPONENT OF DIPOLE TO BE FIT"},
    {"CONNOLLY", " *  CONNOLLY - USE CONNOLLY SURFACE"},
    {"ESPRST", " *  ESPRST   - RESTART OF ELECTRIC POTENTIAL CALCULATION"},
    {" POTWRT", " *  POTWRT   - WRITE OUT ELECTRIC POT. DATA TO FILE 21"},
    {"WILLIAMS", " *  WILLIAMS - USE WILLIAMS SURFACE"},
    {"SYMAVG", " *  SYMAVG   - AVERAGE SYMMETRY EQUIVALENT ESP CHARGES"},
    {"STO3G", " *  STO3G    - DEORTHOGONALIZE ORBITALS IN STO-3G BASIS"},
    {"IUPD", " *  IUPD=    - HESSIAN WILL NOT BE UPDATED", Rule::HessianUpdate},
    {"HESS", " *  HESS=    - DIAGONAL HESSIAN USED AS INITIAL GUESS", Rule::InitialHessian},
    {" MODE", " *  MODE=    - FOLLOW HESSIAN MODE", Rule::FollowedMode},
    {" RECALC", " *  RECALC=  - DO", Rule::RecalcCycles},
    {" DMAX", " *  DMAX=    - TAKE MAXIMUM STEPSIZE OF", Rule::MaximumStep},
    {" MS=", " *  MS=      - IN MECI, MAGNETIC COMPONENT OF SPIN =", Rule::SpinComponent},
    {" PRNT", " *  PRNT     - EXTRA PRINTING IN EF ROUTINE"},
    {"IRC=", " *  IRC=N    - INTRINSIC REACTION COORDINATE", Rule::IrcCount},
    {"IRC", " *  IRC      - INTRINSIC REACTION COORDINATE CALCULATION", Rule::ReactionType},
    {"CHARGE", "", Rule::Charge},
    {"GRAD", " *  GRADIENTS- ALL GRADIENTS TO BE PRINTED"},
    {"UHF", " *  UHF      - UNRESTRICTED HARTREE-FOCK CALCULATION", Rule::Uhf},
    {"BIRAD", " *  BIRADICAL- SYSTEM HAS TWO UNPAIRED ELECTRONS", Rule::Birad},
    {"EXCITED", " *  EXCITED  - FIRST EXCITED STATE IS TO BE OPTIMIZED", Rule::Excited},
    {"TRIP", " *  TRIPLET  - SPIN STATE DEFINED AS A TRIPLET", Rule::Triplet},
    {"SYM", " *  SYMMETRY - SYMMETRY CONDITIONS TO BE IMPOSED"},
    {" GROUP", " *  GROUP    - FREQUENCIES TO BE SYMMETRIZED"},
    {" RMAT", " *  RMAT     - PRINT R MATRICES", Rule::GroupOption},
    {" IPO", " *  IPO      - PRINT PERMUTATION OPERATOR", Rule::GroupOption},
    {" NODEGEN", " *  NODEGEN  - DO NOT COLLAPSE DEGENERATE FREQUENCIES", Rule::GroupOption},
    {" RMAT", "", Rule::GroupRefusal},
    {" IPO", "", Rule::GroupRefusal},
    {" NODEGEN", "", Rule::GroupRefusal},
    {"OPEN(", " *  OPEN(N,N)- THERE ARE", Rule::OpenShell},
    {"MICROS", " *  MICROS=N -", Rule::Microstates},
    {"DRC=", " *  DRC=     - HALF-LIFE FOR KINETIC ENERGY LOSS =", Rule::DrcHalfLife},
    {" DRC", " *  DRC      - DYNAMIC REACTION COORDINATE CALCULATION", Rule::ReactionType},
    {"KINE", " *  KINETIC= - ", Rule::KineticEnergy},
    {" T=", " *   T=      - A TIME OF", Rule::TimeLimit},
    {" DUMP", " *  DUMP=N   - RESTART FILE WRITTEN EVERY", Rule::DumpInterval},
    {"1SCF", " *  1SCF     - DO 1 SCF AND THEN STOP ", Rule::SingleScf},
    {"C.I.", "", Rule::ConfigurationInteraction},
    {" FORCE", " *  FORCE    - FORCE CALCULATION SPECIFIED", Rule::CalculationType},
    {" EF", " *  EF       - USE EF ROUTINE FOR MINIMUM SEARCH", Rule::CalculationType},
    {" TS", " *  TS       - USE EF ROUTINE FOR TS SEARCH", Rule::CalculationType},
    {"MINDO", " *  MINDO/3  - THE MINDO/3 HAMILTONIAN TO BE USED", Rule::Method},
    {"AM1", " *  AM1      - THE AM1 HAMILTONIAN TO BE USED", Rule::Method},
    {"PM3", " *  PM3      - THE PM3 HAMILTONIAN TO BE USED", Rule::Method},
    {"MNDO", "", Rule::Method},
    {"OLDGEO", " *  OLDGEO   - PREVIOUS GEOMETRY TO BE USED"},
    {"PREC", " *  PRECISE  - CRITERIA TO BE INCREASED BY 100 TIMES"},
    {"NOINTER", " *  NOINTER  - INTERATOMIC DISTANCES NOT TO BE PRINTED"},
    {"ISOTOPE", " *  ISOTOPE  - FORCE MATRIX WRITTEN TO DISK (CHAN. 9 )"},
    {"DENOUT", " *  DENOUT   - DENSITY MATRIX OUTPUT ON CHANNEL 10"},
    {"SHIFT", " *  SHIFT    - A DAMPING FACTOR OF", Rule::Shift},
    {"OLDENS", " *  OLDENS   - INITIAL DENSITY MATRIX READ OF DISK"},
    {"SCFCRT", " *  SCFCRT   - DEFAULT SCF CRITERION REPLACED BY", Rule::ScfCriterion},
    {"ENPART", " *  ENPART   - ENERGY TO BE PARTITIONED INTO COMPONENTS"},
    {"NOXYZ", " *  NOXYZ    - CARTESIAN COORDINATES NOT TO BE PRINTED"},
    {"SIGMA", " *  SIGMA    - GEOMETRY TO BE OPTIMIZED USING SIGMA.", Rule::CalculationType},
    {"NLLSQ", " *  NLLSQ    - GRADIENTS TO BE MINIMIZED USING NLLSQ.", Rule::CalculationType},
    {"ROOT", " *  ROOT     - IN A C.I. CALCULATION, ROOT", Rule::Root},
    {"TRANS=", " *  TRANS=   - ", Rule::DeletedVibrations},
    {"TRANS", " *  TRANS    - THE REACTION VIBRATION TO BE DELETED FROM THE THERMO CALCULATION"},
    {"SADDLE", " *  SADDLE   - TRANSITION STATE TO BE OPTIMIZED", Rule::CalculationType},
    {" LET", " *   LET     - OVERRIDE SOME SAFETY CHECKS"},
    {"COMPFG", " *  COMPFG   - PRINT HEAT OF FORMATION CALC'D IN COMPFG"},
    {"GNORM", " *  GNORM=   - EXIT WHEN GRADIENT NORM DROPS BELOW ", Rule::GradientNorm},
    {"PULAY", " *  PULAY    - PULAY'S METHOD TO BE USED IN SCF"},
    {" STEP1", " *  STEP1    - FIRST  STEP-SIZE IN GRID =", Rule::GridStep},
    {" STEP2", " *  STEP2    - SECOND STEP-SIZE IN GRID =", Rule::GridStep},
    {" STEP", " *  STEP     - STEP-SIZE IN PATH=", Rule::PathStep},
    {" POINT1", " *  POINT1   - NUMBER OF ROWS IN GRID =", Rule::GridPoints},
    {" POINT2", " *  POINT2   - NUMBER OF COLUMNS IN GRID =", Rule::GridPoints},
    {" MAX", " *  MAX      - GRID SIZE 23*23 "},
    {" POINT", " *  POINT    - NUMBER OF POINTS IN PATH=", Rule::PathPoints},
    {"BAR", " *  BAR=     - REDUCE BAR LENGTH BY A MAX. OF", Rule::BarLength},
    {"CAMP", " *  CAMP,KING- THE CAMP-KING CONVERGER TO BE USED"},
    {"KING", " *  CAMP,KING- THE CAMP-KING CONVERGER TO BE USED"},
    {"EIGS", " *  EIGS     - PRINT ALL EIGENVALUES IN ITER"},
    {"EIGINV", " *  EIGINV   - USE HESSIAN EIGENVALUE REVERSION IN EF"},
    {"NONR", " *  NONR     - DO NOT USE NEWTON-RAPHSON STEP IN EF"},
    {"ORIDE", " *  ORIDE    - UNCONDITIONALLY, USE CALCULATED LAMDAS IN", Rule::Oride},
    {"HYPERF", " *  HYPERFINE- HYPERFINE COUPLING CONSTANTS TO BE PRINTED"},
    {" PL", " *   PL      - MONITOR CONVERGANCE IN DENSITY MATRIX"},
    {"FILL", " *  FILL=    - IN RHF CLOSED SHELL, FORCE M.O.", Rule::FilledLevel},
    {"ITRY", " *  ITRY=    - DO A MAXIMUM OF", Rule::ScfIterations},
    {"0SCF", " *  0SCF     - AFTER READING AND PRINTING DATA, STOP", Rule::GeometryOnly},
    {"EPS=", " *  EPS=     - DIELECTRIC SOLVENT MODEL, DIELECTRIC CONSTANT =", Rule::SolventValue},
    {"RSOLV=", " *  RSOLV=   - RADIUS OF THE SOLVENT MOLECULE (ANGSTROM) =", Rule::SolventValue},
    {"DELSC=", " *  DELSC=   - DEPTH OF THE SEGMENTS UNDER THE SURFACE (ANGSTROM) =", Rule::SolventValue},
    {"DISEX=", " *  DISEX=   - FACTOR OF THE DISTANCE OF POINT-AVERAGED SEGMENT PAIRS =", Rule::SolventValue},
    {"NSPA=", " *  NSPA=    - POINTS PER ATOM ON THE SOLVENT SURFACE =", Rule::SolventPoints},
    {" FIELD", " *  FIELD    - APPLY A STATIC ELECTRIC FIELD"},
    {"THERMO", " *  THERMO   - THERMODYNAMIC QUANTITIES TO BE CALCULATED", Rule::Thermo},
    {" ROT", " *  ROT      - SYMMETRY NUMBER OF", Rule::SymmetryNumber},
};

// What one call has found so far.
struct Findings {
    // More than 1 stops the run in finalChecks. IRC and DRC assign 1, while the tests that follow
    // them in the table add 1 each.
    int calculationTypes = 0;
    // Counts the Hamiltonian keywords found; combinationChecks refuses more than one.
    int methods = 0;
    // Set by explain and not cleared during the call. thermo decides whether the " ROT" test is
    // made at all; the others serve combinationChecks.
    bool uhf = false, birad = false, excited = false, triplet = false, ci = false, thermo = false;
};

// The job's keyword text and the scratch copy the tests blank.
struct Echo {
    // Stays complete for the whole call. Values are read here because MYWORD has already blanked
    // them in the scratch copy by the time explain runs, and so are questions about keywords whose
    // own test has passed.
    const FixedText<KEYWORD_LENGTH>& keywords;
    // Keeps the length and columns of the keyword text, since blanking only overwrites. Whatever
    // is not blank after the last test was claimed by no test and is reported by finalChecks.
    std::string scratch;
    Findings found;
    TextFile& out;
};

// Returns whether explain is to run for this entry, which is not quite the same as "found": the
// time limit and dump interval return true in either case. A missing symmetry number after
// "THERMO" stops the run here.
bool test(Echo& e, const KeywordTest& t);
// Runs after test has blanked the keyword, so it takes every value from the untouched text.
// Besides writing the line it fills Findings, which later tests and both groups of checks depend
// on.
void explain(Echo& e, const KeywordTest& t);
// Uses the first place where the literal stands. If a keyword is given twice, MYWORD removes both,
// but the value shown is the one found from the first.
double valueFrom(const Echo& e, std::string_view literal);
// Needed for names that contain a digit: reading " STEP1=0.5" from the start of the word would
// meet the 1 of the name before the 0.5.
double valueAfterEquals(const Echo& e, std::string_view literal);
void writeCredits(TextFile& out);
// The value parameter is a reference to a field of TIMDMP, so the same code serves as reader and
// writer of both the time limit and the dump interval.
void timeLimit(Echo& e, std::string_view literal, const std::string& text, double& value);
[[noreturn]] void abandon(TextFile& out, std::initializer_list<const char*> lines);
void combinationChecks(Echo& e);
void finalChecks(Echo& e);

}  // namespace

// Each entry is tested and, if found, explained before the next one is tried, because later
// entries depend both on what was blanked and on the findings so far.
void WRTKEY(const FixedText<KEYWORD_LENGTH>& keywords) {
    // Scratch copy and findings start afresh on each call, so the only thing this code carries
    // from one job to the next is the pair of times in TIMDMP.
    Echo e{keywords, keywords.str(), Findings{}, listing()};
    for (const KeywordTest& t : TESTS) {
        if (test(e, t)) explain(e, t);
        // Depends on the entry, not on whether "0SCF" was found. By this place in the table the
        // tests that set the UHF, C.I. and state flags and count the methods have all been made;
        // the solvent, THERMO and ROT tests come after the checks.
        if (t.rule == Rule::GeometryOnly) combinationChecks(e);
    }
    // Has to come after the last test, since any keyword not yet tested would still stand in the
    // scratch copy and be reported as unrecognized.
    finalChecks(e);
}

// Blanks every occurrence of the word in place, together with its value, and returns whether there
// was one. The length of the text does not change, which inColumns relies on. The word must hold
// at least one character that is not a blank, because the search ends only when blanking has
// destroyed the last match.
bool MYWORD(std::string& text, std::string_view word) {
    const size_t L = text.size();
    bool result = false;
    // An empty word has nothing to blank and counts as not found.
    if (word.empty()) return result;
    // Blanks the word that begins at i, up to (not including) the first "=" or blank.
    const auto blankWord = [&](size_t i) {
        while (i < L && text[i] != '=' && text[i] != ' ') text[i++] = ' ';
        // The returned position is the "=" or blank that ended the word, or L at the end of the
        // text; the value loop continues from there.
        return i;
    };
    const auto skipBlanks = [&](size_t i) {
        while (i < L && text[i] == ' ') ++i;
        return i;
    };
    // The search starts again from the beginning after each match, so a keyword given twice is
    // removed completely and cannot be left over in finalChecks.
    for (size_t at = findLiteral(text, word); at != std::string::npos; at = findLiteral(text, word)) {
        result = true;
        // skipBlanks steps over the leading blank of literals such as " XYZ"; without it blankWord
        // would stop at once. Blanking goes from the match to the end of the word, so "VECT"
        // removes all of "VECTORS", but characters before the match stay: "XSPIN" leaves the X
        // behind.
        size_t i = blankWord(skipBlanks(at));
        // A value after "=" goes with the word, also when blanks stand around the "=".
        for (;;) {
            if (i < L && text[i] == ' ') {
                // Looks past the blanks without moving i yet, as they may simply separate this
                // keyword from the next.
                const size_t next = skipBlanks(i);
                // The next word does not begin with "=", so it is another keyword and must stay.
                // In "CHARGE = 1 PM3" the loop first takes the "=" and the 1, then meets the P
                // here and stops, leaving PM3 for its own test.
                if (next >= L || text[next] != '=') break;
                i = next;
            }
            if (i >= L || text[i] != '=') break;
            text[i] = ' ';
            // The first word after the "=" is taken as the value, even across blanks. A value such
            // as "(2,1)" goes in one piece; one with a blank inside would lose only its first
            // part.
            i = blankWord(skipBlanks(i + 1));
        }
    }
    return result;
}

namespace {

// Makes one test on the scratch copy (some only on a condition, two on a range of columns).
bool test(Echo& e, const KeywordTest& t) {
    // Tests a copy of the given columns, counted from 1 and both included, so that a match
    // elsewhere in the text neither counts nor is blanked.
    const auto inColumns = [&](int from, int to) {
        std::string part = e.scratch.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
        const bool found = MYWORD(part, t.literal);
        // The part has kept its length, so writing it back leaves all other columns where they
        // were.
        e.scratch.replace(static_cast<size_t>(from - 1), part.size(), part);
        return found;
    };
    switch (t.rule) {
        // The first entry of the table: a " SETUP" found in these columns is removed without a
        // line, so the later test of columns 1-162 writes its line only for one standing further
        // forward.
        case Rule::ThirdLineSetup: return inColumns(160, KEYWORD_LENGTH);
        case Rule::FirstLinesSetup: return inColumns(1, 162);
        case Rule::GroupOption:
            // " GROUP" is looked up in the original text because its own test, just before, has
            // blanked it in the scratch copy. Without it the option is left standing, and the
            // GroupRefusal entry for the same literal finds it and stops the run.
            return e.keywords.has(" GROUP") && MYWORD(e.scratch, t.literal);
        case Rule::SymmetryNumber:
            // Relies on "THERMO" standing before " ROT" in the table. Without THERMO the word is
            // not blanked, so a " ROT" in the text ends among the left-over words.
            if (!e.found.thermo) return false;
            if (MYWORD(e.scratch, t.literal)) return true;
            e.out.line("");
            e.out.line("");
            e.out.line(X(10) + " YOU MUST SUPPLY THE SYMMETRY NUMBER \"ROT\"");
            stopRun(STATUS_ERROR);
        // Both return true in any case, because timeLimit must also run without the keyword, to
        // set the first job's default and show the value in force.
        case Rule::TimeLimit:
        case Rule::DumpInterval:
            // Written also when the keyword is absent.
            MYWORD(e.scratch, t.literal);
            return true;
        default: return MYWORD(e.scratch, t.literal);
    }
}

// The line or lines of a keyword found, its value and its effect.
void explain(Echo& e, const KeywordTest& t) {
    TextFile& out = e.out;
    Findings& f = e.found;
    const std::string line = t.line;
    switch (t.rule) {
        case Rule::Plain: out.line(line); return;
        case Rule::ThirdLineSetup:
        case Rule::Silent: return;
        case Rule::Credits: writeCredits(out); return;
        case Rule::ExternalFile: {
            out.line(line);
            // The name: from the first "=" after " EXTE" (blanks before it allowed) to the next
            // blank; none when no "=" follows.
            const std::string_view text = e.keywords.view();
            // index counts columns from 1 and find counts from 0, so the search begins at the E
            // after the leading blank of " EXTE".
            const size_t equals = text.find('=', static_cast<size_t>(e.keywords.index(" EXTE")));
            std::string name;
            if (equals != std::string_view::npos) {
                const std::string_view rest = text.substr(equals + 1);
                // With no blank after the name it runs to the end of the text. A blank directly
                // after the "=" gives an empty name.
                name = std::string(rest.substr(0, rest.find(' ')));
            }
            out.line(X(15) + name);
            return;
        }
        case Rule::DepvarFactor:
            out.line(line + F(valueFrom(e, "DEPVAR"), 7, 4) + " TIMES BOND LENGTH");
            return;
        case Rule::GreenFunction:
            out.line(line + "GREEN'S FUNCTION IONIZATION ENERGIES TO BE CALCULATED");
            return;
        case Rule::FirstLinesSetup: out.line(line); return;
        case Rule::HessianUpdate: {
            static const char* const kinds[] = {" *  IUPD=    - HESSIAN WILL NOT BE UPDATED",
                                                " *  IUPD=    - HESSIAN WILL BE UPDATED USING POWELL",
                                                " *  IUPD=    - HESSIAN WILL BE UPDATED USING BFGS"};
            // The number selects the line: IUPD=2 gives the BFGS text. A number outside 0 to 2
            // writes no line, yet the keyword has been blanked and is not reported as
            // unrecognized.
            const int k = roundToInt(valueFrom(e, "IUPD="));
            if (k >= 0 && k <= 2) out.line(kinds[k]);
            return;
        }
        case Rule::InitialHessian: {
            static const char* const kinds[] = {" *  HESS=    - DIAGONAL HESSIAN USED AS INITIAL GUESS",
                                                " *  HESS=    - INITIAL HESSIAN WILL BE CALCULATED",
                                                " *  HESS=    - INITIAL HESSIAN READ FROM DISK",
                                                " *  HESS=    - INITIAL HESSIAN READ FROM INPUT"};
            // Selects as for IUPD, here with 0 to 3: HESS=1 announces a calculated Hessian, and
            // any other number outside the range writes nothing.
            const int k = roundToInt(valueFrom(e, "HESS="));
            if (k >= 0 && k <= 3) out.line(kinds[k]);
            return;
        }
        case Rule::FollowedMode:
            out.line(line + I(roundToInt(valueFrom(e, "MODE=")), 3) + " TOWARD TS");
            return;
        case Rule::RecalcCycles:
            out.line(line + I(roundToInt(valueFrom(e, "RECALC")), 4) + " CYCLES BETWEEN HESSIAN RECALC");
            return;
        case Rule::MaximumStep: out.line(line + F(valueFrom(e, "DMAX="), 5, 3) + " ANG/RAD"); return;
        case Rule::SpinComponent: out.line(line + I(roundToInt(valueFrom(e, " MS=")), 3)); return;
        case Rule::Mers: out.line(line + I(truncateToInt(valueFrom(e, " MERS")), 3) + " MERS"); return;
        case Rule::IrcCount:
            out.line(line + I(roundToInt(valueFrom(e, "IRC=")), 3) + " DEFINED");
            // Assigned rather than added, so IRC and DRC together count as one type. Nothing is
            // lost, because the entries that add to the count all come after these in the table:
            // IRC=1 with FORCE gives 2 and is refused.
            f.calculationTypes = 1;
            return;
        case Rule::ReactionType:
            out.line(line);
            // Reached for a bare "IRC" or " DRC". The forms with "=" are tested first and blank
            // the word, so one keyword does not write both lines.
            f.calculationTypes = 1;
            return;
        // The table line is empty because the charge is set off by three lines with a star above
        // and below it, all written here.
        case Rule::Charge:
            for (int k = 0; k < 3; ++k) out.line(" *");
            out.line(" *" + X(15) + "  CHARGE ON SYSTEM =" + I(roundToInt(valueFrom(e, "CHARGE")), 3));
            for (int k = 0; k < 3; ++k) out.line(" *");
            return;
        case Rule::Uhf: out.line(line); f.uhf = true; return;
        case Rule::Birad: out.line(line); f.birad = true; return;
        case Rule::Excited: out.line(line); f.excited = true; return;
        case Rule::Triplet: out.line(line); f.triplet = true; return;
        case Rule::GroupOption: out.line(line); return;
        // Reached only when the GroupOption entry left the word standing, that is without " GROUP"
        // in the text. The message takes the name from the literal, without its leading blank.
        case Rule::GroupRefusal:
            out.line("");
            out.line("");
            out.line(X(10) + trimBoth(t.literal) + " MUST BE SPECIFIED WITH GROUP");
            stopRun(STATUS_ERROR);
        case Rule::OpenShell: {
            // The second number is searched from the seventh character after the "O", which
            // passes the comma after a first number of one or two digits.
            const int at = e.keywords.index("OPEN(");
            // Reading from the "O" gives the number after the parenthesis: OPEN(2,3) yields 2
            // electrons here and 3 levels below.
            const int electrons = truncateToInt(READA(e.keywords.view(), at));
            // For OPEN(2,3) column at + 7 is the 3 itself; for OPEN(10,6) it is the comma, and the
            // 6 follows.
            const int levels = truncateToInt(READA(e.keywords.view(), at + 7));
            out.line(line + I(electrons, 2) + " ELECTRONS IN" + I(levels, 2) + " LEVELS");
            return;
        }
        case Rule::Microstates:
            out.line(line + I(truncateToInt(valueFrom(e, "MICROS")), 4) + " MICROSTATES TO BE SUPPLIED FOR C.I.");
            return;
        case Rule::DrcHalfLife:
            out.line(line + F(valueFrom(e, "DRC="), 9, 2) + " * 10**(-15) SECONDS");
            f.calculationTypes = 1;
            return;
        case Rule::KineticEnergy:
            out.line(line + F(valueFrom(e, "KINE"), 9, 3) + " KCAL KINETIC ENERGY ADDED TO DRC");
            return;
        // Only the literal and the TIMDMP field differ between the two cases; the literal also
        // decides whether " REQUESTED" closes the line.
        case Rule::TimeLimit: timeLimit(e, " T=", line, TIMDMP.timeLeft); return;
        case Rule::DumpInterval: timeLimit(e, " DUMP", line, TIMDMP.dumpInterval); return;
        case Rule::SingleScf:
            out.line(line);
            // With RESTART the keyword does not count as a calculation type, so it may stand
            // beside one such as FORCE. RESTART is looked up in the original text because its test
            // came earlier and blanked it.
            if (!e.keywords.has("RESTART")) ++f.calculationTypes;
            return;
        case Rule::ConfigurationInteraction:
            // Set for every form of the keyword; together with UHF it stops the run in
            // combinationChecks.
            f.ci = true;
            if (e.keywords.has("C.I.=(")) {
                // The pair: the second number is searched from the seventh character after the
                // "C" (the first number being a single digit).
                const int at = e.keywords.index("C.I.=(");
                // With the "C" in column at, the first digit is in at + 6 and the comma in at + 7.
                // C.I.=(4,2) therefore gives 2 doubly filled levels and 4 orbitals, and the
                // listing shows the second number first.
                const int doubly = truncateToInt(READA(e.keywords.view(), at + 7));
                const int orbitals = truncateToInt(READA(e.keywords.view(), at));
                out.line(" * C.I.=(N,M)-" + I(doubly, 2) + " DOUBLY FILLED LEVELS USED IN A ");
                out.line(" *             C.I. INVOLVING " + I(orbitals, 2) + " M.O.'S");
            } else {
                // The number after "C.I.="; "C.I." without "=" reads from column 1.
                const int at = e.keywords.index("C.I.=");
                // Five columns on from the "C" is the character after the "=": in C.I.=3 that is
                // the 3.
                const double orbitals = READA(e.keywords.view(), at == 0 ? 1 : at + 5);
                out.line(" *  C.I.=N   -" + I(truncateToInt(orbitals), 2) + " M.O.S TO BE USED IN C.I.");
            }
            return;
        case Rule::CalculationType:
            out.line(line);
            // Two of these keywords together, for example FORCE and EF, bring the count to 2. The
            // run is stopped only in finalChecks, so the lines of both still appear in the
            // listing.
            ++f.calculationTypes;
            return;
        case Rule::Method:
            // "MNDO" has an empty line in the table: it is counted as a method but nothing is
            // written for it.
            if (*t.line != '\0') out.line(line);
            ++f.methods;
            return;
        case Rule::Shift: out.line(line + F(valueFrom(e, "SHIFT"), 8, 2) + " DEFINED"); return;
        case Rule::ScfCriterion: out.line(line + E(valueFrom(e, "SCFCRT"), 12, 3)); return;
        case Rule::Root:
            out.line(line + I(roundToInt(valueFrom(e, "ROOT")), 2) + " TO BE OPTIMIZED.");
            return;
        // Handles the form with a number. A bare "TRANS" does not match this literal and falls to
        // the next entry, which writes a fixed line.
        case Rule::DeletedVibrations:
            out.line(line + I(roundToInt(valueFrom(e, "TRANS=")), 4) +
                     " VIBRATIONS ARE TO BE DELETED FROM THE THERMO CALCULATION");
            return;
        case Rule::GradientNorm: out.line(line + E(valueFrom(e, "GNORM"), 8, 3)); return;
        // Both grid steps share this rule; the entry's own literal tells which one is read.
        case Rule::GridStep: out.line(line + F(valueAfterEquals(e, t.literal), 7, 2)); return;
        case Rule::PathStep: out.line(line + F(valueAfterEquals(e, t.literal), 7, 3)); return;
        case Rule::GridPoints:
        case Rule::PathPoints: out.line(line + I(truncateToInt(valueAfterEquals(e, t.literal)), 3)); return;
        case Rule::BarLength: out.line(line + F(valueFrom(e, "BAR"), 7, 2)); return;
        // The table line ends in the middle of its sentence, and the last word follows two lines
        // further down.
        case Rule::Oride:
            out.line(line);
            out.line("");
            out.line(" EF");
            return;
        case Rule::FilledLevel:
            out.line(line + I(roundToInt(valueFrom(e, "FILL")), 3) + " TO BE FILLED");
            return;
        case Rule::ScfIterations:
            out.line(line + I(roundToInt(valueFrom(e, "ITRY")), 6) + " ITERATIONS FOR SCF");
            return;
        case Rule::GeometryOnly: out.line(line); return;
        case Rule::Thermo:
            out.line(line);
            // Turns on the " ROT" test, which from here on demands the symmetry number.
            f.thermo = true;
            return;
        case Rule::SymmetryNumber:
            out.line(line + I(roundToInt(valueFrom(e, " ROT")), 3) + " SPECIFIED");
            return;
        case Rule::SolventValue: out.line(line + F(valueFrom(e, t.literal), 9, 3)); return;
        case Rule::SolventPoints: out.line(line + I(roundToInt(valueFrom(e, t.literal)), 6)); return;
    }
}

// The first number at or after the literal in the keyword text; from column 1 when the literal
// is absent (a keyword given without its "=").
double valueFrom(const Echo& e, std::string_view literal) {
    const int at = e.keywords.index(literal);
    return READA(e.keywords.view(), at == 0 ? 1 : at);
}

// The number read from the character after the first "=" that follows the literal; from column
// 1 when either is missing.
double valueAfterEquals(const Echo& e, std::string_view literal) {
    const int at = e.keywords.index(literal);
    if (at == 0) return READA(e.keywords.view(), 1);
    // index gives a column counted from 1, so at - 1 is the same character for find.
    const size_t equals = e.keywords.view().find('=', static_cast<size_t>(at - 1));
    if (equals == std::string_view::npos) return READA(e.keywords.view(), 1);
    // One is added to get from a position counted from 0 to a column, and one more to pass the
    // "=". With the blank of " STEP1=0.5" in column 10, the "=" is in column 16 (position 15) and
    // reading starts in column 17, at the 0.
    return READA(e.keywords.view(), static_cast<int>(equals) + 2);
}

// Only writes to the listing; AUTHOR does not end the job, and the remaining tests go on.
void writeCredits(TextFile& out) {
    out.line("");
    out.line(X(10) + "QUORB: SEMI-EMPIRICAL MOLECULAR-ORBITAL CALCULATIONS WITH THE");
    out.line(X(10) + "MNDO, AM1, PM3 AND MINDO/3 HAMILTONIANS.");
    out.line(X(10) + "WRITTEN AND MAINTAINED BY THE QUORB DEVELOPERS. THE METHODS AND");
    out.line(X(10) + "THEIR PARAMETERS COME FROM THE PUBLISHED LITERATURE: PLEASE CITE");
    out.line(X(10) + "THE ORIGINAL PUBLICATIONS OF THE METHOD YOU USE.");
    out.line("");
}

// " T=" and " DUMP": the number with its unit letter (the last character of the keyword's word:
// M minutes, H hours, D days, else seconds). Without the keyword the first job takes 3600
// seconds and later jobs keep what the job before left.
void timeLimit(Echo& e, std::string_view literal, const std::string& text, double& value) {
    const FixedText<KEYWORD_LENGTH>& kw = e.keywords;
    const int at = kw.index(literal);
    if (at == 0) {
        // For later jobs the value is left alone, and the line below shows what is still in force
        // from the job before.
        if (NUMCAL.jobNumber <= 1) value = FIRST_JOB_TIME;
        e.out.line(text + F(value, 8, 1) + " SECONDS" + (literal == " T=" ? " REQUESTED" : ""));
        return;
    }
    // The number is read from the original text, since the scratch copy has already lost it.
    const double number = READA(kw.view(), at);
    // Starts after the leading blank of the literal, at the first letter of the keyword, and walks
    // to the blank that ends the word or to the last column.
    int end = at + 1;
    while (end < KEYWORD_LENGTH && kw(end) != ' ') ++end;
    // If the word reaches the last column, end is its last character; otherwise end is the blank
    // after it and the letter stands one column before.
    const char unitLetter = kw(end) == ' ' ? kw(end - 1) : kw(end);
    double factor = 1.0;
    const char* unitWord = "SECONDS";
    switch (unitLetter) {
        // T=30M is shown as 30.0 MINUTES and stored as 30 * 60 = 1800 seconds. Only these capital
        // letters are recognized; any other last character, a digit included, means seconds.
        case 'M': factor = 60.0; unitWord = "MINUTES"; break;
        case 'H': factor = 3600.0; unitWord = "HOURS  "; break;
        case 'D': factor = 86400.0; unitWord = "DAYS   "; break;
        default: break;
    }
    // Shows the number as the user gave it, not the converted one, so it agrees with the unit word
    // that follows.
    const std::string shown = number >= EXPONENT_FORM_FROM ? E(number, 11, 3) : F(number, 8, 1);
    e.out.line(text + shown + " " + unitWord + (literal == " T=" ? " REQUESTED" : ""));
    // Stored in seconds whatever the unit: DUMP=2H gives 7200.
    value = number * factor;
}

// The lines of a refused combination, each after two empty lines, and the closing line.
void abandon(TextFile& out, std::initializer_list<const char*> lines) {
    for (const char* text : lines) {
        out.line("");
        out.line("");
        out.line(X(10) + text);
    }
    out.line("");
    out.line("");
    out.line(X(10) + " CALCULATION ABANDONED, SORRY!");
    // The [[noreturn]] of the declaration rests on stopRun not returning. Because of it
    // combinationChecks reports only the first refused combination it meets.
    stopRun(STATUS_ERROR);
}

// Works from the flags gathered so far, so it must be called after the tests that set them; a new
// keyword that takes part in a combination belongs before "0SCF" in the table.
void combinationChecks(Echo& e) {
    const Findings& f = e.found;
    // The three partners of UHF share one message, so the listing does not say which of them was
    // given; the keyword lines above it do.
    if (f.uhf && (f.ci || f.birad || f.excited))
        abandon(e.out, {" UHF USED WITH EITHER BIRAD, EXCITED OR C.I. ", " IMPOSSIBLE OPTION REQUESTED,"});
    if (!f.uhf && f.excited && f.triplet)
        abandon(e.out, {" EXCITED USED WITH TRIPLET", " IMPOSSIBLE OPTION REQUESTED,"});
    // Both words are sought in the original text, as their tests have blanked them by now. "DRC"
    // is sought without blank or "=", so either form of the keyword satisfies the check.
    if (e.keywords.has("T-PRIO") && !e.keywords.has("DRC"))
        abandon(e.out, {"T-PRIO AND NO DRC", " IMPOSSIBLE OPTION REQUESTED,"});
    // Counts keywords, not occurrences: AM1 given twice is one method, because the first match of
    // the entry blanks both.
    if (f.methods > 1)
        abandon(e.out, {" ONLY ONE OF MINDO, MNDO, AM1 AND PM3 ALLOWED", " IMPOSSIBLE OPTION REQUESTED,"});
}

// Calculation types, the population analysis with UHF, and the words left over.
void finalChecks(Echo& e) {
    TextFile& out = e.out;
    // Checked before the left-over words, so a conflict of calculation types is reported even when
    // unknown words are present too.
    if (e.found.calculationTypes > 1) {
        out.line("");
        out.line("");
        out.line(X(10) + "MORE THAN ONE GEOMETRY OPTION HAS BEEN SPECIFIED");
        out.line(X(10) + "CONFLICT MUST BE RESOLVED BEFORE JOB WILL RUN");
        stopRun(STATUS_ERROR);
    }
    // Asked of the original text, because both keywords were blanked by their own tests.
    if (e.keywords.has("MULLIK") && e.keywords.has("UHF")) {
        out.line(" MULLIKEN POPULATION NOT AVAILABLE WITH UHF");
        stopRun(STATUS_ERROR);
    }
    // Every word was claimed by a test, so there is nothing to report.
    if (e.scratch.find_first_not_of(' ') == std::string::npos) return;
    // Every run of blanks becomes one blank, a leading and a trailing run too.
    std::string words;
    // Keeps a blank only at the start or after another character: "   ABC   XY  " becomes " ABC XY
    // ". This makes the message readable after whole words have been blanked out of the text.
    for (const char c : e.scratch)
        if (c != ' ' || words.empty() || words.back() != ' ') words += c;
    // Sought in the original text, as the scratch copy no longer holds the word. With it the
    // unclaimed words are listed and the job goes on; without it the run stops below.
    if (e.keywords.has("DEBUG")) {
        out.line(" *  DEBUG KEYWORDS USED:  " + words);
        return;
    }
    // Three messages, each after three empty lines; the first shows the left-over words in
    // parentheses so that a misspelt keyword can be seen.
    for (const std::string& text : {"UNRECOGNIZED KEY-WORDS: (" + words + ")",
                                    std::string("CALCULATION STOPPED TO AVOID WASTING TIME."),
                                    std::string("IF THESE ARE DEBUG KEYWORDS, ADD THE KEYWORD \"DEBUG\"")}) {
        out.line("");
        out.line("");
        out.line("");
        out.line(X(10) + text);
    }
    stopRun(STATUS_ERROR);
}

}  // namespace

}  // namespace quorb

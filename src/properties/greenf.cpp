// GREENF: ionisation energies by the outer-valence Green's function on the converged SCF of the
// final results ("GREENF"): the banner, the index tables and sizes of the M.O. integral list,
// the job's two option lines (read once per job), the choice of M.O.s (INSYMC), the checks of
// the molecule and of the windows and levels against that choice, then the transformation and
// pole search (MO). The set-up check refuses at the start of a job what the calculation cannot
// do. Owns DOD, DOD1, CIPARM, CIMOS. Also writes CHANEL (listingUnit). Reads KEYWRD, MOLKST,
// ELEMTS; the deck copy (the option lines).
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"
#include "properties/properties.hpp"

namespace quorb {

namespace {

constexpr int DEFAULT_GREEN_MOS = 20;  // occupied and empty M.O.s transformed when the line gives 0
constexpr int BANNER_WIDTH = 48;
constexpr int MAX_LINE_WORDS = 40;     // the most words an 80-column line holds

// Per job: the option lines, read at the first calculation of the job and used by every later
// one (the path over listed points asks for the final results at each point).
struct GreenfState {
    JobMark job;
    GreenOptions options;
};
GreenfState state;

using Lines = std::vector<std::string>;

void writeBanner(TextFile& out);
GreenOptions readOptionLines();
Lines moleculeRefusal();
Lines selectionRefusal(const GreenOptions& options);
void refuse(const Lines& lines);

}  // namespace

void GREENF() {
    ChanelRecord& chanel = CHANEL;
    chanel.listingUnit = LISTING_UNIT;
    writeBanner(unit(chanel.listingUnit));
    if (state.job.firstInJob()) state.options = readOptionLines();
    const GreenOptions& options = state.options;

    fillGreenIndexTables();
    setGreenSizes();
    const Lines atoms = moleculeRefusal();
    if (!atoms.empty()) return refuse(atoms);
    INSYMC(options);
    const Lines selection = selectionRefusal(options);
    if (!selection.empty()) return refuse(selection);
    MO(greenWorkNeeded(), options);
}

void checkGreenFunctionJob() {
    const Lines lines = moleculeRefusal();
    if (!lines.empty()) {
        TextFile& out = listing();
        for (const std::string& line : lines) out.line(line);
        stopRun(STATUS_ERROR);
    }
    const long long needed = greenWorkNeeded();
    if (needed > GREEN_WORK_SIZE) stopForWorkSpace(needed);
}

void INSYMC(const GreenOptions& options) {
    const MolkstRecord& mol = MOLKST;
    CiparmRecord& sel = CIPARM;
    CimosRecord& mos = CIMOS;
    TextFile& out = listing();
    const int nClosed = mol.doublyOccupiedLevels;
    const int nOrbitals = mol.systemOrbitalCount;

    const int occupiedRequest = options.first(1);
    const int virtualRequest = options.first(2);
    const int printRequest = options.first(3);
    sel.greenOccupiedCount = std::min(occupiedRequest == 0 ? DEFAULT_GREEN_MOS : occupiedRequest, nClosed);
    sel.greenVirtualCount = std::min(virtualRequest == 0 ? DEFAULT_GREEN_MOS : virtualRequest, nOrbitals - nClosed);
    out.line("");
    out.line("");
    out.line("");
    out.line(X(1) + "NUMBER OF OCCUPIED MOS" + X(4) + I(sel.greenOccupiedCount, 4));
    out.line(X(1) + "NUMBER OF UNOCCUPIED MOS" + X(2) + I(sel.greenVirtualCount, 4));
    out.line(X(1) + "PRINTING FLAG" + X(13) + I(printRequest, 4));
    sel.greenPrintFlag = printRequest;
    // A negative count is refused after the echo; it makes no list.
    if (sel.greenOccupiedCount < 0 || sel.greenVirtualCount < 0) return;
    for (int i = 1; i <= sel.greenOccupiedCount; ++i) mos.greenOrbitalList(i) = nClosed - i + 1;
    for (int k = 1; k <= sel.greenVirtualCount; ++k) mos.greenOrbitalList(sel.greenOccupiedCount + k) = nClosed + k;
}

void fillGreenIndexTables() {
    DodRecord& d = DOD;
    for (int k = 1; k <= MAX_GREEN_ORBITALS; ++k) {
        const int t = k * (k - 1) / 2;
        d.triangularOffset(k) = t;
        d.pairPairOffset(k) = t * (t - 1) / 2;
    }
}

void setGreenSizes() {
    const MolkstRecord& mol = MOLKST;
    const DodRecord& d = DOD;
    Dod1Record& sizes = DOD1;
    const int N = mol.systemOrbitalCount;
    sizes.moIntegralCount = 0;
    if (N >= 1 && N <= MAX_GREEN_ORBITALS) {
        const int t = d.triangularOffset(N);
        sizes.moIntegralCount = d.pairPairOffset(N) + t * (N + 2) + N;
    }
    sizes.atomPairCount = 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int n = mol.lastOrbital(ia) - mol.firstOrbital(ia) + 1;
        sizes.atomPairCount += n * (n + 1) / 2;
    }
    sizes.integralWorkSize = sizes.atomPairCount * sizes.atomPairCount;
}

long long greenWorkNeeded() {
    const MolkstRecord& mol = MOLKST;
    const long long n = mol.systemOrbitalCount;
    const long long P = n * (n + 1) / 2;
    long long pairs = 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) pairs += orbitalPairsOf(mol.lastOrbital(ia) - mol.firstOrbital(ia) + 1);
    return P * (P + 1) / 2 + pairs * pairs + 2 * pairs + 8;
}

namespace {

// A line of 46 characters between two asterisks, the text centred.
std::string framed(std::string_view text) {
    const int inner = BANNER_WIDTH - 2;
    const int left = (inner - static_cast<int>(text.size())) / 2;
    return "*" + X(left) + std::string(text) + X(inner - left - static_cast<int>(text.size())) + "*";
}

void writeBanner(TextFile& out) {
    for (int k = 1; k <= 4; ++k) out.line("");
    const std::string border(BANNER_WIDTH, '*');
    const std::string lines[10] = {
        border,
        framed(""),
        "*   SEMIEMPIRICAL GREEN FUNCTION CALCULATION   *",
        framed(""),
        framed("OUTER-VALENCE GREEN'S FUNCTION POLES"),
        framed("SECOND- AND THIRD-ORDER SELF-ENERGIES"),
        framed("WITH RENORMALISED THIRD-ORDER TERMS"),
        framed("OVER THE M.O.S OF THE SCF CALCULATION"),
        framed(""),
        border,
    };
    for (const std::string& line : lines) out.line(X(10) + line);
}

// True when every blank-separated word of the line (tabs and commas count as blanks) is a
// number: a sign, digits with at most one decimal point, an exponent of E or D.
bool onlyNumbers(std::string line) {
    std::replace(line.begin(), line.end(), '\t', ' ');
    std::replace(line.begin(), line.end(), ',', ' ');
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        if (line[i] == '+' || line[i] == '-') ++i;
        int digits = 0;
        while (i < n && digit(line[i])) ++i, ++digits;
        if (i < n && line[i] == '.')
            for (++i; i < n && digit(line[i]); ++i) ++digits;
        if (digits == 0) return false;
        if (i < n && std::string_view("EeDd").find(line[i]) != std::string_view::npos) {
            ++i;
            if (i < n && (line[i] == '+' || line[i] == '-')) ++i;
            int exponentDigits = 0;
            while (i < n && digit(line[i])) ++i, ++exponentDigits;
            if (exponentDigits == 0) return false;
        }
        if (i < n && line[i] != ' ') return false;
    }
    return true;
}

// The numbers of the next deck line; missing ones are 0. The end of the deck or a word that is
// not a number (the next job's keywords, say) is no option line: the run stops rather than
// taking another job's line for this one.
template <int COUNT>
Vec<int, COUNT> readOptionLine(const char* which) {
    TextFile& deck = unit(DECK_UNIT);
    std::string line;
    if (!deck.readLine(line))
        stopWithLines({"", " THE " + std::string(which) + " OPTION LINE OF THE GREEN'S FUNCTION CALCULATION (GREENF)",
                       " IS MISSING: THE DATA END BEFORE IT"});
    line = padRight(line, DECK_LINE_LENGTH);
    if (!onlyNumbers(line))
        stopWithLines({"", " THE " + std::string(which) + " OPTION LINE OF THE GREEN'S FUNCTION CALCULATION (GREENF)",
                       " HOLDS A WORD THAT IS NOT A NUMBER:", " " + trimRight(line)});
    Vec<double, MAX_LINE_WORDS> values;
    int count = 0;
    NUCHAR(line, values, count);
    Vec<int, COUNT> fields;
    for (int k = 1; k <= std::min(count, COUNT); ++k) fields(k) = truncateToInt(values(k));
    return fields;
}

GreenOptions readOptionLines() {
    GreenOptions o;
    o.first = readOptionLine<3>("FIRST");
    o.second = readOptionLine<10>("SECOND");
    return o;
}

std::string symbolOf(int el) {
    return el >= 1 && el <= ELEMENT_TABLE_SIZE ? ELEMTS.elementSymbol(el).str() : std::string("  ");
}

// What the calculation cannot do: atoms other than those with one or four orbitals (the pair
// matrix is built for s and s-p atoms only), and any wavefunction but a closed-shell RHF one
// (the levels are chosen from the doubly occupied M.O.s, the sums from half the electrons).
Lines moleculeRefusal() {
    const MolkstRecord& mol = MOLKST;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int n = mol.lastOrbital(ia) - mol.firstOrbital(ia) + 1;
        if (n == 1 || n == 4) continue;
        return {"", " THE GREEN'S FUNCTION CALCULATION (GREENF) NEEDS ATOMS WITH ONE OR FOUR ORBITALS:",
                " ATOM" + I(ia, 4) + " (" + trimBoth(symbolOf(mol.realAtomElement(ia))) + ") HAS" + I(n, 3) + " ORBITALS"};
    }
    const bool openShell = keyword("UHF") || keyword("C.I.") || mol.alphaElectronCount != 0 ||
                           mol.filledPlusPartlyFilledLevels != mol.doublyOccupiedLevels ||
                           mol.electronCount != 2 * mol.doublyOccupiedLevels;
    if (openShell)
        return {"", " THE GREEN'S FUNCTION CALCULATION (GREENF) NEEDS A CLOSED-SHELL RHF WAVEFUNCTION:",
                " IT IS NOT AVAILABLE WITH UHF, C.I. OR PARTLY FILLED LEVELS"};
    return {};
}

std::string number(long long v) { return std::to_string(v); }

// The windows of the sums and the levels must lie among the M.O.s transformed: elsewhere the
// list holds no integral. At most MAX_GREEN_LEVELS levels are corrected.
Lines selectionRefusal(const GreenOptions& options) {
    const CiparmRecord& sel = CIPARM;
    const MolkstRecord& mol = MOLKST;
    const Vec<int, 10>& f = options.second;
    const int occupied = sel.greenOccupiedCount, empty = sel.greenVirtualCount;
    const int homo = mol.electronCount / 2;
    const int first = std::max(f(3), 1), last = f(4);
    if (occupied < 0 || empty < 0 || f(1) < 0 || f(2) < 0)
        return {"", " NEGATIVE NUMBERS OF M.O.S ARE NOT ALLOWED ON THE GREEN'S FUNCTION OPTION LINES"};
    if (f(1) > occupied)
        return {"", " THE SUMS ASK FOR " + number(f(1)) + " OCCUPIED M.O.S, BUT ONLY " + number(occupied) +
                        " ARE TRANSFORMED"};
    if (f(2) > empty)
        return {"", " THE SUMS ASK FOR " + number(f(2)) + " EMPTY M.O.S, BUT ONLY " + number(empty) +
                        " ARE TRANSFORMED"};
    if (last < first) return {};
    if (static_cast<long long>(last) - first + 1 > MAX_GREEN_LEVELS)
        return {"", " AT MOST " + number(MAX_GREEN_LEVELS) + " LEVELS CAN BE CORRECTED: LEVELS " + number(first) +
                        " TO " + number(last) + " WERE ASKED FOR"};
    const int lowest = homo - occupied + 1, highest = homo + empty;
    if (first < lowest || last > highest)
        return {"", " LEVELS " + number(first) + " TO " + number(last) + " LIE OUTSIDE THE M.O.S TRANSFORMED, " +
                        number(lowest) + " TO " + number(highest)};
    return {};
}

void refuse(const Lines& lines) {
    TextFile& out = listing();
    for (const std::string& line : lines) out.line(line);
    out.line(" NO GREEN'S FUNCTION POLES ARE CALCULATED");
}

}  // namespace

}  // namespace quorb

// DATIN and UPDATE: user parameters of "EXTERNAL=". DATIN reads the named file into the run-wide
// list of user parameters, stores every entry of the list with UPDATE, recounts the molecule and
// derives the dependent parameters. Owns userParameterList.
// Writes ONELEC, EXPONT, BETAS, ALPHA, TWOELE, IDEAS, MNDO, NATORB, ATHEAT (and, through MOLDAT
// and CALPAR, the records those write). Reads KEYWRD, MOLKST, ATOMIC, INPUT_SYMBOLS, ELEMTS.
#include <cctype>
#include <string>
#include <string_view>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/partab.hpp"

namespace quorb {

namespace {

constexpr int PARAMETER_TYPES = 25;
constexpr int MAX_USER_PARAMETERS = 1000;
constexpr int PARAMETER_LINE_LENGTH = 40;  // columns of a line that are read
constexpr int PARAMETER_PATH_LENGTH = 64;

constexpr int TYPE_FN1 = 22;
constexpr int TYPE_FN3 = 24;
constexpr int TYPE_ORB = 25;

constexpr const char* parameterTypeName[PARAMETER_TYPES + 1] = {
    "",    "USS", "UPP", "UDD", "ZS",  "ZP",  "ZD",  "BETAS", "BETAP", "BETAD", "GSS", "GSP", "GPP",
    "GP2", "HSP", "AM1", "EXPC", "GAUSS", "ALP", "GSD", "GPD", "GDD", "FN1", "FN2", "FN3", "ORB"};

bool isGaussianType(int type) { return type >= TYPE_FN1 && type <= TYPE_FN3; }

struct UserParameter {
    int type = 0;
    int term = 0;
    int element = 0;
    double value = 0.0;
};

// Kept across jobs: every user parameter of the run; a later job's file adds to it.
struct DatinState {
    int count = 0;
    UserParameter list[MAX_USER_PARAMETERS];
};
DatinState state;

std::string upperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string fileNameFromKeywords();
void readParameterLine(const std::string& line);
void enterParameter(const UserParameter& p);
std::string printedName(int type, int term);

}  // namespace

void DATIN() {
    // Open the file named after "EXTERNAL=".
    const std::string path = pathOf(fileNameFromKeywords());
    // Deliberate: a longer path is refused rather than opened cut at 64 characters, which could
    // name another file.
    if (static_cast<int>(path.size()) > PARAMETER_PATH_LENGTH)
        stopWithLines({" EXTERNAL PARAMETER FILE NAME IS LONGER THAN 64 CHARACTERS:", " " + path});
    listing().line("");
    listing().line("");
    listing().line(X(5) + " PARAMETER TYPE      ELEMENT    PARAMETER");
    TextFile file;
    const bool opened = file.open(path, OpenMode::ReadOrCreate);

    // Read parameter lines until the end of the file, a blank line or a line holding "END".
    int linesRead = 0;
    std::string raw;
    while (opened && file.readLine(raw)) {
        ++linesRead;
        const std::string line = padRight(raw, PARAMETER_LINE_LENGTH);
        if (line.find_first_not_of(' ') == std::string::npos) break;
        const std::string upper = upperCase(line);
        if (line.find("END") != std::string::npos || upper.find("END") != std::string::npos) break;
        readParameterLine(upper);
    }
    if (linesRead == 0)
        stopWithLines({"", "", X(10) + " EXTERNAL PARAMETERS FILE MISSING OR EMPTY"});
    file.close();

    // Apply the whole list, element by element and type by type.
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el) {
        const std::string symbol = upperCase(std::string(ELEMTS.elementSymbol(el).view()));
        for (int type = 1; type <= PARAMETER_TYPES; ++type) {
            for (int e = 0; e < state.count; ++e) {
                const UserParameter& p = state.list[e];
                if (p.type != type || p.element != el) continue;
                listing().line(X(10) + printedName(type, p.term) + X(11) + A(symbol, 2) + F(p.value, 17, 6));
                UPDATE(type, el, p.value, p.term);
            }
        }
    }

    MOLDAT(1);
    CALPAR();
    recomputeAtomisationHeat();
}

void UPDATE(int type, int element, double value, int term) {
    OnelecRecord& one = ONELEC;
    ExpontRecord& exp = EXPONT;
    BetasRecord& beta = BETAS;
    TwoeleRecord& two = TWOELE;
    MethodSetRecord& mndo = MNDO;
    const int el = element;
    namespace a = setArray;
    QUORB_BOUNDS(el >= 1 && el <= ELEMENT_TABLE_SIZE);
    switch (type) {
        case 1: one.USS(el) = mndo.value(el, a::USS) = value; break;
        case 2: one.UPP(el) = mndo.value(el, a::UPP) = value; break;
        case 3: one.UDD(el) = mndo.value(el, a::UDD) = value; break;
        case 4: exp.ZS(el) = mndo.value(el, a::ZS) = value; break;
        case 5: exp.ZP(el) = mndo.value(el, a::ZP) = value; break;
        case 6: exp.ZD(el) = mndo.value(el, a::ZD) = value; break;
        case 7: beta.BETAS(el) = mndo.value(el, a::BETAS) = value; break;
        case 8: beta.BETAP(el) = mndo.value(el, a::BETAP) = value; break;
        case 9: beta.BETAD(el) = mndo.value(el, a::BETAD) = value; break;
        case 10: two.GSS(el) = mndo.value(el, a::GSS) = value; break;
        case 11: two.GSP(el) = mndo.value(el, a::GSP) = value; break;
        case 12: two.GPP(el) = mndo.value(el, a::GPP) = value; break;
        case 13: two.GP2(el) = mndo.value(el, a::GP2) = value; break;
        case 14: two.HSP(el) = mndo.value(el, a::HSP) = value; break;
        case 18: ALPHA.ALP(el) = mndo.value(el, a::ALP) = value; break;
        case 22:
        case 23:
        case 24: {
            if (term < 1 || term > MAX_GAUSSIAN_TERMS)
                stopWithLines({"", "", X(10) + " GAUSSIAN TERM NUMBER MUST BE 1 TO 10"});
            auto& fn = type == 22 ? IDEAS.FN1 : (type == 23 ? IDEAS.FN2 : IDEAS.FN3);
            fn(el, term) = value;
            break;
        }
        case TYPE_ORB: {
            const int orbitals = roundToInt(value);
            if (orbitals != 1 && orbitals != 4 && orbitals != 9)
                stopWithLines({"", "", "", X(10) + " UNACCEPTABLE VALUE FOR NO. OF ORBITALS ON ATOM"});
            NATORB.orbitalCount(el) = orbitals;
            break;
        }
        default: break;  // AM1, EXPC, GAUSS, GSD, GPD, GDD are read but not stored
    }
}

void clearUserParameterList() { state.count = 0; }

void recomputeAtomisationHeat() {
    const MolkstRecord& mol = MOLKST;
    const AtomicRecord& atomic = ATOMIC;
    double heats = 0.0, eisol = 0.0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = mol.realAtomElement(ia);
        heats += atomic.atomHeat(el);
        eisol += atomic.EISOL(el);
    }
    ATHEAT.atomisationHeat = heats - KCAL_PER_EV * eisol;
}

namespace {

// The characters after "EXTERNAL=" up to the next blank.
std::string fileNameFromKeywords() {
    const int at = keywordAt("EXTERNAL=");
    if (at == 0) return std::string();
    const std::string rest = KEYWRD.keywords.sub(at + 9, KEYWORD_LENGTH);
    return rest.substr(0, rest.find(' '));
}

// One parameter line (upper case, 40 columns): its type, term, element and value go into the list.
void readParameterLine(const std::string& line) {
    // Type: the first name of the table that occurs padded to 5 characters. A Gaussian name is
    // first sought in the line cut after "FNk", so that a term written behind it does not hide it.
    int type = 0;
    std::string::size_type at = std::string::npos;
    const auto fnAt = line.find("FN");
    for (int t = 1; t <= PARAMETER_TYPES && type == 0; ++t) {
        const std::string name = padRight(parameterTypeName[t], 5);
        at = std::string::npos;
        if (isGaussianType(t) && fnAt != std::string::npos) {
            const std::string cut = padRight(line.substr(0, fnAt + 3), PARAMETER_LINE_LENGTH);
            at = cut.find(name);
        }
        if (at == std::string::npos) at = line.find(name);
        if (at != std::string::npos) type = t;
    }
    if (type == 0) stopWithLines({"  FAULTY LINE:" + line, "   NAME NOT FOUND"});
    const int nameColumn = static_cast<int>(at) + 1;

    UserParameter p;
    p.type = type;
    if (isGaussianType(type)) {
        p.term = truncateToInt(READA(line, nameColumn + 3));
        // Deliberate: a term outside 1..10 is refused; there is nowhere to store it.
        if (p.term < 1 || p.term > MAX_GAUSSIAN_TERMS)
            stopWithLines({"  FAULTY LINE:" + line, "   GAUSSIAN TERM NUMBER MUST BE 1 TO 10"});
    }

    // Element: a blank and the symbol (a one-letter symbol also followed by a blank), searched in
    // the text from the first blank after the start of the name; the first element that fits.
    const auto blank = line.find(' ', at);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank);
    std::string::size_type symbolAt = std::string::npos;
    for (int el = 1; el <= ELEMENT_TABLE_SIZE && p.element == 0; ++el) {
        const std::string symbol = trimRight(INPUT_SYMBOLS.inputSymbol(el).view());
        const std::string pattern = " " + symbol + (symbol.size() == 1 ? " " : "");
        symbolAt = rest.find(pattern);
        if (symbolAt != std::string::npos) p.element = el;
    }
    if (p.element == 0)
        stopWithLines({" ELEMENT NOT FOUND ", "  FAULTY LINE: \"" + padRight(rest, 50) + "\""});
    p.value = READA(rest, static_cast<int>(symbolAt) + 1);
    enterParameter(p);
}

// A line of the same type, term and element replaces the entry's value; otherwise it is added.
void enterParameter(const UserParameter& p) {
    for (int e = 0; e < state.count; ++e) {
        UserParameter& q = state.list[e];
        if (q.type == p.type && q.term == p.term && q.element == p.element) {
            q.value = p.value;
            return;
        }
    }
    if (state.count >= MAX_USER_PARAMETERS)
        stopWithLines({"", "", X(10) + " TOO MANY EXTERNAL PARAMETERS: AT MOST" + I(MAX_USER_PARAMETERS, 5) +
                                   " ARE ALLOWED"});
    state.list[state.count++] = p;
}

// The name in its 6-character field: a Gaussian name with its term behind it.
std::string printedName(int type, int term) {
    if (!isGaussianType(type)) return padRight(parameterTypeName[type], 6);
    // Choice: term 10 takes two digits and one blank.
    return padRight(std::string(parameterTypeName[type]) + std::to_string(term), 6);
}

}  // namespace

}  // namespace quorb

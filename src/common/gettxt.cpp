// The keyword and text lines of a job: GETTXT reads them from the deck copy, follows the
// continuation markers " +" and "&", brings in keyword lines from the keyword file for "SETUP",
// upper-cases the keywords and makes every keyword line begin with a blank; UPCASE upper-cases a
// line; WRTTXT writes the lines back out. Owns KEYWRD and TITLES (written by GETTXT, read by
// WRTTXT).
#include <algorithm>
#include <string>
#include <string_view>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"

namespace quorb {

namespace {

constexpr int SETUP_NAME_LENGTH = 50;  // the field of the keyword-file name after "SETUP="
constexpr std::string_view NULL_TITLE = "    NULL  ";

// The keyword lines as read, case kept (the keyword-file name is taken from them).
struct KeywordLinesAsRead {
    FixedText<KEYWORD_LENGTH> text;
};
KeywordLinesAsRead asRead;

// The next deck line as 80 columns; at the end of the deck the run ends silently.
std::string nextDeckLine() {
    std::string line;
    if (!unit(DECK_UNIT).readLine(line)) stopRun(STATUS_NORMAL);
    return padRight(line, DECK_LINE_LENGTH);
}

// Puts a keyword line of 80 columns at column start of KEYWRD (and of the copy as read),
// upper-cased.
void putKeywordLine(int start, std::string line) {
    line = padRight(line, DECK_LINE_LENGTH);
    for (int c = 1; c <= DECK_LINE_LENGTH; ++c) asRead.text(start + c - 1) = line[static_cast<size_t>(c - 1)];
    UPCASE(line);
    for (int c = 1; c <= DECK_LINE_LENGTH; ++c) KEYWRD.keywords(start + c - 1) = line[static_cast<size_t>(c - 1)];
}

bool inColumns(int from, int to, std::string_view literal) {
    return KEYWRD.keywords.sub(from, to).find(literal) != std::string::npos;
}

// The logical name of the keyword file: the word after "SETUP=" as it was typed, else "SETUP".
std::string keywordFileName() {
    const int at = keywordAt("SETUP=");
    if (at == 0) return "SETUP";
    const std::string rest = asRead.text.sub(at + 6, KEYWORD_LENGTH);
    const std::string name = rest.substr(0, rest.find(' '));
    if (static_cast<int>(name.size()) > SETUP_NAME_LENGTH)
        stopWithLines({" THE FILE NAME AFTER SETUP= IS LONGER THAN " + std::to_string(SETUP_NAME_LENGTH) +
                           " CHARACTERS:",
                       " " + name});
    return name;
}

// Reads up to `wanted` lines of the keyword file into the keyword lines from column start on;
// returns the number of lines read. A file that cannot be opened or created reads no line.
int readKeywordFile(int start, int wanted) {
    const std::string path = pathOf(keywordFileName());
    TextFile file;
    if (!file.open(path, OpenMode::ReadOrCreate) && !file.open(path, OpenMode::ReadExisting)) return 0;
    file.rewind();
    int got = 0;
    std::string line;
    while (got < wanted && file.readLine(line)) {
        putKeywordLine(start + DECK_LINE_LENGTH * got, line);
        ++got;
    }
    return got;
}

void readTitle() { TITLES.firstTextLine.assign(nextDeckLine()); }
void readComment() { TITLES.secondTextLine.assign(nextDeckLine()); }

// Makes the keyword line that starts at column start begin with a blank, moving its text one
// column to the right up to the first pair of blanks.
void makeLeadingBlank(int start, int lineNumber) {
    FixedText<KEYWORD_LENGTH>& kw = KEYWRD.keywords;
    if (kw(start) == ' ') return;
    int pair = 0;
    for (int j = start + 1; j < KEYWORD_LENGTH; ++j) {
        if (kw(j) == ' ' && kw(j + 1) == ' ') {
            pair = j;
            break;
        }
    }
    if (pair == 0)
        stopWithLines({" LINE" + I(lineNumber, 2) + " OF KEYWORDS DOES NOT HAVE ENOUGH",
                       " SPACES FOR PARSING.  PLEASE CORRECT LINE."});
    for (int k = pair; k > start; --k) kw(k) = kw(k - 1);
    kw(start) = ' ';
}

// A text line from first to the last non-blank among columns first..last (at least first).
std::string columnsUpToLastNonBlank(const FixedText<KEYWORD_LENGTH>& kw, int first, int searchFrom, int last) {
    int end = first;
    for (int c = last; c >= searchFrom; --c) {
        if (kw(c) != ' ') {
            end = c;
            break;
        }
    }
    return kw.sub(first, end);
}

}  // namespace

void GETTXT() {
    KEYWRD.keywords.fill(' ');
    asRead.text.fill(' ');
    TITLES.firstTextLine.assign(NULL_TITLE);
    TITLES.secondTextLine.assign(NULL_TITLE);

    putKeywordLine(1, nextDeckLine());
    if (inColumns(1, 80, "SETUP")) {
        // Two further keyword lines from the keyword file.
        // Choice: when the file gives no line the title and comment are still read from the
        // deck, so that the geometry reader starts at the geometry.
        if (readKeywordFile(81, 2) == 0) listing().line(" SETUP FILE MISSING OR CORRUPT");
        readTitle();
        readComment();
    } else if (inColumns(1, 80, " +")) {
        putKeywordLine(81, nextDeckLine());
        if (inColumns(81, 160, "SETUP"))
            readKeywordFile(161, 1);
        else if (inColumns(81, 160, " +"))
            putKeywordLine(161, nextDeckLine());
        readTitle();
        readComment();
    } else if (inColumns(1, 80, "&")) {
        putKeywordLine(81, nextDeckLine());
        if (inColumns(81, 160, "SETUP")) {
            // Choice: the comment is read also when the keyword file gives no line.
            readKeywordFile(161, 1);
            readComment();
        } else if (inColumns(81, 160, "&")) {
            putKeywordLine(161, nextDeckLine());
        } else {
            readComment();
        }
    } else {
        readTitle();
        readComment();
    }

    makeLeadingBlank(161, 3);
    makeLeadingBlank(81, 2);
    makeLeadingBlank(1, 1);
}

void UPCASE(std::string& line) {
    const size_t n = std::min<size_t>(line.size(), DECK_LINE_LENGTH);
    for (size_t i = 0; i < n; ++i)
        if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
}

void WRTTXT(int unitNumber) {
    TextFile& out = unit(unitNumber);
    const FixedText<KEYWORD_LENGTH>& kw = KEYWRD.keywords;
    const bool setup = kw.has("SETUP");
    const auto within = [&](int from, int to, std::string_view literal) {
        return kw.sub(from, to).find(literal) != std::string::npos;
    };

    out.line(columnsUpToLastNonBlank(kw, 1, 1, 81));
    if (within(1, 81, " +") || within(1, 81, "&") || setup) {
        const std::string second = columnsUpToLastNonBlank(kw, 81, 82, 161);
        out.line(kw(81) != ' ' ? " " + second : second);
    }
    if (within(81, 241, " +") || within(81, 241, "&") || setup) {
        const bool blank = kw.sub(161, 241).find_first_not_of(' ') == std::string::npos;
        const std::string third = blank ? std::string() : columnsUpToLastNonBlank(kw, 161, 161, 241);
        out.line(kw(161) != ' ' ? " " + third : third);
    }
    for (const FixedText<TITLE_LENGTH>* text : {&TITLES.firstTextLine, &TITLES.secondTextLine}) {
        if (text->has(" NULL ")) continue;
        const std::string t = text->trimmed();
        out.line(t.empty() ? text->sub(1, 1) : t);
    }
}

}  // namespace quorb

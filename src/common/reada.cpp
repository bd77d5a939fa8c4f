// Number reading from text: READA finds the first number at or after a position, DIGIT converts
// a digit string, NUCHAR reads one number per blank-separated word of a line. None of them
// reports an error: text without a number reads as 0. Reads and writes no record.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/limits.hpp"
#include "common/services.hpp"

namespace quorb {

namespace {

constexpr int MAX_WORDS = 40;  // the most blank-separated words that fit in 80 columns

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isExponentLetter(char c) { return c == 'd' || c == 'D' || c == 'e' || c == 'E'; }
bool isSign(char c) { return c == '-' || c == '+'; }

// 1-based character access that reads a blank beyond either end, so look-ahead needs no guard.
char at(std::string_view text, int i) {
    return (i >= 1 && i <= static_cast<int>(text.size())) ? text[static_cast<size_t>(i - 1)] : ' ';
}

bool startsNumber(std::string_view text, int i) {
    const char c = at(text, i);
    if (isDigit(c)) return true;
    if (isSign(c)) return isDigit(at(text, i + 1)) || (at(text, i + 1) == '.' && isDigit(at(text, i + 2)));
    return c == '.' && isDigit(at(text, i + 1));
}

// The last position of the number that starts at first.
int numberEnd(std::string_view text, int first) {
    const int L = static_cast<int>(text.size());
    bool exponentMet = false;
    int i = first + 1;
    for (; i <= L; ++i) {
        const char c = at(text, i);
        const char next = at(text, i + 1);
        if (isDigit(c)) continue;
        if (c == '.' && (isDigit(next) || isExponentLetter(next))) continue;
        if (isExponentLetter(c) && !exponentMet) {
            exponentMet = true;
            continue;
        }
        if (isSign(c) && exponentMet &&
            (isDigit(next) || (next == '.' && (isDigit(at(text, i + 2)) || isExponentLetter(at(text, i + 2))))))
            continue;
        break;
    }
    return i - 1;
}

}  // namespace

double READA(std::string_view text, int start) {
    const int L = static_cast<int>(text.size());
    int first = 0;
    for (int i = start < 1 ? 1 : start; i <= L; ++i) {
        if (startsNumber(text, i)) {
            first = i;
            break;
        }
    }
    if (first == 0) return 0.0;
    int last = numberEnd(text, first);
    if (isExponentLetter(at(text, last))) --last;
    const std::string_view number = text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
    for (size_t k = 0; k < number.size(); ++k) {
        if (!isExponentLetter(number[k])) continue;
        const double mantissa = DIGIT(number.substr(0, k), 1);
        // Choice: a zero mantissa gives 0 whatever the exponent, never 0 x infinity.
        if (mantissa == 0.0) return 0.0;
        const double exponent = DIGIT(number.substr(k + 1), 1);
        return mantissa * std::pow(10.0, exponent);
    }
    return DIGIT(number, 1);
}

double DIGIT(std::string_view text, int start) {
    const int L = static_cast<int>(text.size());
    double whole = 0.0, fraction = 0.0;
    bool negative = false;
    int i = start < 1 ? 1 : start;
    for (; i <= L; ++i) {
        const char c = at(text, i);
        if (isDigit(c)) {
            whole = 10.0 * whole + (c - '0');
        } else if (c == ' ' || c == '+') {
        } else if (c == '-') {
            negative = true;
        } else {
            break;
        }
    }
    if (i <= L && at(text, i) == '.') {
        double factor = 1.0;
        for (++i; i <= L; ++i) {
            const char c = at(text, i);
            if (isDigit(c)) {
                factor /= 10.0;
                fraction += (c - '0') * factor;
            } else if (c != ' ') {
                break;
            }
        }
    }
    const double value = whole + fraction;
    return negative ? -value : value;
}

void NUCHAR(std::string& line, VecView values, int& count) {
    const int columns = std::min<int>(DECK_LINE_LENGTH, static_cast<int>(line.size()));
    for (int i = 0; i < columns; ++i)
        if (line[static_cast<size_t>(i)] == '\t' || line[static_cast<size_t>(i)] == ',') line[static_cast<size_t>(i)] = ' ';
    std::string text = line.substr(0, static_cast<size_t>(columns));
    text.resize(DECK_LINE_LENGTH, ' ');

    // Deliberate: never more values than the caller's array holds (40 fit in 80 columns).
    const int capacity = values.n >= 0 ? std::min(values.n, MAX_WORDS) : MAX_WORDS;
    count = 0;
    for (int i = 1; i <= DECK_LINE_LENGTH && count < capacity; ++i) {
        if (text[static_cast<size_t>(i - 1)] == ' ') continue;
        if (i > 1 && text[static_cast<size_t>(i - 2)] != ' ') continue;
        ++count;
        values(count) = READA(text, i);
    }
}

}  // namespace quorb

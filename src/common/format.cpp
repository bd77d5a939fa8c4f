// Edit descriptors of the listing layouts (see format.hpp).
#include "format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorb {

namespace {

std::string stars(int w) { return std::string(w > 0 ? w : 0, '*'); }

std::string rightAligned(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(w - s.size(), ' ') + s;
}

// NaN and infinities as the compiler's run-time library writes them, when they fit.
bool nonFinite(double value, int w, std::string& out) {
    if (std::isfinite(value)) return false;
    if (std::isnan(value)) {
        out = rightAligned("NaN", w);
    } else {
        const std::string sign = value < 0 ? "-" : "";
        out = static_cast<int>(sign.size()) + 8 <= w ? rightAligned(sign + "Infinity", w)
                                                     : rightAligned(sign + "Inf", w);
    }
    return true;
}

// Mantissa 0.ddd and decimal exponent of |value| rounded to d significant digits.
void mantissaDigits(double magnitude, int d, std::string& digits, int& exponent) {
    if (magnitude == 0.0) {
        digits.assign(d, '0');
        exponent = 0;
        return;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", d > 0 ? d - 1 : 0, magnitude);
    // buffer: "x.yyye+zz"
    digits.clear();
    const char* c = buffer;
    for (; *c && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9') digits.push_back(*c);
    exponent = std::atoi(c + 1) + 1;
    digits.resize(d > 0 ? d : 0, '0');
}

// The exponent part: the letter, the sign and two digits, or a sign and three digits without
// the letter; empty when the exponent does not fit in three digits.
std::string exponentTail(int exponent, char letter) {
    const int e = std::abs(exponent);
    char buffer[16];
    if (e <= 99) {
        std::snprintf(buffer, sizeof buffer, "%c%c%02d", letter, exponent < 0 ? '-' : '+', e);
    } else if (e <= 999) {
        std::snprintf(buffer, sizeof buffer, "%c%03d", exponent < 0 ? '-' : '+', e);
    } else {
        return std::string();
    }
    return buffer;
}

std::string exponentForm(double value, int w, int d, char letter) {
    std::string special;
    if (nonFinite(value, w, special)) return special;
    std::string digits;
    int exponent = 0;
    mantissaDigits(std::fabs(value), d, digits, exponent);
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (zero) exponent = 0;
    // Choice: a value that prints as zero carries no minus sign.
    const std::string sign = (value < 0 && !zero) ? "-" : "";
    const std::string tail = exponentTail(exponent, letter);
    if (tail.empty()) return stars(w);
    std::string s = sign + "0." + digits + tail;
    if (static_cast<int>(s.size()) > w) s = sign + "." + digits + tail;
    return rightAligned(s, w);
}

}  // namespace

std::string I(long long value, int w) {
    const std::string s = std::to_string(value);
    return rightAligned(s, w);
}

std::string I(long long value, int w, int m) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < m) digits = std::string(m - digits.size(), '0') + digits;
    if (value == 0 && m == 0) digits.clear();
    return rightAligned((value < 0 ? "-" : "") + digits, w);
}

std::string F(double value, int w, int d) {
    std::string special;
    if (nonFinite(value, w, special)) return special;
    char buffer[512];
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e300) return stars(w);
    // "#": with no decimals the point is still written ("1234."), as the descriptor prints it.
    std::snprintf(buffer, sizeof buffer, "%#.*f", d, magnitude);
    std::string s = buffer;
    const bool zero = s.find_first_not_of("0.") == std::string::npos;
    // Choice: a value that prints as zero carries no minus sign.
    const std::string sign = (value < 0 && !zero) ? "-" : "";
    std::string out = sign + s;
    if (static_cast<int>(out.size()) > w && s.size() >= 2 && s[0] == '0' && s[1] == '.')
        out = sign + s.substr(1);  // the leading zero is optional
    return rightAligned(out, w);
}

std::string E(double value, int w, int d) { return exponentForm(value, w, d, 'E'); }

std::string D(double value, int w, int d) { return exponentForm(value, w, d, 'D'); }

std::string PD(double value, int w, int d) {
    std::string special;
    if (nonFinite(value, w, special)) return special;
    std::string digits;
    int exponent = 0;
    mantissaDigits(std::fabs(value), d + 1, digits, exponent);
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (zero) exponent = 1;
    // Choice: a value that prints as zero carries no minus sign.
    const std::string sign = (value < 0 && !zero) ? "-" : "";
    const std::string tail = exponentTail(exponent - 1, 'D');
    if (tail.empty()) return stars(w);
    return rightAligned(sign + digits.substr(0, 1) + "." + digits.substr(1) + tail, w);
}

std::string G(double value, int w, int d) {
    std::string special;
    if (nonFinite(value, w, special)) return special;
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) return F(0.0, w - 4, d > 0 ? d - 1 : 0) + "    ";
    std::string digits;
    int exponent = 0;
    mantissaDigits(magnitude, d, digits, exponent);
    // exponent: the rounded value lies in [10^(exponent-1), 10^exponent)
    if (exponent >= 0 && exponent <= d) return F(value, w - 4, d - exponent) + "    ";
    return E(value, w, d);
}

std::string A(std::string_view text, int w) {
    if (w <= 0) return std::string();
    if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, w));
    return std::string(w - text.size(), ' ') + std::string(text);
}

std::string X(int n) { return std::string(n > 0 ? n : 0, ' '); }

std::string freeNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " %.15G", value);
    return buffer;
}

}  // namespace quorb

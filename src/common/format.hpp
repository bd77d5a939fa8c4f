// Edit descriptors of the listing layouts. Each returns the field as text, so a line reads like
// its layout:  out.line(X(10) + "FINAL HEAT OF FORMATION =" + F(heat, 17, 5) + " KCAL").
// A number too wide for its field prints as w asterisks.
#pragma once

#include <string>
#include <string_view>

namespace quorb {

std::string I(long long value, int w);         // integer, right-aligned in w columns
std::string I(long long value, int w, int m);  // the same with at least m digits (leading zeros)
std::string F(double value, int w, int d);     // fixed point, d decimals
std::string E(double value, int w, int d);     // 0.ddddE+xx
std::string D(double value, int w, int d);     // 0.ddddD+xx
std::string PD(double value, int w, int d);    // x.ddddD+xx: one digit before the point (1PDw.d)
std::string G(double value, int w, int d);     // d significant digits: fixed and four blanks, else Ew.d
std::string A(std::string_view text, int w);   // text in w columns: right-aligned, or its first w
std::string X(int n);                          // n blanks

// A number in the free layout of free-form lines: shortest text that reads back the value to
// about 15 digits, with a leading blank.
std::string freeNumber(double value);

}  // namespace quorb

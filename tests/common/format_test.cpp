// Edit descriptors: each layout, rounding, overflow and negative zero, against values worked out
// by hand from the descriptor rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/format.hpp"
#include "common/numconv.hpp"

namespace quorb {
namespace {

// Runs the edit-descriptor functions and the two double-to-int conversions on fixed inputs and
// compares the results exactly. Each table row holds a finished string: the formatter calls run
// while the array is being built, before the loop compares anything, so a traced name belongs to a
// comparison and not to the call.
struct Case {
    const char* name;
    std::string got;
    const char* expected;
};

// Rounding comes before the layout is settled. F(9.9996, 7, 3) rounds to 10.000 and then gets one
// leading blank; G(9999.7, 12, 4) rounds to 10000, too many digits for four, so it switches to
// 0.1000E+05. In its fixed form G leaves four blanks where the exponent would stand. A three-digit
// exponent takes the place of the letter, and a number too wide for its field becomes asterisks.
TEST(Format, EditDescriptors) {
    const Case cases[] = {
        {"I plain", I(42, 5), "   42"},
        {"I negative", I(-42, 4), " -42"},
        {"I overflow", I(12345, 4), "****"},
        {"I.m zeros", I(7, 5, 3), "  007"},
        {"I.m negative", I(-7, 5, 3), " -007"},
        {"F rounding up", F(2.71828, 8, 3), "   2.718"},
        {"F rounding carry", F(9.9996, 7, 3), " 10.000"},
        {"F negative", F(-1.5, 6, 2), " -1.50"},
        {"F tight drops leading zero", F(0.5, 4, 3), ".500"},
        {"F leading zero when it fits", F(0.5, 5, 3), "0.500"},
        {"F overflow", F(123456.0, 8, 3), "********"},
        {"F negative zero", F(-0.0001, 7, 3), "  0.000"},
        {"F exact negative zero", F(-0.0, 6, 2), "  0.00"},
        {"F heat line", F(-11.94699, 17, 5), "        -11.94699"},
        {"F no decimals keeps the point", F(3.0, 5, 0), "   3."},
        {"E mantissa", E(1234.6, 12, 4), "  0.1235E+04"},
        {"E small", E(-0.00012345, 12, 3), "  -0.123E-03"},
        {"E zero", E(0.0, 10, 3), " 0.000E+00"},
        {"E three-digit exponent", E(1.0e150, 11, 3), "  0.100+151"},
        {"D letter", D(0.5, 10, 3), " 0.500D+00"},
        {"PD one digit before the point", PD(12.345678, 14, 7), " 1.2345678D+01"},
        {"PD small negative", PD(-0.00123456789, 14, 7), "-1.2345679D-03"},
        {"PD rounding to next decade", PD(9.99999999, 12, 5), " 1.00000D+01"},
        {"PD zero", PD(0.0, 12, 5), " 0.00000D+00"},
        {"PD three-digit exponent", PD(2.5e-120, 12, 5), " 2.50000-120"},
        {"PD overflow", PD(-1.0, 6, 5), "******"},
        {"G fixed", G(123.4, 12, 4), "   123.4    "},
        {"G fixed, all digits before the point", G(1234.0, 12, 4), "   1234.    "},
        {"G below one", G(0.5, 12, 4), "  0.5000    "},
        {"G exponent large", G(123456.0, 12, 4), "  0.1235E+06"},
        {"G exponent small", G(0.01, 12, 4), "  0.1000E-01"},
        {"G rounding to next decade", G(9999.7, 12, 4), "  0.1000E+05"},
        {"G zero", G(0.0, 12, 4), "   0.000    "},
        {"A right-aligned", A("AB", 4), "  AB"},
        {"A cut", A("ABCDEF", 3), "ABC"},
        {"X", X(3), "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// Width still rules here: infinity in two columns gives asterisks, while -Infinity needs nine of
// the ten columns.
TEST(Format, NonFiniteValuesDoNotCrash) {
    EXPECT_EQ(F(std::nan(""), 6, 2), "   NaN");
    EXPECT_EQ(F(std::numeric_limits<double>::infinity(), 2, 1), "**");
    EXPECT_EQ(E(-std::numeric_limits<double>::infinity(), 10, 3), " -Infinity");
}

// A plain cast of an out-of-range double to int is undefined in C++, so large values must clamp to
// the int limits and NaN must give 0. Halves round away from zero.
TEST(NumConv, SaturatingAndNanSafe) {
    EXPECT_EQ(truncateToInt(2.9), 2);
    EXPECT_EQ(truncateToInt(-2.9), -2);
    EXPECT_EQ(truncateToInt(std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max());
    EXPECT_EQ(truncateToInt(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(truncateToInt(std::nan("")), 0);
    EXPECT_EQ(roundToInt(2.5), 3);
    EXPECT_EQ(roundToInt(-2.5), -3);
    EXPECT_EQ(roundToInt(1e300), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace quorb

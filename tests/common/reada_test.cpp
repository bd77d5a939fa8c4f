// Number reading: the first number at or after a position, digit strings, and one number per
// word of a line. Expected values are the plain decimal readings of the texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/arrays.hpp"
#include "common/services.hpp"

namespace quorb {
namespace {

struct ReadaCase {
    const char* name;
    std::string text;
    int start;
    double expected;
};

TEST(Reada, EdgeCases) {
    const ReadaCase cases[] = {
        {"letter ends the number", " T=2H", 2, 2.0},
        {"negative after equals", " CHARGE=-1", 2, -1.0},
        {"blank skipped before the sign", " CHARGE= -1", 2, -1.0},
        {"minus point digit", "X=-.5", 1, -0.5},
        {"point digit", "X=.5", 1, 0.5},
        {"plus sign", "X=+3", 1, 3.0},
        {"exponent E", "1.5E-3", 1, 1.5e-3},
        {"exponent D", "1.5D-3", 1, 1.5e-3},
        {"exponent e", "1.5e-3", 1, 1.5e-3},
        {"exponent d", "1.5d-3", 1, 1.5e-3},
        {"exponent with plus", "2.5E+2", 1, 250.0},
        {"trailing exponent letter dropped", "2E ", 1, 2.0},
        {"trailing exponent letter at the end", "2E", 1, 2.0},
        {"second exponent letter ends", "2E3E4", 1, 2000.0},
        {"sign without exponent ends", "5-3", 1, 5.0},
        {"sign inside the exponent part", "1E5-3", 1, 1.0e-53},
        {"second point", "1.2.3", 1, 1.2},
        {"no digit after the start", "ABC=", 1, 0.0},
        {"start beyond the end", "12", 3, 0.0},
        {"lone minus last", "X=-", 1, 0.0},
        {"lone point last", "X=.", 1, 0.0},
        {"sign not followed by a digit is skipped", "- 7", 1, 7.0},
        {"start inside a number", "123", 2, 23.0},
        {"start before column 1", "42", 0, 42.0},
        {"empty text", "", 1, 0.0},
        {"zero mantissa with a huge exponent", "0E400", 1, 0.0},
        {"real power of ten", "1E.5", 1, std::sqrt(10.0)},
        {"first of several numbers", " SCFCRT=1.D-8 T=3", 2, 1.0e-8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double got = READA(c.text, c.start);
        // Tolerance: a few ulps, the value is formed by a power of ten.
        EXPECT_NEAR(got, c.expected, 1e-14 * std::max(1.0, std::fabs(c.expected))) << c.text;
        if (c.expected != 0.0) {
            EXPECT_NEAR(got / c.expected, 1.0, 1e-14);
        }
    }
}

TEST(Digit, SignsBlanksAndStops) {
    EXPECT_DOUBLE_EQ(DIGIT("12 3", 1), 123.0);      // blanks skipped in the integer part
    EXPECT_DOUBLE_EQ(DIGIT("1-2", 1), -12.0);       // a minus anywhere makes it negative
    EXPECT_DOUBLE_EQ(DIGIT("--5", 1), -5.0);        // marked once or several times
    EXPECT_DOUBLE_EQ(DIGIT("3.1 4", 1), 3.14);      // blanks skipped in the fraction
    EXPECT_DOUBLE_EQ(DIGIT("3.1-4", 1), 3.1);       // a sign ends the fraction
    EXPECT_DOUBLE_EQ(DIGIT("7X8", 1), 7.0);         // a letter ends the reading
    EXPECT_DOUBLE_EQ(DIGIT("xx45", 3), 45.0);
}

TEST(Nuchar, WordsAndSeparators) {
    struct Case {
        const char* name;
        std::string line;
        int count;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"commas and an empty field", "1,2,,3", 3, {1, 2, 3}},
        {"word without a digit takes the next number", "C 1.5", 2, {1.5, 1.5}},
        {"blank line", "", 0, {}},
        {"tabs separate", "4\t5", 2, {4, 5}},
        {"only the first 80 columns count", std::string(79, ' ') + "7 8", 1, {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = c.line;
        line.resize(std::max<size_t>(line.size(), 80), ' ');
        Vec<double, 40> values;
        int count = -1;
        NUCHAR(line, values, count);
        ASSERT_EQ(count, c.count);
        for (int k = 1; k <= count; ++k) EXPECT_DOUBLE_EQ(values(k), c.values[static_cast<size_t>(k - 1)]);
    }
    std::string changed = "1,2\t3" + std::string(75, ' ');
    Vec<double, 40> values;
    int count = 0;
    NUCHAR(changed, values, count);
    EXPECT_EQ(changed.substr(0, 5), "1 2 3");  // the caller's line is changed in place
}

TEST(Nuchar, FortyWordsAndASmallArray) {
    std::string line;
    for (int k = 1; k <= 40; ++k) line += (k % 10 == 0 ? "0" : std::to_string(k % 10)) + " ";
    Vec<double, 40> values;
    int count = 0;
    NUCHAR(line, values, count);
    EXPECT_EQ(count, 40);
    EXPECT_DOUBLE_EQ(values(40), 0.0);
    EXPECT_DOUBLE_EQ(values(39), 9.0);
    // A caller's array of 5 receives 5 values, never more.
    Vec<double, 5> few;
    NUCHAR(line, few, count);
    EXPECT_EQ(count, 5);
    EXPECT_DOUBLE_EQ(few(5), 5.0);
}

}  // namespace
}  // namespace quorb

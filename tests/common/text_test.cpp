// The literal search of the keyword tests: the same position as a plain search of the whole
// literal (the brute-force reference), for literals with and without leading blanks, on texts
// that are mostly blanks as keyword lines are.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/text.hpp"

namespace quorb {
namespace {

TEST(Text, LiteralSearchFindsWhatAPlainSearchFinds) {
    std::mt19937 engine(5);
    const std::string alphabet = "     AB=";
    const auto randomText = [&](int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += alphabet[engine() % alphabet.size()];
        return s;
    };
    for (int trial = 0; trial < 20000; ++trial) {
        const std::string text = randomText(1 + engine() % 40);
        const std::string literal = std::string(engine() % 3, ' ') + randomText(engine() % 4);
        SCOPED_TRACE("[" + text + "] [" + literal + "]");
        EXPECT_EQ(findLiteral(text, literal), std::string_view(text).find(literal));
    }
    const FixedText<12> keywords(" 1SCF  PM3");
    EXPECT_EQ(keywords.index(" PM3"), 7);
    EXPECT_EQ(keywords.index("  PM3"), 6);
    EXPECT_EQ(keywords.index(" 1SCF"), 1);
    EXPECT_EQ(keywords.index(" SCF"), 0);
}

}  // namespace
}  // namespace quorb

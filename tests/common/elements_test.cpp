// The element tables: symbols and default masses checked at spot values from the periodic table,
// and the input symbols against the printed ones (upper case, blank last, all distinct).
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "common/elements.hpp"

namespace quorb {
namespace {

TEST(Elements, SymbolsAndMasses) {
    struct Case {
        int el;
        const char* symbol;
        const char* input;
        double mass;
    };
    const Case cases[] = {
        {1, " H", "H ", 1.0079},    {2, "He", "HE", 4.0026},   {6, " C", "C ", 12.011},
        {8, " O", "O ", 15.9994},   {17, "Cl", "CL", 35.453},  {53, " I", "I ", 126.9045},
        {56, "Ba", "BA", 137.33},   {57, "La", "LA", 0.0},     {71, "Lu", "LU", 0.0},
        {72, "Hf", "HF", 178.49},   {83, "Bi", "BI", 208.9804}, {84, "Po", "PO", 0.0},
        {92, " U", "U ", 0.0},      {98, "Cf", "CF", 0.0},     {99, "XX", "XX", 0.0},
        {100, "Fm", "FM", 0.0},     {101, "Md", "MD", 0.0},    {102, "Cb", "CB", 1.0079},
        {103, "++", "++", 0.0},     {104, " +", "+ ", 0.0},    {105, "--", "--", 0.0},
        {106, " -", "- ", 0.0},     {107, "Tv", "TV", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.el);
        EXPECT_EQ(ELEMTS.elementSymbol(c.el), c.symbol);
        EXPECT_EQ(INPUT_SYMBOLS.inputSymbol(c.el), c.input);
        EXPECT_EQ(ISTOPE.atomicMass(c.el), c.mass);
        EXPECT_EQ(elementOfInputSymbol(c.input), c.el);
    }
    EXPECT_EQ(elementOfInputSymbol("Q "), 0);
    EXPECT_EQ(elementOfInputSymbol("h "), 0);  // the caller upper-cases
}

TEST(Elements, InputSymbolsAreDistinctUpperCaseForms) {
    std::set<std::string> seen;
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el) {
        SCOPED_TRACE(el);
        const std::string printed = ELEMTS.elementSymbol(el).str();
        std::string expected = printed[0] == ' ' ? std::string(1, printed[1]) + " " : printed;
        for (auto& ch : expected) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(INPUT_SYMBOLS.inputSymbol(el).str(), expected);
        EXPECT_TRUE(seen.insert(expected).second) << "duplicate " << expected;
    }
    // Masses: 57..71 and 84..101 have no default; every other real element has one.
    for (int el = 1; el <= 98; ++el) {
        SCOPED_TRACE(el);
        const bool none = (el >= 57 && el <= 71) || el >= 84;
        EXPECT_EQ(ISTOPE.atomicMass(el) == 0.0, none);
    }
}

}  // namespace
}  // namespace quorb

// The per-element tables of the geometry code: the printed element symbols (ELEMTS), the
// symbols the geometry reader recognises, and the default atomic masses (ISTOPE). Initial data,
// never written; indexed by element 1..ELEMENT_TABLE_SIZE (99 dummy atom, 102 capped bond,
// 103..106 sparkles, 107 translation vector).
#pragma once

#include <string_view>

#include "arrays.hpp"
#include "limits.hpp"
#include "text.hpp"

namespace quorb {

struct ElemtsRecord {
    // Printed symbol: mixed case, a one-letter symbol right-justified (" H", "He", "XX", "Tv").
    Vec<FixedText<2>, ELEMENT_TABLE_SIZE> elementSymbol;
};
extern const ElemtsRecord ELEMTS;

// The symbols of the geometry input: upper case, left-justified with the blank last ("H ", "HE",
// "+ ", "TV").
struct InputSymbolTable {
    Vec<FixedText<2>, ELEMENT_TABLE_SIZE> inputSymbol;
};
extern const InputSymbolTable INPUT_SYMBOLS;

// The element whose input symbol is the two characters given (searched in index order, the
// first match wins); 0 when none matches. The symbol must already be upper case.
int elementOfInputSymbol(std::string_view symbol);

struct IstopeRecord {
    Vec<double, ELEMENT_TABLE_SIZE> atomicMass;  // amu; 0 = no default mass
};
extern const IstopeRecord ISTOPE;

}  // namespace quorb

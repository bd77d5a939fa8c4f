// The per-element tables (see elements.hpp). Owns ELEMTS, INPUT_SYMBOLS, ISTOPE.
#include "elements.hpp"

#include <cctype>

namespace quorb {

namespace {

// Printed symbols of elements 1..107, two characters each.
constexpr const char* kSymbols[ELEMENT_TABLE_SIZE] = {
    " H", "He", "Li", "Be", " B", " C", " N", " O", " F", "Ne",  //   1..10
    "Na", "Mg", "Al", "Si", " P", " S", "Cl", "Ar", " K", "Ca",  //  11..20
    "Sc", "Ti", " V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",  //  21..30
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", " Y", "Zr",  //  31..40
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",  //  41..50
    "Sb", "Te", " I", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",  //  51..60
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",  //  61..70
    "Lu", "Hf", "Ta", " W", "Re", "Os", "Ir", "Pt", "Au", "Hg",  //  71..80
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",  //  81..90
    "Pa", " U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "XX", "Fm",  //  91..100
    "Md", "Cb", "++", " +", "--", " -", "Tv",                    // 101..107
};

// Builds the printed table as a local record and returns it by value, so the namespace-scope
// constant can be const and still be filled by a loop.
ElemtsRecord makeElemts() {
    ElemtsRecord r;
    // Elements count from 1 but kSymbols is a plain array counting from 0, hence el - 1: helium,
    // element 2, is kSymbols[1].
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el) r.elementSymbol(el).assign(kSymbols[el - 1]);
    return r;
}

// The input form of a printed symbol: upper case, the blank of a one-character symbol last.
InputSymbolTable makeInputSymbols() {
    InputSymbolTable t;
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el) {
        const char* s = kSymbols[el - 1];
        char first = s[0], second = s[1];
        // A leading blank marks a one-character symbol, so the two characters trade places: " H"
        // becomes "H " and sparkle 104, " +", becomes "+ ". Two-character entries such as "++"
        // keep their order.
        if (first == ' ') {
            first = second;
            second = ' ';
        }
        FixedText<2>& out = t.inputSymbol(el);
        // toupper is undefined for negative char values, hence the cast to unsigned char. Blanks
        // and signs pass through unchanged, while "Cb" becomes "CB".
        out(1) = static_cast<char>(std::toupper(static_cast<unsigned char>(first)));
        out(2) = static_cast<char>(std::toupper(static_cast<unsigned char>(second)));
    }
    return t;
}

}  // namespace

const ElemtsRecord ELEMTS = makeElemts();
// Derived from kSymbols, not from ELEMTS, so the two constants do not depend on each other's
// initialisation order.
const InputSymbolTable INPUT_SYMBOLS = makeInputSymbols();

int elementOfInputSymbol(std::string_view symbol) {
    // Both characters take part in the comparison, so a one-letter symbol matches only with its
    // blank last.
    const FixedText<2> wanted(symbol);
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el)
        if (INPUT_SYMBOLS.inputSymbol(el) == wanted) return el;
    // 0 lies outside the element range, so callers must test for it before indexing a per-element
    // table.
    return 0;
}

// Position alone ties a mass to its element, so dropping an entry would shift all later ones.
// Elements 57 to 71 and 84 to 101 have no default; the capped bond, 102, carries the same mass as
// hydrogen.
const IstopeRecord ISTOPE = {{{
    1.0079,    4.0026,    6.94,      9.01218,   10.81,     12.011,    14.0067,   15.9994,   //   1..8
    18.9984,   20.179,    22.98977,  24.305,    26.98154,  28.0855,   30.97376,  32.06,     //   9..16
    35.453,    39.948,    39.0983,   40.08,     44.9559,   47.9,      50.9415,   51.996,    //  17..24
    54.938,    55.847,    58.9332,   58.71,     63.546,    65.38,     69.735,    72.59,     //  25..32
    74.9216,   78.96,     79.904,    83.8,      85.4678,   87.62,     88.9059,   91.22,     //  33..40
    92.9064,   95.94,     98.9062,   101.07,    102.9055,  106.4,     107.868,   112.41,    //  41..48
    114.82,    118.69,    121.75,    127.6,     126.9045,  131.3,     132.9054,  137.33,    //  49..56
    0.0,       0.0,       0.0,       0.0,       0.0,       0.0,       0.0,       0.0,       //  57..64
    0.0,       0.0,       0.0,       0.0,       0.0,       0.0,       0.0,       178.49,    //  65..72
    180.9479,  183.85,    186.207,   190.2,     192.22,    195.09,    196.9665,  200.59,    //  73..80
    204.37,    207.2,     208.9804,  0.0,       0.0,       0.0,       0.0,       0.0,       //  81..88
    0.0,       0.0,       0.0,       0.0,       0.0,       0.0,       0.0,       0.0,       //  89..96
    0.0,       0.0,       0.0,       0.0,       0.0,       1.0079,    0.0,       0.0,       //  97..104
    0.0,       0.0,       0.0,                                                              // 105..107
}}};

}  // namespace quorb

// Size limits shared by the whole program.
#pragma once

#include "constants.hpp"

namespace quorb {

constexpr int MAX_ATOMS = 60;                       // geometry atoms, dummies and translation vectors included
constexpr int MAX_ORBITALS = 150;                   // basis orbitals of a molecule
constexpr int MAX_VARIABLES = 180;                  // optimisation variables and symmetry relations
constexpr int MAX_PATH_POINTS = 200;                // reaction-coordinate points (end marker included)
constexpr int MAX_PACKED = 11325;                   // MAX_ORBITALS * (MAX_ORBITALS + 1) / 2
constexpr int MAX_TWO_ELECTRON_INTEGRALS = 52935;   // entries in each two-electron list
constexpr int ELEMENT_TABLE_SIZE = 107;             // per-element tables, indexed by atomic number
constexpr int KEYWORD_LENGTH = 241;                 // three keyword lines of 80 columns and a blank
constexpr int TITLE_LENGTH = 81;                    // a text line of the deck and a blank
constexpr int DECK_LINE_LENGTH = 80;                // columns kept of every deck line
constexpr int FILE_NAME_LENGTH = 80;                // the path field of the logical-name lookup

// Element indices with a special meaning.
constexpr int DUMMY_ATOM = 99;
constexpr int CAPPED_BOND = 102;
constexpr int TRANSLATION_VECTOR = 107;

// Logical channels of the run.
constexpr int DECK_UNIT = 5;
constexpr int LISTING_UNIT = 6;
constexpr int LOG_UNIT = 11;

}  // namespace quorb

// Low-level services every subsystem calls: the CPU clock, the keyword and text lines, number
// reading, the timing print, the matrix printers and the atom populations of a density.
#pragma once

#include <string>
#include <string_view>

#include "common/arrays.hpp"

namespace quorb {

// ---- Clock ----
/// CPU seconds used by the process plus the operator-stop offset.
double SECOND();

// ---- Keyword and text lines ----
void GETTXT();
/// Upper-cases a-z among the first 80 characters, in place.
void UPCASE(std::string& line);
/// Writes the keyword lines, title and comment to the channel.
void WRTTXT(int unit);

// ---- Number reading ----
/// The first number at or after 1-based position start of the text; 0 when none.
double READA(std::string_view text, int start);
double DIGIT(std::string_view text, int start);
/// Splits the line (>= 80 columns, tabs and commas blanked in place) into words and reads a
/// number from each: values(1..count), at most 40.
void NUCHAR(std::string& line, VecView values, int& count);

// ---- Timing print ----
void TIMER(std::string_view label);
void TIMOUT(int unit, double seconds);

// ---- Matrix printing ----
/// a  in: packed lower triangle of order |n|; n < 0 forces plain numbered labels
void VECPRT(ConstPackedView a, int n);
/// vectors  in: column-major, leading dimension ld; rows < 0 forces plain numbered labels
void MATOUT(ConstMatView vectors, ConstVecView values, int columns, int rows, int ld);
/// vectors  in: column-major with leading dimension rows (the view's own ld is not used);
///          dimension is not used; every mode prints the final-results layout (mode 2)
void MATOU1(ConstMatView vectors, ConstVecView values, int columns, int rows, int dimension, int mode);

// ---- Atom populations ----
/// density         in: packed symmetric matrix over the orbitals
/// atomPopulation  out: per real atom (realAtomCount values), the sum of the density's diagonal
///                 over the atom's orbitals; 0 for an atom without orbitals
void CHRGE(ConstPackedView density, VecView atomPopulation);

}  // namespace quorb

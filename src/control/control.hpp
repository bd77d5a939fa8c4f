// Routines of job control, input and geometry that other folders call.
#pragma once

#include <string>
#include <string_view>

#include "common/arrays.hpp"
#include "common/text.hpp"

namespace quorb {

// ---- Run frame ----
/// The whole run: deck copy, listing, job loop. Returns at the normal end; stops throw RunStop.
void runProgram();
/// Copies the deck "FOR005" into the rewindable deck copy (unit DECK_UNIT).
void GETDAT();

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
void MATOU1(ConstMatView vectors, ConstVecView values, int columns, int rows, int dimension, int mode);

// ---- Geometry ----
/// geometry     in/out: input coordinates (3 x MAX_ATOMS); changed only by the saddle pull
/// coordinates  out: Cartesian coordinates of the real atoms (3 x MAX_ATOMS), Angstrom
void GMETRY(MatView geometry, MatView coordinates);
void SYMTRY();
/// 1 listing form on the listing; other values deck form on unit |mode|, with the text lines
/// when positive.
void GEOUT(int mode);
void GEOUTG(int unit);
/// Angle at atom j between i and k, radians.
void BANGLE(ConstMatView xyz, int i, int j, int k, double& angle);
/// Dihedral of atom i about j-k relative to l, radians in [0, 2 pi).
void DIHED(ConstMatView xyz, int i, int j, int k, int l, double& angle);

// ---- Job reading ----
void READMO();

}  // namespace quorb

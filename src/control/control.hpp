// The run frame, the keyword echo and the job reader.
#pragma once

#include <string>
#include <string_view>

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "common/text.hpp"

namespace quorb {

// ---- Run frame ----
/// The whole run: deck copy, listing, job loop. Returns at the normal end; stops throw RunStop.
void runProgram();
/// Copies the deck "FOR005" into the rewindable deck copy (unit DECK_UNIT).
void GETDAT();
/// One job once it has been read: set-up, the calculation the keywords choose, final results,
/// response calculations and the end-of-job lines.
void runJob();

/// The calculations a job can run, in the order the keywords are tested.
enum class JobAction {
    SingleScf,             // "1SCF" without "RESTART"
    SaddleSearch,          // "SADDLE"
    Grid,                  // "STEP1"
    FixedStepPath,         // reaction coordinate with "STEP" and "POINT"
    ListedPointPath,       // reaction coordinate otherwise
    ForceConstants,        // "FORCE", "IRC=", "THERM"
    ReactionDynamics,      // " DRC", " IRC"
    LeastSquares,          // "NLLSQ"
    GradientNorm,          // "SIGMA"
    EigenvectorFollowing,  // " EF", " TS"
    DefaultOptimiser,      // none of the above
};
/// keywords  in: the job's keyword text;  pathAtom in: atom of the reaction coordinate, 0 = none
JobAction chooseJobAction(const FixedText<KEYWORD_LENGTH>& keywords, int pathAtom);

// ---- Keyword echo and validation ----
/// keywords  in: the job's keyword text (KEYWRD). Writes the explanation lines, sets TIMDMP;
/// stops the run on refused combinations and on unrecognised words without "DEBUG".
void WRTKEY(const FixedText<KEYWORD_LENGTH>& keywords);
/// text  in/out: every occurrence of the word is blanked in it, with the whole word that begins
///       with it and a value after "="; word in: the literal (a leading blank is part of it).
/// Returns true when the word occurred.
bool MYWORD(std::string& text, std::string_view word);

// ---- Job reading ----
void READMO();

}  // namespace quorb

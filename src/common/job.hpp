// Job-control records shared by every subsystem: the job counter and clock marks, the final-
// evaluation flag, the closing-line codes, the solvent switches, the one-job rule, the keyword
// and text lines of the job, its time limits, and the listing channel of the library handler.
#pragma once

#include <cstdint>

#include "limits.hpp"
#include "text.hpp"

namespace quorb {

struct NumcalRecord {
    int jobNumber = 0;  // 1-based number of the current job; once-per-job set-up keys on it
};
inline NumcalRecord NUMCAL{};

// ---- Job lifecycle ----
// Every job begins with beginJob: the job loop calls it before it reads a job, and every test
// fixture that stands for a job calls it too. A routine's "per job" state keys on a JobMark, so it
// is renewed in every job however the jobs are numbered; beginJob(1) also starts a new run and
// clears the state that routines keep across jobs on purpose (their resets registered with
// registerRunReset), so a test that begins job 1 sees what the first job of a run would see.

/// jobNumber  in: the number of the job in the deck, 1 for the first; sets NUMCAL.jobNumber
void beginJob(int jobNumber);

/// Serial number of the current job within the process; renewed by every beginJob.
std::uint64_t currentJobSerial();

/// Marks whether a routine has already run in the current job. firstInJob() is true on the first
/// call in each job (and marks it), false afterwards until the next job begins.
class JobMark {
  public:
    bool firstInJob() {
        const std::uint64_t now = currentJobSerial();
        if (seen == now) return false;
        seen = now;
        return true;
    }
    /// True when firstInJob() or mark() has been called in the current job.
    bool inThisJob() const { return seen == currentJobSerial(); }
    void mark() { seen = currentJobSerial(); }

  private:
    std::uint64_t seen = 0;  // job serials start at 1, so a fresh mark is never current
};

/// Registers the reset of state a routine keeps across jobs; beginJob(1) calls every reset.
/// Returns true, so a file can register from the initialiser of its state.
bool registerRunReset(void (*reset)());

struct TimecRecord {
    double jobStartTime = 0.0;  // SECOND at the start of the job, seconds
};
inline TimecRecord TIMEC{};

struct LastRecord {
    int finalCalculation = 0;  // 1 final evaluation, 3 C.I. repeated for printing, 0 otherwise
};
inline LastRecord LAST{};

struct MesageRecord {
    int optimiserMessage = 0;  // termination code of the optimiser (-1: timed out, dump written)
    int scfMessage = 0;        // 1 SCF achieved, 2 failed
};
inline MesageRecord MESAGE{};

struct IsepsRecord {
    bool solventRequested = false;
    bool solventActive = false;
    bool solventSpare = false;
};
inline IsepsRecord ISEPS{};

struct OkmanyRecord {
    bool moreJobsAllowed = true;
};
inline OkmanyRecord OKMANY{};

struct KeywrdRecord {
    FixedText<KEYWORD_LENGTH> keywords;  // three keyword lines of 80 columns and a blank, upper case
};
inline KeywrdRecord KEYWRD{};

// Keyword tests are substring tests on the job's keyword text; a leading blank is part of the
// literal. keywordAt gives the 1-based column of the literal (0 when absent), for READA.
inline bool keyword(std::string_view literal) { return KEYWRD.keywords.has(literal); }
inline int keywordAt(std::string_view literal) { return KEYWRD.keywords.index(literal); }

// A force-constant job, however it was asked for ("FORCE", "IRC=" or "THERM"): the SCF, the
// gradient and the dipole take their force-job settings from this one test.
inline bool forceJob() { return keyword("FORCE") || keyword("IRC=") || keyword("THERM"); }

struct TitlesRecord {
    FixedText<TITLE_LENGTH> firstTextLine;
    FixedText<TITLE_LENGTH> secondTextLine;
};
inline TitlesRecord TITLES{};

struct TimdmpRecord {
    double timeLeft = 0.0;      // CPU seconds the job may still use
    double dumpInterval = 0.0;  // CPU seconds between restart dumps
};
inline TimdmpRecord TIMDMP{};

struct ChanelRecord {
    int listingUnit = LISTING_UNIT;  // output channel of the listing for the library's handler
};
inline ChanelRecord CHANEL{};

}  // namespace quorb

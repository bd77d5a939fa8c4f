// The pieces of the final results that outlive the run (the empirical formula, the density file,
// the archive file and the summary block) and the values the results listing hands to them.
// Used by WRITMO only.
#pragma once

#include <string>
#include <vector>

namespace quorb {

// Archive file channel (the deck-form geometry writer is given this unit).
constexpr int ARCHIVE_UNIT = 12;

// Values of one final-results listing that its summary repeats.
struct SummaryValues {
    double jobStartTime = 0.0;        // seconds of SECOND at the start of the job
    double heat = 0.0;                // kcal/mol
    std::string methodName;           // 7 characters
    std::string date;                 // 24 characters
    bool printGradient = false;
    bool stationaryWarning = false;   // the listing printed the stationary-point warning
    bool reactionCoordinate = false;  // a reaction coordinate is set (pathAtom not 0)
    bool reactionInAngstrom = true;   // a bond length (or Cartesian input); else an angle
    double reactionValue = 0.0;       // Angstrom or radians
    double reactionGradient = 0.0;    // kcal/mol per Angstrom or radian
    std::string reactionUnit;         // 14 characters
    double angleFactor = 1.0;         // radians to printed units
    double totalDipole = 0.0;         // debye
    double sz = 0.0, s2 = 0.0;        // last computed spin values
    int charge = 0;
    double ionizationPotential = 0.0;  // eV
    double molecularWeight = 0.0;
    bool unrestricted = false;
    bool configurationInteraction = false;
};

/// CPU seconds since the start of the job, without the offset the operator stop adds to the clock.
double elapsedJobTime(double jobStartTime);

// The closing-line texts (58 characters) for the codes of MESAGE; empty for a code without one.
std::string scfMessageText(int scfMessage);
std::string optimiserMessageText(int optimiserMessage);

/// The formula entries of the real atoms of MOLKST, carbon first: symbol (2) and count (2).
std::vector<std::string> empiricalFormula();
/// " DENOUT": alphaDensity, and betaDensity when unrestricted, as the records of "FOR010".
void writeDensityFile(bool unrestricted);
/// Start of every call: the archive name is "**NULL**" while no archive was opened in the run.
void prepareArchiveName();
/// The archive file of the current job: opened (as a new file, with a two-letter suffix search)
/// on the first call of each job; later calls of the job write to the file already open.
void openArchiveForJob();
/// The summary block to the channel (the archive, then the log).
void writeSummary(int unitNumber, const SummaryValues& v, const std::vector<std::string>& formula);
/// Forgets the archive of the run, as at the start of a run (tests run several in one process).
void resetArchiveState();

}  // namespace quorb

// PARSAV: the restart dump of the least-squares optimiser. Writes its state (NLLCO2), the factors
// Q and R (NLLCOM), VALVAR and, with "AIDER", the outside-derivative correction to the restart
// file ("FOR009") and the densities to the density file ("FOR010"), or reads the restart file
// back. The files have no header; every record read is checked for its length and the variable
// count for the job's, so that a missing, short or foreign file stops the run.
// Owns VALVAR. Also writes (restore) NLLCO2, NLLCOM (workMatrix1, workMatrix2), ERRFN
// (aiderCorrection). Reads KEYWRD, TITLES, DENSTY, MOLKST, GEOVAR, GEOKST, GEOM.
#include <cstddef>
#include <cstdint>

#include "common/format.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/optimiser_records.hpp"
#include "geometry/geometry.hpp"
#include "optimize/nllsq_records.hpp"
#include "optimize/optimize.hpp"
#include "optimize/restart_files.hpp"

namespace quorb {

namespace {

constexpr int SAVED_INTEGERS = 7;
constexpr int SAVED_REALS = 6;
// Record 1 up to and including N; then N variables and M follow.
constexpr std::size_t FIRST_RECORD_HEAD =
    SAVED_INTEGERS * sizeof(std::int32_t) + (SAVED_REALS + MAX_VARIABLES) * sizeof(double) + sizeof(std::int32_t);

// The files stay open after a restore, as the density file is read by the SCF.
struct ParsavState {
    RecordFile restartFile;
    RecordFile densityFile;
};
ParsavState state;

void timeUpReport(int N);
void writeRecords(int N, int M);
void readRecords(int& N, int& M);

}  // namespace

void PARSAV(int mode, int& count, int& rows) {
    ParsavState& s = state;
    openRestartFiles(s.restartFile, s.densityFile);
    if (mode == 0) {
        readRecords(count, rows);
        return;
    }
    if (mode == 1) timeUpReport(count);
    writeRecords(count, rows);
    s.restartFile.close();
    s.densityFile.close();
}

namespace {

// The time-out report: the geometry as a deck to restart from.
void timeUpReport(int N) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + " **** TIME UP ****");
    out.line("");
    out.line("");
    out.line(X(10) + " CURRENT VALUES OF GEOMETRIC VARIABLES");
    out.line("");
    out.line("");
    {
        // Deliberate: the deck shows the dumped variables, not the last point the line search
        // tried, and the conversion of a Cartesian geometry for the deck is undone afterwards:
        // the caller evaluates the job's geometry once more.
        KeepGeometry keep;
        timeUpGeometry(ConstVecView(NLLCO2.savedVariables.data, N));
        GEOUT(6);
    }
    out.line("");
    out.line("");
    out.line(X(10) + "TO RESTART CALCULATION USE THE KEYWORD \"RESTART\".");
}

void writeRecords(int N, int M) {
    ParsavState& s = state;
    const Nllco2Record& c = NLLCO2;
    RecordFile& file = s.restartFile;
    Record r;
    r.put(static_cast<std::int32_t>(c.savedScfCount))
        .put(static_cast<std::int32_t>(c.cycleCount))
        .put(static_cast<std::int32_t>(c.cyclesSinceSideStep))
        .put(static_cast<std::int32_t>(c.sideStepDirection))
        .put(static_cast<std::int32_t>(c.savedFunctionCalls));
    for (int k = 1; k <= 2; ++k) r.put(static_cast<std::int32_t>(c.nllsqSavedInteger(k)));
    r.put(c.nllsqSavedReal1).put(c.searchStepScale).put(c.sumOfSquares).put(c.workVectorNorm);
    r.put(c.nllsqSavedReal2.ptr(), 2);
    r.put(c.gradientVector.ptr(), MAX_VARIABLES);
    r.put(static_cast<std::int32_t>(N));
    r.put(c.savedVariables.ptr(), N);
    r.put(static_cast<std::int32_t>(M));
    file.write(r);
    r.clear();
    for (int j = 1; j <= M; ++j) r.put(NLLCOM.workMatrix1.column(j), M);
    file.write(r);
    r.clear();
    for (int j = 1; j <= N; ++j) r.put(NLLCOM.workMatrix2.column(j), N);
    file.write(r);
    r.clear();
    r.put(VALVAR.values.ptr(), N);
    file.write(r);
    if (keyword("AIDER")) {
        r.clear();
        r.put(ERRFN.aiderCorrection.ptr(), N);
        file.write(r);
    }
    writeDensityRecords(s.densityFile);
}

std::int32_t takeInteger(Record& r) {
    std::int32_t v = 0;
    r.get(v);
    return v;
}

void readRecords(int& N, int& M) {
    ParsavState& s = state;
    Nllco2Record& c = NLLCO2;
    RecordFile& file = s.restartFile;
    Record r;

    // Record 1 decides whether there is a restart at all, then whether it is this job's: N and
    // M must be the job's variable count. Choice: whatever another count would describe is not
    // this job's variable list, so it is refused rather than taken.
    if (file.read(r) != ReadStatus::Ok || r.size() < FIRST_RECORD_HEAD) noRestartFile();
    c.savedScfCount = takeInteger(r);
    c.cycleCount = takeInteger(r);
    c.cyclesSinceSideStep = takeInteger(r);
    c.sideStepDirection = takeInteger(r);
    c.savedFunctionCalls = takeInteger(r);
    for (int k = 1; k <= 2; ++k) c.nllsqSavedInteger(k) = takeInteger(r);
    r.get(c.nllsqSavedReal1);
    r.get(c.searchStepScale);
    r.get(c.sumOfSquares);
    r.get(c.workVectorNorm);
    r.get(c.nllsqSavedReal2.ptr(), 2);
    r.get(c.gradientVector.ptr(), MAX_VARIABLES);
    const std::int32_t storedN = takeInteger(r);
    if (storedN < 1 || storedN > MAX_VARIABLES || storedN != N ||
        r.size() != FIRST_RECORD_HEAD + sizeof(double) * static_cast<std::size_t>(storedN) + sizeof(std::int32_t))
        restartDoesNotFit(RESTART_FILE);
    r.get(c.savedVariables.ptr(), N);
    const std::int32_t storedM = takeInteger(r);
    if (storedM != N || storedM != M) restartDoesNotFit(RESTART_FILE);

    const std::size_t vector = sizeof(double) * static_cast<std::size_t>(N);
    readExactRecord(file, r, vector * static_cast<std::size_t>(M), RESTART_FILE);
    for (int j = 1; j <= M; ++j) r.get(NLLCOM.workMatrix1.column(j), M);
    readExactRecord(file, r, vector * static_cast<std::size_t>(N), RESTART_FILE);
    for (int j = 1; j <= N; ++j) r.get(NLLCOM.workMatrix2.column(j), N);
    readExactRecord(file, r, vector, RESTART_FILE);
    r.get(VALVAR.values.ptr(), N);
    if (keyword("AIDER")) {
        readExactRecord(file, r, vector, RESTART_FILE);
        r.get(ERRFN.aiderCorrection.ptr(), N);
    }
    // Both files stay open; the density is read by the first SCF of the restarted job.
}

}  // namespace

}  // namespace quorb

// EFSAV: the restart dump of the eigenvector-following optimiser. Writes the state of the search,
// the Hessian and the work matrices to the restart file ("FOR009") and the densities to the
// density file ("FOR010"), or reads them back. Both are reached through their logical names, as
// every other dump, so the SCF of the restarted job reads the density written here; both are
// closed again within the call. The files have no header: the record sequence is the format,
// and a restore checks every record's length against the job, so that a short or foreign file
// stops the run instead of being taken as data.
// Owns nothing shared. Also writes (restore) OPTEF, NUMSCF (scfCount), DENSTY (alpha and beta
// densities). Reads GEOVAR, MOLKST, GEOM, GEOKST (through GEOUT).
#include <cmath>
#include <cstdint>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/scf.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"
#include "optimize/restart_files.hpp"

namespace quorb {

namespace {

constexpr double MILLION_SECONDS = 1.0E6;  // the operator stop adds this to the clock once
constexpr size_t FIRST_RECORD_BYTES =
    (EF_DUMP_WORDS + 2) * sizeof(std::int32_t) + 2 * sizeof(double);
constexpr size_t STEP_RECORD_BYTES = sizeof(double) + 3 * sizeof(std::int32_t);

struct Files {
    RecordFile restart;
    RecordFile density;
};

void report(ConstVecView gradient, int n);
void writeRecords(Files& f, double cpuTime, ConstMatView hessian, double heat, ConstVecView gradient,
                  ConstVecView variables, ConstVecView dumpPackedMatrix, int pointIndex, int stepNumber,
                  ConstMatView secondMatrix, BasicVecView<const int> dumpWords);
void readRecords(Files& f, double& cpuTime, MatView hessian, double& heat, VecView gradient, VecView variables,
                 VecView dumpPackedMatrix, int& pointIndex, int& stepNumber, MatView secondMatrix,
                 IntView dumpWords);

}  // namespace

void EFSAV(double& cpuTime, MatView hessian, double& heat, VecView gradient, VecView variables,
           VecView dumpPackedMatrix, int& pointIndex, int& stepNumber, MatView secondMatrix, IntView dumpWords) {
    const int n = GEOVAR.variableCount;
    Files files;
    openRestartFiles(files.restart, files.density);
    const int mode = dumpWords(EF_DUMP_WORDS);
    if (mode == 1 || mode == 2) {
        if (mode == 1) report(gradient, n);
        dumpWords(8) = NUMSCF.scfCount;
        writeRecords(files, cpuTime, hessian, heat, gradient, variables, dumpPackedMatrix, pointIndex, stepNumber,
                     secondMatrix, dumpWords);
    } else {
        readRecords(files, cpuTime, hessian, heat, gradient, variables, dumpPackedMatrix, pointIndex, stepNumber,
                    secondMatrix, dumpWords);
    }
    // The files close here (the SCF opens the density file itself).
}

namespace {

// The final dump before the run stops: the gradient norm and the geometry.
void report(ConstVecView gradient, int n) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + "CURRENT VALUE OF GRADIENT NORM =" + F(std::sqrt(DOT(gradient, gradient, n)), 12, 6));
    out.line("");
    out.line(X(10) + "CURRENT VALUE OF GEOMETRY");
    out.line("");
    GEOUT(1);
}

void putMatrix(Record& r, ConstMatView m, int n) {
    for (int j = 1; j <= n; ++j) r.put(m.column(j), n);
}

void writeRecords(Files& f, double cpuTime, ConstMatView hessian, double heat, ConstVecView gradient,
                  ConstVecView variables, ConstVecView dumpPackedMatrix, int pointIndex, int stepNumber,
                  ConstMatView secondMatrix, BasicVecView<const int> dumpWords) {
    const OptefRecord& ef = OPTEF;
    const int n = GEOVAR.variableCount;
    Record r;
    const auto next = [&](RecordFile& file) {
        file.write(r);
        r.clear();
    };

    for (int k = 1; k <= EF_DUMP_WORDS; ++k) r.put(static_cast<std::int32_t>(dumpWords(k)));
    r.put(static_cast<std::int32_t>(pointIndex)).put(static_cast<std::int32_t>(stepNumber));
    r.put(heat).put(cpuTime);
    next(f.restart);
    r.put(variables.ptr(), n);
    next(f.restart);
    r.put(gradient.ptr(), n);
    next(f.restart);
    putMatrix(r, hessian, n);
    next(f.restart);
    putMatrix(r, secondMatrix, n);
    next(f.restart);
    r.put(ef.efPreviousGradient.ptr(), n).put(ef.efStep.ptr(), n).put(ef.followedMode.ptr(), n);
    next(f.restart);
    r.put(ef.stepLength);
    r.put(static_cast<std::int32_t>(ef.followedModeNumber)).put(static_cast<std::int32_t>(ef.stepCount));
    r.put(static_cast<std::int32_t>(ef.transitionStateSearch));
    next(f.restart);
    r.put(dumpPackedMatrix.ptr(), n * (n + 1) / 2);
    next(f.restart);

    writeDensityRecords(f.density);
}

// The next record of the file, which must hold `count` values of T.
template <class T>
void readRecord(RecordFile& file, Record& r, int count, const char* name) {
    readExactRecord(file, r, sizeof(T) * static_cast<size_t>(count), name);
}

void getMatrix(Record& r, MatView m, int n) {
    for (int j = 1; j <= n; ++j) r.get(m.column(j), n);
}

std::int32_t getInt(Record& r) {
    std::int32_t value = 0;
    r.get(value);
    return value;
}

void readRecords(Files& f, double& cpuTime, MatView hessian, double& heat, VecView gradient, VecView variables,
                 VecView dumpPackedMatrix, int& pointIndex, int& stepNumber, MatView secondMatrix,
                 IntView dumpWords) {
    OptefRecord& ef = OPTEF;
    const int n = GEOVAR.variableCount;
    TextFile& out = listing();
    Record r;

    // Record 1 decides whether there is a restart at all.
    const ReadStatus first = f.restart.read(r);
    if (first != ReadStatus::Ok) noRestartFile();
    if (r.size() != FIRST_RECORD_BYTES) restartDoesNotFit(RESTART_FILE);
    for (int k = 1; k <= EF_DUMP_WORDS; ++k) dumpWords(k) = getInt(r);
    pointIndex = getInt(r);
    stepNumber = getInt(r);
    r.get(heat);
    r.get(cpuTime);
    // A dump taken inside a Hessian names the variable to go on with.
    if (pointIndex > n) restartDoesNotFit(RESTART_FILE);
    NUMSCF.scfCount = dumpWords(8);
    cpuTime -= MILLION_SECONDS * std::trunc(cpuTime / MILLION_SECONDS);
    out.line("");
    out.line("");
    out.line(X(10) + "TOTAL TIME USED SO FAR:" + F(cpuTime, 13, 2) + " SECONDS");
    out.line(X(10) + "              FUNCTION:" + F(heat, 17, 6));

    readRecord<double>(f.restart, r, n, RESTART_FILE);
    r.get(variables.ptr(), n);
    readRecord<double>(f.restart, r, n, RESTART_FILE);
    r.get(gradient.ptr(), n);
    readRecord<double>(f.restart, r, n * n, RESTART_FILE);
    getMatrix(r, hessian, n);
    readRecord<double>(f.restart, r, n * n, RESTART_FILE);
    getMatrix(r, secondMatrix, n);
    readRecord<double>(f.restart, r, 3 * n, RESTART_FILE);
    r.get(ef.efPreviousGradient.ptr(), n);
    r.get(ef.efStep.ptr(), n);
    r.get(ef.followedMode.ptr(), n);
    readExactRecord(f.restart, r, STEP_RECORD_BYTES, RESTART_FILE);
    r.get(ef.stepLength);
    ef.followedModeNumber = getInt(r);
    ef.stepCount = getInt(r);
    ef.transitionStateSearch = getInt(r);
    readRecord<double>(f.restart, r, n * (n + 1) / 2, RESTART_FILE);
    r.get(dumpPackedMatrix.ptr(), n * (n + 1) / 2);

    readDensityRecords(f.density);
}

}  // namespace

}  // namespace quorb

// POWSAV: the restart dump of the gradient-norm minimiser. Writes its state words, the next
// column of its matrix, the variables, the gradient, the matrices H, B and P and, with "AIDER",
// the outside-derivative correction to the restart file ("FOR009") and the densities to the
// density file ("FOR010"), or reads them back. The files have no header; every record read is
// checked for its length, so that a missing, short or foreign file stops the run.
// Owns nothing shared. Also writes (restore) DENSTY (alpha and beta densities), ERRFN
// (aiderCorrection). Reads KEYWRD, TITLES, GEOVAR, GEOKST, GEOM, MOLKST.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/optimize.hpp"
#include "optimize/restart_files.hpp"

namespace quorb {

namespace {

constexpr int STATE_WORDS = 9;
constexpr int MATRIX_DONE = -99;  // the column word once the matrix is complete
constexpr std::size_t FIRST_RECORD_BYTES = (STATE_WORDS + 1) * sizeof(std::int32_t);

// The files stay open after a restore.
struct PowsavState {
    RecordFile restartFile;
    RecordFile densityFile;
};
PowsavState state;

void timeUpReport(ConstVecView gradient, ConstVecView variables, int NVAR);
void writeRecords(ConstMatView H, ConstVecView gradient, ConstVecView variables, ConstPackedView P,
                  int nextHessianColumn, ConstMatView B, BasicVecView<const int> words, int NVAR);
void readRecords(MatView H, VecView gradient, VecView variables, PackedView P, int& nextHessianColumn, MatView B,
                 IntView words, int NVAR);

}  // namespace

void POWSAV(MatView H, VecView gradient, VecView variables, PackedView P, int& nextHessianColumn, MatView B,
            IntView words) {
    PowsavState& s = state;
    const int NVAR = GEOVAR.variableCount;
    openRestartFiles(s.restartFile, s.densityFile);
    const int mode = words(STATE_WORDS);
    if (mode == 0) {
        readRecords(H, gradient, variables, P, nextHessianColumn, B, words, NVAR);
        nextHessianColumn += 1;
        return;
    }
    if (mode == 1) timeUpReport(gradient, variables, NVAR);
    writeRecords(H, gradient, variables, P, nextHessianColumn, B, words, NVAR);
    s.restartFile.close();
    s.densityFile.close();
}

namespace {

void timeUpReport(ConstVecView gradient, ConstVecView variables, int NVAR) {
    TextFile& out = listing();
    timeUpHeading();
    out.line("");
    out.line("");
    out.line(X(10) + " - THE CALCULATION IS BEING DUMPED TO DISK");
    out.line(X(10) + "   RESTART IT USING THE KEY-WORD " + "\"RESTART\"");
    out.line("");
    out.line("");
    out.line(X(10) + "CURRENT VALUE OF GRADIENT NORM =" + F(std::sqrt(DOT(gradient, gradient, NVAR)), 12, 6));
    // Deliberate: the conversion of a Cartesian geometry for the deck is undone afterwards; the
    // job's geometry stays as the optimiser uses it.
    KeepGeometry keep;
    out.line("");
    out.line(X(10) + "CURRENT VALUE OF GEOMETRY");
    out.line("");
    timeUpGeometry(variables);
    GEOUT(6);
}

void writeRecords(ConstMatView H, ConstVecView gradient, ConstVecView variables, ConstPackedView P,
                  int nextHessianColumn, ConstMatView B, BasicVecView<const int> words, int NVAR) {
    PowsavState& s = state;
    RecordFile& file = s.restartFile;
    Record r;
    for (int k = 1; k <= STATE_WORDS; ++k) r.put(static_cast<std::int32_t>(words(k)));
    r.put(static_cast<std::int32_t>(nextHessianColumn));
    file.write(r);
    r.clear();
    r.put(variables.ptr(), NVAR);
    file.write(r);
    r.clear();
    r.put(gradient.ptr(), NVAR);
    file.write(r);
    for (ConstMatView m : {H, B}) {
        r.clear();
        for (int j = 1; j <= NVAR; ++j) r.put(m.column(j), NVAR);
        file.write(r);
    }
    r.clear();
    r.put(P.ptr(), NVAR * (NVAR + 1) / 2);
    file.write(r);
    if (keyword("AIDER")) {
        r.clear();
        r.put(ERRFN.aiderCorrection.ptr(), NVAR);
        file.write(r);
    }
    writeDensityRecords(s.densityFile);
}

void readRecords(MatView H, VecView gradient, VecView variables, PackedView P, int& nextHessianColumn, MatView B,
                 IntView words, int NVAR) {
    PowsavState& s = state;
    RecordFile& file = s.restartFile;
    TextFile& out = listing();
    const std::size_t vector = sizeof(double) * static_cast<std::size_t>(NVAR);
    Record r;
    out.line("");
    out.line("");
    out.line(X(10) + " RESTORING DATA FROM DISK");
    out.line("");

    // Record 1 decides whether there is a restart at all.
    if (file.read(r) != ReadStatus::Ok || r.size() != FIRST_RECORD_BYTES) noRestartFile();
    for (int k = 1; k <= STATE_WORDS; ++k) {
        std::int32_t w = 0;
        r.get(w);
        words(k) = w;
    }
    std::int32_t column = 0;
    r.get(column);
    // Choice: a column outside the matrix of this job's variables is another job's dump.
    if (column != MATRIX_DONE && (column < 1 || column > NVAR)) restartDoesNotFit(RESTART_FILE);
    nextHessianColumn = column;
    readExactRecord(file, r, vector, RESTART_FILE);
    r.get(variables.ptr(), NVAR);
    readExactRecord(file, r, vector, RESTART_FILE);
    r.get(gradient.ptr(), NVAR);
    for (MatView m : {H, B}) {
        readExactRecord(file, r, vector * static_cast<std::size_t>(NVAR), RESTART_FILE);
        for (int j = 1; j <= NVAR; ++j) r.get(m.column(j), NVAR);
    }
    out.line(X(10) + "FUNCTION =" + F(std::sqrt(DOT(gradient, gradient, NVAR)), 13, 6));
    out.line("");
    out.line("");
    readExactRecord(file, r, sizeof(double) * static_cast<std::size_t>(NVAR * (NVAR + 1) / 2), RESTART_FILE);
    r.get(P.ptr(), NVAR * (NVAR + 1) / 2);
    if (keyword("AIDER")) {
        readExactRecord(file, r, vector, RESTART_FILE);
        r.get(ERRFN.aiderCorrection.ptr(), NVAR);
    }
    readDensityRecords(s.densityFile);
    // Both files stay open, as after every restore.
}

}  // namespace

}  // namespace quorb

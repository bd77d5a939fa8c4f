// DFPSAV: the restart dump of the default optimiser and of the path or grid scan driving it.
// Writes the optimiser's state, the inverse Hessian and the scans' progress to the restart file
// ("FOR009") and the densities to the density file ("FOR010"), or reads them back. The files
// have no header: the record sequence is the format, and every record read is checked for its
// exact length so that a short or foreign file stops the run instead of being taken as data.
// Owns nothing shared. Also writes (restore) FMATRX, GRADNT (gradient), DENSTY (alpha and beta
// densities), ERRFN (scfDerivatives), KLOOP, PPARAM, PROFIC, ALPARM, IJLP, GPARAM, SURF; (time-out
// dump) GEOM and GEOKST when the geometry is converted for the printed deck, GEOSYM
// (dependencyCount, cleared for the saddle deck's second geometry). Reads KEYWRD, TITLES,
// GEOVAR, PATH, MOLKST, REACTN.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/fmatrx.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/paths_records.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "optimize/optimize.hpp"
#include "optimize/restart_files.hpp"

namespace quorb {

namespace {

constexpr int STATE_WORDS = 9;
constexpr size_t FIRST_RECORD_BYTES = STATE_WORDS * sizeof(std::int32_t) + (STATE_WORDS + 2) * sizeof(double);

// The files stay open after a restore, for the SCF's density read.
struct DfpsavState {
    RecordFile restartFile;
    RecordFile densityFile;
};
DfpsavState state;

void saddleDeckAndStop();
void reportDump(double heat);
void writeRecords(double timeUsed, ConstVecView variables, ConstVecView trialGradient,
                  ConstVecView lastVariables, double heat, BasicVecView<const int> words, ConstVecView values);
void readRecords(double& timeUsed, VecView variables, VecView trialGradient, VecView lastVariables, double& heat,
                 IntView words, VecView values);

}  // namespace

void DFPSAV(double& timeUsed, VecView variables, VecView trialGradient, VecView lastVariables, double& heat,
            IntView words, VecView values) {
    DfpsavState& s = state;
    openRestartFiles(s.restartFile, s.densityFile);
    const int mode = words(STATE_WORDS);
    if (mode == 1 || mode == 2) {
        if (mode == 1) {
            timeUpHeading();
            if (keyword("SADDLE")) saddleDeckAndStop();
            reportDump(heat);
        }
        writeRecords(timeUsed, variables, trialGradient, lastVariables, heat, words, values);
        s.restartFile.close();
        s.densityFile.close();
        return;
    }
    readRecords(timeUsed, variables, trialGradient, lastVariables, heat, words, values);
}

namespace {

// The undefined coordinates of the first three atoms of a Z-matrix.
void zeroUndefinedCoordinates(GeomRecord& geom) {
    for (int c = 1; c <= 3; ++c) geom.geometry(c, 1) = 0.0;
    geom.geometry(2, 2) = 0.0;
    geom.geometry(3, 2) = 0.0;
    geom.geometry(3, 3) = 0.0;
}

// A saddle-point search has no restart: both end points as a deck, then the end of the run.
void saddleDeckAndStop() {
    GeomRecord& geom = GEOM;
    GeokstRecord& geo = GEOKST;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + " NO RESTART EXISTS FOR SADDLE");
    out.line("");
    out.line(X(10) + " HERE IS A DATA-FILE FILES THAT MIGHT BE SUITABLE");
    out.line(X(10) + " FOR RESTARTING THE CALCULATION");
    out.line("");
    out.line("");
    out.line("");
    out.line(KEYWRD.keywords.str());
    out.line(TITLES.firstTextLine.str());
    out.line(TITLES.secondTextLine.str());
    // The other end point is held in the form of the current one (internal coordinates unless
    // " XYZ"), so it is printed in that form, and both read back as a new saddle job: the
    // symmetry relations once, after the first geometry, ended by their blank line.
    const bool internal = geo.bondPartner(1) != 99;
    if (internal) zeroUndefinedCoordinates(geom);
    GEOUT(-6);
    if (GEOSYM.dependencyCount > 0) out.line("");
    geom.geometry = REACTN.otherGeometry;
    if (internal) zeroUndefinedCoordinates(geom);
    // Deliberate: the run stops below; the relations are not needed any more.
    GEOSYM.dependencyCount = 0;
    GEOUT(-6);
    out.line("");
    out.line("");
    out.line("");
    out.line(X(10) + "CALCULATION TERMINATED HERE");
    // Deliberate: an orderly end after the time limit, not an error.
    stopRun(STATUS_NORMAL);
}

// The time-out report: the heat and the geometry as a deck for the restart job.
void reportDump(double heat) {
    GeomRecord& geom = GEOM;
    GeokstRecord& geo = GEOKST;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + " - THE CALCULATION IS BEING DUMPED TO DISK");
    out.line(X(10) + "   RESTART IT USING THE MAGIC WORD " + "\"RESTART\"");
    out.line("");
    out.line("");
    out.line(X(10) + "CURRENT VALUE OF HEAT OF FORMATION =" + F(heat, 12, 6));
    if (geo.bondPartner(1) == 99) {
        const Mat<double, 3, MAX_ATOMS> cartesian = geom.geometry;
        XYZINT(cartesian, geo.atomCount, IntView(geo.bondPartner), IntView(geo.anglePartner),
               IntView(geo.dihedralPartner), 1.0, geom.geometry);
    }
    zeroUndefinedCoordinates(geom);
    geo.bondPartner(1) = 0;
    GEOUT(6);
}

bool pathStepRecords() { return PATH.pathAtom != 0 && keyword("STEP"); }
bool pathPointRecords() { return PATH.pathAtom != 0 && !keyword("STEP"); }
bool gridRecords() { return keyword("STEP1"); }

void writeRecords(double timeUsed, ConstVecView variables, ConstVecView trialGradient,
                  ConstVecView lastVariables, double heat, BasicVecView<const int> words, ConstVecView values) {
    DfpsavState& s = state;
    const int NVAR = GEOVAR.variableCount;
    RecordFile& file = s.restartFile;
    Record r;

    for (int k = 1; k <= STATE_WORDS; ++k) r.put(static_cast<std::int32_t>(words(k)));
    r.put(values.ptr(), STATE_WORDS);
    r.put(timeUsed);
    r.put(heat);
    file.write(r);
    r.clear();
    r.put(variables.ptr(), NVAR).put(trialGradient.ptr(), NVAR);
    file.write(r);
    r.clear();
    r.put(lastVariables.ptr(), NVAR).put(GRADNT.gradient.ptr(), NVAR);
    file.write(r);
    r.clear();
    r.put(FMATRX.packedMatrix.ptr(), NVAR * (NVAR + 1) / 2);
    file.write(r);

    writeDensityRecords(s.densityFile);

    if (pathStepRecords()) {
        const std::int32_t done = std::clamp<std::int32_t>(KLOOP.pathStepIndex, 0, MAX_PATH_STEPS);
        r.clear();
        r.put(KLOOP.pathStepIndex);
        file.write(r);
        r.clear();
        r.put(PPARAM.pathStepValue);
        file.write(r);
        r.clear();
        r.put(PROFIC.pathStepHeat.ptr(), done);
        file.write(r);
    } else if (pathPointRecords()) {
        const AlparmRecord& p = ALPARM;
        r.clear();
        r.put(p.recentPathVariables.ptr(), 3 * NVAR);
        file.write(r);
        r.clear();
        r.put(p.pathPointIndex).put(p.recentPathValue1).put(p.recentPathValue2).put(p.recentPathValue3);
        file.write(r);
    }
    if (gridRecords()) {
        const IjlpRecord& g = IJLP;
        const std::int32_t done = std::clamp<std::int32_t>(g.gridPointsDone, 0, MAX_GRID_POINTS);
        r.clear();
        r.put(g.gridPointsDone).put(g.gridRow).put(g.gridColumn).put(g.gridColumnStart).put(g.gridScanDirection);
        file.write(r);
        r.clear();
        r.put(GPARAM.gridValue1).put(GPARAM.gridValue2);
        file.write(r);
        r.clear();
        r.put(SURF.gridHeat.ptr(), done);
        file.write(r);
    }
    r.clear();
    r.put(ERRFN.scfDerivatives.ptr(), NVAR);
    file.write(r);
}

void readRecords(double& timeUsed, VecView variables, VecView trialGradient, VecView lastVariables, double& heat,
                 IntView words, VecView values) {
    DfpsavState& s = state;
    const int NVAR = GEOVAR.variableCount;
    RecordFile& file = s.restartFile;
    const size_t vector = sizeof(double) * static_cast<size_t>(NVAR);
    Record r;

    // Record 1 decides whether there is a restart at all.
    if (file.read(r) != ReadStatus::Ok || r.size() != FIRST_RECORD_BYTES) noRestartFile();
    for (int k = 1; k <= STATE_WORDS; ++k) {
        std::int32_t w = 0;
        r.get(w);
        words(k) = w;
    }
    r.get(values.ptr(), STATE_WORDS);
    r.get(timeUsed);
    r.get(heat);

    readExactRecord(file, r, 2 * vector, RESTART_FILE);
    r.get(variables.ptr(), NVAR);
    r.get(trialGradient.ptr(), NVAR);
    readExactRecord(file, r, 2 * vector, RESTART_FILE);
    r.get(lastVariables.ptr(), NVAR);
    r.get(GRADNT.gradient.ptr(), NVAR);
    readExactRecord(file, r, sizeof(double) * static_cast<size_t>(NVAR * (NVAR + 1) / 2), RESTART_FILE);
    r.get(FMATRX.packedMatrix.ptr(), NVAR * (NVAR + 1) / 2);

    readDensityRecords(s.densityFile);

    if (pathStepRecords()) {
        readExactRecord(file, r, sizeof(std::int32_t), RESTART_FILE);
        r.get(KLOOP.pathStepIndex);
        if (KLOOP.pathStepIndex < 0 || KLOOP.pathStepIndex > MAX_PATH_STEPS) restartDoesNotFit(RESTART_FILE);
        readExactRecord(file, r, sizeof(double), RESTART_FILE);
        r.get(PPARAM.pathStepValue);
        readExactRecord(file, r, sizeof(double) * static_cast<size_t>(KLOOP.pathStepIndex), RESTART_FILE);
        r.get(PROFIC.pathStepHeat.ptr(), KLOOP.pathStepIndex);
    } else if (pathPointRecords()) {
        AlparmRecord& p = ALPARM;
        readExactRecord(file, r, 3 * vector, RESTART_FILE);
        r.get(p.recentPathVariables.ptr(), 3 * NVAR);
        readExactRecord(file, r, sizeof(std::int32_t) + 3 * sizeof(double), RESTART_FILE);
        r.get(p.pathPointIndex);
        r.get(p.recentPathValue1);
        r.get(p.recentPathValue2);
        r.get(p.recentPathValue3);
    }
    if (gridRecords()) {
        IjlpRecord& g = IJLP;
        readExactRecord(file, r, 5 * sizeof(std::int32_t), RESTART_FILE);
        r.get(g.gridPointsDone);
        r.get(g.gridRow);
        r.get(g.gridColumn);
        r.get(g.gridColumnStart);
        r.get(g.gridScanDirection);
        if (g.gridPointsDone < 0 || g.gridPointsDone > MAX_GRID_POINTS) restartDoesNotFit(RESTART_FILE);
        readExactRecord(file, r, 2 * sizeof(double), RESTART_FILE);
        r.get(GPARAM.gridValue1);
        r.get(GPARAM.gridValue2);
        readExactRecord(file, r, sizeof(double) * static_cast<size_t>(g.gridPointsDone), RESTART_FILE);
        r.get(SURF.gridHeat.ptr(), g.gridPointsDone);
    }
    readExactRecord(file, r, vector, RESTART_FILE);
    r.get(ERRFN.scfDerivatives.ptr(), NVAR);
    markScfDerivativesRestored();
    // Both files stay open: the first SCF of the restarted job reads the density file.
}

}  // namespace

}  // namespace quorb

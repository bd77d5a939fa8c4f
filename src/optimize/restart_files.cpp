// Pieces shared by the restart dumps of the optimisers: opening the restart and density files,
// the density records, the checked reading of a record with the stops for a missing or foreign
// file, and the geometry shown by a time-up report. Owns nothing shared. Also writes DENSTY (alpha
// and beta densities, on a read), GEOM, GEOKST and GEOOK (the time-up geometry). Reads MOLKST,
// GEOVAR, GEOSYM.
#include "optimize/restart_files.hpp"

#include "common/format.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

void openRestartFiles(RecordFile& restart, RecordFile& density) {
    restart.close();
    density.close();
    if (!restart.open(pathOf("FOR009"), OpenMode::ReadOrCreate))
        stopWithLines({"", "", X(10) + "RESTART FILE CANNOT BE OPENED: " + pathOf("FOR009")});
    if (!density.open(pathOf("FOR010"), OpenMode::ReadOrCreate))
        stopWithLines({"", "", X(10) + "DENSITY FILE CANNOT BE OPENED: " + pathOf("FOR010")});
    restart.rewind();
    density.rewind();
}

void noRestartFile() { stopWithLines({"", "", X(10) + "NO RESTART FILE EXISTS!"}); }

// Choice: a record that is missing or of another length means the file was written by another
// kind of calculation or for another molecule; nothing of it is used.
void restartDoesNotFit(const char* what) {
    stopWithLines({"", "", X(10) + what + " DOES NOT FIT THIS CALCULATION!",
                   X(10) + "THE KEYWORDS AND THE GEOMETRY MUST BE THOSE OF THE INTERRUPTED JOB"});
}

void readExactRecord(RecordFile& file, Record& r, std::size_t bytes, const char* what) {
    if (file.read(r) != ReadStatus::Ok || r.size() != bytes) restartDoesNotFit(what);
}

namespace {

int packedDensityLength() {
    const int n = MOLKST.systemOrbitalCount;
    return n * (n + 1) / 2;
}

}  // namespace

void writeDensityRecords(RecordFile& density) {
    const int L = packedDensityLength();
    Record r;
    r.put(DENSTY.alphaDensity.ptr(), L);
    density.write(r);
    if (MOLKST.alphaElectronCount != 0) {
        r.clear();
        r.put(DENSTY.betaDensity.ptr(), L);
        density.write(r);
    }
}

void readDensityRecords(RecordFile& density) {
    const int L = packedDensityLength();
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(L);
    Record r;
    readExactRecord(density, r, bytes, DENSITY_FILE);
    r.get(DENSTY.alphaDensity.ptr(), L);
    if (MOLKST.alphaElectronCount != 0) {
        readExactRecord(density, r, bytes, DENSITY_FILE);
        r.get(DENSTY.betaDensity.ptr(), L);
    }
}

void timeUpHeading() {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + "- - - - - - - TIME UP - - - - - - -");
    out.line("");
    out.line("");
}

void variablesIntoGeometry(ConstVecView variables) {
    const GeovarRecord& var = GEOVAR;
    GeomRecord& geom = GEOM;
    for (int i = 1; i <= var.variableCount; ++i)
        geom.geometry(var.variableLocation(2, i), var.variableLocation(1, i)) = variables(i);
    if (GEOSYM.dependencyCount != 0) SYMTRY();
}

void timeUpGeometry(ConstVecView variables) {
    GeomRecord& geom = GEOM;
    GeokstRecord& geo = GEOKST;
    variablesIntoGeometry(variables);
    if (geo.bondPartner(1) == 99) {
        const Mat<double, 3, MAX_ATOMS> cartesian = geom.geometry;
        XYZINT(cartesian, geo.atomCount, IntView(geo.bondPartner), IntView(geo.anglePartner),
               IntView(geo.dihedralPartner), 1.0, geom.geometry);
    }
}

}  // namespace quorb

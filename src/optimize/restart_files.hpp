// Pieces shared by the optimisers' restart dumps: the two files, the density records, the checked
// reading of a record, the stops for a missing or foreign file, and the geometry of the time-up
// report.
#pragma once

#include <cstddef>

#include "common/arrays.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"

namespace quorb {

/// Opens the restart file "FOR009" and the density file "FOR010" (each created when absent, kept
/// when present) and rewinds them; closes them first when they are open. Stops the run when
/// either cannot be opened.
void openRestartFiles(RecordFile& restart, RecordFile& density);

/// "NO RESTART FILE EXISTS!", then the stop with the error status.
[[noreturn]] void noRestartFile();

/// The stop for a file written by another kind of calculation or for another molecule.
/// what  in: "RESTART FILE" or "DENSITY FILE", the start of the message
[[noreturn]] void restartDoesNotFit(const char* what);

/// The next record, which must hold exactly `bytes` bytes; anything else stops the run through
/// restartDoesNotFit(what).
void readExactRecord(RecordFile& file, Record& r, std::size_t bytes, const char* what);

/// The density records of a dump: alpha, then beta when the calculation is unrestricted.
void writeDensityRecords(RecordFile& density);
/// Reads back what writeDensityRecords wrote, every record checked for its length.
void readDensityRecords(RecordFile& density);

/// The heading of a time-up report: "- - - - - - - TIME UP - - - - - - -" between blank lines.
void timeUpHeading();

/// The variables put into GEOM, each to its atom and coordinate, and the symmetry relations
/// applied. variables  in: GEOVAR order, variableCount values
void variablesIntoGeometry(ConstVecView variables);

/// The geometry of a time-up report: the variables put into GEOM (with the symmetry relations),
/// and a Cartesian geometry turned into internal coordinates, partners chosen anew.
/// variables  in: the variables to show (GEOVAR order, variableCount values)
void timeUpGeometry(ConstVecView variables);

/// Keeps GEOM, GEOKST and GEOOK as they are and puts them back when it goes out of
/// scope, so that the converted geometry of a report does not outlive the report.
class KeepGeometry {
  public:
    KeepGeometry() : geometry_(GEOM), atoms_(GEOKST), nearLinear_(GEOOK) {}
    ~KeepGeometry() {
        GEOM = geometry_;
        GEOKST = atoms_;
        GEOOK = nearLinear_;
    }
    KeepGeometry(const KeepGeometry&) = delete;
    KeepGeometry& operator=(const KeepGeometry&) = delete;

  private:
    GeomRecord geometry_;
    GeokstRecord atoms_;
    GeookRecord nearLinear_;
};

constexpr const char* RESTART_FILE = "RESTART FILE";
constexpr const char* DENSITY_FILE = "DENSITY FILE";

}  // namespace quorb

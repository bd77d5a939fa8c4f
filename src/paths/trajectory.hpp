// What the trajectory routines of this folder share: the record of the coordinates the reporter
// watches (DRCCOM), the reporter PRTDRC with its parabola QUADR, the point line DRCOUT, and the
// free-format records of the trajectory restart file ("FOR009", formatted).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/arrays.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"

namespace quorb {

// ---- DRCCOM: what the reporter watches, and how the run goes ----
struct DrccomRecord {
    Mat<int, 2, MAX_VARIABLES> reportedCoordinate;  // (1, k) real atom, (2, k) 1 bond, 2 angle, 3 dihedral
    int reportedCoordinateCount = 0;
    bool firstFlagOnAtom1 = false;  // the deck flagged atom 1 first: report potential turning points
    bool intrinsicMode = false;     // the mode DRC runs in (no half-life): the print's headings
    bool resumed = false;           // DRC resumed from the restart file: the reporter reads its part
};
inline DrccomRecord DRCCOM{};

// The channel of the formatted trajectory restart file while DRC and PRTDRC read or write it.
constexpr int TRAJECTORY_RESTART_UNIT = 9;

/// A quadratic y(t) = A t^2 + B t + C in the time t (femtoseconds) from the oldest point of the
/// reporter's window.
struct Fit {
    double C = 0.0;
    double B = 0.0;
    double A = 0.0;
    double at(double t) const { return C + B * t + A * t * t; }
};

/// The parabola y = A x^2 + B x + C through (0, Y0), (X1, Y1) and (X2, Y2). The caller keeps
/// X1 >= 0.02 and X2 >= X1 + 0.02 (no test here).
void QUADR(double Y0, double Y1, double Y2, double X1, double X2, double& C, double& B, double& A);

/// The time t at which C + B t + A t^2 reaches E: the root that follows the slope (the tangent's
/// root when the curvature hardly counts, |B / A| > 30). False when there is none (no slope and
/// no curvature, or complex roots); t is then not set.
bool timeOfLevel(const Fit& fit, double E, double& t);

/// Takes one point of a trajectory and reports what falls between the points two and one calls
/// back: every point, or points at equal steps of time, potential energy or distance travelled.
/// potentialEnergy  in: kcal/mol of the new point; below -1.0E8 the reporter writes its records
///                  to the open restart file instead (nothing else happens)
/// DT               in: seconds, the step that leads to the next point
/// X                in: Cartesian coordinates of the point (N values, Angstrom)
/// referenceCoords  in: the starting geometry (N values); out: read back on a restart
/// E5               in: kinetic energy (dynamic mode) or energy lost (intrinsic mode), kcal/mol
/// E6               in: a value that is fitted but never printed
/// ETOT             in/out: the reference total energy; set on the first call of a job (and read
///                  back on a restart)
/// V                in: velocities, cm/s (N values)
/// N                in: 3 x real atoms
void PRTDRC(double potentialEnergy, double DT, ConstVecView X, VecView referenceCoords, double E5, double E6,
            double& ETOT, ConstVecView V, int N);

/// One reported point of a trajectory on the listing: the point line (and the movement line of a
/// turning point), at chosen intervals the Cartesian coordinates with velocities and the geometry
/// in deck form, all evaluated from the fits at T.
/// fitCoords, fitInternal, fitVelocities  in: (C, B, A) per variable, 3 x N: Cartesian
///                  coordinates (Angstrom), internal coordinates (Angstrom, degrees), velocities
/// N                in: 3 x real atoms
/// TIME             in: femtoseconds, the time printed
/// fitPotential, fitKinetic, fitExtra, fitTotal, fitReference  in: the energies (kcal/mol; the
///                  kinetic fit is the energy lost in the intrinsic mode; fitExtra is not used)
///                  and the summed distance from the start (Angstrom)
/// nPoints          in: the reporter's call count; the point printed is nPoints - 2
/// CHARGES          in: net charge of each real atom
/// T                in: femtoseconds from the oldest point of the window, where the fits are taken
/// thirdLabel       in: "MIN", "MAX" or blanks; secondLabel in: "BL", "BA", "DI" or blanks
/// turnAtom         in: the atom of a watched coordinate at its turning point, else 0
/// lineCounter      in/out: the report lines of the job, raised by one
void DRCOUT(ConstMatView fitCoords, ConstMatView fitInternal, ConstMatView fitVelocities, int N, double TIME,
            const Fit& fitPotential, const Fit& fitKinetic, const Fit& fitExtra, const Fit& fitTotal,
            const Fit& fitReference, int nPoints, ConstVecView CHARGES, double T, std::string_view thirdLabel,
            std::string_view secondLabel, int turnAtom, int& lineCounter);

// ---- Free-format records of the trajectory restart file ----
// A record is one line: a blank, then the values separated by blanks; real numbers with 17
// significant digits (they read back to the same value), logicals as T or F.

/// One item of a free-format record.
struct FreeItem {
    enum class Kind { Real, Integer, Logical } kind = Kind::Real;
    double real = 0.0;
    int integer = 0;
    bool logical = false;
};
FreeItem freeReal(double value);
FreeItem freeInteger(int value);
FreeItem freeLogical(bool value);

/// Writes the items as one record.
void writeFreeRecord(TextFile& file, const std::vector<FreeItem>& items);
/// Writes count values of the vector as one record.
void writeFreeVector(TextFile& file, ConstVecView values, int count);

/// The words of the next record; false at the end of the file.
bool readFreeWords(TextFile& file, std::vector<std::string>& words);
/// The value of a word of a record; the stop for a file that does not fit when the word is not
/// a finite number, a whole number or T/F.
double freeRealOf(const std::string& word);
int freeIntegerOf(const std::string& word);
bool freeLogicalOf(const std::string& word);
/// The next record as count real values into the vector; the stop when it is missing or does not
/// hold exactly that.
void readFreeVector(TextFile& file, VecView values, int count);

/// The stop for a trajectory restart file that is short or was written for another calculation.
[[noreturn]] void trajectoryRestartDoesNotFit();

}  // namespace quorb

// Routines of the charges fitted to the electrostatic potential that call one another inside this
// folder (the entry ESP is in properties.hpp): the surface generators, the potential at the
// points, the fit, and the Gaussian integral kernels with their Boys-function look-up.
#pragma once

#include <cmath>
#include <numbers>
#include <string>

#include "common/arrays.hpp"
#include "properties/esp_records.hpp"

namespace quorb {

/// The lines of a refused calculation: the heading line, then the reason (one line, leading blank).
void espNotCalculated(const std::string& why);

// ---- Sampling points ----
/// The Williams grid around the molecule: fills ABC, sets surfacePointCount to 0 and stores the
/// accepted grid points in espPoints (z slowest, x fastest).
void PDGRID();
/// One shell of points on the van der Waals spheres of the atoms scaled by `scale`.
/// scale    in: factor of the radii;  density in: points per square Angstrom
/// layer    in: the shell number (not used)
/// Fills ABC, scaledRadius and atomSurfaceFlag; appends the points, raising surfacePointCount.
void SURFAC(double scale, double density, int layer);
/// Unit vectors spread over a sphere, north pole first, in rings of latitude.
/// vectors  out: (3, n), leading dimension 3
/// n        in: the most vectors wanted (at most MAX_SPHERE_SURFACE_POINTS); out: the number made
void GENUN(MatView vectors, int& n);
/// True when the probe sphere around the point overlaps one of the neighbour spheres.
/// point in (3);  centres in (3, count);  radii, carriesPoints in (count)
/// mode 1 tests every neighbour; 2 or more skips neighbour skip1; 3 also skips skip2 and every
/// neighbour that carries no points
bool COLLID(ConstVecView point, double probe, ConstMatView centres, ConstVecView radii,
            BasicVecView<const bool> carriesPoints, int count, int mode, int skip1, int skip2);
/// Squared distance of two points of three coordinates.
double DIST2(ConstVecView a, ConstVecView b);
constexpr int MAX_SPHERE_SURFACE_POINTS = 1000;
constexpr int MAX_NEIGHBOURS = 200;
/// ABC from the current geometry: the Cartesian coordinates of GMETRY and the atomic number of
/// every geometry atom that is not a dummy atom.
void fillEspAtoms();
/// Appends a point to espPoints; past MAX_ESP_POINTS points the run stops with the message of
/// the shell generator.
void storeEspPoint(double x, double y, double z);

// ---- Potential at the points ----
/// The potential of the SCF wavefunction and the cores at every point into espPotential, and the
/// fit's right-hand side; with "POTWRT" the potential file. False (after a message on the
/// listing) when the overlap matrix of the Gaussian basis is singular: no potential then.
bool ELESP();
/// Stores the three-term expansions (STO-3G) into STO6G.
void SETUP3();
/// 1 for m below 2, else 1 x 3 x 5 x ... x (2k - 1), k = (m + 1) / 2.
double DEX2(int m);
/// oddFactorial and the Boys table of ESPC (F_m(0.05 k), m = 0..8, k = 0..820) through FSUB.
void fillBoysTable();
/// The Gaussian basis of the atoms of ABC, normalised and grouped into ESPC and INDX.
/// stoTerms in: 3 (STO-3G table) or 6 (STO-6G table) Gaussian terms per orbital, from STO6G
/// nBasis, nSOrbitals, NS, nPx out: orbitals, s orbitals, s primitives, primitives of the px block
void buildEspBasis(int stoTerms, int& nBasis, int& nSOrbitals, int& NS, int& nPx);
/// The name of the potential file of "POTWRT" and its channel, open from the first calculation
/// that writes it to the end of the run.
constexpr const char* POTENTIAL_FILE_NAME = "FOR021";
constexpr int POTENTIAL_UNIT = 21;

// ---- Charge fit ----
/// The fit and its listing. False when no charges could be fitted (message on the listing).
bool POTCAL();
/// The constrained least-squares fit of atomic charges to the potential; writes ESPF.
/// dipoleFlag in: 1 adds the three dipole constraints;  N atoms, nPoints points
/// totalCharge in: the sum of the charges;  potential in (nPoints), hartree per electron
/// points in (3, nPoints), atoms in (3, N): Angstrom;  dipx, dipy, dipz in: target dipole, debye
/// rms out: kcal/mol;  rrms out: relative RMS.  fitRightSide(1..N) must hold the point sums.
/// Returns false, with no charges, when the bordered matrix is singular (determinant 0).
bool ESPFIT(int dipoleFlag, int N, int nPoints, int totalCharge, ConstVecView potential,
            ConstMatView points, ConstMatView atoms, double dipx, double dipy, double dipz,
            double& rms, double& rrms);

// ---- Gaussian integral kernels ----
/// F out: F_m(T) = integral from 0 to 1 of t^(2m) exp(-T t^2) dt, T >= 0.
void FSUB(int m, double T, double& F);
/// Row and column I of overlapMatrix from column I on (grouped orbital order).
void OVLP(int I, int unusedOrbital, int NS, int nPrimitives, int nPrimitivesAgain, int nBasis, int NG);
/// The s-orbital pairs (s with s and with p) of the electronic potential, added to
/// electronicPotential, with a dump of ESP.DUMP after each s orbital.
void NAICAS(int nSOrbitals, int NS, int nPrimitives, int nPrimitivesAgain, int nBasis, int pxEnd,
            int nPx, int NG);
/// The p-orbital pairs of the electronic potential, with a dump after every tenth of the points.
void NAICAP(int nSOrbitals, int NS, int nPrimitives, int nPrimitivesAgain, int nBasis, int pxEnd,
            int nPx, int NG);
/// The fixed name of the dump of partial potentials in the working folder.
constexpr const char* ESP_DUMP_NAME = "ESP.DUMP";

// Boys values of the kernels: the asymptotic form above boysAsymptoticStart(m), otherwise a
// seven-term Taylor series about the nearest tabulated point. A T that is not a number takes the
// asymptotic branch, so no table index is ever formed from it.
/// F_m(T) for m = 0, 1, 2 from the table of c (filled by fillBoysTable).
inline double kernelBoys(const EspcRecord& c, int m, double T) {
    if (!(T <= c.boysAsymptoticStart[m])) {
        const double root = std::sqrt(std::numbers::pi / T);
        if (m == 0) return 0.5 * root;
        if (m == 1) return 0.25 * root / T;
        return 0.375 * root / (T * T);
    }
    // 0 <= T <= 41 here: the nearest tabulated point, halves away from zero.
    const int k = static_cast<int>(20.0 * T + 0.5);
    const double d = -(T - BOYS_TABLE_STEP * k);
    double f = 0.0, power = 1.0;
    for (int j = 0; j <= 6; ++j) {
        f += c.boys(m + j, k) * power * EspcRecord::inverseFactorial[j];
        power *= d;
    }
    return f;
}

}  // namespace quorb

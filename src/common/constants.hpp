// Physical and unit constants, one name per distinct value. Several routines use their own
// rounding of the same quantity; each rounding is kept where it is used and has a name of its own.
#pragma once

namespace quorb {

// ---- Energy ----
constexpr double KCAL_PER_EV = 23.061;  // eV to kcal/mol, everywhere a heat is formed
constexpr double EV_PER_HARTREE = 27.21;  // hartree to eV in the two-electron integrals and the parameter derivation
constexpr double COULOMB_EV_ANGSTROM = 14.399;  // e^2 / (4 pi eps0) in eV Angstrom, the MINDO/3 and sparkle repulsions
constexpr double SOLVENT_COULOMB_EV_ANGSTROM = 14.40037872;  // e^2 / (4 pi eps0) in eV Angstrom, the solvent gradient
constexpr double SOLVENT_HALF_COULOMB_EV_ANGSTROM = 7.20018936;  // half of it, the solvent response matrix
constexpr double KCAL_PER_HARTREE = 627.51;  // hartree to kcal/mol, the deviation of the potential fit

// ---- Length ----
constexpr double BOHR_ANGSTROM = 0.529167;  // bohr radius in Angstrom, of the integral and overlap code
constexpr double BOHR_ANGSTROM_FIELD = 0.529177;  // bohr radius in Angstrom, of the electric-field terms
constexpr double BOHR_PER_ANGSTROM_GAUSSIAN = 1.88976;  // Angstrom to bohr in the p factors of the Gaussian overlaps
constexpr double BOHR_PER_ANGSTROM_GAUSSIAN_SQUARED = 3.5711928576;  // its square, in their p-p factors

// ---- Electric field and dipole ----
constexpr double EV_PER_ANGSTROM_PER_FIELD_UNIT = 51.4257;  // one atomic unit of field in V/Angstrom
constexpr double DEBYE_PER_ELECTRON_ANGSTROM = 4.803;  // dipole of one electron charge over one Angstrom
constexpr double DEBYE_PER_ELECTRON_BOHR = 2.5413350139599897;  // dipole of one electron charge over one bohr, the potential fit

// ---- Angles ----
constexpr double PI_SHORT = 3.1415926;  // pi as the linearity and dihedral tests write it
constexpr double PI_TEN_DIGITS = 3.1415926536;  // pi of the symmetry-relation functions
constexpr double PI_FOUR_DIGITS = 3.141;  // pi as the divisor of the dihedral-multiple test
constexpr double PI_SIX_DIGITS = 3.14159;  // pi of the rotational partition function and the solvent surface area
constexpr double TWO_PI_SIX_DIGITS = 6.28318;  // 2 pi of the translational partition function
constexpr double DEGREES_PER_RADIAN = 57.29577951;  // geometry print and final results
constexpr double DEGREES_PER_RADIAN_FULL = 57.2957795313346;  // print factor of the energy function's coordinates
constexpr double DEGREES_PER_RADIAN_SHORT = 57.29578;  // rotation angles of the SCF interpolation print
constexpr double RADIANS_PER_DEGREE = 0.017453292519988887;  // angles of the geometry reader
constexpr double RADIANS_PER_DEGREE_SHORT = 0.01745329252;  // path point values of the job reader
constexpr double DEGREES_PER_RADIAN_SCAN = 57.29577951307855;  // steps and prints of the grid and the fixed-step path
constexpr double RADIANS_PER_DEGREE_SADDLE = 0.0174532925;  // angles of the saddle search's second geometry
constexpr double RADIANS_PER_DEGREE_ROTATION = 0.01745329;  // rotation trials of the saddle search's alignment

// ---- Response (polarisabilities) ----
constexpr double EV_PER_HARTREE_RESPONSE = 27.2113961;  // hartree to eV in the response solvers and their prints
constexpr double BOHR_PER_ANGSTROM_RESPONSE = 1.8897262;  // Angstrom to bohr in the dipole matrix of the response
constexpr double EV_NANOMETRE = 1239.8424;  // photon energy times wavelength, eV nm
constexpr double WAVENUMBER_PER_EV = 8065.541;  // cm-1 per eV

// ---- Vibrations ----
constexpr double AVOGADRO_ROUNDED = 6.023e23;  // per mole, of the frequency and vibration-analysis formulas
constexpr double DYNE_PER_CM_PER_MDYNE_PER_ANGSTROM = 100000.0;  // force constants, mdyn/A to dyn/cm
constexpr double LIGHT_SPEED_CM_PER_S = 2.998e10;  // speed of light, of the phonon frequencies

// ---- Dynamics ----
constexpr double FORCE_PER_KCAL_ANGSTROM = 4.184E18;  // kcal/mol per Angstrom in g cm s^-2 per mole, the trajectory forces
constexpr double ERG_PER_KCAL = 4.184E10;  // kinetic energy of the trajectories, g cm^2 s^-2 per mole to kcal/mol
constexpr double ANGSTROM_PER_CM = 1.0E8;  // trajectory steps, velocity (cm/s) times time into Angstrom
constexpr double FEMTOSECONDS_PER_SECOND = 1.0E15;  // trajectory times and the derivatives of the acceleration
constexpr double FEMTOSECONDS_SQUARED_PER_SECOND_SQUARED = 1.0E30;  // the same, squared
constexpr double KCAL_PER_WAVENUMBER = 0.0028585086;  // one vibrational quantum, kcal/mol per cm-1, of the trajectory start
constexpr double LN2_SHORT = 0.6931472;  // ln 2 of the half-life of the trajectory print

}  // namespace quorb

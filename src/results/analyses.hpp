// The analyses of the final results: Mulliken populations and the graphics file, bond indices
// and valences with the open-shell density, localised orbitals, energy partitioning, the
// sigma-pi-delta split of the bond indices, the bonding contributions of the orbitals, and the
// modelling side file. WRITMO reaches each keyword section through one call.
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace quorb {

class TextFile;

/// coordinates out: Cartesian coordinates of the real atoms of GEOM (Angstrom), made from a copy
/// of the geometry so the geometry itself is not touched
void analysisCoordinates(MatView coordinates);

// ---- Keyword sections of the final results ----
/// " MULLIK" / " GRAPH": headings, then MULLIK on copies of the orbitals and the core
/// Hamiltonian, so VECTOR, HMATRX, FOKMAT and DENSTY keep their SCF values.
void mullikenSection();
/// " PI": heading, then DENROT.
void sigmaPiSection();
/// " BONDS": the bonding contributions of the orbitals (MOLVAL, alpha and beta apart after an
/// unrestricted calculation), then BONDS on the total density.
void bondsSection();
/// " LOCAL": the localised alpha orbitals, then the beta ones when there are beta electrons.
void localSection();

// ---- Mulliken analysis and graphics file ----
/// C  in: MO coefficients (leading dimension N); out, when the analysis runs: its first
///    N(N+1)/2 elements hold the packed Mulliken population matrix, gross populations on the
///    diagonal
/// H  in, DESTROYED: packed core Hamiltonian; out: what the diagonaliser leaves of the overlaps
/// W  out: S^-1/2, full N x N (leading dimension N)
/// Z  out: eigenvectors of S, then (analysis) the de-orthogonalised orbitals W C
/// S  out: packed overlap matrix of the Slater basis (pair overlaps of the integral code)
/// Prints the population matrix unless only "GRAPH" is given; with "GRAPH" writes the graphics
/// file "FOR013" (the first call of a job starts it afresh, later calls of the job add to it).
void MULLIK(MatView C, PackedView H, MatView W, int N, MatView Z, PackedView S);

// ---- Bond indices, valences and spin populations ----
/// The density of the partly filled levels of a restricted open shell, written by DOPEN and
/// read by BONDS.
struct DrohfRecord {
    Vec<double, MAX_PACKED> openShellDensity;  // packed
};
inline DrohfRecord DROHF{};

/// C in: coefficients (the view's leading dimension);  N orbitals;  nDoubly, lastPartly: the
/// partly filled levels are nDoubly+1..lastPartly;  partlyOcc: electrons per such level.
/// openShellDensity of DROHF out: partlyOcc x sum over those levels of C(i,m) C(j,m), packed.
void DOPEN(ConstMatView C, int N, int nDoubly, int lastPartly, double partlyOcc);
/// P in: packed total density. Prints the degrees of bonding, the atom table and, for open
/// shells and UHF, the spin populations. Writes DROHF only.
void BONDS(ConstPackedView P);
/// C in: coefficients (leading dimension systemOrbitalCount);  P in: packed density;
/// nMO in: orbitals 1..nMO;  fact in: scale. Prints the two-centre bonding value of each orbital.
void MOLVAL(ConstMatView C, ConstPackedView P, int nMO, double fact);
/// The values MOLVAL prints: v out (nMO)
void bondingContributions(ConstMatView C, ConstPackedView P, int nMO, double fact, VecView v);
/// What the latest BONDS call computed (for a closed shell the spin members are not set).
struct BondsResults {
    static constexpr int ATOM_PAIRS = MAX_ATOMS * (MAX_ATOMS + 1) / 2;
    int electrons = 0;         // electrons of the analysis
    double zkappa = 1.0;
    bool closedShell = false;  // the analysis ended after the atom table
    Vec<double, ATOM_PAIRS> degrees;         // degrees of bonding, packed over atoms
    Vec<double, MAX_ATOMS> self, active, total, valence, freeValence;
    double spinExcess = 0.0;                 // NALPHA-NBETA (UHF)
    Vec<double, ATOM_PAIRS> spinPopulation;  // packed over atoms
};
const BondsResults& lastBondsResults();

// ---- Localised orbitals ----
/// C  in/out: coefficients (leading dimension N); columns 1..nOccupied are localised, printed,
///    then put back bit for bit
/// E  in/out: orbital energies (eV), the same
void LOCAL(MatView C, int N, int nOccupied, VecView E);
/// The rotations of LOCAL: C in/out, columns 1..nOccupied localised;  sweeps out: sweeps made;
/// value out: the localisation value (sum over orbitals and atoms of squared populations)
void localizeOrbitals(MatView C, int nOccupied, int& sweeps, double& value);
/// e out (nOccupied): energy of each localised orbital from the canonical ones (eV)
void localizedEnergies(ConstMatView canonical, ConstVecView canonicalEnergies, ConstMatView localized,
                       int nOccupied, VecView e);

// ---- Energy partitioning ----
/// uhf in: unrestricted;  H in: packed core Hamiltonian;  PA, PB, P in: alpha, beta and total
/// densities (PB is not read unless uhf: a restricted calculation uses PA for both spins);
/// Q in: electron population of each real atom;  COORD in: Cartesian coordinates of the real
/// atoms (Angstrom). Prints the one- and two-centre terms and their sums (eV).
/// Returns ETOT, the sum of all parts (eV).
double ENPART(bool uhf, ConstPackedView H, ConstPackedView PA, ConstPackedView PB, ConstPackedView P,
              ConstVecView Q, ConstMatView COORD);

// ---- Sigma, pi and delta bond orders ----
/// Component labels of the sigma-pi-delta matrix: type 1 s-sigma, 2 p-sigma, 3 p-pi,
/// 4 d-sigma, 5 d-pi, 6 d-delta, with the atom of each.
struct SigmaPiLabels {
    int count = 0;
    Vec<int, MAX_ORBITALS> type;
    Vec<int, MAX_ORBITALS> atom;
};
/// P in: packed total density;  coordinates in: Cartesian coordinates of the real atoms;
/// labels out;  result out: packed labels x labels matrix of squared rotated density elements
/// summed by component, each row sum on the diagonal
void sigmaPiBondOrders(ConstPackedView P, ConstMatView coordinates, SigmaPiLabels& labels,
                       PackedView result);
/// Prints the sigma-pi-delta matrix of totalDensity (result left at the start of SCRACH).
void DENROT();

// ---- Modelling side file ("FOR016") ----
/// The side file through its logical name: opened afresh on its first use in a run, then kept
/// open for the run. Null when it cannot be opened.
TextFile* modellingSideFile();
/// density in: packed total density;  flag in: 0 writes only the heading line
void MPCPOP(ConstPackedView density, int flag);
/// coordinates in: 3 per atom;  charges in: per atom;  energies in: orbital energies from 1;
/// dipole in/out: debye, set to 0 for a molecule with a charge
void MPCSYB(int atomCount, ConstMatView coordinates, ConstVecView charges, int fourth, ConstVecView energies,
            int occupied, double heat, double ionizationPotential, int charge, double& dipole);

}  // namespace quorb

// Routines of the electronic structure that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

/// setupMode  0 full set-up of the job, 1 quiet recount after user parameters
void MOLDAT(int setupMode);
/// Reads the user parameters of "EXTERNAL=".
void DATIN();
/// Gives the parameter tables and the working records ATOMIC and TWOELE their start-of-run data
/// and empties the user-parameter list; call once at the start of the run, before the first job.
void loadInitialTables();
/// atomisationHeat of ATHEAT = sum over the real atoms of atomHeat (kcal/mol) minus 23.061 x the
/// sum of EISOL (eV), from the working ATOMIC record (after "EXTERNAL" parameters were read).
void recomputeAtomisationHeat();
/// variableValues  in: the variables (GEOVAR order);  heatOfFormation out, kcal/mol
/// gradientOut     out (only when gradientWanted): kcal/mol per Angstrom or radian
void COMPFG(VecView variableValues, bool newGeometry, double& heatOfFormation, bool fullScf,
            VecView gradientOut, bool gradientWanted);
/// density         in: packed symmetric matrix over the orbitals
/// atomPopulation  out: per real atom (realAtomCount values), the sum of the density's diagonal
///                 over the atom's orbitals; 0 for an atom without orbitals
void CHRGE(ConstPackedView density, VecView atomPopulation);

// ---- Integrals and core Hamiltonian ----
/// Rotation coefficients of COE: (shell l = 1 s, 2 p, 3 d; molecular component; local
/// component), l fastest; local component 3 is sigma, 2 and 4 pi, 1 and 5 delta.
struct RotationCoefficients {
    Vec<double, 75> c;
    double& operator()(int l, int a, int b) { return c(l + 3 * (a - 1) + 15 * (b - 1)); }
    double operator()(int l, int a, int b) const { return c(l + 3 * (a - 1) + 15 * (b - 1)); }
};
/// Fills STO6G and the expansions of element types 1..10 in TEMP (for "ANALYT" and the potential fit).
void SETUPG();
/// ni, nj  atomic numbers;  xi, xj  coordinates (Angstrom)
/// block   out: 9 x 9 resonance integrals (eV), orbital k of atom i by orbital l of atom j; for a
///         polymer summed over the cells of UCELL (set here once per job)
void H1ELEC(int ni, int nj, ConstVecView xi, ConstVecView xj, MatView block);
/// Rotation coefficients from the molecular frame into the frame whose z axis runs from point 1
/// to point 2. na, nb principal quantum numbers (shells up to max(na, nb), at most d);
/// R out: the distance (Angstrom).
void COE(double x1, double y1, double z1, double x2, double y2, double z2, int na, int nb,
         RotationCoefficients& C, double& R);
/// Two-electron integrals of a pair in the molecular frame, attraction blocks and core-core term.
/// w       out: the pair's block (100, 10 or 1 values; MINDO/3 one), from w(1) on
/// kr      in/out: list position, advanced by the number of values stored
/// e1b     out: 10 values, products of atom i in the field of core j (eV);  e2b likewise for j
/// enuc    out: core-core repulsion of the pair (eV)
/// cutoff  distance limit of the multipole model and the core-core terms (Angstrom)
void ROTATE(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView w, int& kr, VecView e1b,
            VecView e2b, double& enuc, double cutoff);
/// The polymer form of ROTATE: wj the integrals summed over the images of atom j, wk those of the
/// nearest image (from position 1 each; kr advanced by the block size).
void SOLROT(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView wj, VecView wk, int& kr,
            VecView e1b, VecView e2b, double& enuc, double cutoff);
/// The 22 local integrals ri (eV) of a pair at distance rij (Angstrom) by the multipole model, and
/// the local core terms core (4 x 2): column 1 atom i in the field of core j, column 2 the reverse.
void REPP(int ni, int nj, double rij, VecView ri, MatView core);
/// Integral scratch file of the analytic derivatives: one record of the 22 local integrals per
/// ROTATE call of the latest energy evaluation ("ANALYT", not MINDO/3), in call order.
void rewindIntegralScratch();
/// localIntegrals  out: the next record (22 values); false when no record is left
bool readIntegralScratch(VecView localIntegrals);
/// coordinates  in: Cartesian coordinates of the real atoms (3 x MAX_ATOMS, Angstrom)
/// H            out: packed core Hamiltonian (eV);  W out: two-electron list of a molecule
/// WJ, WK       out: image-sum and nearest-image lists of a polymer
/// enuclr       out: core-core repulsion (eV), solvent term included
void HCORE(ConstMatView coordinates, PackedView H, VecView W, VecView WJ, VecView WK, double& enuclr);
/// Solvent terms: added to the packed core Hamiltonian, and to the core-core repulsion (eV).
void ADDHCR(PackedView coreHamiltonian);
void ADDNUC(double& coreRepulsion);

}  // namespace quorb

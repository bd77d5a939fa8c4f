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
/// atomisationHeat of ATHEAT = sum over the real atoms of atomHeat (kcal/mol) minus KCAL_PER_EV x the
/// sum of EISOL (eV), from the working ATOMIC record (after "EXTERNAL" parameters were read).
void recomputeAtomisationHeat();
/// variableValues  in: the variables (GEOVAR order);  heatOfFormation out, kcal/mol
/// gradientOut     out (only when gradientWanted): kcal/mol per Angstrom or radian
void COMPFG(VecView variableValues, bool newGeometry, double& heatOfFormation, bool fullScf,
            VecView gradientOut, bool gradientWanted);

// ---- SCF loop ----
/// The SCF of the current geometry; fills DENSTY, VECTOR, FOKMAT, NUMSCF, PRECI.
/// H        in: packed core Hamiltonian (eV)
/// W        in: two-electron list of a molecule;  WJ, WK in: image-sum and nearest-image lists
///          of a polymer (handed to FOCK2 unchanged)
/// electronicEnergy  out: eV
/// fullScf  in: false evaluates the energy from the densities in DENSTY with one Fock build
/// perturbationAllowed  in: the first beta Fock matrix of a UHF SCF may carry the alternating
///          +-0.001 that breaks the alpha-beta symmetry
void ITER(ConstPackedView H, ConstVecView W, ConstVecView WJ, ConstVecView WK,
          double& electronicEnergy, bool fullScf, bool perturbationAllowed);

// ---- Configuration interaction ----
/// eigs          in: orbital energies, ascending (alpha energies of VECTOR); with "ESR" on the
///               final call its first entries receive spin densities (scratch)
/// coefficients  in: orbital coefficients, leading dimension systemOrbitalCount
/// Returns the energy of the selected C.I. state relative to the SCF reference (eV).
double MECI(VecView eigs, MatView coefficients);
/// Adds the density change of the C.I. state to totalDensity of DENSTY.
/// coefficients in: alpha coefficients (leading dimension n);  work1 (8 x 8), work2 (n x 8): scratch
void MECIP(ConstMatView coefficients, int n, MatView work1, MatView work2);
/// pattern    out: every way of placing the electrons in the M.O.s, one 0/1 column each, in
///            lexicographic order of the occupied positions (1100, 1010, 1001, 0110, ...);
///            the view's column count is the capacity (too many: message, capacity kept)
/// electrons  in: electrons of one spin;  orbitals in: M.O.s;  ld in: leading dimension (8)
/// count      out: patterns written (0 when electrons > orbitals, after a message)
void PERM(BasicMatView<int> pattern, int electrons, int orbitals, int ld, int& count);
/// C.I. matrix over the first configurationCount microstates of MICROS (packed lower triangle,
/// eV) with diagonal from `diagonal`, off-diagonal elements from XYIJKL and BASEOC; rebuilds
/// the spin-coupling partners of SPQR.  matrix out: configurationCount(configurationCount+1)/2
void MECIH(ConstVecView diagonal, PackedView matrix, int activeCount, int configurationCount);
/// Diagonal energy (eV) of one microstate: alpha, beta in: 0/1 per active M.O.;  energies in:
/// active M.O. energies;  integrals in: 8 x 8 x 8 x 8 active integrals (XYIJKL layout)
double DIAGI(BasicVecView<const int> alpha, BasicVecView<const int> beta, ConstVecView energies,
             ConstVecView integrals, int activeCount);
/// Integrals over the active M.O.s into XYIJKL, from the semi-empirical list of WMATRX.
/// activeCoefficients in: the coefficient matrix from column core+1 on (leading dimension n)
/// coefficients in: the whole coefficient matrix;  core, active in: coreOrbitalCount, active M.O.s
/// W out: (kl|ij) for every M.O. k, active l and active pair p = i(i-1)/2 + j, at
///        k + n(l-1) + n*active*(p-1); up to 150 x 8 x 36 values (MECI passes WORK3)
void IJKL(ConstMatView activeCoefficients, ConstMatView coefficients, int core, int active, VecView W);
/// Partial integrals of a pair density (atom blocks of 1, 10 or 45 products, MOLKST order):
/// partial(mn) = sum (mn|ls) density(ls) d(mn) d(ls) / 4, d = 1 on a block diagonal, else 2.
void PARTXY(ConstVecView pairDensity, VecView partial);
/// Two-centre part of one atom pair (A the later atom): list(position..) the pair's integral
/// block (A products slowest); position in/out, advanced past the block; qA, qB in/out: partial
/// integrals of A and B, added to; pA, pB in: pair densities of A and B; sizeA, sizeB in: block
/// sizes of the s-p products (1 or 10; 0 for an atom without orbitals)
void FORMXY(ConstVecView list, int& position, VecView qA, VecView qB, ConstVecView pA, int sizeA,
            ConstVecView pB, int sizeB);

// ---- Solvent model set-up (every evaluation while "EPS=" is on) ----
/// Reads the solvent keywords, the sphere radii and the point sets on the unit sphere.
/// epsPosition  in: 1-based column of "EPS=" in KEYWRD
void INITSV(int epsPosition);
/// Geodesic points on the unit sphere. count in: 10 x 3^k x 4^l + 2 (else the run stops);
/// directions out: count unit vectors, one per column (leading dimension 3)
void DVFILL(int count, MatView directions);
/// The segments of the surface and the inverse of their interaction matrix A.
/// coordinates  in: Cartesian coordinates of the real atoms (3 x MAX_ATOMS, Angstrom)
void CONSTS(ConstMatView coordinates);
/// The coupling B of the density components with the segments and the response matrix C.
void BTOC(ConstMatView coordinates);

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
/// First slot (the s slot; the p slots follow) of the element's six-Gaussian expansions in TEMP;
/// stops the run when the element has none (no element type, or beyond the expanded types).
int gaussianSlot(int el);
/// True when DIAT leaves every overlap of the two elements at distance R (Angstrom) zero: an
/// element without a valence shell for overlaps, 10 Angstrom or more, or atoms in one place.
bool overlapsVanish(int ni, int nj, double R);
/// The overlaps H1ELEC multiplies: block out (9 x 9, orbital k of atom i by orbital l of atom j),
/// for a polymer summed over the cells of UCELL; no capped-bond cut-off, no resonance factors.
void pairOverlaps(int ni, int nj, ConstVecView xi, ConstVecView xj, MatView block);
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
/// The attraction blocks and the core-core term of ROTATE for one pair (same arguments), without
/// storing the pair's integrals or a record of the integral scratch file.
void attractionAndRepulsion(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView e1b,
                            VecView e2b, double& enuc, double cutoff);
/// The polymer form of ROTATE: wj the integrals summed over the images of atom j, wk those of the
/// nearest image (zero for an atom with its own images), from position 1 each; kr advanced by
/// the pair's block size. e1b, e2b: the attraction blocks summed over the images; enuc: their
/// core-core terms summed (halved for an atom with its own images). UCELL is set once per job.
void SOLROT(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView wj, VecView wk, int& kr,
            VecView e1b, VecView e2b, double& enuc, double cutoff);
/// Distance limit (Angstrom) of the integrals and core-core terms of a polymer's pairs.
constexpr double POLYMER_INTEGRAL_CUTOFF = 60.0;
/// Number of two-electron integrals a pair of the two elements stores: 100, 10 or 1 (0 when an
/// atom has no orbitals); 1 for every pair in MINDO/3.
int pairIntegralCount(int ni, int nj);
/// Once per job: the cell ranges of UCELL to -1..+1 along each translation vector of EULER and
/// 0..0 along the others (the set-up H1ELEC and SOLROT make at their first call of a job).
void prepareCellRanges();
/// The 22 local integrals ri (eV) of a pair at distance rij (Angstrom) by the multipole model, and
/// the local core terms core (4 x 2): column 1 atom i in the field of core j, column 2 the reverse.
void REPP(int ni, int nj, double rij, VecView ri, MatView core);
/// The 22 local integrals' derivatives with respect to the distance (eV per bohr) at rBohr,
/// term by term from the expressions of REPP; the entries REPP does not compute for the pair are 0.
void localIntegralSlopes(int ni, int nj, double rBohr, VecView slopes);

/// Local frame of an atom pair, shared by ROTATE and the analytic derivatives of its integrals:
/// the general frame, or the fixed frame of the z axis (X = (0, 0, sigma), Y = (0, 1, 0),
/// Z = (sigma, 0, 0)) for a pair within AXIS_FRAME_TOLERANCE (Angstrom) of that axis.
constexpr double AXIS_FRAME_TOLERANCE = 1.0E-8;
enum class PairFrameKind { General, AlongZ };
struct PairFrame {
    Vec<double, 3> X, Y, Z;  // unit vectors: X along d, Y and Z across it
    PairFrameKind kind = PairFrameKind::General;
    double sigma = 1.0;      // along z: the sign of d's z component (+1 for 0); else 1
    double R = 0.0;          // |d|, Angstrom
    double RXY = 0.0;        // length of d's xy projection, Angstrom
};
/// d  in: first atom's coordinates minus the second's (Angstrom), not zero;  frame out
void pairFrame(ConstVecView d, PairFrame& frame);

/// The Gaussian core-core terms (factor FN1, exponent FN2 in Angstrom^-2, centre FN3 in
/// Angstrom) of element el in a pair with element partner: those of IDEAS, except that in AM1
/// boron takes the terms 1..3 of the set its partner chooses, as the core-core repulsion of
/// ROTATE does.
struct GaussianCoreTerms {
    Vec<double, 10> factor, exponent, centre;
};
GaussianCoreTerms pairGaussianTerms(int el, int partner);

/// Integral scratch file of the analytic derivatives: one record per atom pair of the latest
/// integral build of an energy evaluation ("ANALYT", not MINDO/3), in call order, each carrying
/// its two real atoms (ROTATE's first atom, then its second) and their distance.
struct IntegralScratchRecord {
    int firstAtom = 0, secondAtom = 0;
    double distance = 0.0;         // Angstrom
    Vec<double, 22> localIntegrals;  // eV, numbered as REPP numbers them
};
/// The energy function, before its integral build: empties the file and opens it for writing.
void beginIntegralScratch();
/// After that build: no further ROTATE call writes.
void endIntegralScratch();
/// The integral build, before each ROTATE call while the file is open: the real atoms of the call
/// (ROTATE's first atom, then its second). A call that was not named writes no record.
void nameIntegralScratchPair(int firstAtom, int secondAtom);
/// Back to the first record.
void rewindIntegralScratch();
/// record  out: the next record; false when none is left (or none was written in this job)
bool readIntegralScratch(IntegralScratchRecord& record);
/// coordinates  in: Cartesian coordinates of the real atoms (3 x MAX_ATOMS, Angstrom)
/// H            out: packed core Hamiltonian (eV);  W out: two-electron list of a molecule
/// WJ, WK       out: image-sum and nearest-image lists of a polymer
/// enuclr       out: core-core repulsion (eV), solvent term included
void HCORE(ConstMatView coordinates, PackedView H, VecView W, VecView WJ, VecView WK, double& enuclr);
/// Solvent terms: added to the packed core Hamiltonian, and to the core-core repulsion (eV).
void ADDHCR(PackedView coreHamiltonian);
void ADDNUC(double& coreRepulsion);
/// Solvent reaction field added to the packed Fock matrix F of either spin.
/// PT  in: the total density (the field is that of half of it, for both spins)
/// atomCount, first, last  in: the atoms and their orbital ranges (the whole molecule)
void ADDFCK(PackedView F, ConstPackedView PT, int atomCount, BasicVecView<const int> first,
            BasicVecView<const int> last);
/// The one-centre density components of the total density into SOLV.
void CQDEN();
/// energy  out: the dielectric energy of the total density in the solvent model (eV)
void DIELEN(double& energy);
/// coordinates  in: the real atoms (3 x MAX_ATOMS, Angstrom)
/// derivatives  in/out: 3 per real atom (x, y, z), kcal/mol per Angstrom, added to
void DIEGRD(ConstMatView coordinates, VecView derivatives);

// ---- Fock matrix and electronic energy (eV, packed matrices over the orbitals) ----
using ConstIntView = BasicVecView<const int>;
/// F        in/out: the Fock matrix of one spin, only added to (the caller starts it from H)
/// PT, PS   in: total density and the density of the same spin as F
/// W        in: two-electron list of a molecule, pair blocks (i, j), j < i, i outer
/// WJ, WK   in: image-sum and nearest-image lists of a polymer (not read for a molecule)
/// atomCount, element, first, lastSp, last  in: the atoms, as the members of MOLKST
void FOCK2(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstVecView W, ConstVecView WJ,
           ConstVecView WK, int atomCount, ConstIntView element, ConstIntView first,
           ConstIntView lastSp, ConstIntView last);
/// Coulomb terms of a pair of s-p atoms; atom A (first orbital ia) comes after atom B (ja).
/// blockA, blockB  in: 4 x 4 total-density blocks of A and B, full squares row by row
/// w               in: the pair's 100 integrals (ab|cd), ab of A outer;  F in/out
void JAB(int ia, int ja, ConstVecView blockA, ConstVecView blockB, ConstVecView w, PackedView F);
/// Exchange terms of the same pair: F(m, l) -= sum PS(n, s) (mn|ls), m, n on A and l, s on B.
/// blockPS  in: 4 x 4 same-spin density between A (rows) and B (columns), row by row
void KAB(int ia, int ja, ConstVecView blockPS, ConstVecView w, PackedView F);
/// One-centre terms of every real atom of MOLKST (integrals of TWOELE).
/// PT, PS, PO  in: total density, density of F's spin, density of the other spin;  F in/out
void FOCK1(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstPackedView PO);
/// Electronic energy (eV): half the sum over the full square of P (H + F), n orbitals.
double HELECT(int n, ConstPackedView P, ConstPackedView H, ConstPackedView F);

// ---- Density matrix, pseudo-diagonalisation, occupancy ----
/// c    in: orbital coefficients, column k = orbital k (the view carries the leading dimension)
/// n    orbitals;  nd doubly occupied levels;  ns in/out: last partly filled level, raised to nd
/// f    occupancy of each partly filled level;  P out: packed density, n(n+1)/2 values
/// mode 2 always sums over the occupied levels; otherwise the empty ones when they are fewer
void DENSIT(ConstMatView c, int n, int nd, int& ns, double f, PackedView P, int mode);
/// Rapid pseudo-diagonalisation: rotates occupied (1..nocc) against empty orbitals to remove the
/// large occupied-empty elements of F.  c in/out: coefficients (leading dimension in the view)
/// e in: orbital energies (not changed);  n orbitals
void DIAG(ConstPackedView F, MatView c, int nocc, ConstVecView e, int n);
/// Keeps the orbital ifill occupied ("FILL="). ifill <= 0: first call of an SCF, records orbital
/// -ifill and makes ifill positive. Later calls follow the orbital by its overlap, write its new
/// number to ifill and exchange it with orbital nocc when it lies above.  c in/out (columns)
void SWAP(MatView c, int n, int nocc, int& ifill);
/// Energy correction (eV) of capped bonds (element 102) from the total density P and H.
double CAPCOR(ConstIntView element, ConstIntView first, ConstIntView last, int atomCount,
              ConstPackedView P, ConstPackedView H);

// ---- SCF convergers ----
/// Density damping and extrapolation. P in/out: new density (packed);  previous in/out: the
/// previous density, left equal to the new one;  second in/out: diagonal of the density before
/// it (n values);  iteration: the SCF iteration number;  change out: largest diagonal change
void CNVG(PackedView P, PackedView previous, VecView second, int n, int iteration, double& change);
/// Pulay's DIIS on the Fock matrix. F in/out;  P in: density of F's spin;  commutators and
/// fockStore: the caller's stores of `space` doubles each (kept between calls);  system: the
/// caller's 20 x 20 linear system (leading dimension 20, kept between calls);  nextSlot,
/// filledSlots in/out;  start in/out: true begins afresh (set again when the system is
/// singular);  error out: the commutator measure of this iteration
void PULAY(PackedView F, ConstPackedView P, int n, VecView commutators, VecView fockStore,
           MatView system, int& nextSlot, int& filledSlots, int space, bool& start,
           double& error);
/// Inverts the n x n matrix a in place (leading dimension in the view, at most 150) by
/// Gauss-Jordan with full pivoting. determinant out: capped at 1.0E10; exactly 0 when a pivot
/// is below 1.0E-8 (a is then partly transformed)
void OSINV(MatView a, int n, double& determinant);
/// Camp-King converger. n orbitals, no occupied, nv = n - no empty;  mode in/out: 1 start, 2 new
/// orbitals from a diagonalisation, 3 trial orbitals from here (then do not diagonalise);
/// energy in: SCF energy of the current orbitals (eV);  fock in: Fock matrix of them;
/// C in/out: current orbitals (leading dimension n), replaced by trial orbitals when mode
/// becomes 3;  W1..W4: work arrays of n x n doubles each, W1 and W2 kept between calls
/// (W1 also receives the eigenvectors of the pair problem)
void INTERP(int n, int no, int nv, int& mode, double energy, ConstPackedView fock, MatView C,
            VecView W1, VecView W2, VecView W3, VecView W4);
/// Piecewise cubic fit of the samples in FIT; the predicted minimum into FIT.
void SPLINE();
/// Orthonormalise the first k columns (length k) of u in place, first to last (SCHMIT) or last
/// to first (SCHMIB); the view carries the leading dimension.
void SCHMIT(MatView u, int k);
void SCHMIB(MatView u, int k);

}  // namespace quorb

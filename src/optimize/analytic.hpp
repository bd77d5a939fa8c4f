// Analytic derivatives of the energy of an atom pair ("ANALYT"): the records shared by their
// routines (FORCE3, DERIVS, EXTRA) and the routines themselves. DCART calls ANALYT for every
// pair; ANALYT calls DERS, DELRI and DELMOL, and DELMOL calls ROTAT. Nothing outside this folder
// uses them.
//
// Throughout, A is the pair's first atom (column 1 of the pair coordinates) and B its second
// (column 2); every derivative here is taken with respect to B's coordinate along the direction
// derivativeDirection, so those of A are their negatives. The integrals of the pair have B as
// their first atom, as the energy's integral build stores them.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

// The Cartesian direction being differentiated: 1 x, 2 y, 3 z.
struct Force3Record {
    int derivativeDirection = 0;
};
inline Force3Record FORCE3{};

// Derivatives of the pair's quantities along the current direction (per Angstrom).
struct DerivsRecord {
    // Overlaps of B's orbital (offset b: 0 s, 1..3 px, py, pz) with A's (offset a) at
    // k = b x nA + a + 1, nA the orbital count of A (at most 4).
    Vec<double, 16> overlapDerivatives;
    Vec<double, 22> localIntegralDerivatives;  // eV per Angstrom, numbered as the local integrals
    // d(ij|kl), eV per Angstrom, in the order of DELMOL: B's pairs i <= j outer (by rows), A's
    // pairs k <= l inner.
    Vec<double, 100> pairIntegralDerivatives;
    Vec<double, 3> frameDerivativeX, frameDerivativeY, frameDerivativeZ;
};
inline DerivsRecord DERIVS{};

struct ExtraRecord {
    Vec<double, 22> localIntegrals;  // eV, from the pair's integral scratch record
    Vec<double, 3> frameAxisX, frameAxisY, frameAxisZ;  // the pair's local frame (ROTAT)
};
inline ExtraRecord EXTRA{};

/// The derivative of the energy of one atom pair at the densities given, with respect to A's
/// coordinates.
/// P, PA, PB     in: total, alpha and beta pair densities, packed over the pair's orbitals, A's
///               first (PB is read only with "UHF")
/// xyz           in: coordinates of A (column 1) and B (column 2), Angstrom
/// pairElements  in: atomic numbers of A and B;  pairAtoms in: their real-atom numbers, which
///               the pair's integral scratch record must carry (it is read, not with MINDO/3)
/// IF, IL        in: first and last orbital of A in the molecule; JF, JL those of B
/// G             out: 3 values, kcal/mol per Angstrom
/// Stops the run when the pair's integral record is missing or belongs to another pair.
void ANALYT(ConstPackedView P, ConstPackedView PA, ConstPackedView PB, ConstMatView xyz,
            BasicVecView<const int> pairElements, BasicVecView<const int> pairAtoms, int IF, int IL, int JF,
            int JL, VecView G);

/// The four parts of ANALYT's derivative, each with respect to B's coordinates (eV per
/// Angstrom): core-core repulsion, resonance (the overlaps), the attraction of each atom's
/// electrons by the other core, and the repulsion between the two atoms' electrons. ANALYT's G
/// is -(sum of the four) x 23.061. Arguments as ANALYT's.
struct AnalyticPairTerms {
    Vec<double, 3> coreCore, resonance, attraction, repulsion;
};
void analyticPairTerms(ConstPackedView P, ConstPackedView PA, ConstPackedView PB, ConstMatView xyz,
                       BasicVecView<const int> pairElements, BasicVecView<const int> pairAtoms, int IF, int IL,
                       int JF, int JL, AnalyticPairTerms& terms);

/// What the overlap derivatives of one orbital of B (TEMP slot r1) with one of A (slot r2)
/// need of the 36 pairs of Gaussian terms, exponents a (B) and b (A): with rho = ab / (a + b),
/// w = rho R2b and the term pair's overlap g = cB cA (2 sqrt(ab) / (a + b))^1.5 exp(-w) (0 when
/// w >= 90, the rule of the overlaps themselves), moment(k) = sum of g f rho^k, k = 1..3, where
/// f is 1, 1 / sqrt(b), 1 / sqrt(a) or 1 / sqrt(ab) as the two orbitals are s-s, s-p, p-s or p-p.
/// These do not depend on the direction, so they are formed once per pair and shell pair.
struct OverlapTermSums {
    Vec<double, 3> moment;
};
/// r1, r2 in: TEMP slots of B's and A's orbital;  R2b in: squared distance, bohr^2
void overlapTermSums(int r1, int r2, double R2b, OverlapTermSums& sums);
/// Adds to overlapDerivatives(k) of DERIVS the derivative along derivativeDirection of the
/// overlap whose term sums are given, by its case (1..9; another code counts as 1):
/// axisDelta, crossDelta1, crossDelta2 in: Angstrom, as ANALYT chooses them per case.
void DERS(const OverlapTermSums& sums, double axisDelta, double crossDelta1, double crossDelta2,
          int caseCode, int k);

/// DG out: localIntegralDerivatives (22) of the pair, B (element NI) first, A (NJ) second, at
/// RR (bohr), along the direction whose coordinate difference B - A is axisDelta (Angstrom);
/// the entries the pair has no integral for are 0. EV per Angstrom.
void DELRI(VecView DG, int NI, int NJ, double RR, double axisDelta);

/// The local frame of the pair (columns I = B and J = A of xyz) into EXTRA and, unless MODE is
/// 1, its derivatives along IX into DERIVS. R in: the distance;  axisDelta in: xyz(IX, I) -
/// xyz(IX, J) (Angstrom).
void ROTAT(ConstMatView xyz, int I, int J, int IX, double R, double axisDelta, int MODE);

/// The derivatives d(ij|kl) of the pair's molecular-frame integrals along IX into
/// pairIntegralDerivatives of DERIVS, from the local integrals of EXTRA and their derivatives in
/// DERIVS: i <= j over B's orbitals firstB..lastB (outer), k <= l over A's firstA..lastA (inner).
/// Only the orbital counts and offsets of the ranges matter (first of a range is s, the next
/// px, py, pz). NI, NJ: elements of B and A;  COUNT in/out: raised by one per value written.
void DELMOL(ConstMatView xyz, int I, int J, int NI, int NJ, int firstB, int lastB, int firstA, int lastA, int IX,
            double R, double axisDelta, int& COUNT);

}  // namespace quorb

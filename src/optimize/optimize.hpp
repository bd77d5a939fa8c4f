// Gradients and optimisers that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

/// The gradient of the heat of formation with respect to the optimisation variables.
/// geometry  in: input coordinates (3 x MAX_ATOMS; bond, angle, dihedral in Angstrom and radians,
///           or x, y, z)
/// gradient  in: the previous gradient; out: the new one (variableCount values, kcal/mol per
///           Angstrom or radian); untouched when there are no variables
void DERIV(ConstMatView geometry, VecView gradient);

/// Cartesian derivatives of the heat of formation at the density of the last SCF.
/// coordinates  in: Cartesian coordinates of the real atoms (3 x MAX_ATOMS, Angstrom)
/// derivatives  out: 3 values per slot (XYZGRA layout), kcal/mol per Angstrom; overwritten for
///              every slot of every real atom (one slot per atom for a molecule)
/// The cell ranges of UCELL are the same after the call as before it.
void DCART(ConstMatView coordinates, VecView derivatives);
/// The relaxed Cartesian derivatives of a wavefunction that is not variational in its orbitals
/// (C.I., partly filled levels), with the same arguments and units as DCART (one slot per atom).
/// Uses the C.I. records of the SCF of this geometry; leaves the beta members of DENSTY, FOKMAT
/// and VECTOR equal to the alpha ones.
void DERNVO(ConstMatView coordinates, VecView derivatives);
/// Adds the derivatives of the peptide torsion correction (kcal/mol per Angstrom) to the home
/// slots of the atoms of every peptide link; cellCount slots per atom.
void addPeptideTerm(ConstMatView coordinates, int cellCount, VecView derivatives);
/// Energy of one atom pair at frozen density (one-centre terms left out), eV.
/// P, PA, PB    in: total, alpha and beta pair densities, packed over the pair's orbitals, A first
/// xyz          in: coordinates of A (column 1) and B (column 2), Angstrom
/// pairElements in: atomic numbers of A and B
/// IF, IM, IL   in: first, last s-p and last orbital of A in the molecule; JF, JM, JL those of B
/// energy       out: the pair energy, eV
/// mode         in: 1 reference point, 2 displaced point (the distant-pair test of polymers)
void DHC(ConstPackedView P, ConstPackedView PA, ConstPackedView PB, ConstMatView xyz,
         BasicVecView<const int> pairElements, int IF, int IM, int IL, int JF, int JM, int JL,
         double& energy, int mode);
/// Jacobian of the Cartesian coordinates (of every cell copy, for a polymer) by the variables.
/// coordinates  out: work array (3 x MAX_ATOMS), the coordinates of the last geometry built
/// variables    in: the variable values (GEOVAR order); written into GEOM and restored there
/// step         in: displacement of every variable (Angstrom or radian)
/// central      in: true subtracts the -step coordinates, false those of the unchanged geometry
/// jacobian     out: variableCount x columns, column-major; differences NOT divided by step
/// columns      out: 3 x real atoms (x cells of UCELL for a polymer)
/// Stops the run when the matrix does not fit into jacobian.
void JCARIN(MatView coordinates, ConstVecView variables, double step, bool central, VecView jacobian,
            int& columns);
/// Derivatives of the heat of formation by full SCF at each variable lowered by 0.001.
/// derivatives  out: variableCount values, kcal/mol per Angstrom or radian
/// geometry     in/out: the geometry of GEOM; as on entry again on return, as are the SCF records
void DERITR(VecView derivatives, MatView geometry);

/// The energy function the optimisers and their line searches call, with the arguments of
/// COMPFG. It is COMPFG; tests put a model surface in its place.
using EnergyFunction = void (*)(VecView variables, bool newGeometry, double& heat, bool fullScf,
                                VecView gradient, bool gradientWanted);
extern EnergyFunction optimiserEnergy;

/// The default optimiser. Leaves the termination code in MESAGE.optimiserMessage.
/// variables  in: the start point; out: the optimised point (count values, GEOVAR order)
/// heat       out: the heat of formation (kcal/mol) of the point the optimiser counts as current
void FLEPO(VecView variables, int count, double& heat);
/// The energy-only line search of FLEPO.
/// X            in: the start point; out: the best point found (count values)
/// ALPHA        out: the step of the best point along PVECT (value on entry not used)
/// PVECT        in: the search direction; out: reversed when the best step came out negative
/// currentHeat  in: the heat at X (kcal/mol); out: the heat of the best point
/// lowerFound   in: true after an accepted GDIIS step; out: a heat below the start was found
/// searchMode   in: 1 after an accepted GDIIS step (one trial step only), else 2;
///              out: 1 when the last evaluation was at the returned point, else 2
/// S            in: the slope of the heat along PVECT per unit step (negative)
void LINMIN(VecView X, double& ALPHA, VecView PVECT, int count, double& currentHeat, bool& lowerFound,
            int& searchMode, double S);
/// Copies a point of a line search: b = a, d = c, q = t, y(1..n) = x(1..n).
void EXCHNG(double a, double& b, double c, double& d, ConstVecView x, VecView y, double t, double& q,
            int n);
/// The geometry DIIS step: a point, gradient and heat combined from the points of the history.
/// proposedX, proposedG, proposedHeat  out: the proposal (the current point when it fails)
/// X, G, E      in: the current variables, gradient and heat (stored in the history)
/// H            in: the packed inverse Hessian over the N variables
/// firstCall    in/out: true empties the history first (then set false)
void DIIS(VecView proposedX, VecView proposedG, double& proposedHeat, ConstVecView X, ConstVecView G,
          double E, ConstPackedView H, int N, bool& firstCall);
/// Keeps the DIIS history: at most min(historyLimit, N / 2) points, the oldest dropped first.
/// M  in/out: points stored;  stored*: point m in positions (m - 1) N + 1 .. m N (heats: m)
void SPACE(int historyLimit, int& M, ConstVecView X, ConstVecView G, double E, int N,
           VecView storedVariables, VecView storedGradients, VecView storedHeats, bool& firstCall);
/// Inverts the N x N matrix A in place (Gauss-Jordan, full pivoting, N <= 180).
/// D  out: the determinant (0 when a pivot is zero, A then partly transformed)
void MINV(MatView A, int N, double& D);
/// The restart dump of FLEPO and of the scans driving it (files "FOR009" and "FOR010").
/// words(9) chooses: 0 restore (every argument out), 1 final dump after a time-out with its
/// report, 2 periodic silent dump (every argument in).
/// timeUsed  CPU seconds used by the job so far;  heat kcal/mol
/// variables, trialGradient, lastVariables  variableCount values each
/// words  9 integers, values 9 doubles: the optimiser's saved state
void DFPSAV(double& timeUsed, VecView variables, VecView trialGradient, VecView lastVariables, double& heat,
            IntView words, VecView values);
void EF(VecView variables, int count, double& heat);
void NLLSQ(VecView variables, int count);
void POWSQ(VecView variables, int count, double& heat);

}  // namespace quorb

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

// ---- Eigenvector following (" EF", " TS") ----
struct EfOptions;
struct EfProgress;
/// The start of every search: options from the keywords, checks, the restore of a dump with
/// "RESTART", and the first evaluation (none when the restore continues a numerical Hessian).
/// variableValue  in: the start point; out: the restored point after a restore
/// heat           out: kcal/mol at variableValue
/// options, progress  out: the settings and counters of the search
/// variableCount  in/out: replaced by its absolute value
/// Stops the run on a refused option and when the restart file is missing or does not fit.
void EFSTR(VecView variableValue, double& heat, EfOptions& options, EfProgress& progress, int& variableCount);
/// The restart dump of EF on "FOR009" (state, Hessian) and "FOR010" (densities).
/// dumpWords(9) chooses: 1 final dump with its report, 2 silent dump (every argument in, word 8
/// filled in), anything else a restore (every argument out).
/// cpuTime  seconds;  hessian, secondMatrix 180 x 180;  heat kcal/mol
/// gradient, variables  variableCount values;  dumpPackedMatrix  n(n+1)/2 values
/// pointIndex  the variable at which a numerical Hessian stopped, or -stepCount
/// Stops the run when a restore finds no file or a file that does not fit the job.
void EFSAV(double& cpuTime, MatView hessian, double& heat, VecView gradient, VecView variables,
           VecView dumpPackedMatrix, int& pointIndex, int& stepNumber, MatView secondMatrix, IntView dumpWords);
/// The Hessian of EF (NLLCOM.workMatrix1) at the start of a search or on a recalculation.
/// variableValue      in: the point (displaced and put back during the call)
/// hessianOption      in: 0 diagonal guess, 1 one-sided differences, 2 read from the restart
///                    file, 3 two-sided differences, 4 one-sided continuing an interrupted one
/// hessianStartIndex  in: the first variable displaced
/// finalHeat          in: kcal/mol at variableValue, for the dump written when time runs out
/// Stops the run (after its dump) when the time runs out inside a numerical Hessian.
void GETHES(VecView variableValue, int hessianOption, int variableCount, int hessianStartIndex, double finalHeat);
/// Updates the Hessian of EF by the last step (OPTEF.efStep) and the gradient change over it.
/// updateGradientChange, workVector  out: scratch of variableCount values
/// updateOption  in: 0 none, 1 Powell, 2 BFGS, other values no change
void UPDHES(VecView updateGradientChange, VecView workVector, int variableCount, int updateOption);
/// Prints the Hessian (print level 4 and up) and its eigenvalues and OPTEF.hessianEigenvectors.
void PRTHES(ConstVecView eigenvalues, int variableCount);
/// The step of one EF cycle into OPTEF.efStep (also stepLength, stepScale, the two shifts and,
/// by mode following, followedModeNumber).
/// eigenvalues   in: of the Hessian, ascending;  modeGradient in: the gradient along each
/// trustRadius   in: the longest step allowed;  overlapTrustFloor in: for the mode following
/// undoPreviousStep  out: true when the mode following asks for the previous step to be undone
///                   (no step is formed then)
/// Stops the run when the search for a shift needs more than 1000 halvings.
void FORMD(ConstVecView eigenvalues, ConstVecView modeGradient, int variableCount, double trustRadius,
           double overlapTrustFloor, bool transitionState, bool& undoPreviousStep, bool scaleLongStep,
           bool newtonRaphsonFirst);
/// Mode following of a transition-state search: the mode that overlaps most with the one
/// followed before (OPTEF.followedMode), or a request to undo the previous step.
/// newMode  out: 1-based, in ascending eigenvalues;  undoPreviousStep out
/// Stops the run when the mode asked for exceeds variableCount.
void OVERLP(double trustRadius, double overlapTrustFloor, int& newMode, int variableCount, bool& undoPreviousStep);
/// Starts the mode following of a new search (the next OVERLP is its first call).
void resetModeFollowing();
/// Projects the translations and rotations of the molecule out of a Hessian in Cartesian
/// variables: hessian = Q hessian Q, Q built from the mass-weighted coordinates.
/// hessian        in/out: 180 x 180, rows and columns 1..variableCount
/// variableValue  in: x, y, z of real atom 1, then atom 2, ... (Angstrom)
void PRJFC(MatView hessian, ConstVecView variableValue, int variableCount);
/// Eigenvector following: a minimum (" EF") or a transition state (" TS") of the heat over the
/// variables. Leaves the termination code in MESAGE.optimiserMessage (1 "1SCF", 2 gradient
/// small at the start, 15 converged or at the smallest trust radius, 16 the same with a number of
/// negative Hessian eigenvalues other than the search wants). Ends the run (after its dump, with
/// status 0) when the time or the cycles run out.
/// variables  in: the start point; out: the point reached (count values, GEOVAR order)
/// heat       out: kcal/mol at the returned variables
void EF(VecView variables, int count, double& heat);

// ---- Gradient-norm optimisers: least squares ("NLLSQ") and the minimiser ("SIGMA") ----
/// The least-squares optimiser: a stationary point (minimum or transition state) by minimising
/// the sum of squares of the gradient. Leaves the termination code in MESAGE.optimiserMessage
/// (10 done, 13 "1SCF" on a restart, -1 out of time after its restart dump) and
/// LAST.finalCalculation = 1 when the caller's next evaluation is the job's final one; it makes
/// no final evaluation itself.
/// variables  in: the start point; out: the final point (count values, GEOVAR order)
/// count      in: the number of variables; a restart needs a dump of the same count
void NLLSQ(VecView variables, int count);
/// The line search of NLLSQ on the sum of squares of the gradient along a direction.
/// rows          in: the number of residuals (not otherwise used)
/// variables     in: the start point; out: the best point found (count values)
/// direction     in: the search direction; out: negated when the best step came out negative
/// sumOfSquares  in: gradient . gradient at the start; out: that of the returned point
/// step          in: the scale of the first trial step; out: the step of the returned point, >= 0
/// gradient      out: the gradient at the returned point (kcal/mol per Angstrom or radian)
/// flatFlag      out: 1 when the search ended on the flat-bottom test, else 0
/// heat          out: the heat of formation at the returned point (kcal/mol)
void LOCMIN(int rows, VecView variables, int count, VecView direction, double& sumOfSquares, double& step,
            VecView gradient, int& flatFlag, double& heat);
/// The restart dump of NLLSQ (files "FOR009" and "FOR010"): NLLCO2, Q and R of NLLCOM, VALVAR,
/// the "AIDER" correction and the densities.
/// mode         in: 0 restore, 1 dump at a time-out with its report, 2 periodic silent dump
/// count, rows  in: N and M of the job; a restore stops unless the file holds these values
void PARSAV(int mode, int& count, int& rows);
/// The damped least-squares step of NLLSQ: p minimises |R p - b|^2 + damping^2 |p|^2 with
/// b = -Q^T residual, by plane rotations of the rows damping x e_u into a copy of [R | b].
/// Q, R      in: the factors (N x N; only the upper triangle of R is read)
/// residual  in: N values;  damping in: the weight of |p|
/// work, rhs scratch: N x N (leading dimension at least N) and N values;  p out: N values
void dampedLeastSquaresStep(ConstMatView Q, ConstMatView R, ConstVecView residual, double damping, int N,
                            MatView work, VecView rhs, VecView p);
/// The rank-one update of the factors: Q R + u p^T factorised again into Q (orthogonal) and R
/// (upper triangular, the entries below its diagonal set to zero).
/// Q, R  in/out: N x N;  u, p in: N values each;  w scratch: N values
void broydenUpdate(MatView Q, MatView R, ConstVecView u, ConstVecView p, int N, VecView w);

/// The gradient-norm minimiser ("SIGMA"): a finite-difference matrix of the gradient's
/// derivatives, least-squares Newton directions and line searches on the gradient norm. Leaves
/// the code in MESAGE.optimiserMessage (11 done, 13 "1SCF" on a restart, -1 out of time in the
/// cycles after its restart dump; out of time while the matrix is built it stops the run) and
/// GRADNT at the gradient of the returned point.
/// variables  in: the start point; out: the final point (|count| values, GEOVAR order)
/// heat       out: the heat of formation of the final evaluation (kcal/mol)
void POWSQ(VecView variables, int count, double& heat);
/// The restart dump of POWSQ (files "FOR009" and "FOR010"), over GEOVAR.variableCount variables.
/// words(9) chooses: 0 restore (every other argument out), 1 dump at a time-out with its report,
/// 2 periodic silent dump; words(8) is the SCF count; words(1..7) are carried unchanged.
/// H, B       the matrices (leading dimension MAX_VARIABLES);  gradient the gradient at variables
/// P          the packed matrix;  nextHessianColumn the last column done (restore: the next one)
void POWSAV(MatView H, VecView gradient, VecView variables, PackedView P, int& nextHessianColumn, MatView B,
            IntView words);
/// The line search of POWSQ on the gradient norm, steered by the projection of each new gradient
/// on the start gradient. Reads the start gradient from SIGMA2.searchMinimumGradient and leaves
/// the two points kept in SIGMA1 and SIGMA2.
/// X            in: the start point; out: the best point, or the start when none beat GMIN
/// ALPHA        in/out: the first trial step (limited to 0.2 in magnitude); out: the last one tried
/// SIG          in: the search direction (count values)
/// GMIN         in/out: the smallest gradient norm of the optimisation so far
/// firstCall    out: set true at the first call of each job
/// currentHeat  out: the heat of the last point evaluated (kcal/mol)
void SEARCH(VecView X, double& ALPHA, ConstVecView SIG, int count, double& GMIN, bool& firstCall,
            double& currentHeat);

}  // namespace quorb

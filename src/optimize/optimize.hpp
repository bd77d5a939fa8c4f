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
void FLEPO(VecView variables, int count, double& heat);
void EF(VecView variables, int count, double& heat);
void NLLSQ(VecView variables, int count);
void POWSQ(VecView variables, int count, double& heat);

}  // namespace quorb

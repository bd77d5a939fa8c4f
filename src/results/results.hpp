// Final results and analyses that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

/// jobStartTime  in: seconds of SECOND at the start of the job;  heat in: kcal/mol
void WRITMO(double& jobStartTime, double& heat);
/// The archive file ("FOR012") of the current job for a driver that writes its own block: opened
/// as the final results open it (under the next free name when the job first writes to it, the
/// file already open on later calls of the job). Returns the channel to write to.
int openJobArchive();
/// coordinates in/out: Cartesian coordinates of the real atoms (restored bit for bit)
/// vectors     in: vectors to classify (leading dimension systemOrbitalCount of MOLKST)
/// count1, count2, classify1: not used;  classify2 in: classify the vectors
/// Atoms and elements come from realAtomCount and realAtomElement of MOLKST, which the caller
/// fills for the current geometry; the group goes to SYMRES.
void SYMTRZ(MatView coordinates, MatView vectors, int count1, int count2, bool classify1, bool classify2);
/// The dipole moment (debye) from net charges and the s-p density of each atom; leaves DIPSTO.
/// density       in: packed total density over the orbitals
/// charges       in: net charge per real atom, electrons (positive = electron deficient)
/// coordinates   in/out: Cartesian coordinates of the real atoms (3 x atoms), Angstrom; MOVED to
///               the centre of mass for a charged molecule unless the job is a force job
///               (forceJob()) or has "IRC"
/// dipoleVector  out, only in a force job or with "IRC": x, y, z of the dipole, debye (3 values)
/// mode          in: 1 prints the table of the point-charge, hybrid and total contributions
double DIPOLE(ConstPackedView density, ConstVecView charges, MatView coordinates, VecView dipoleVector, int mode);

}  // namespace quorb

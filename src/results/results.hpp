// Final results and analyses that other folders call.
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"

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

// ---- Bands of a one-dimensional polymer (" K=") ----
/// What " K=" asks for: the k-point step and the orbitals (or Cartesian coordinates) of one repeat
/// unit, the first atoms up to the number given.
struct BandRequest {
    double step = 0.0;
    int cellOrbitals = 0;
};
/// Reads " K=": the step, then the atoms of one repeat unit, the number after the first "," that
/// follows (electronic bands: rounded, the unit's orbitals up to that atom; phonons: three times
/// the number, truncated). Stops the run with a message when the step is not above 0 or the
/// atoms are not 1 .. realAtomCount of MOLKST.
BandRequest readBandRequest(bool phonons);
/// Number of k-points from 0 to at most 0.5 at the step: trunc(0.5 / step + 1).
int kPointCount(double step);
/// Where every repeat unit must be whole and capacity values must hold the bands of
/// kPointCount(step) k-points: stops the run with a message otherwise.
/// mode  in: 1 counts Cartesian coordinates (phonons), otherwise orbitals
void checkBands(int N, int cellOrbitals, double step, int capacity, int mode);
/// Values of the density of states that the cell work must hold (500 bins and one more).
constexpr int DOS_VALUES = 501;
/// Room for the phonon bands in WORK1: what is left after the mass-weighted matrix (eight
/// packed matrices kept for it).
constexpr int BAND_STORE_AT = 8 * MAX_PACKED;
constexpr int BAND_STORE_SIZE = 16 * MAX_PACKED - BAND_STORE_AT;
/// clusterMatrix  in: packed matrix of the whole cluster, N(N+1)/2 values: the Fock matrix (eV),
///                or the mass-weighted force constants in mode 1
/// cellWork       out (scratch): at least max(N * N, 501) values: the unpacked matrix, then the
///                density of states
/// N              in: order of clusterMatrix, a whole multiple of cellOrbitals (else a stop)
/// bands          out: cellOrbitals x kPointCount(step) values, band j at k-point kk at
///                (kk - 1) cellOrbitals + j (a stop when they do not fit)
/// cellOrbitals   in: orbitals (or coordinates) of one repeat unit
/// step           in: k-point step in units of the reciprocal repeat length, above 0
/// mode           in: 1 phonon frequencies in cm-1, then the run ends; otherwise electronic bands
///                in eV and their density of states
void BRLZON(ConstPackedView clusterMatrix, VecView cellWork, int N, VecView bands, int cellOrbitals, double step,
            int mode);
/// The band values of BRLZON alone (same arguments), without print, density of states or stop.
void blochBands(ConstPackedView clusterMatrix, VecView cellWork, int N, VecView bands, int cellOrbitals, double step,
                int mode);
/// The normalised density of states of the bands on NBINS bins from EMIN to EMAX, printed.
/// bands  in, DESTROYED: cellOrbitals x nPoints band energies (eV), replaced by bin coordinates
/// dos    out: NBINS + 1 values;  EMIN, EMAX in: the lowest and highest band energy, EMAX > EMIN
void DOFS(VecView bands, int cellOrbitals, int nPoints, VecView dos, int NBINS, double EMIN, double EMAX);

}  // namespace quorb

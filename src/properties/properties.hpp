// Response and fitted properties that other folders call.
#pragma once

namespace quorb {

void POLAR();
/// Charges fitted to the electrostatic potential (" ESP") of the job's current SCF and geometry;
/// writes the listing and leaves the geometry, the orbitals and the densities as they were.
void ESP();

/// Ionisation energies by the outer-valence Green's function ("GREENF"), called by the final
/// results on the converged SCF: reads the job's two option lines from the deck (once per job),
/// prints the poles to the listing. A molecule, window or level it cannot treat gets a message
/// and no poles; an option line that is missing or not made of numbers stops the run.
void GREENF();
/// At the set-up of a job with "GREENF", before its first SCF: stops the run with a message when
/// the calculation would be refused later (an atom without one or four orbitals, an open shell,
/// UHF or C.I., a molecule too large for the integral work space).
void checkGreenFunctionJob();

}  // namespace quorb

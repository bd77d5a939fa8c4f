// Response and fitted properties that other folders call.
#pragma once

namespace quorb {

void POLAR();
/// Charges fitted to the electrostatic potential (" ESP") of the job's current SCF and geometry;
/// writes the listing and leaves the geometry, the orbitals and the densities as they were.
void ESP();

}  // namespace quorb

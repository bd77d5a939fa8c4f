// MPCSYB: coordinates and charges, the orbital energies around the highest occupied one, the heat
// of formation, ionisation potential, charge and dipole of a calculation for a molecular-modelling
// program, into the modelling side file (logical name "FOR016"). Writes no record.
#include <algorithm>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"
#include "results/analyses.hpp"

namespace quorb {

void MPCSYB(int atomCount, ConstMatView coordinates, ConstVecView charges, int fourth, ConstVecView energies,
            int occupied, double heat, double ionizationPotential, int charge, double& dipole) {
    TextFile* side = modellingSideFile();
    // A line that cannot be written ends the routine with the message.
    const auto write = [&](const std::string& text) {
        if (side) side->line(text);
        if (side && !side->writeFailed()) return true;
        listing().line("Error writing SYBYL QUORB output");
        return false;
    };

    if (!write(I(fourth, 4) + I(atomCount, 4))) return;
    for (int ia = 1; ia <= atomCount; ++ia)
        if (!write(F(coordinates(1, ia), 12, 6) + F(coordinates(2, ia), 12, 6) + F(coordinates(3, ia), 12, 6) +
                   F(charges(ia), 12, 6)))
            return;
    // Choice: the range holds at most four energies; when it holds fewer (one occupied orbital,
    // or the top of the orbital table) the line gives those present, then the count and text.
    std::string text;
    for (int k = std::max(occupied - 1, 1); k <= std::min(occupied + 2, MAX_ORBITALS); ++k) text += F(energies(k), 12, 6);
    if (!write(text + X(2) + I(occupied, 4) + X(2) + "HOMOs,LUMOs,# of occupied MOs")) return;
    if (!write(F(heat, 12, 6) + F(ionizationPotential, 12, 6) + X(4) + "HF and IP")) return;
    if (charge != 0) dipole = 0.0;
    write(I(charge, 4) + F(dipole, 10, 3) + "  Charge,Dipole Moment");
}

}  // namespace quorb

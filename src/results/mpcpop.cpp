// MPCPOP: the population and charge of every atom for a molecular-modelling program, into the
// modelling side file (logical name "FOR016") with a copy of the table in the listing. Owns the
// side file, shared with MPCSYB. Reads MOLKST, CORE. Writes no record.
#include <string>

#include "common/coretable.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "results/analyses.hpp"

namespace quorb {

namespace {

constexpr int MODELLING_UNIT = 16;

// Kept across jobs: the side file stays open for the run once it was opened.
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { unit(MODELLING_UNIT).close(); });

}  // namespace

TextFile* modellingSideFile() {
    TextFile& file = unit(MODELLING_UNIT);
    if (!file.isOpen() && !file.open(pathOf("FOR016"), OpenMode::Replace)) return nullptr;
    return &file;
}

void MPCPOP(ConstPackedView density, int flag) {
    const MolkstRecord& mol = MOLKST;
    TextFile& out = listing();
    TextFile* side = modellingSideFile();
    // A line that cannot be written ends the routine with the message.
    const auto write = [&](const std::string& text) {
        if (side) side->line(text);
        if (side && !side->writeFailed()) return true;
        out.line("Error writing SYBYL Mulliken population output");
        return false;
    };

    if (!write(I(flag, 4) + X(5) + " MULLIKEN POPULATION AND CHARGE")) return;
    if (flag == 0) return;
    out.line("");
    out.line("");
    out.line("");
    out.line(X(10) + "MULLIKEN POPULATIONS AND CHARGES");
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        double population = 0.0;
        for (int i = mol.firstOrbital(ia); i <= mol.lastOrbital(ia); ++i) population += density(packedIndex(i, i));
        const double charge = CORE.coreCharge(mol.realAtomElement(ia)) - population;
        out.line(X(5) + I(ia, 4) + X(4) + F(population, 11, 6) + X(6) + F(charge, 11, 6));
        if (!write(F(population, 12, 6) + F(charge, 12, 6))) return;
    }
}

}  // namespace quorb

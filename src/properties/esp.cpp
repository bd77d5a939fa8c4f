// ESP: charges fitted to the electrostatic potential (" ESP"). Reads the surface keywords, makes
// the sampling points (shells on scaled van der Waals spheres, or the Williams grid), hands over
// to the fit and prints the time taken. Molecules outside the Gaussian basis of the potential,
// and a potential file ("POTWRT") that would overwrite a file from before the run, are refused
// with a message; the job goes on. Owns the potential file's channel for the run.
// Writes POTESP, ABC (through the generators). Reads KEYWRD, GEOKST, MOLKST.
#include <string>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "properties/esp_routines.hpp"
#include "properties/properties.hpp"

namespace quorb {

namespace {

// The potential file stays open from the first calculation that writes it to the end of the run;
// a new run starts without it.
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { unit(POTENTIAL_UNIT).close(); });

bool moleculeFitsBasis();
bool potentialFileReady();

}  // namespace

void ESP() {
    TextFile& out = listing();
    const std::string_view text = KEYWRD.keywords.view();
    if (!moleculeFitsBasis()) return;
    if (keyword("POTWRT") && !potentialFileReady()) return;

    double scale = keyword("SCALE=") ? READA(text, keywordAt("SCALE=")) : 1.4;
    const double density = keyword("DEN=") ? READA(text, keywordAt("DEN=")) : 1.0;
    const double increment = keyword("SCINCR=") ? READA(text, keywordAt("SCINCR=")) : 0.2;
    const int layers = keyword("NSURF=") ? truncateToInt(READA(text, keywordAt("NSURF="))) : 4;

    const double start = SECOND();
    POTESP.surfacePointCount = 0;
    if (keyword("WILLIAMS")) {
        PDGRID();
    } else {
        for (int layer = 1; layer <= layers; ++layer) {
            SURFAC(scale, density, layer);
            scale += increment;
        }
    }
    POTCAL();
    out.line("");
    out.line(X(9) + "TIME TO CALCULATE ESP:" + F(SECOND() - start, 8, 2) + " SECONDS");
}

namespace {

// Choice: the Gaussian basis of the potential has one s orbital for H and He and s, px, py, pz
// for every other atom, which must be the SCF basis atom by atom; polymers (whose translation
// vector has no coordinates here), capped bonds, sparkles, atoms beyond element 100 and atoms
// with another orbital count (d shells, no orbitals) are refused.
bool moleculeFitsBasis() {
    const MolkstRecord& mol = MOLKST;
    const GeokstRecord& geo = GEOKST;
    const AbcRecord& abc = ABC;
    for (int k = 1; k <= geo.atomCount; ++k)
        if (geo.atomElement(k) == TRANSLATION_VECTOR) {
            espNotCalculated(" A POLYMER (TRANSLATION VECTOR) LIES OUTSIDE THE POTENTIAL FIT");
            return false;
        }
    fillEspAtoms();
    if (abc.espAtomCount != mol.realAtomCount) {
        espNotCalculated(" THE ATOMS OF THE GEOMETRY ARE NOT THOSE OF THE SCF");
        return false;
    }
    int orbitals = 0;
    for (int i = 1; i <= abc.espAtomCount; ++i) {
        const int Z = abc.espAtomNumber(i);
        const std::string atom = " ATOM" + I(i, 3) + " (" + (Z >= 1 && Z <= ELEMENT_TABLE_SIZE ? ELEMTS.elementSymbol(Z).str() : "??") + ")";
        if (Z < 1 || Z > 100 || Z != mol.realAtomElement(i)) {
            espNotCalculated(atom + " LIES OUTSIDE THE GAUSSIAN BASIS OF THE POTENTIAL FIT");
            return false;
        }
        const int count = mol.lastOrbital(i) - mol.firstOrbital(i) + 1;
        const int needed = Z <= 2 ? 1 : 4;
        if (count != needed) {
            espNotCalculated(atom + " HAS" + I(count, 2) + " ORBITALS; THE POTENTIAL FIT NEEDS" + I(needed, 2));
            return false;
        }
        orbitals += count;
    }
    if (orbitals != mol.systemOrbitalCount) {
        espNotCalculated(" THE ORBITALS OF THE ATOMS ARE NOT THOSE OF THE SCF");
        return false;
    }
    return true;
}

// The potential file is made new at the first calculation of the run that writes it; a file of
// that name from before the run is never touched, and the calculation is not made.
bool potentialFileReady() {
    TextFile& file = unit(POTENTIAL_UNIT);
    if (file.isOpen()) return true;
    const std::string path = pathOf(POTENTIAL_FILE_NAME);
    if (file.open(path, OpenMode::NewOnly)) return true;
    if (fileExists(path))
        espNotCalculated(" THE POTENTIAL FILE " + path + " EXISTS ALREADY; IT IS NEVER OVERWRITTEN");
    else
        espNotCalculated(" THE POTENTIAL FILE CANNOT BE CREATED: " + file.error());
    return false;
}

}  // namespace

void espNotCalculated(const std::string& why) {
    TextFile& out = listing();
    out.line("");
    out.line(" ELECTROSTATIC POTENTIAL CHARGES NOT CALCULATED:");
    out.line(why);
}

}  // namespace quorb

// The parts of the final results that outlive the run: the empirical formula, the density file
// of " DENOUT" ("FOR010"), the archive file ("FOR012", one per job, never overwriting a file that
// exists: a two-letter suffix is searched) and the summary block written to the archive and the
// log. Owns the archive state kept for the run (file name, suffix letters, job of the last
// opening). Reads MOLKST, ELEMTS, DENSTY, MESAGE, ELECT, ENUCLR, GRADNT, NUMSCF, NUMCAL, KEYWRD.
#include <cmath>
#include <string>
#include <vector>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "common/version.hpp"
#include "geometry/geometry.hpp"
#include "results/archive.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

const std::string NULL_NAME = padRight("**NULL**", FILE_NAME_LENGTH);
constexpr int FORMULA_ENTRIES_PER_LINE = 17;

// Kept across jobs for the whole run (reset when a new run begins).
struct ArchiveState {
    std::string name = NULL_NAME;  // FILE_NAME_LENGTH characters; holds the last suffix tried
    bool opened = false;           // an archive has been opened in this run
    JobMark openedInJob;           // the archive was opened for the current job
    char firstLetter = 'a';
    char secondLetter = 'a';
    int suffixPosition = 0;  // 1-based position after the name, where the suffix goes; 0 = none
};
ArchiveState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state = ArchiveState{}; });

std::string countText(int count);
void takeNextSuffix();

}  // namespace

std::vector<std::string> empiricalFormula() {
    const MolkstRecord& mol = MOLKST;
    Vec<int, ELEMENT_TABLE_SIZE> count;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = mol.realAtomElement(ia);
        if (el >= 1 && el <= ELEMENT_TABLE_SIZE) ++count(el);
    }
    std::vector<std::string> entries;
    constexpr int CARBON = 6;
    if (count(CARBON) > 0) {
        entries.push_back(ELEMTS.elementSymbol(CARBON).str() + countText(count(CARBON)));
        count(CARBON) = 0;
    }
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el)
        if (count(el) > 0) entries.push_back(ELEMTS.elementSymbol(el).str() + countText(count(el)));
    return entries;
}

void writeDensityFile(bool unrestricted) {
    const int n = MOLKST.systemOrbitalCount;
    const int L = n * (n + 1) / 2;
    RecordFile file;
    if (!file.open(pathOf("FOR010"), OpenMode::ReadOrCreate))
        stopWithLines({" THE DENSITY FILE CANNOT BE OPENED FOR DENOUT", " " + file.error()});
    file.rewind();
    Record record;
    record.put(DENSTY.alphaDensity.data, L);
    file.write(record);
    if (unrestricted) {
        record.clear();
        record.put(DENSTY.betaDensity.data, L);
        file.write(record);
    }
    file.close();
}

void prepareArchiveName() {
    if (!state.opened) state.name = NULL_NAME;
}

void openArchiveForJob() {
    if (state.openedInJob.inThisJob()) return;
    if (state.name == NULL_NAME) {
        state.name = GETNAM("FOR012");
        state.firstLetter = state.secondLetter = 'a';
        // Deliberate: the suffix goes right after the name, not at its first blank, so that a
        // path with a blank inside names a file in the folder the user gave.
        const int length = static_cast<int>(trimRight(state.name).size());
        state.suffixPosition = length < FILE_NAME_LENGTH ? length + 1 : 0;
    }
    TextFile& archive = unit(ARCHIVE_UNIT);
    archive.close();
    // Choice: a name that fails for another reason than being taken (no such folder, no right to
    // write) stops at once with the system's reason instead of trying every suffix in vain.
    while (!archive.open(trimRight(state.name), OpenMode::NewOnly)) {
        if (!fileExists(trimRight(state.name)))
            stopWithLines({" THE ARCHIVE FILE CANNOT BE CREATED", " " + archive.error()});
        takeNextSuffix();
    }
    archive.rewind();
    state.opened = true;
    state.openedInJob.mark();
}

int openJobArchive() {
    prepareArchiveName();
    openArchiveForJob();
    return ARCHIVE_UNIT;
}

void writeSummary(int unitNumber, const SummaryValues& v, const std::vector<std::string>& formula) {
    TextFile& out = unit(unitNumber);
    const MolkstRecord& mol = MOLKST;
    const std::string head = X(10);

    out.line("");
    out.line("");
    out.line(X(20) + " SUMMARY OF " + A(v.methodName, 7) + " CALCULATION");
    out.line("");
    out.line(X(60) + "VERSION " + F(PROGRAM_VERSION, 5, 2));
    out.line("");
    out.line("");
    std::string text = " ";
    for (size_t k = 0; k < formula.size(); ++k) {
        if (k > 0 && k % FORMULA_ENTRIES_PER_LINE == 0) {
            out.line(text);
            text.clear();
        }
        text += formula[k];
    }
    out.line(text);
    out.line(X(55) + A(v.date, 24));
    WRTTXT(unitNumber);

    const std::string optimiserText = optimiserMessageText(MESAGE.optimiserMessage);
    const std::string scfText = scfMessageText(MESAGE.scfMessage);
    out.line("");
    out.line("");
    if (!optimiserText.empty()) out.line(X(4) + A(optimiserText, 58));
    if (!scfText.empty()) out.line(X(4) + A(scfText, 58));

    out.line("");
    out.line("");
    out.line(head + "HEAT OF FORMATION       =" + F(v.heat, 17, 6) + " KCAL");
    out.line(head + "ELECTRONIC ENERGY       =" + F(ELECT.electronicEnergy, 17, 6) + " EV");
    out.line(head + "CORE-CORE REPULSION     =" + F(ENUCLR.coreRepulsion, 17, 6) + " EV");
    if (v.printGradient) out.line(head + "GRADIENT NORM           =" + F(GRADNT.gradientNorm, 17, 6));
    if (!v.reactionCoordinate) {
        if (v.stationaryWarning) out.line(" WARNING -- GEOMETRY IS NOT AT A STATIONARY POINT");
    } else {
        if (v.reactionInAngstrom)
            out.line(head + "FOR REACTION COORDINATE =" + F(v.reactionValue, 17, 4) + " ANGSTROMS");
        else
            out.line(head + "FOR REACTION COORDINATE =" + F(v.reactionValue * v.angleFactor, 17, 4) + " DEGREES");
        out.line(head + "REACTION GRADIENT       =" + F(v.reactionGradient, 17, 6) + A(v.reactionUnit, 14));
    }
    out.line(head + "DIPOLE                  =" + F(v.totalDipole, 16, 5) + " DEBYE");
    if (v.unrestricted) {
        out.line(head + "(SZ)                    =" + F(v.sz, 17, 6));
        out.line(head + "(S**2)                  =" + F(v.s2, 17, 6));
        out.line(head + "NO. OF ALPHA ELECTRONS  =" + I(mol.alphaElectronCount, 10));
        out.line(head + "NO. OF BETA  ELECTRONS  =" + I(mol.betaElectronCount, 10));
    } else {
        out.line(head + "NO. OF FILLED LEVELS    =" + I(mol.doublyOccupiedLevels, 10));
        const int open = mol.filledPlusPartlyFilledLevels - mol.doublyOccupiedLevels;
        if (open != 0) out.line(head + "AND NO. OF OPEN LEVELS  =" + I(open, 10));
    }
    if (v.configurationInteraction) out.line(head + "CONFIGURATION INTERACTION WAS USED");
    if (v.charge != 0) out.line(head + "CHARGE ON SYSTEM        =" + I(v.charge, 10));
    out.line(head + "IONIZATION POTENTIAL    =" + F(v.ionizationPotential, 17, 6) + " EV");
    out.line(head + "MOLECULAR WEIGHT        =" + F(v.molecularWeight, 14, 3));
    out.line(head + "SCF CALCULATIONS        =" + I(NUMSCF.scfCount, 10));
    TIMOUT(unitNumber, elapsedJobTime(v.jobStartTime));

    out.line("");
    out.line("");
    out.line(head + "FINAL GEOMETRY OBTAINED" + X(36) + "CHARGE");
    GEOUT(unitNumber);
    if (keyword(" AIGOUT")) {
        out.line("");
        out.line("");
        out.line("  GEOMETRY IN GAUSSIAN Z-MATRIX STYLE");
        WRTTXT(unitNumber);
        GEOUTG(unitNumber);
    }
    // The block is on disk even if a later step of the job stops the run.
    out.flush();
}

double elapsedJobTime(double jobStartTime) {
    const double t = SECOND() - jobStartTime;
    return t - 1.0e6 * std::trunc(t * 1.0e-6);
}

void resetArchiveState() {
    unit(ARCHIVE_UNIT).close();
    state = ArchiveState{};
}

namespace {

// Two characters of the digit text "0123456789 ": blanks for 1, the digit and a blank for 2 to
// 9, the tens and the units digit from 10 on.
std::string countText(int count) {
    static const char* const DIGITS = "0123456789 ";
    if (count <= 1) return "  ";
    if (count < 10) return std::string{DIGITS[count], ' '};
    return std::string{DIGITS[(count / 10) % 10], DIGITS[count % 10]};
}

// The next two-letter suffix after a taken name: aa, ab, ..., az, ba, ..., zz.
void takeNextSuffix() {
    const std::string taken = trimRight(state.name);
    const int p = state.suffixPosition;
    if (p < 1 || p + 1 > FILE_NAME_LENGTH)
        stopWithLines({" THE ARCHIVE FILE " + taken + " EXISTS AND ITS NAME LEAVES NO ROOM FOR A SUFFIX",
                       " AN EXISTING ARCHIVE FILE IS NEVER OVERWRITTEN"});
    if (state.firstLetter > 'z')
        stopWithLines({" EVERY ARCHIVE FILE NAME FROM " + trimRight(state.name.substr(0, static_cast<size_t>(p - 1))) +
                           " WITH SUFFIX AA TO ZZ IS TAKEN",
                       " AN EXISTING ARCHIVE FILE IS NEVER OVERWRITTEN"});
    state.name[static_cast<size_t>(p - 1)] = state.firstLetter;
    state.name[static_cast<size_t>(p)] = state.secondLetter;
    if (state.secondLetter == 'z') {
        state.secondLetter = 'a' - 1;
        ++state.firstLetter;
    }
    ++state.secondLetter;
}

}  // namespace

}  // namespace quorb

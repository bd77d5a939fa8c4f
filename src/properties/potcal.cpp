// POTCAL: the charge fit of the electrostatic potential and its listing: the potential at the
// points, the constraints the keywords ask for, the fitted charges (for MNDO also scaled), the
// deviation of the fit, the dipole of the point charges and, with "SYMAVG", charges averaged
// over atoms with equal SCF charges. Also writes DIPSTO (through DIPOLE, and the averaged charges
// with "SYMAVG"). Reads KEYWRD, ABC, POTESP, ESPWRK, ESPF, DENSTY, MOLKST, CORE, ELEMTS.
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/dipole.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "properties/esp_routines.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr double DEFAULT_SLOPE = 1.422;  // MNDO charges scaled towards ab initio potential charges
constexpr double EQUAL_CHARGE = 1.0e-5;  // SCF charges closer than this mark equivalent atoms

void currentDipole(Vec<double, 3>& dipole);
std::string symbolOf(int el) { return el >= 1 && el <= ELEMENT_TABLE_SIZE ? ELEMTS.elementSymbol(el).str() : "  "; }
void writeCharges(ConstVecView charges, bool mndo, double slope, int lead);
void writePointChargeDipole();
void writeAveragedCharges(bool mndo, double slope);

}  // namespace

bool POTCAL() {
    TextFile& out = listing();
    const AbcRecord& abc = ABC;
    const EspfRecord& fit = ESPF;
    const std::string_view text = KEYWRD.keywords.view();
    const int N = abc.espAtomCount;
    const int nPoints = POTESP.surfacePointCount;

    if (!ELESP()) return false;
    out.line("");
    out.line("");
    out.line(X(12) + "ELECTROSTATIC POTENTIAL CHARGES");
    out.line("");

    const int totalCharge = keyword("CHARGE=") ? truncateToInt(READA(text, keywordAt("CHARGE="))) : 0;
    int dipoleFlag = keyword("DIPOLE") ? 1 : 0;
    if (dipoleFlag == 1 && totalCharge != 0) {
        dipoleFlag = 0;
        out.line("");
        out.line(X(12) + "  DIPOLE CONSTRAINTS NOT USED");
        out.line(X(12) + "        CHARGED MOLECULE");
        out.line("");
    }
    if (dipoleFlag == 1) {
        out.line("");
        out.line(X(12) + "DIPOLE CONSTRAINTS WILL BE USED");
        out.line("");
    }

    Vec<double, 3> dipole;
    currentDipole(dipole);
    const double dipx = keyword("DIPX=") ? READA(text, keywordAt("DIPX=")) : dipole(1);
    const double dipy = keyword("DIPY=") ? READA(text, keywordAt("DIPY=")) : dipole(2);
    const double dipz = keyword("DIPZ=") ? READA(text, keywordAt("DIPZ=")) : dipole(3);

    double rms = 0.0, rrms = 0.0;
    if (!ESPFIT(dipoleFlag, N, nPoints, totalCharge, ESPWRK.espPotential, ESPWRK.espPoints, abc.espAtomCoordinates,
                dipx, dipy, dipz, rms, rrms))
        return false;

    const bool mndo = !(keyword("AM1") || keyword("MINDO") || keyword("PM3"));
    const double slope = mndo && keyword("SLOPE=") ? READA(text, keywordAt("SLOPE=")) : DEFAULT_SLOPE;
    writeCharges(fit.fitCharges, mndo, slope, 0);

    out.line("");
    out.line(X(12) + "THE NUMBER OF POINTS IS:" + X(4) + I(nPoints, 6));
    out.line(X(12) + "THE RMS DEVIATION IS:" + X(4) + F(rms, 9, 4));
    out.line(X(12) + "THE RRMS DEVIATION IS:" + X(3) + F(rrms, 9, 4));

    if (totalCharge == 0) writePointChargeDipole();
    if (keyword("SYMAVG")) writeAveragedCharges(mndo, slope);
    return true;
}

namespace {

// Choice: the target dipole is that of the SCF and the geometry as they stand now, not the one
// the final results left, so that a molecule turned since then is fitted in its own frame.
void currentDipole(Vec<double, 3>& dipole) {
    const MolkstRecord& mol = MOLKST;
    const AbcRecord& abc = ABC;
    Vec<double, MAX_ATOMS> population, charges;
    CHRGE(DENSTY.totalDensity, population);
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        charges(ia) = CORE.coreCharge(mol.realAtomElement(ia)) - population(ia);
    // DIPOLE moves the coordinates of an ion to its centre of mass: it gets a copy.
    Mat<double, 3, MAX_ATOMS> coordinates = abc.espAtomCoordinates;
    Vec<double, 3> unused;
    DIPOLE(DENSTY.totalDensity, charges, coordinates, unused, 0);
    dipole = DIPSTO.dipoleVector;
}

// The charge table. lead 0: the layout of the fit (15 and 17 blanks for one column, 7 and 9
// with the scaled column); lead 1: the layout of the averaged charges (7 and 9 in both).
void writeCharges(ConstVecView charges, bool mndo, double slope, int lead) {
    TextFile& out = listing();
    EspfRecord& fit = ESPF;
    const AbcRecord& abc = ABC;
    const int N = abc.espAtomCount;
    if (!mndo) {
        const int header = lead == 0 ? 15 : 7, line = lead == 0 ? 17 : 9;
        out.line(X(header) + "ATOM NO.    TYPE    CHARGE");
        for (int i = 1; i <= N; ++i)
            out.line(X(line) + I(i, 2) + X(9) + A(symbolOf(abc.espAtomNumber(i)), 2) + X(1) + F(charges(i), 10, 4));
        return;
    }
    out.line(X(7) + "ATOM NO.    TYPE    CHARGE   SCALED CHARGE");
    for (int i = 1; i <= N; ++i) {
        fit.scaledCharges(i) = slope * charges(i);
        out.line(X(9) + I(i, 2) + X(9) + A(symbolOf(abc.espAtomNumber(i)), 2) + X(1) + F(charges(i), 10, 4) + X(2) +
                 F(fit.scaledCharges(i), 10, 4));
    }
}

// The dipole of the fitted (unscaled) point charges, debye.
void writePointChargeDipole() {
    TextFile& out = listing();
    const EspfRecord& fit = ESPF;
    const AbcRecord& abc = ABC;
    out.line("");
    out.line("");
    out.line(X(5) + "DIPOLE MOMENT EVALUATED FROM " + "THE POINT CHARGES");
    out.line("");
    double D[3] = {0.0, 0.0, 0.0};
    for (int i = 1; i <= abc.espAtomCount; ++i)
        for (int r = 0; r < 3; ++r) D[r] += fit.fitCharges(i) * (abc.espAtomCoordinates(r + 1, i) / BOHR_ANGSTROM);
    const double total = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    out.line(X(12) + " X        Y        Z       TOTAL");
    out.line(X(8) + F(fit.debyeFactor * D[0], 9, 4) + F(fit.debyeFactor * D[1], 9, 4) + F(fit.debyeFactor * D[2], 9, 4) +
             F(fit.debyeFactor * total, 9, 4));
}

// Atoms whose SCF charges have equal magnitudes share the mean magnitude of their fitted charges,
// each with the sign of its own; the averages are left in DIPSTO.
void writeAveragedCharges(bool mndo, double slope) {
    TextFile& out = listing();
    const EspfRecord& fit = ESPF;
    DipstoRecord& store = DIPSTO;
    const int N = ABC.espAtomCount;
    Vec<double, MAX_ATOMS> average;
    for (int i = 1; i <= N; ++i) {
        double sum = 0.0;
        int count = 0;
        for (int j = 1; j <= N; ++j)
            if (std::abs(std::abs(store.dipoleCharges(i)) - std::abs(store.dipoleCharges(j))) < EQUAL_CHARGE) {
                sum += std::abs(fit.fitCharges(j));
                ++count;
            }
        // Choice: a fitted charge of exactly 0 takes the plus sign.
        average(i) = (fit.fitCharges(i) < 0.0 ? -1.0 : 1.0) * sum / count;
    }
    for (int i = 1; i <= N; ++i) store.dipoleCharges(i) = average(i);
    out.line("  ");
    out.line("    ELECTROSTATIC POTENTIAL CHARGES AVERAGED FOR");
    out.line("    SYMMETRY EQUIVALENT ATOMS");
    out.line("  ");
    writeCharges(average, mndo, slope, 1);
}

}  // namespace

}  // namespace quorb

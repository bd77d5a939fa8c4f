// BRLZON: the bands of a one-dimensional polymer computed as a cluster of repeat units: at a row
// of k-points from the zone centre to the zone edge, the Bloch sum of the cluster's matrix over
// its units gives the complex Hermitian matrix of one unit, whose eigenvalues are the electronic
// band energies (eV, followed by the density of states of DOFS) or, for the mass-weighted force
// constants, the phonon frequencies (cm-1, after which the run ends). Also the reading and the
// checks of the numbers of " K=".
// Owns the complex work of the Bloch matrix and its solver. Writes the caller's work arrays.
// Reads KEYWRD, MOLKST.
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "numeric/numeric.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr int DOS_BINS = 500;
constexpr double NO_BAND_BELOW = 1.0E6;  // start of the search for the lowest band value
constexpr int PAIRS_PER_LINE = 6;

// The Bloch matrix of one k-point and the solver's work, complex single precision.
struct BrlzonWork {
    ComplexF bloch[MAX_ORBITALS * MAX_ORBITALS];
    ComplexF solverWork[MAX_ORBITALS * MAX_ORBITALS];
    float values[MAX_ORBITALS];
};
// Zero-initialised in the program image: no start-up code clears it.
constinit BrlzonWork work{};

void printBands(ConstMatView E, int cellOrbitals, int nPoints, double step, int mode);

}  // namespace

int kPointCount(double step) {
    // Deliberate: a step too small for an int is limited here; the capacity test refuses it.
    const double points = std::min(0.5 / step + 1.0, 1.0E9);
    return truncateToInt(points);
}

BandRequest readBandRequest(bool phonons) {
    const MolkstRecord& mol = MOLKST;
    const std::string_view text = KEYWRD.keywords.view();
    const int at = keywordAt(" K=");
    BandRequest request;
    request.step = READA(text, at);
    // The number after the first "," that follows " K=": the atoms of one repeat unit.
    const size_t comma = text.find(',', static_cast<size_t>(at));
    const double atoms = comma == std::string_view::npos ? 0.0 : READA(text, static_cast<int>(comma) + 1);
    if (!(request.step > 0.0))
        stopWithLines({"", X(10) + "THE K-POINT STEP AFTER \"K=\" MUST BE A NUMBER ABOVE 0"});
    const int n = roundToInt(atoms);
    if (!(atoms >= 0.5 && n <= mol.realAtomCount))
        stopWithLines({"", X(10) + "THE SECOND NUMBER AFTER \"K=\", THE ATOMS OF ONE REPEAT UNIT, MUST BE 1 TO" +
                               I(mol.realAtomCount, 4)});
    request.cellOrbitals = phonons ? truncateToInt(3.0 * atoms) : mol.lastOrbital(n);
    return request;
}

void checkBands(int N, int cellOrbitals, double step, int capacity, int mode) {
    if (cellOrbitals < 1 || N % cellOrbitals != 0)
        stopWithLines({"", X(10) + "THE" + I(N, 4) + (mode == 1 ? " COORDINATES" : " ORBITALS") +
                               " ARE NOT A WHOLE NUMBER OF REPEAT UNITS OF" + I(cellOrbitals, 4)});
    const long long needed = static_cast<long long>(cellOrbitals) * kPointCount(step);
    if (needed > capacity)
        stopWithLines({"", X(10) + "THE K-POINT STEP" + F(step, 10, 6) + " IS TOO SMALL: THE BANDS NEED" +
                               I(static_cast<int>(std::min<long long>(needed, 999999999)), 10) + " VALUES,",
                       X(10) + "AT MOST" + I(capacity, 8) + " ARE AVAILABLE"});
}

void BRLZON(ConstPackedView clusterMatrix, VecView cellWork, int N, VecView bands, int cellOrbitals, double step,
            int mode) {
    blochBands(clusterMatrix, cellWork, N, bands, cellOrbitals, step, mode);
    const int nPoints = kPointCount(step);
    MatView E(bands.ptr(), cellOrbitals, nPoints);
    double emin = NO_BAND_BELOW, emax = -NO_BAND_BELOW;
    for (int kk = 1; kk <= nPoints; ++kk)
        for (int j = 1; j <= cellOrbitals; ++j) {
            emin = std::min(emin, E(j, kk));
            emax = std::max(emax, E(j, kk));
        }

    printBands(E, cellOrbitals, nPoints, step, mode);
    if (mode == 1) stopRun(STATUS_NORMAL);

    // Choice: one k-point or bands without spread leave no energy range for the density of
    // states; a line says so instead.
    TextFile& out = listing();
    if (nPoints < 2) {
        out.line(" DENSITY OF STATES NOT CALCULATED: ONE K-POINT ONLY (STEP ABOVE 0.5)");
        return;
    }
    if (emax - emin <= 0.0) {
        out.line(" DENSITY OF STATES NOT CALCULATED: EVERY BAND HAS THE SAME ENERGY");
        return;
    }
    DOFS(bands, cellOrbitals, nPoints, cellWork, DOS_BINS, emin, emax);
}

void blochBands(ConstPackedView clusterMatrix, VecView cellWork, int N, VecView bands, int cellOrbitals, double step,
                int mode) {
    const double TWOPI = 2.0 * std::acos(-1.0);
    checkBands(N, cellOrbitals, step, bands.n, mode);
    const int nPoints = kPointCount(step);
    const int nCells = N / cellOrbitals;

    // The cluster's matrix unpacked, its lower triangle only.
    MatView cellMatrix(cellWork.ptr(), N, N);
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= i; ++j) cellMatrix(i, j) = clusterMatrix(packedIndex(i, j));

    MatView E(bands.ptr(), cellOrbitals, nPoints);
    ComplexMatView C(work.bloch, cellOrbitals, cellOrbitals);
    ComplexMatView V(work.solverWork, cellOrbitals, cellOrbitals);
    FloatVecView values(work.values, MAX_ORBITALS);
    const ComplexF i1 = std::sqrt(ComplexF(-1.0f, 0.0f));
    for (int kk = 1; kk <= nPoints; ++kk) {
        const double k = (kk - 1) * step;
        for (int j = 1; j <= cellOrbitals; ++j)
            for (int i = 1; i <= cellOrbitals; ++i) C(i, j) = ComplexF(0.0f, 0.0f);
        // Cells beyond the middle of the cluster are its negative neighbours.
        for (int m = 1; m <= nCells; ++m) {
            int L = m - 1;
            if (L > nCells / 2) L -= nCells;
            const ComplexF phase = std::exp(i1 * static_cast<float>(TWOPI * k * L));
            for (int i = 1; i <= cellOrbitals; ++i)
                for (int j = 1; j <= i; ++j)
                    C(i, j) += static_cast<float>(cellMatrix((m - 1) * cellOrbitals + i, j)) * phase;
        }
        CDIAG(C, values, V, cellOrbitals, 0);
        for (int j = 1; j <= cellOrbitals; ++j) {
            const double value = values(j);
            if (mode != 1) {
                E(j, kk) = value;
            } else {
                const double frequency =
                    std::fabs(std::sqrt(std::fabs(value) * DYNE_PER_CM_PER_MDYNE_PER_ANGSTROM * AVOGADRO_ROUNDED) /
                              (TWOPI * LIGHT_SPEED_CM_PER_S));
                E(j, kk) = value < 0.0 ? -frequency : frequency;
            }
        }
    }
}

void DOFS(VecView bands, int cellOrbitals, int nPoints, VecView dos, int NBINS, double EMIN, double EMAX) {
    MatView E(bands.ptr(), cellOrbitals, nPoints);
    for (int b = 1; b <= NBINS + 1; ++b) dos(b) = 0.0;
    const double R = EMAX - EMIN;
    // Deliberate: one axis for the binning and the print: bin b holds the energies from
    // EMIN + (b - 1) R / NBINS to EMIN + b R / NBINS and is printed at its centre, the band
    // energy EMAX in the last bin.
    for (int kk = 1; kk <= nPoints; ++kk)
        for (int j = 1; j <= cellOrbitals; ++j) E(j, kk) = 1.0 + (E(j, kk) - EMIN) * NBINS / R;

    // Each segment of a band between two k-points adds a weight of one, spread evenly over the
    // bins its energy range crosses.
    for (int j = 1; j <= cellOrbitals; ++j)
        for (int kk = 1; kk < nPoints; ++kk) {
            const double lo = std::min(E(j, kk), E(j, kk + 1));
            const double hi = std::max(E(j, kk), E(j, kk + 1));
            const int ilo = truncateToInt(lo), ihi = truncateToInt(hi);
            if (ilo == ihi) {
                dos(std::min(ihi, NBINS)) += 1.0;
                continue;
            }
            // hi > lo here, as the two lie in different bins.
            const double w = 1.0 / (hi - lo);
            dos(ilo) += (ilo + 1 - lo) * w;
            dos(ihi) += (hi - ihi) * w;  // nothing when hi is EMAX, at the upper edge of the last bin
            for (int b = ilo + 1; b < ihi; ++b) dos(b) += w;
        }
    for (int b = 1; b <= NBINS; ++b) dos(b) *= NBINS / ((nPoints - 1) * R);

    TextFile& out = listing();
    out.line(" NORMALIZED DENSITY OF STATES");
    for (int b = 1; b <= NBINS; ++b) out.line(F(EMIN + (b - 0.5) / (NBINS / R), 9, 2) + F(dos(b), 12, 6));
}

namespace {

void printBands(ConstMatView E, int cellOrbitals, int nPoints, double step, int mode) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(mode == 1 ? " FREQUENCIES IN CM(-1) FOR PHONON SPECTRUM ACROSS BRILLOUIN ZONE"
                       : " ENERGIES (IN EV) OF ELECTRONIC BANDS IN BAND STRUCTURE");
    for (int j = 1; j <= cellOrbitals; ++j) {
        if (mode == 1) {
            out.line("");
            out.line("  BAND:" + I(j, 4));
            out.line("");
        } else {
            out.line("  .");
            out.line("  CURVE" + I(j, 4));
            out.line("CURVE DATA ARE");
        }
        std::string text;
        for (int kk = 1; kk <= nPoints; ++kk) {
            text += F((kk - 1) * step, 6, 3) + (mode == 1 ? F(E(j, kk), 7, 1) : F(E(j, kk), 7, 2));
            if (kk % PAIRS_PER_LINE == 0 || kk == nPoints) {
                out.line(text);
                text.clear();
            }
        }
    }
}

}  // namespace
}  // namespace quorb

// Bands of a polymer cluster: the k-points of a step, the Bloch sum over a cluster of five units
// against the closed form of a 2 x 2 Hermitian matrix, the bands of a polyethylene cluster of four
// mers against the eigenvalues of its whole Fock matrix, the density of states (its sum, a band
// inside one bin, the bin a band energy falls in), the refusals, and the phonons of a ring of
// masses and springs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "numeric/numeric.hpp"
#include "optimize/gradient_fixture.hpp"
#include "results/results.hpp"

namespace quorb {
namespace {

constexpr double PI = 3.14159265358979323846;
// The Bloch matrix and its eigenvalues are in single precision: some 1e-7 relative of the
// largest element, here up to about 40 (eV or the force constants).
constexpr double SINGLE_PRECISION = 2.0e-5;

// A packed cluster matrix from its full square.
std::vector<double> packed(const std::vector<std::vector<double>>& full) {
    const int n = static_cast<int>(full.size());
    std::vector<double> p;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) p.push_back(full[i][j]);
    return p;
}

struct Bands {
    std::vector<double> values;  // band j at k-point kk at (kk - 1) cellOrbitals + j
    int cellOrbitals;
    double operator()(int j, int kk) const { return values[(kk - 1) * cellOrbitals + j - 1]; }
};

Bands bandsOf(const std::vector<double>& cluster, int N, int cellOrbitals, double step, int mode) {
    std::vector<double> work(std::max(N * N, 501)), bands(cellOrbitals * kPointCount(step));
    blochBands(ConstPackedView(cluster.data(), static_cast<int>(cluster.size())), VecView(work.data(), work.size()), N,
               VecView(bands.data(), bands.size()), cellOrbitals, step, mode);
    return {bands, cellOrbitals};
}

TEST(Bands, KPointsOfAStep) {
    EXPECT_EQ(kPointCount(0.05), 11);  // 0.000, 0.050, ..., 0.500
    EXPECT_EQ(kPointCount(0.3), 2);    // 0.000 and 0.300
    EXPECT_EQ(kPointCount(0.6), 1);
    listing().openMemory();
    const std::vector<double> cluster = packed({{-1.0, 0.2}, {0.2, -1.0}});
    std::vector<double> work(501), bands(11);
    beginJob(1);
    BRLZON(ConstPackedView(cluster.data(), 3), VecView(work.data(), 501), 2, VecView(bands.data(), 11), 1, 0.05, 2);
    const std::vector<std::string>& out = listing().memoryLines();
    const auto curve = std::find(out.begin(), out.end(), "CURVE DATA ARE");
    ASSERT_NE(curve, out.end());
    EXPECT_EQ(curve[1].substr(0, 6), " 0.000");
    EXPECT_EQ(curve[1].substr(13, 6), " 0.050");
    EXPECT_EQ(curve[2].substr(0, 6), " 0.300");  // six pairs a line
    EXPECT_EQ(curve[2].substr(52, 6), " 0.500");
    listing().close();
}

// Five units of two orbitals: unit m couples to unit 1 by D(L) with L = 0, 1, 2, -2, -1 for
// m = 1..5, so H(k) = A + B e(k) + B^T e(-k) + C e(2k) + C^T e(-2k), e(x) = exp(2 pi i x), whose
// two eigenvalues are those of a 2 x 2 Hermitian matrix.
TEST(Bands, BlochSumOfFiveUnits) {
    const double A[2][2] = {{-3.0, 0.4}, {0.4, -1.5}}, B[2][2] = {{0.7, -0.3}, {0.25, 0.5}},
                 C[2][2] = {{-0.2, 0.15}, {0.05, 0.1}};
    const int units = 5, n = 2, N = units * n;
    std::vector<std::vector<double>> full(N, std::vector<double>(N, 0.0));
    for (int m = 0; m < units; ++m)
        for (int q = 0; q < units; ++q) {
            const int d = ((m - q) % units + units) % units;  // row unit m, column unit q
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    double v = 0.0;
                    if (d == 0) v = A[i][j];
                    if (d == 1) v = B[i][j];
                    if (d == 4) v = B[j][i];
                    if (d == 2) v = C[i][j];
                    if (d == 3) v = C[j][i];
                    full[m * n + i][q * n + j] = v;
                }
        }
    const Bands bands = bandsOf(packed(full), N, n, 0.05, 2);
    for (int kk = 1; kk <= 11; ++kk) {
        const double k = (kk - 1) * 0.05;
        const auto e = [&](double x) { return std::polar(1.0, 2.0 * PI * x); };
        std::complex<double> H[2][2];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                H[i][j] = A[i][j] + B[i][j] * e(k) + B[j][i] * e(-k) + C[i][j] * e(2 * k) + C[j][i] * e(-2 * k);
        const double mean = 0.5 * (H[0][0].real() + H[1][1].real());
        const double half = 0.5 * (H[0][0].real() - H[1][1].real());
        const double radius = std::sqrt(half * half + std::norm(H[1][0]));
        EXPECT_NEAR(bands(1, kk), mean - radius, SINGLE_PRECISION) << "k = " << k;
        EXPECT_NEAR(bands(2, kk), mean + radius, SINGLE_PRECISION) << "k = " << k;
    }
}

// Polyethylene in a cell of four mers (MNDO, at the built geometry, where the mers are exact
// translations of each other): the bands at k = 0, 0.25 and 0.5 are eigenvalues of the cell's
// Fock matrix, and every eigenvalue of the cell is one of them (those of k = 0.25 twice, as
// k = 0.75 gives the same). The cell's Fock matrix itself is not exactly the same for every mer:
// each atom meets the images of cells -1..+1, a window centred on the cell, not on the atom, and
// takes exchange with one of two images at equal distance. Averaged over the four shifts by one
// mer it is, and then the bands are its eigenvalues to the single precision of the Bloch
// matrices; the cell's own matrix differs from them by its deviation from that average (some
// 5e-3 eV in the elements, 5e-4 eV in the eigenvalues).
TEST(Bands, PolyethyleneOfFourMersAgainstTheCellsFockMatrix) {
    using namespace gradtest;
    polymerJob(polyethyleneUnit(), "MERS=4 1SCF " + TIGHT);
    heatAt(variables());
    const int N = MOLKST.systemOrbitalCount;
    const int cellOrbitals = MOLKST.lastOrbital(6);
    ASSERT_EQ(N, 4 * cellOrbitals);
    const auto element = [](const std::vector<double>& p, int i, int j) {
        return i >= j ? p[i * (i - 1) / 2 + j - 1] : p[j * (j - 1) / 2 + i - 1];
    };
    const std::vector<double> fock(FOKMAT.alphaFock.data, FOKMAT.alphaFock.data + N * (N + 1) / 2);
    std::vector<double> averaged(fock.size(), 0.0);
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= i; ++j)
            for (int shift = 0; shift < 4; ++shift)
                averaged[i * (i - 1) / 2 + j - 1] +=
                    0.25 * element(fock, (i - 1 + shift * cellOrbitals) % N + 1, (j - 1 + shift * cellOrbitals) % N + 1);
    struct Case {
        const char* name;
        const std::vector<double>& matrix;
        double agreement;  // eV
    };
    const std::vector<Case> cases = {{"averaged over the mers", averaged, 1.0e-4}, {"the cell's own", fock, 1.0e-3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bands bands = bandsOf(c.matrix, N, cellOrbitals, 0.25, 2);
        std::vector<double> copy = c.matrix, cell(N), vectors(N * N);
        RSP(PackedView(copy.data(), static_cast<int>(copy.size())), N, 0, VecView(cell.data(), N),
            MatView(vectors.data(), N, N));
        std::vector<double> fromBands;
        for (int j = 1; j <= cellOrbitals; ++j)
            for (const int kk : {1, 2, 2, 3}) fromBands.push_back(bands(j, kk));
        std::sort(fromBands.begin(), fromBands.end());
        for (int i = 0; i < N; ++i) EXPECT_NEAR(fromBands[i], cell[i], c.agreement) << "eigenvalue " << i + 1;
    }
}

// The density of states: every segment of a band between two k-points adds a weight of one, so
// the states summed over the bins (times the bin width R/500, times the nPoints - 1 segments of
// a band) are the band count: nothing is dropped at either end of the energy range. A band that
// stays inside one bin adds exactly 1.0 to it, in the bin whose printed energy is its own.
TEST(Bands, DensityOfStates) {
    listing().openMemory();
    const int cellOrbitals = 4, nPoints = 11, NBINS = 500;
    std::vector<double> E(cellOrbitals * nPoints);
    const double flat = -7.3;
    for (int kk = 1; kk <= nPoints; ++kk) {
        const double k = (kk - 1) * 0.05;
        E[(kk - 1) * cellOrbitals + 0] = -20.0 + 3.0 * std::cos(2.0 * PI * k);  // the lowest energy at k = 0
        E[(kk - 1) * cellOrbitals + 1] = flat + 1.0e-6 * k;                       // inside one bin
        E[(kk - 1) * cellOrbitals + 2] = -2.0 - 4.0 * k * k;
        E[(kk - 1) * cellOrbitals + 3] = 5.0 * std::sin(PI * k);                  // the highest at k = 0.5
    }
    double emin = 1e6, emax = -1e6;
    for (double e : E) emin = std::min(emin, e), emax = std::max(emax, e);
    const double R = emax - emin;
    std::vector<double> dos(NBINS + 1);
    DOFS(VecView(E.data(), E.size()), cellOrbitals, nPoints, VecView(dos.data(), dos.size()), NBINS, emin, emax);
    double sum = 0.0;
    for (int b = 1; b <= NBINS; ++b) sum += dos[b - 1];
    EXPECT_NEAR(sum * R / NBINS, cellOrbitals, 1e-9);
    // The flat band's bin: the one printed at the energy within half a bin of -7.3.
    const std::vector<std::string>& out = listing().memoryLines();
    const auto heading = std::find(out.begin(), out.end(), " NORMALIZED DENSITY OF STATES");
    ASSERT_NE(heading, out.end());
    ASSERT_EQ(out.end() - heading, NBINS + 1);
    int bin = 0;
    for (int b = 1; b <= NBINS; ++b)
        if (std::fabs(std::stod(heading[b].substr(0, 9)) - flat) <= 0.5 * R / NBINS + 0.005) bin = b;
    ASSERT_GT(bin, 0);
    // No other band comes near -7.3: the bin holds the flat band's ten segments, 1.0 each before
    // the normalisation by (nPoints - 1) R / NBINS.
    EXPECT_NEAR(dos[bin - 1] * (nPoints - 1) * R / NBINS, nPoints - 1, 1e-9);
    listing().close();
}

// A ring of five masses m joined by springs K, one coordinate per unit, mass-weighted: the
// matrix K/m (2 on the diagonal, -1 to each neighbour). Its phonon at k is
// 2 sqrt(K/m) |sin(pi k)| with K/m converted from millidyne per Angstrom and amu
// (1E5 N_A, N_A = 6.023E23) and divided by 2 pi c (c = 2.998E10 cm/s); a negative K gives the
// same frequencies printed negative. The mode ends the run after its print.
TEST(Bands, PhononsOfARingOfMassesAndSprings) {
    const int units = 5;
    for (const double K : {4.5, -4.5}) {
        SCOPED_TRACE(K);
        const double m = 12.0;
        std::vector<std::vector<double>> full(units, std::vector<double>(units, 0.0));
        for (int i = 0; i < units; ++i) {
            full[i][i] = 2.0 * K / m;
            full[i][(i + 1) % units] = full[(i + 1) % units][i] = -K / m;
        }
        const std::vector<double> cluster = packed(full);
        const Bands bands = bandsOf(cluster, units, 1, 0.1, 1);
        for (int kk = 1; kk <= 6; ++kk) {
            const double k = (kk - 1) * 0.1;
            const double omega = std::sqrt(std::fabs(K) / m * 1.0e5 * 6.023e23) / (2.0 * PI * 2.998e10);
            const double expected = (K < 0 ? -1.0 : 1.0) * 2.0 * omega * std::fabs(std::sin(PI * k));
            EXPECT_NEAR(bands(1, kk), expected, 1e-5 * std::fabs(2.0 * omega) + 1e-3) << "k = " << k;
        }
        listing().openMemory();
        std::vector<double> work(501), store(6);
        try {
            BRLZON(ConstPackedView(cluster.data(), static_cast<int>(cluster.size())), VecView(work.data(), 501), units,
                   VecView(store.data(), 6), 1, 0.1, 1);
            ADD_FAILURE() << "the phonon mode returned";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.status, STATUS_NORMAL);
        }
        const std::vector<std::string>& out = listing().memoryLines();
        EXPECT_NE(std::find(out.begin(), out.end(), " FREQUENCIES IN CM(-1) FOR PHONON SPECTRUM ACROSS BRILLOUIN ZONE"),
                  out.end());
        EXPECT_NE(std::find(out.begin(), out.end(), "  BAND:   1"), out.end());
        listing().close();
    }
}

// One k-point (a step above 0.5) and bands without spread leave no energy range: the bands are
// printed, then a line in place of the density of states, and the run goes on.
TEST(Bands, NoDensityOfStatesWithoutARange) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> cluster;
        double step;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"one k-point", {{-1.0, 0.2}, {0.2, -1.5}}, 0.6,
         " DENSITY OF STATES NOT CALCULATED: ONE K-POINT ONLY (STEP ABOVE 0.5)"},
        {"flat bands", {{-1.0, 0.0}, {0.0, -1.0}}, 0.1, " DENSITY OF STATES NOT CALCULATED: EVERY BAND HAS THE SAME ENERGY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listing().openMemory();
        beginJob(1);
        const std::vector<double> cluster = packed(c.cluster);
        std::vector<double> work(501), bands(kPointCount(c.step));
        BRLZON(ConstPackedView(cluster.data(), 3), VecView(work.data(), 501), 2, VecView(bands.data(), bands.size()), 1,
               c.step, 2);
        const std::vector<std::string>& out = listing().memoryLines();
        EXPECT_EQ(std::count(out.begin(), out.end(), "CURVE DATA ARE"), 1);
        EXPECT_EQ(out.back(), c.line);
        EXPECT_EQ(std::count(out.begin(), out.end(), " NORMALIZED DENSITY OF STATES"), 0);
        listing().close();
    }
}

// A cluster that is not a whole number of units, and a store too small for the bands, stop the
// run with a message.
TEST(Bands, Refusals) {
    struct Case {
        const char* name;
        int N, cellOrbitals, capacity;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"partial unit", 5, 2, 100, "          THE   5 ORBITALS ARE NOT A WHOLE NUMBER OF REPEAT UNITS OF   2"},
        {"store too small", 4, 2, 21, "          AT MOST      21 ARE AVAILABLE"},  // 2 x 11 values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listing().openMemory();
        EXPECT_THROW(checkBands(c.N, c.cellOrbitals, 0.05, c.capacity, 2), RunStop);
        EXPECT_EQ(listing().memoryLines().back(), c.message);
        listing().close();
    }
}

}  // namespace
}  // namespace quorb

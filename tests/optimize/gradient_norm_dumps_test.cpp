// The restart dumps of the two gradient-norm optimisers: a dump read back gives every value bit
// for bit (with the "AIDER" record when asked), its records come in the order and layout of the
// format, one density record closed-shell and two open-shell, a periodic dump prints nothing,
// the time-up report prints the dumped point as a deck and leaves the job's geometry as it was,
// and a missing, short, foreign or mismatched file stops the run with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "gradient_norm_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/nllsq_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using GradientNormDumps = ModelSurface;

void setJob(const std::string& keywords, int nvar, int orbitals, int alphaElectrons) {
    startNormJob(keywords, quadratic(std::vector<double>(nvar, 1.0), std::vector<double>(nvar, 0.0), 0.0, 0.0));
    MOLKST.systemOrbitalCount = orbitals;
    MOLKST.alphaElectronCount = alphaElectrons;
}

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every value a dump carries, from a seed.
void fillShared(int nvar, int orbitals, double seed) {
    Nllco2Record& c = NLLCO2;
    c = Nllco2Record{};
    c.nllsqSavedReal1 = seed + 0.5;
    c.searchStepScale = seed * 3.0;
    c.sumOfSquares = seed + 7.25;
    c.workVectorNorm = seed / 3.0;
    c.nllsqSavedReal2(1) = -seed;
    c.nllsqSavedReal2(2) = seed * seed;
    for (int i = 1; i <= MAX_VARIABLES; ++i) c.gradientVector(i) = seed - i;
    for (int i = 1; i <= nvar; ++i) c.savedVariables(i) = seed * i + 0.125;
    c.savedScfCount = 11 + static_cast<int>(seed);
    c.cycleCount = 12 + static_cast<int>(seed);
    c.cyclesSinceSideStep = 3;
    c.sideStepDirection = 4;
    c.savedFunctionCalls = 99 + static_cast<int>(seed);
    c.nllsqSavedInteger(1) = -5;
    c.nllsqSavedInteger(2) = 6;
    for (int j = 1; j <= nvar; ++j)
        for (int i = 1; i <= nvar; ++i) {
            NLLCOM.workMatrix1(i, j) = seed + 0.01 * i + j;
            NLLCOM.workMatrix2(i, j) = seed - 0.02 * i * j;
        }
    for (int k = 1; k <= nvar * (nvar + 1) / 2; ++k) NLLCOM.workMatrix3(k) = seed / k;
    for (int i = 1; i <= nvar; ++i) {
        VALVAR.values(i) = seed + 100.0 * i;
        ERRFN.aiderCorrection(i) = -seed * i;
        SIGMA2.searchMinimumGradient(i) = seed * 0.5 - i;
        GEOVAR.variableValue(i) = seed + 0.25 * i;
    }
    for (int k = 1; k <= orbitals * (orbitals + 1) / 2; ++k) {
        DENSTY.alphaDensity(k) = seed + k;
        DENSTY.betaDensity(k) = seed - k;
    }
}

struct Snapshot {
    Nllco2Record nllco2;
    NllcomRecord nllcom;
    ValvarRecord valvar;
    ErrfnRecord errfn;
    Sigma2Record sigma2;
    GeovarRecord geovar;
    DenstyRecord densty;
    // On the heap: the work matrices alone are most of a megabyte.
    static std::unique_ptr<Snapshot> take() {
        auto s = std::make_unique<Snapshot>();
        *s = {NLLCO2, NLLCOM, VALVAR, ERRFN, SIGMA2, GEOVAR, DENSTY};
        return s;
    }
};

// The first n values of column j of two matrices are the same bit for bit.
bool sameColumn(const Mat<double, MAX_VARIABLES, MAX_VARIABLES>& a, const Mat<double, MAX_VARIABLES, MAX_VARIABLES>& b,
                int j, int n) {
    return std::memcmp(&a(1, j), &b(1, j), sizeof(double) * n) == 0;
}

// POWSQ's side of a dump, through POWSAV's arguments.
struct PowDump {
    int column = 0;
    Vec<int, 9> words;
    void call(int mode) {
        words(9) = mode;
        POWSAV(MatView(NLLCOM.workMatrix1), VecView(SIGMA2.searchMinimumGradient), VecView(GEOVAR.variableValue),
               PackedView(NLLCOM.workMatrix3), column, MatView(NLLCOM.workMatrix2), IntView(words));
    }
};

void parsav(int mode, int nvar) {
    int n = nvar, m = nvar;
    PARSAV(mode, n, m);
    EXPECT_EQ(n, nvar);
    EXPECT_EQ(m, nvar);
}

struct RoundTripCase {
    const char* name;
    const char* keywords;
    int alphaElectrons;
};

const std::vector<RoundTripCase> ROUND_TRIPS = {
    {"closed shell", "", 0},
    {"with AIDER", "AIDER", 0},
    {"open shell", "UHF", 4},
};

TEST_F(GradientNormDumps, ALeastSquaresDumpReadsBackBitForBit) {
    constexpr int nvar = 5, orbitals = 6;
    for (const RoundTripCase& c : ROUND_TRIPS) {
        SCOPED_TRACE(c.name);
        removeRestartFiles();
        setJob(c.keywords, nvar, orbitals, c.alphaElectrons);
        fillShared(nvar, orbitals, 0.375);
        parsav(2, nvar);
        EXPECT_TRUE(listing().memoryLines().empty());  // a periodic dump says nothing
        const auto written = Snapshot::take();
        fillShared(nvar, orbitals, 0.0);
        const auto cleared = Snapshot::take();
        parsav(0, nvar);
        EXPECT_TRUE(sameBits(NLLCO2, written->nllco2));
        for (int j = 1; j <= nvar; ++j) {
            EXPECT_TRUE(sameColumn(NLLCOM.workMatrix1, written->nllcom.workMatrix1, j, nvar));
            EXPECT_TRUE(sameColumn(NLLCOM.workMatrix2, written->nllcom.workMatrix2, j, nvar));
        }
        EXPECT_TRUE(sameBits(VALVAR, written->valvar));
        EXPECT_EQ(sameBits(ERRFN.aiderCorrection, written->errfn.aiderCorrection), c.keywords == std::string("AIDER"));
        // The density file is left to the SCF of the restarted job.
        EXPECT_TRUE(sameBits(DENSTY, cleared->densty));
        EXPECT_EQ(recordsOf(densityPath()).size(), c.alphaElectrons != 0 ? 2u : 1u);
    }
}

TEST_F(GradientNormDumps, AMinimiserDumpReadsBackBitForBit) {
    constexpr int nvar = 4, orbitals = 5;
    for (const RoundTripCase& c : ROUND_TRIPS) {
        for (const int column : {3, -99}) {
            SCOPED_TRACE(std::string(c.name) + (column > 0 ? ", matrix phase" : ", cycles"));
            removeRestartFiles();
            setJob(c.keywords, nvar, orbitals, c.alphaElectrons);
            fillShared(nvar, orbitals, 0.625);
            PowDump d;
            d.column = column;
            for (int k = 1; k <= 8; ++k) d.words(k) = 10 * k;
            d.call(2);
            EXPECT_TRUE(listing().memoryLines().empty());
            const auto written = Snapshot::take();
            fillShared(nvar, orbitals, 0.0);
            PowDump back;
            back.call(0);
            // The column comes back as the next one to compute; the matrix-done mark stays negative.
            EXPECT_EQ(back.column, column + 1);
            for (int k = 1; k <= 8; ++k) EXPECT_EQ(back.words(k), 10 * k);
            EXPECT_TRUE(sameBits(GEOVAR.variableValue, written->geovar.variableValue));
            EXPECT_TRUE(sameBits(SIGMA2.searchMinimumGradient, written->sigma2.searchMinimumGradient));
            for (int j = 1; j <= nvar; ++j) {
                EXPECT_TRUE(sameColumn(NLLCOM.workMatrix1, written->nllcom.workMatrix1, j, nvar));
                EXPECT_TRUE(sameColumn(NLLCOM.workMatrix2, written->nllcom.workMatrix2, j, nvar));
            }
            EXPECT_EQ(std::memcmp(NLLCOM.workMatrix3.data, written->nllcom.workMatrix3.data,
                                  sizeof(double) * nvar * (nvar + 1) / 2),
                      0);
            EXPECT_EQ(sameBits(ERRFN.aiderCorrection, written->errfn.aiderCorrection),
                      c.keywords == std::string("AIDER"));
            EXPECT_TRUE(sameBits(DENSTY.alphaDensity, written->densty.alphaDensity));
            EXPECT_EQ(sameBits(DENSTY.betaDensity, written->densty.betaDensity), c.alphaElectrons != 0);
            // The restore reports itself and the norm of the restored gradient.
            EXPECT_TRUE(listingHas("           RESTORING DATA FROM DISK"));
            double norm = 0.0;
            for (int i = 1; i <= nvar; ++i) norm += SIGMA2.searchMinimumGradient(i) * SIGMA2.searchMinimumGradient(i);
            EXPECT_TRUE(listingHas("          FUNCTION =" + F(std::sqrt(norm), 13, 6)));
        }
    }
}

// The values a record should hold, laid out as the format says.
struct Expected {
    Record r;
    Expected& ints(std::initializer_list<std::int32_t> v) {
        for (std::int32_t x : v) r.put(x);
        return *this;
    }
    Expected& reals(const double* v, int n) {
        r.put(v, n);
        return *this;
    }
    Expected& reals(std::initializer_list<double> v) {
        for (double x : v) r.put(x);
        return *this;
    }
};

TEST_F(GradientNormDumps, TheRecordsComeInTheOrderAndLayoutOfTheFormats) {
    constexpr int nvar = 2, orbitals = 2;
    removeRestartFiles();
    setJob("AIDER", nvar, orbitals, 0);
    fillShared(nvar, orbitals, 2.0);
    parsav(2, nvar);
    std::vector<Expected> want(5);
    const Nllco2Record& c = NLLCO2;
    want[0].ints({13, 14, 3, 4, 101, -5, 6}).reals({2.5, 6.0, 9.25, 2.0 / 3.0, -2.0, 4.0});
    want[0].reals(c.gradientVector.data, MAX_VARIABLES).ints({2}).reals({2.125, 4.125}).ints({2});
    // Q and R by columns, each element as fillShared made it.
    for (int j = 1; j <= nvar; ++j)
        for (int i = 1; i <= nvar; ++i) {
            want[1].reals({2.0 + 0.01 * i + j});
            want[2].reals({2.0 - 0.02 * i * j});
        }
    want[3].reals({102.0, 202.0});                                   // VALVAR
    want[4].reals({-2.0, -4.0});                                     // the AIDER correction
    std::vector<Record> got = recordsOf(restartPath());
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].bytes(), want[k].r.bytes()) << "record " << k + 1;
    ASSERT_EQ(recordsOf(densityPath()).size(), 1u);
    EXPECT_EQ(recordsOf(densityPath())[0].bytes(), Expected().reals({3.0, 4.0, 5.0}).r.bytes());

    removeRestartFiles();
    PowDump d;
    d.column = 2;
    for (int k = 1; k <= 8; ++k) d.words(k) = k;
    d.call(2);
    want.assign(7, Expected());
    want[0].ints({1, 2, 3, 4, 5, 6, 7, 8, 2, 2});
    want[1].reals({2.25, 2.5});                                       // the variables
    want[2].reals({0.0, -1.0});                                       // the gradient
    for (int j = 1; j <= nvar; ++j)
        for (int i = 1; i <= nvar; ++i) {
            want[3].reals({2.0 + 0.01 * i + j});  // H by columns
            want[4].reals({2.0 - 0.02 * i * j});  // B by columns
        }
    want[5].reals({2.0, 1.0, 2.0 / 3.0});                             // P packed
    want[6].reals({-2.0, -4.0});                                      // the AIDER correction
    got = recordsOf(restartPath());
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].bytes(), want[k].r.bytes()) << "record " << k + 1;
}

TEST_F(GradientNormDumps, TheTimeUpReportPrintsTheDumpedPointAsADeckAndKeepsTheGeometry) {
    // Water in Cartesian coordinates, the hydrogens' x and y the variables; the point dumped has
    // O-H 1.0 and H-O-H 90 degrees, the job's geometry O-H 0.96.
    constexpr int nvar = 3;
    const auto setGeometry = [] {
        GEOKST.atomCount = 3;
        GEOKST.atomElement(1) = 8;
        GEOKST.atomElement(2) = 1;
        GEOKST.atomElement(3) = 1;
        GEOKST.bondPartner(1) = 99;
        for (int i = 1; i <= 3; ++i)
            for (int c = 1; c <= 3; ++c) GEOM.geometry(c, i) = 0.0;
        GEOM.geometry(1, 2) = 0.96;
        GEOM.geometry(2, 3) = 0.96;
        const int atoms[nvar] = {2, 3, 3}, coordinates[nvar] = {1, 1, 2};
        for (int i = 1; i <= nvar; ++i) {
            GEOVAR.variableLocation(1, i) = atoms[i - 1];
            GEOVAR.variableLocation(2, i) = coordinates[i - 1];
        }
    };
    const std::vector<double> dumped = {1.0, 0.0, 1.0};
    for (const bool leastSquares : {true, false}) {
        SCOPED_TRACE(leastSquares ? "PARSAV" : "POWSAV");
        removeRestartFiles();
        setJob("", nvar, 0, 0);
        setGeometry();
        const GeomRecord geometry = GEOM;
        const GeokstRecord atoms = GEOKST;
        for (int i = 1; i <= nvar; ++i) {
            NLLCO2.savedVariables(i) = dumped[i - 1];
            GEOVAR.variableValue(i) = dumped[i - 1];
        }
        if (leastSquares) {
            parsav(1, nvar);
            EXPECT_TRUE(listingHas("           **** TIME UP ****"));
            EXPECT_TRUE(listingHas("           CURRENT VALUES OF GEOMETRIC VARIABLES"));
            EXPECT_TRUE(listingHas("          TO RESTART CALCULATION USE THE KEYWORD \"RESTART\"."));
        } else {
            PowDump d;
            d.column = -99;
            d.call(1);
            EXPECT_TRUE(listingHas("          - - - - - - - TIME UP - - - - - - -"));
            EXPECT_TRUE(listingHas("          CURRENT VALUE OF GEOMETRY"));
        }
        // The deck: O-H 1.0 twice, and the angle 90 degrees, as internal coordinates.
        EXPECT_TRUE(listingHas("  H    1.0000000  1      0.000000  0"));
        EXPECT_TRUE(listingHas("  H    1.0000000  1     90.000000  1"));
        // The job's geometry is as before the report.
        EXPECT_TRUE(sameBits(GEOM, geometry));
        EXPECT_TRUE(sameBits(GEOKST, atoms));
        EXPECT_EQ(recordsOf(restartPath()).size(), leastSquares ? 4u : 6u);
    }
}

// Runs a restore that must stop, and returns the listing.
std::vector<std::string> failingRestore(bool leastSquares, int nvar) {
    const int status = stopStatus([&] {
        if (leastSquares) {
            int n = nvar, m = nvar;
            PARSAV(0, n, m);
        } else {
            PowDump d;
            d.call(0);
        }
    });
    EXPECT_EQ(status, STATUS_ERROR);
    return listing().memoryLines();
}

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(GradientNormDumps, MissingShortForeignOrMismatchedFilesStopTheRun) {
    constexpr int nvar = 4, orbitals = 3;
    const char* NO_FILE = "          NO RESTART FILE EXISTS!";
    const char* NOT_THIS = "RESTART FILE DOES NOT FIT THIS CALCULATION!";
    for (const bool leastSquares : {true, false}) {
        SCOPED_TRACE(leastSquares ? "PARSAV" : "POWSAV");
        // A good dump to start from, and the first record of the other optimiser's dump.
        removeRestartFiles();
        setJob("", nvar, orbitals, 0);
        fillShared(nvar, orbitals, 1.0);
        PowDump d;
        d.column = -99;
        if (leastSquares) parsav(2, nvar); else d.call(2);
        const std::string good = bytesOf(restartPath());
        const std::string goodDensity = bytesOf(densityPath());
        if (leastSquares) d.call(2); else parsav(2, nvar);
        const std::string other = bytesOf(restartPath());
        // A first record that names another variable count (the least-squares N at byte 4 +
        // 28 + 48 + 1440; the minimiser's column word at byte 4 + 36).
        std::string otherCount = good;
        const std::int32_t seven = 7;
        std::memcpy(&otherCount[leastSquares ? 4 + 28 + 48 + 1440 : 4 + 36], &seven, 4);

        struct Case {
            const char* name;
            std::string restart, density;
            int nvar;
            const char* message;
        };
        std::vector<Case> cases = {
            {"no file", "", goodDensity, nvar, NO_FILE},
            {"a short text file", "OK\n", goodDensity, nvar, NO_FILE},
            {"the other optimiser's dump", other, goodDensity, nvar, NO_FILE},
            {"cut short", good.substr(0, good.size() - 20), goodDensity, nvar, NOT_THIS},
            {"another variable count in the job", good, goodDensity, nvar + 1, NOT_THIS},
            {"another count in the file", otherCount, goodDensity, nvar, NOT_THIS},
        };
        if (!leastSquares) cases.push_back({"no density", good, "", nvar, "DENSITY FILE DOES NOT FIT"});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            setJob("RESTART", c.nvar, orbitals, 0);
            writeBytes(restartPath(), c.restart);
            writeBytes(densityPath(), c.density);
            EXPECT_TRUE(anyLineHas(failingRestore(leastSquares, c.nvar), c.message)) << c.message;
        }
    }
}

}  // namespace
}  // namespace quorb::test

// The restart dump of the default optimiser: a dump read back gives every value bit for bit (with
// the path and grid records when their keywords are given), one or two density records, and a
// missing, foreign, short or mismatched file stops the run with a message instead of being read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/fmatrx.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/paths_records.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "model_surface.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using Dfpsav = ModelSurface;

// The optimiser's side of a dump: its arrays and scalars.
struct Dump {
    // The same nine slots serve both directions: a dump writes these fields out, a restore
    // overwrites them. words(9) carries the mode that chooses between the two, 2 to write and 0 to
    // read in these tests.
    double time = 0.0, heat = 0.0;
    Vec<double, MAX_VARIABLES> variables, trialGradient, lastVariables;
    Vec<int, 9> words;
    Vec<double, 9> values;
};

// Fills the shared records with values computed from the seed, so that calls with two seeds leave
// different contents and a restore can be told from data that was merely left in place. With seed
// 0.375 gradient(1) is 0.625, with seed 0.0 it is 0.25. Indices start at 1, as in the records
// themselves.
void fillShared(int nvar, int orbitals, double seed) {
    for (int i = 1; i <= nvar; ++i) {
        GRADNT.gradient(i) = seed + 0.25 * i;
        ERRFN.scfDerivatives(i) = -seed * i;
    }
    // Symmetric matrices are held as a packed triangle, n(n+1)/2 elements: 7 variables give 28
    // here, and 9 orbitals give 45 in each density below.
    for (int ij = 1; ij <= nvar * (nvar + 1) / 2; ++ij) FMATRX.packedMatrix(ij) = seed / ij;
    for (int ij = 1; ij <= orbitals * (orbitals + 1) / 2; ++ij) {
        DENSTY.alphaDensity(ij) = seed * 0.5 + ij;
        DENSTY.betaDensity(ij) = seed * 0.25 - ij;
    }
    // The index agrees with the three heats filled below; the layout test expects a heat record of
    // exactly that many values.
    KLOOP.pathStepIndex = 3;
    PPARAM.pathStepValue = 1.75 + seed;
    for (int k = 1; k <= 3; ++k) PROFIC.pathStepHeat(k) = -10.0 * k + seed;
    for (int i = 1; i <= 3; ++i)
        for (int v = 1; v <= nvar; ++v) ALPARM.recentPathVariables(i, v) = seed + 10 * i + v;
    ALPARM.pathPointIndex = 7;
    ALPARM.recentPathValue1 = 1.1 + seed;
    ALPARM.recentPathValue2 = 1.2 + seed;
    ALPARM.recentPathValue3 = 1.3 + seed;
    IJLP = {4, 2, 3, 1, -1};
    GPARAM.gridValue1 = 0.9 + seed;
    GPARAM.gridValue2 = 120.0 + seed;
    for (int k = 1; k <= 4; ++k) SURF.gridHeat(k) = seed - k;
}

// Builds the optimiser's side for nvar variables. The mode goes into words(9), outside the loop,
// so the other eight words and values stay free for recognisable numbers.
Dump makeDump(int nvar, double seed, int mode) {
    Dump d;
    d.time = 12.5 + seed;
    d.heat = -32.875 + seed;
    for (int i = 1; i <= nvar; ++i) {
        d.variables(i) = 1.0 + seed * i;
        d.trialGradient(i) = 2.0 - i;
        d.lastVariables(i) = 3.0 * i + seed;
    }
    for (int k = 1; k <= 8; ++k) {
        // The cast truncates, so seeds 0.375 and 0.5 both give 100, 200 and so on up to 800, while
        // seed 2.0 gives 102, 202 and onwards.
        d.words(k) = 100 * k + static_cast<int>(seed);
        d.values(k) = seed / k;
    }
    d.words(9) = mode;
    d.values(9) = 0.0;
    return d;
}

// Passes the whole Dump, with the two control arrays as views, so that a restore writes its
// results back into d. Keywords, counts and shared records are not arguments: setJob and, where
// its values matter, fillShared must run first.
void callDfpsav(Dump& d) {
    DFPSAV(d.time, d.variables, d.trialGradient, d.lastVariables, d.heat, IntView(d.words), VecView(d.values));
}

// Starts a job on the model surface, then sets the counts that decide record lengths and which
// optional records are present. They are assigned after startModelJob so that these values stand
// whatever it puts there.
void setJob(const std::string& keywords, int nvar, int orbitals, int pathAtom, int alphaElectrons) {
    startModelJob(keywords, quadratic(std::vector<double>(nvar, 1.0), std::vector<double>(nvar, 0.0), 0.0, 0.0));
    GEOVAR.variableCount = nvar;
    MOLKST.systemOrbitalCount = orbitals;
    MOLKST.alphaElectronCount = alphaElectrons;
    PATH.pathAtom = pathAtom;
}

// Compares the object's raw bytes, which is stricter than ==: 0.0 and -0.0 differ here. The type
// must hold its data inside itself, since a pointer member would be compared as an address. Array
// elements beyond the used count take part too.
template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The keywords and pathAtom together select the path or grid records, and a non-zero
// alphaElectrons selects the second density record.
struct RoundTripCase {
    const char* name;
    const char* keywords;
    int pathAtom;
    int alphaElectrons;
};

// Each case writes a dump, keeps copies of the shared records, overwrites the originals with seed
// 0.0 and reads back in the same job, so that the reader sees the keywords and counts the writer
// saw.
TEST_F(Dfpsav, ADumpReadsBackBitForBit) {
    const std::vector<RoundTripCase> cases = {
        {"plain optimisation", "", 0, 0},
        {"fixed-step path", "STEP=0.1 POINT=5", 2, 0},
        {"listed-point path", "", 2, 0},
        {"grid", "STEP1=0.1 STEP2=5", 0, 0},
        {"open shell", "UHF", 0, 5},
    };
    constexpr int nvar = 7, orbitals = 9;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        removeRestartFiles();
        setJob(c.keywords, nvar, orbitals, c.pathAtom, c.alphaElectrons);
        fillShared(nvar, orbitals, 0.375);
        Dump written = makeDump(nvar, 0.375, 2);
        callDfpsav(written);
        EXPECT_TRUE(listing().memoryLines().empty());  // a periodic dump says nothing

        // Everything the dump holds is overwritten, then restored.
        const auto gradient = GRADNT.gradient;
        const auto errfn = ERRFN.scfDerivatives;
        const auto hessian = FMATRX.packedMatrix;
        const auto alpha = DENSTY.alphaDensity;
        const auto beta = DENSTY.betaDensity;
        const AlparmRecord alparm = ALPARM;
        const KloopRecord kloop = KLOOP;
        const PparamRecord pparam = PPARAM;
        const ProficRecord profic = PROFIC;
        const IjlpRecord ijlp = IJLP;
        const GparamRecord gparam = GPARAM;
        const SurfRecord surf = SURF;
        fillShared(nvar, orbitals, 0.0);
        // Mode 0 asks for the restore. The later comparison of words covers words(9) as well, so
        // this 0 must have been replaced by the mode stored in the dump.
        Dump read = makeDump(nvar, 0.0, 0);
        callDfpsav(read);

        EXPECT_EQ(read.time, written.time);
        EXPECT_EQ(read.heat, written.heat);
        EXPECT_TRUE(sameBits(read.variables, written.variables));
        EXPECT_TRUE(sameBits(read.trialGradient, written.trialGradient));
        EXPECT_TRUE(sameBits(read.lastVariables, written.lastVariables));
        EXPECT_TRUE(sameBits(read.words, written.words));
        EXPECT_TRUE(sameBits(read.values, written.values));
        EXPECT_TRUE(sameBits(GRADNT.gradient, gradient));
        EXPECT_TRUE(sameBits(ERRFN.scfDerivatives, errfn));
        EXPECT_TRUE(sameBits(FMATRX.packedMatrix, hessian));
        EXPECT_TRUE(sameBits(DENSTY.alphaDensity, alpha));
        EXPECT_TRUE(ERRFN_RESTORE.restored.inThisJob());
        // STEP1 contains STEP, so the path atom has to be tested as well; the grid case has path
        // atom 0 and therefore counts as no path at all.
        const bool stepPath = c.pathAtom != 0 && std::string(c.keywords).find("STEP") != std::string::npos;
        const bool pointPath = c.pathAtom != 0 && !stepPath;
        const bool grid = std::string(c.keywords).find("STEP1") != std::string::npos;
        // Comparing two booleans checks both directions: with open shell the beta density must
        // come back, and with closed shell it must keep the seed 0.0 values, because a restore may
        // not touch what the dump does not hold. The path and grid checks below work the same way.
        EXPECT_EQ(sameBits(DENSTY.betaDensity, beta), c.alphaElectrons != 0);
        EXPECT_EQ(sameBits(KLOOP, kloop) && sameBits(PPARAM, pparam) && sameBits(PROFIC, profic), stepPath);
        // Compared member by member, which leaves any padding bytes in the record out of the
        // result.
        EXPECT_EQ(sameBits(ALPARM.recentPathVariables, alparm.recentPathVariables) &&
                      ALPARM.pathPointIndex == alparm.pathPointIndex &&
                      ALPARM.recentPathValue1 == alparm.recentPathValue1 &&
                      ALPARM.recentPathValue2 == alparm.recentPathValue2 &&
                      ALPARM.recentPathValue3 == alparm.recentPathValue3,
                  pointPath);
        EXPECT_EQ(sameBits(IJLP, ijlp) && sameBits(GPARAM, gparam) && sameBits(SURF, surf), grid);
    }
}

// The records of a file, each as its values in order, read with the framing only.
std::vector<Record> recordsOf(const std::string& path) {
    std::vector<Record> records;
    RecordFile f;
    // A file that cannot be opened gives an empty list, which the callers' size checks report.
    // Reading stops at the first status other than Ok, so a damaged tail yields just the records
    // before it.
    if (!f.open(path, OpenMode::ReadExisting)) return records;
    Record r;
    while (f.read(r) == ReadStatus::Ok) records.push_back(r);
    return records;
}

// The values a record should hold, laid out as the format table says.
struct Expected {
    // Values are appended in call order and the calls chain, so one expression can describe a
    // record that mixes 4-byte integers and 8-byte reals.
    Record r;
    Expected& ints(std::initializer_list<std::int32_t> v) {
        for (std::int32_t x : v) r.put(x);
        return *this;
    }
    Expected& reals(std::initializer_list<double> v) {
        for (double x : v) r.put(x);
        return *this;
    }
    Expected& reals(const double* v, int n) {
        r.put(v, n);
        return *this;
    }
};

TEST_F(Dfpsav, TheRecordsComeInTheOrderAndLayoutOfTheFormat) {
    // A fixed-step path inside a grid job ("STEP1" holds "STEP"): every optional record is
    // written, path records before grid records, the SCF derivatives last. Then the
    // listed-point path with its variables row by row within each variable.
    constexpr int nvar = 3, orbitals = 2;
    for (const bool stepPath : {true, false}) {
        SCOPED_TRACE(stepPath ? "fixed-step path and grid" : "listed-point path");
        removeRestartFiles();
        setJob(stepPath ? "STEP1=0.1 STEP2=5" : "", nvar, orbitals, 2, 0);
        fillShared(nvar, orbitals, 0.5);
        Dump d = makeDump(nvar, 0.5, 2);
        callDfpsav(d);

        std::vector<Expected> want(4);
        // This record has the same length for any job: 9 integers, 9 reals and 2 reals make 36 +
        // 72 + 16 = 124 bytes. The last two are time 12.5 + 0.5 and heat -32.875 + 0.5.
        want[0].ints({100, 200, 300, 400, 500, 600, 700, 800, 2})
            .reals({0.5 / 1, 0.5 / 2, 0.5 / 3, 0.5 / 4, 0.5 / 5, 0.5 / 6, 0.5 / 7, 0.5 / 8, 0.0})
            .reals({13.0, -32.375});
        want[1].reals({1.5, 2.0, 2.5}).reals({1.0, 0.0, -1.0});                    // variables, trial gradient
        want[2].reals({3.5, 6.5, 9.5}).reals({0.75, 1.0, 1.25});                   // last variables, gradient
        // Fractions such as 0.5 / 3 are written as the expressions fillShared evaluates, because
        // the byte comparison would fail on a decimal rounded differently.
        want[3].reals({0.5, 0.25, 0.5 / 3, 0.125, 0.5 / 5, 0.5 / 6});                  // packed inverse Hessian
        if (stepPath) {
            want.emplace_back().ints({3});                                          // pathStepIndex
            want.emplace_back().reals({2.25});                                      // pathStepValue
            want.emplace_back().reals({-9.5, -19.5, -29.5});                        // heats 1..3
            want.emplace_back().ints({4, 2, 3, 1, -1});                             // IJLP
            want.emplace_back().reals({0.9 + 0.5, 120.5});                                // GPARAM
            want.emplace_back().reals({-0.5, -1.5, -2.5, -3.5});                    // heats 1..4
        } else {
            // (row, variable) = seed + 10 row + variable, row fastest.
            want.emplace_back().reals({11.5, 21.5, 31.5, 12.5, 22.5, 32.5, 13.5, 23.5, 33.5});
            want.emplace_back().ints({7}).reals({1.1 + 0.5, 1.2 + 0.5, 1.3 + 0.5});
        }
        want.emplace_back().reals({-0.5, -1.0, -1.5});                              // SCF derivatives
        const std::vector<Record> got = recordsOf((optimiserFolder() / "restart.bin").string());
        // Must be an ASSERT: the loop below indexes want by the size of got.
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE("record " + std::to_string(k + 1));
            EXPECT_EQ(got[k].bytes(), want[k].r.bytes());
        }
        // The density file: the alpha density only (no alpha electrons counted).
        const std::vector<Record> density = recordsOf((optimiserFolder() / "density.bin").string());
        ASSERT_EQ(density.size(), 1u);
        EXPECT_EQ(density[0].bytes(), Expected().reals({1.25, 2.25, 3.25}).r.bytes());
    }
}

// Returns -1 when the file cannot be opened, which keeps a missing file apart from one that holds
// no records.
int recordCount(const std::string& path) {
    RecordFile f;
    if (!f.open(path, OpenMode::ReadExisting)) return -1;
    Record r;
    int n = 0;
    while (f.read(r) == ReadStatus::Ok) ++n;
    return n;
}

TEST_F(Dfpsav, TheDensityFileHoldsOneRecordClosedShellAndTwoOpenShell) {
    for (const int alphaElectrons : {0, 3}) {
        SCOPED_TRACE(alphaElectrons);
        removeRestartFiles();
        setJob("", 3, 4, 0, alphaElectrons);
        Dump d = makeDump(3, 1.0, 2);
        callDfpsav(d);
        EXPECT_EQ(recordCount((optimiserFolder() / "density.bin").string()), alphaElectrons ? 2 : 1);
        // Without path or grid there are five records: the four common ones and the SCF
        // derivatives. The open shell changes the density file alone.
        EXPECT_EQ(recordCount((optimiserFolder() / "restart.bin").string()), 5);
    }
}

// Runs a restore that must stop, and returns the listing.
std::vector<std::string> failingRestore() {
    // The arrays are sized by the current job, so setJob must have run. Returning normally from
    // the restore is recorded as a test failure, and the listing is handed back for the caller to
    // search for its message.
    Dump d = makeDump(GEOVAR.variableCount, 0.0, 0);
    try {
        callDfpsav(d);
        ADD_FAILURE() << "the restore must stop the run";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status, STATUS_ERROR);
    }
    return listing().memoryLines();
}

void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    // Binary mode keeps the bytes exact, and truncation removes the previous case's contents, so
    // no old tail follows shorter data.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Stream buffer iterators take whitespace and zero bytes as they are, where formatted input
    // would skip or split.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Dfpsav, MissingOrForeignFilesStopTheRun) {
    const auto restart = optimiserFolder() / "restart.bin";
    const auto density = optimiserFolder() / "density.bin";
    // A good dump of 4 variables and 3 orbitals to start from.
    removeRestartFiles();
    setJob("", 4, 3, 0, 0);
    Dump d = makeDump(4, 2.0, 2);
    callDfpsav(d);
    const std::string good = readBytes(restart);
    const std::string goodDensity = readBytes(density);
    // A well-framed file whose first record has another length (as another optimiser writes).
    {
        // The inner block ends this object's life before the file is read back below.
        RecordFile other;
        other.open((optimiserFolder() / "other.bin").string(), OpenMode::Replace);
        Record r;
        const double values[3] = {1.0, 2.0, 3.0};
        r.put(values, 3);
        other.write(r);
        other.write(r);
    }
    const std::string foreign = readBytes(optimiserFolder() / "other.bin");

    struct Case {
        const char* name;
        std::string restartBytes, densityBytes;
        int nvar, orbitals;
        const char* message;
    };
    // The good dump has 132 + 72 + 72 + 88 + 40 = 404 bytes with markers. Dropping 150 leaves 254,
    // inside record 3, which starts at offset 204 and ends at 276. Dropping one byte damages only
    // the closing marker of record 5. A first record that is absent or of another length counts as
    // no restart file; a misfit after it gets the other message.
    const std::vector<Case> cases = {
        {"no file", "", goodDensity, 4, 3, "          NO RESTART FILE EXISTS!"},
        {"a short text file", "OK\n", goodDensity, 4, 3, "          NO RESTART FILE EXISTS!"},
        {"another calculation's records", foreign, goodDensity, 4, 3, "          NO RESTART FILE EXISTS!"},
        {"cut in record 3", good.substr(0, good.size() - 150), goodDensity, 4, 3, "RESTART FILE DOES NOT FIT"},
        {"one byte short", good.substr(0, good.size() - 1), goodDensity, 4, 3, "RESTART FILE DOES NOT FIT"},
        {"another variable count", good, goodDensity, 5, 3, "RESTART FILE DOES NOT FIT"},
        {"another orbital count", good, goodDensity, 4, 4, "DENSITY FILE DOES NOT FIT"},
        {"no density", good, "", 4, 3, "DENSITY FILE DOES NOT FIT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts come from the case, so a good file can meet a job of another size: 5
        // variables expect 80 bytes in record 2, where the dump has 64.
        setJob("RESTART", c.nvar, c.orbitals, 0, 0);
        writeBytes(restart, c.restartBytes);
        writeBytes(density, c.densityBytes);
        const std::vector<std::string> lines = failingRestore();
        bool found = false;
        for (const std::string& line : lines) found = found || line.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << c.message;
    }
}

TEST_F(Dfpsav, ARecordOfPathPointsBeyondItsArrayIsRefused) {
    // A fixed-step path dump whose point count is out of range must not be read into PROFIC.
    removeRestartFiles();
    setJob("STEP=0.1 POINT=5", 2, 1, 1, 0);
    fillShared(2, 1, 0.0);
    KLOOP.pathStepIndex = 3;
    Dump d = makeDump(2, 0.0, 2);
    callDfpsav(d);
    // Patch the stored count (record 5: marker, 4 bytes, marker) to 5000.
    std::string bytes = readBytes(optimiserFolder() / "restart.bin");
    // Each record adds two 4-byte markers, hence the 8s. For 2 variables the payloads are 124
    // bytes, twice 4 reals, and 3 packed reals, so record 5 starts at offset 244.
    const size_t firstFour = (8 + 124) + (8 + 32) + (8 + 32) + (8 + 24);
    const std::int32_t huge = 5000;
    // Skipping 4 bytes passes the leading marker. Both markers stay valid because the length is
    // unchanged, so the refusal has to come from the value of the count.
    std::memcpy(&bytes[firstFour + 4], &huge, 4);
    writeBytes(optimiserFolder() / "restart.bin", bytes);
    // Same keywords and counts as the dump apart from RESTART, which leaves the patched count as
    // the only misfit.
    setJob("STEP=0.1 POINT=5 RESTART", 2, 1, 1, 0);
    const std::vector<std::string> lines = failingRestore();
    bool found = false;
    for (const std::string& line : lines) found = found || line.find("RESTART FILE DOES NOT FIT") != std::string::npos;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quorb::test

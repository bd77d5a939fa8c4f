// The restart records of the force matrix read back bit for bit; a missing file, a file of the
// optimiser, of another molecule or with an impossible count of lines stops the run with the
// force calculation's messages; the description of the vibrations chooses every pair once and
// lists nothing for a mode without bonded pairs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/fmatrx.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "force_fixture.hpp"
#include "optimize/optimize.hpp"
#include "paths/vibrations.hpp"

namespace quorb::test {
namespace {

struct Saved {
    double time = 0.0, heat = 0.0;
    int lines = 0, word = 0;
    Mat<double, 3, MAX_FORCE_COORDINATES> dipoles;
    Vec<double, FMATRX_SIZE> F;
    Vec<double, MAX_FORCE_COORDINATES> xyz, kept;
    Vec<double, MAX_FORCE_COORDINATES * MAX_FORCE_COORDINATES> work;
};

Saved filled(int n3, int lines, double seed) {
    Saved s;
    s.time = 12.5 + seed;
    s.heat = -57.125 + seed;
    s.lines = lines;
    s.word = 1;
    for (int I = 1; I <= lines; ++I)
        for (int c = 1; c <= 3; ++c) s.dipoles(c, I) = seed + 0.1 * c + I;
    for (int k = 1; k <= n3 * (n3 + 1) / 2; ++k) s.F(k) = seed / k;
    for (int k = 1; k <= n3; ++k) {
        s.xyz(k) = seed - 0.3 * k;
        s.kept(k) = 2.0 * k + seed;
    }
    for (int k = 1; k <= n3 * n3; ++k) s.work(k) = seed * k;
    return s;
}

void callForsav(Saved& s, int n3) {
    FORSAV(s.time, s.dipoles, s.lines, s.F, s.xyz, n3, s.heat, s.work, s.word, s.kept);
}

void startJob(const std::string& keywords, int orbitals, int alphaElectrons) {
    beginJob(1);
    KEYWRD.keywords.assign(" " + keywords + " ");
    listing().openMemory();
    MOLKST.systemOrbitalCount = orbitals;
    MOLKST.alphaElectronCount = alphaElectrons;
    for (int k = 1; k <= orbitals * (orbitals + 1) / 2; ++k) {
        DENSTY.alphaDensity(k) = 0.5 * k;
        DENSTY.betaDensity(k) = -0.25 * k;
    }
}

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(ForceRestart, RecordsReadBackBitForBit) {
    ForceFiles files("forsav");
    constexpr int n3 = 12;
    startJob("FORCE", 6, 0);
    Saved written = filled(n3, 7, 0.375);
    written.time += 1.0E6;  // the operator stop's offset is not written
    callForsav(written, n3);
    EXPECT_EQ(written.time, 12.875);

    Saved read = filled(n3, 0, 0.0);
    read.lines = 0;
    callForsav(read, n3);
    EXPECT_EQ(read.lines, 7);
    EXPECT_EQ(read.time, 12.875);
    EXPECT_EQ(read.heat, written.heat);
    EXPECT_EQ(read.word, 1);
    EXPECT_TRUE(sameBits(read.F, written.F));
    EXPECT_TRUE(sameBits(read.xyz, written.xyz));
    EXPECT_TRUE(sameBits(read.kept, written.kept));
    EXPECT_TRUE(sameBits(read.work, written.work));
    for (int I = 1; I <= 7; ++I)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(read.dipoles(c, I), written.dipoles(c, I));

    // The density file holds the alpha density, and the beta density of an open shell.
    for (const int alpha : {0, 3}) {
        startJob("FORCE UHF", 6, alpha);
        Saved again = filled(n3, 2, 1.0);
        callForsav(again, n3);
        RecordFile density;
        ASSERT_TRUE(density.open((files.folder() / "FOR010").string(), OpenMode::ReadExisting));
        Record r;
        int records = 0;
        while (density.read(r) == ReadStatus::Ok) {
            EXPECT_EQ(r.size(), 21 * sizeof(double));
            ++records;
        }
        EXPECT_EQ(records, alpha == 0 ? 1 : 2);
    }
}

bool lastLinesAre(const std::vector<std::string>& expected) {
    const std::vector<std::string>& out = listing().memoryLines();
    if (out.size() < expected.size()) return false;
    return std::vector<std::string>(out.end() - expected.size(), out.end()) == expected;
}

const std::vector<std::string> kInsufficient = {
    "          INSUFFICIENT DATA ON DISK FILES FOR A FORCE CALCULATION",
    "          RESTART. PERHAPS THIS STARTED OF AS A FORCE CALCULATION ",
    "          BUT THE GEOMETRY HAD TO BE OPTIMIZED FIRST, IN WHICH CASE ",
    "          REMOVE THE KEY-WORD \"FORCE\"."};

TEST(ForceRestart, FilesThatAreNotThisCalculationsStopTheRun) {
    constexpr int n3 = 9;
    {
        SCOPED_TRACE("no file");
        ForceFiles files("forsav-none");
        startJob("FORCE RESTART", 6, 0);
        Saved s = filled(n3, 0, 0.0);
        EXPECT_THROW(callForsav(s, n3), RunStop);
        EXPECT_TRUE(lastLinesAre({"          NO RESTART FILE EXISTS!"}));
    }
    {
        SCOPED_TRACE("a file of the optimiser");
        ForceFiles files("forsav-flepo");
        startJob("FORCE RESTART", 6, 0);
        GEOVAR.variableCount = 3;
        Vec<double, MAX_VARIABLES> x, g, last;
        Vec<int, 9> words;
        Vec<double, 9> values;
        words(9) = 2;
        double time = 1.0, heat = -3.0;
        DFPSAV(time, x, g, last, heat, IntView(words), VecView(values));
        Saved s = filled(n3, 0, 0.0);
        EXPECT_THROW(callForsav(s, n3), RunStop);
        EXPECT_TRUE(lastLinesAre(kInsufficient));
    }
    {
        SCOPED_TRACE("another molecule");
        ForceFiles files("forsav-other");
        startJob("FORCE RESTART", 6, 0);
        Saved other = filled(12, 4, 1.0);
        callForsav(other, 12);
        Saved s = filled(n3, 0, 0.0);
        EXPECT_THROW(callForsav(s, n3), RunStop);
        EXPECT_TRUE(lastLinesAre(kInsufficient));
    }
    {
        SCOPED_TRACE("more lines than the molecule has");
        ForceFiles files("forsav-lines");
        startJob("FORCE RESTART", 6, 0);
        Saved other = filled(n3, 9, 1.0);
        other.lines = 10;  // one line too many for nine coordinates, with its dipoles
        callForsav(other, n3);
        Saved s = filled(n3, 0, 0.0);
        EXPECT_THROW(callForsav(s, n3), RunStop);
        EXPECT_TRUE(lastLinesAre(kInsufficient));
    }
}

// Three atoms: a bonded pair 1-2, atom 3 far away. Every mode is a unit vector on one
// coordinate; F is the identity.
TEST(VibrationDescription, PairsAreChosenOnceAndAModeWithoutBondsListsNone) {
    beginJob(1);
    listing().openMemory();
    MOLKST.realAtomCount = 3;
    MOLKST.realAtomElement(1) = 6;
    MOLKST.realAtomElement(2) = 1;
    MOLKST.realAtomElement(3) = 1;
    Mat<double, 3, MAX_ATOMS> xyz;
    xyz(1, 2) = 1.09;
    xyz(1, 3) = 10.0;
    Vec<double, 9> frequencies, dipoles, travels, masses;
    for (int i = 1; i <= 9; ++i) frequencies(i) = 100.0 * i;
    Mat<double, 9, 9> modes;
    Vec<double, 45> F;
    for (int i = 1; i <= 9; ++i) {
        modes(i, i) = 1.0;
        F(packedIndex(i, i)) = 1.0;
    }
    Vec<double, 3> distances;
    int count = 0;
    ANAVIB(xyz, frequencies, dipoles, count, modes, distances, F, travels, masses);
    EXPECT_EQ(count, 9);
    // Modes 1 to 6 move atoms 1 or 2: the bonded pair alone, once, with all of the energy.
    EXPECT_EQ(listingCount(" C 1 --  H 2"), 6);
    EXPECT_EQ(listingCount("100.0% ("), 6);
    EXPECT_EQ(listingCount(" C 1 --  H 3"), 0);
    // Modes 7 to 9 move atom 3 only: no bonded pair, the five labels alone.
    EXPECT_EQ(listingCount(" FREQ."), 9);
    EXPECT_EQ(listingCount("% ("), 6);
    EXPECT_EQ(listingCount(" VIBRATION "), 9);
    EXPECT_EQ(listingCount(" RED. MASS"), 9);
}

}  // namespace
}  // namespace quorb::test

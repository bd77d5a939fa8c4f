// DATIN: user parameters read from the file named after "EXTERNAL=", kept for the run, stored
// into the working records and the MNDO set, with the derived terms and heats recomputed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "electronic/partab.hpp"
#include "parameter_fixture.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

using namespace test;

const Atom methane[] = {{6, 0.0, 0.0, 0.0},
                        {1, 1.09, 0.0, 0.0},
                        {1, -0.363, 1.028, 0.0},
                        {1, -0.363, -0.514, 0.890},
                        {1, -0.363, -0.514, -0.890}};

// The parameter file under the logical name QUORBPAR, written with the given text (no file at
// all when the text is null).
std::string parameterFile(const char* text) {
    // One file per test process: CTest runs the tests of this program in parallel.
    const std::string path = (test::processScratch() / "parameters.txt").string();
    std::remove(path.c_str());
    if (text) std::ofstream(path) << text;
    setenv("QUORBPAR", path.c_str(), 1);
    return path;
}

void startMethane(const char* keywords) {
    startJob({methane[0], methane[1], methane[2], methane[3], methane[4]}, keywords);
    MOLDAT(0);
}

TEST(Datin, CarbonUssMovesEisolByTwiceTheChange) {
    parameterFile("USS  C  -50.0\n");
    startMethane("EXTERNAL=QUORBPAR NOINTER");
    DATIN();
    const double change = -50.0 - -52.279745;
    EXPECT_EQ(ONELEC.USS(6), -50.0);
    EXPECT_EQ(MNDO.value(6, setArray::USS), -50.0);
    // Carbon has two s electrons: EISOL = 2 USS + ...; the tabulated EISOL agrees with the
    // recomputation to the last digit.
    EXPECT_NEAR(ATOMIC.EISOL(6), -120.500606 + 2.0 * change, 1e-6);
    EXPECT_EQ(MOLORB.orbitalOneCentreEnergy(1), -50.0);
    EXPECT_TRUE(listedExactly("      PARAMETER TYPE      ELEMENT    PARAMETER"));
    EXPECT_TRUE(listedExactly("          USS               C       -50.000000"));
    EXPECT_NEAR(ATHEAT.atomisationHeat, 170.89 + 4 * 52.102 - 23.061 * (ATOMIC.EISOL(6) + 4 * -11.906276), 1e-9);

    // A later MNDO job of the run, without the keyword, still uses the user value.
    KEYWRD.keywords.assign(" NOINTER");
    MOLDAT(0);
    EXPECT_EQ(ONELEC.USS(6), -50.0);
}

TEST(Datin, LaterFilesReplaceOrAddEntries) {
    parameterFile("USS  C  -50.0\n");
    startMethane("EXTERNAL=QUORBPAR NOINTER");
    DATIN();
    // Same type and element: the value is replaced; another element: both are applied.
    parameterFile("USS  C  -51.0\nBETAS  H  -7.5\n");
    listing().openMemory();
    DATIN();
    EXPECT_EQ(ONELEC.USS(6), -51.0);
    EXPECT_EQ(BETAS.BETAS(1), -7.5);
    EXPECT_FALSE(listedWithin("-50.000000"));
    // The list holds the run's entries: a third file with nothing new applies both again.
    parameterFile("END\n");
    KEYWRD.keywords.assign(" EXTERNAL=QUORBPAR NOINTER");
    MOLDAT(0);
    listing().openMemory();
    DATIN();
    EXPECT_TRUE(listedExactly("          BETAS             H        -7.500000"));
    EXPECT_TRUE(listedExactly("          USS               C       -51.000000"));
}

TEST(Datin, GaussianTermsAndOrbitalCounts) {
    parameterFile("fn12 c 0.05\nFN3  3 H  1.7\nORB  C  4.0\n");
    startMethane("AM1 EXTERNAL=QUORBPAR NOINTER");
    DATIN();
    // The decimal reading may differ from the literal in the last bit.
    EXPECT_DOUBLE_EQ(IDEAS.FN1(6, 2), 0.05);
    EXPECT_DOUBLE_EQ(IDEAS.FN3(1, 3), 1.7);
    EXPECT_EQ(NATORB.orbitalCount(6), 4);
    EXPECT_TRUE(listedExactly("          FN12              C         0.050000"));
    // The MNDO set is not touched by Gaussian terms.
    EXPECT_EQ(MNDO.value(6, setArray::USS), -52.279745);
}

// A MINDO/3 job keeps its own heats of the atoms through the recount: silicon 106.0, not the
// 108.39 of the other methods.
TEST(Datin, Mindo3JobKeepsItsAtomHeats) {
    parameterFile("USS  H  -12.505\n");
    startJob({{14, 0, 0, 0}, {1, 1.48, 0, 0}, {1, -0.49, 1.40, 0}, {1, -0.49, -0.70, 1.21}, {1, -0.49, -0.70, -1.21}},
             "MINDO EXTERNAL=QUORBPAR NOINTER");
    MOLDAT(0);
    DATIN();
    EXPECT_EQ(ATOMIC.atomHeat(14), 106.0);
    // EISOL of silicon from the MINDO/3 one-centre energies and the MNDO integrals:
    // 2(-39.82) + 2(-29.15) + 9.82 - 0.5(7.31) + 4(8.36) + 1.5(6.54) - 2(1.32) = -91.165.
    EXPECT_NEAR(ATOMIC.EISOL(14), -91.165, 1e-9);
    EXPECT_NEAR(ATHEAT.atomisationHeat, 106.0 + 4 * 52.102 - 23.061 * (-91.165 + 4 * -12.505), 1e-9);
}

TEST(Datin, EndOnlyReadsNothing) {
    parameterFile("END\n");
    startMethane("EXTERNAL=QUORBPAR NOINTER");
    EXPECT_NO_THROW(DATIN());
    EXPECT_EQ(ONELEC.USS(6), -52.279745);
}

struct Refusal {
    const char* name;
    const char* text;  // null: no file
    const char* line;
};

TEST(Datin, RefusalsStopWithTheirMessage) {
    const Refusal cases[] = {
        {"empty file", "", "           EXTERNAL PARAMETERS FILE MISSING OR EMPTY"},
        {"missing file", nullptr, "           EXTERNAL PARAMETERS FILE MISSING OR EMPTY"},
        {"unknown name", "XYZ  C  1.0\n", "   NAME NOT FOUND"},
        {"unknown element", "USS  QQ 1.0\n", " ELEMENT NOT FOUND "},
        {"term 11", "FN111 C 1.0\n", "   GAUSSIAN TERM NUMBER MUST BE 1 TO 10"},
        {"term 0", "FN20 C  1.0\n", "   GAUSSIAN TERM NUMBER MUST BE 1 TO 10"},
        {"orbital count 3", "ORB  C  3.0\n", "           UNACCEPTABLE VALUE FOR NO. OF ORBITALS ON ATOM"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = parameterFile(c.text);
        startMethane("EXTERNAL=QUORBPAR NOINTER");
        EXPECT_THROW(DATIN(), RunStop);
        EXPECT_TRUE(listedExactly(c.line));
        if (!c.text) {
            EXPECT_TRUE(fileExists(path));  // created empty, as it is opened
        }
    }
}

TEST(Datin, FaultyElementLineIsQuoted) {
    parameterFile("USS  QQ 1.0\n");
    startMethane("EXTERNAL=QUORBPAR NOINTER");
    EXPECT_THROW(DATIN(), RunStop);
    const std::string rest = "  QQ 1.0";  // from the blank after the name
    EXPECT_TRUE(listedExactly("  FAULTY LINE: \"" + rest + std::string(50 - rest.size(), ' ') + "\""));
}

// More than 1000 distinct entries cannot be kept: 11 names for each of the 98 elements.
TEST(Datin, ListLimit) {
    const char* symbols[] = {"H",  "HE", "LI", "BE", "B",  "C",  "N",  "O",  "F",  "NE", "NA", "MG", "AL", "SI",
                             "P",  "S",  "CL", "AR", "K",  "CA", "SC", "TI", "V",  "CR", "MN", "FE", "CO", "NI",
                             "CU", "ZN", "GA", "GE", "AS", "SE", "BR", "KR", "RB", "SR", "Y",  "ZR", "NB", "MO",
                             "TC", "RU", "RH", "PD", "AG", "CD", "IN", "SN", "SB", "TE", "I",  "XE", "CS", "BA",
                             "LA", "CE", "PR", "ND", "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB",
                             "LU", "HF", "TA", "W",  "RE", "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO",
                             "AT", "RN", "FR", "RA", "AC", "TH", "PA", "U",  "NP", "PU", "AM", "CM", "BK", "CF"};
    std::string text;
    for (const char* name : {"BETAS", "BETAP", "BETAD", "GSP", "GPP", "GP2", "HSP", "ALP", "UPP", "UDD", "GSS"})
        for (const char* sym : symbols) text += std::string(name) + "  " + sym + "  -1.0\n";
    parameterFile(text.c_str());
    startMethane("EXTERNAL=QUORBPAR NOINTER");
    EXPECT_THROW(DATIN(), RunStop);
    EXPECT_TRUE(listedExactly("           TOO MANY EXTERNAL PARAMETERS: AT MOST 1000 ARE ALLOWED"));
}

}  // namespace
}  // namespace quorb

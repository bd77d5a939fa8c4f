// Whole runs with hostile numbers: geometry values too large for the machine ("1E999", "-1E999"),
// parameters or fields that make the energy overflow or lose its meaning (NaN), and a spin
// component far outside any active space. Each must end with the program's own message and
// status 1, without printing results or archiving them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::runDeck;

const std::string WATER_KEYWORDS_TAIL = "\n t\n c\n O\n H 0.96 1\n H 0.96 1 105 1\n\n";

struct Case {
    const char* name;
    std::string deck;
    std::map<std::string, std::string> files;
    const char* message;  // a line the listing must hold
};

TEST(HostileNumbers, EachStopsWithItsMessageAndNoResults) {
    const std::string illAtom2 = "\n ATOM NUMBER   2 IS ILL-DEFINED\n";
    const std::string illAtom3 = "\n ATOM NUMBER   3 IS ILL-DEFINED\n";
    const std::string scfFailed = "\n FOR SOME REASON THE SCF CALCULATION FAILED.\n";
    const Case cases[] = {
        {"bond length 1E999", " 1SCF\n t\n c\n O\n H 1E999 1\n H 0.96 1 105 1\n\n", {}, illAtom2.c_str()},
        {"bond length -1E999", " 1SCF\n t\n c\n O\n H -1E999 1\n H 0.96 1 105 1\n\n", {}, illAtom2.c_str()},
        {"angle 1E999 in an optimisation", " \n t\n c\n O\n H 0.96 1\n H 0.96 1 1E999 1\n\n", {},
         illAtom3.c_str()},
        {"dihedral -1E999", " 1SCF\n t\n c\n O\n H 0.96 1\n H 0.96 1 105 1 -1E999 0 1 2\n\n", {},
         illAtom3.c_str()},
        // A negative orbital exponent gives NaN overlaps; the SCF used to "converge" on them.
        {"negative exponent from EXTERNAL=", " 1SCF EXTERNAL=PARS" + WATER_KEYWORDS_TAIL,
         {{"PARS", "ZS     H   -1\nBETAS  H   1E300\n"}}, scfFailed.c_str()},
        // A negative ALP makes the core-core repulsion overflow to infinity.
        {"negative ALP from EXTERNAL=", " 1SCF EXTERNAL=PARS" + WATER_KEYWORDS_TAIL, {{"PARS", "ALP    H   -1E3\n"}},
         scfFailed.c_str()},
        {"infinite field", " 1SCF FIELD(1E999,0,0)" + WATER_KEYWORDS_TAIL, {}, scfFailed.c_str()},
        // The spin component used to overflow the electron counts of the check (caught by the
        // sanitizer build).
        {"MS=-1E999 with C.I.", " 1SCF C.I.=2 MS=-1E999" + WATER_KEYWORDS_TAIL, {},
         "\n SPECIFIED SPIN COMPONENT NOT SPANNED BY ACTIVE SPACE\n"},
        {"MS=1E999 with C.I.", " 1SCF C.I.=2 MS=1E999" + WATER_KEYWORDS_TAIL, {},
         "\n SPECIFIED SPIN COMPONENT NOT SPANNED BY ACTIVE SPACE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(c.deck, c.files);
        EXPECT_EQ(run.status, 1) << run.listing;
        EXPECT_NE(run.listing.find(c.message), std::string::npos) << run.listing;
        EXPECT_EQ(run.listing.find("FINAL HEAT OF FORMATION"), std::string::npos) << run.listing;
        EXPECT_EQ(run.listing.find("== QUORB DONE =="), std::string::npos);
        EXPECT_EQ(run.file("FOR012").find("NaN"), std::string::npos) << "nothing meaningless is archived";
    }
}

}  // namespace
}  // namespace quorb

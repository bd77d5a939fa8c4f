// The outer-valence ionisation energies of water and N2 in MNDO, AM1 and PM3: the second-order,
// third-order and FINAL poles lie above the orbital energy (a lower ionisation energy than
// Koopmans' value, by orbital relaxation) by a few tenths of an eV to about 1.5 eV. Two
// exceptions, where the relaxation (2h1p) and pair-removal (2p1h) terms nearly cancel: the
// degenerate 1pi_u pair of N2, whose hole has few relaxation channels in the minimal valence
// basis (its correction is small in larger bases too), moves by less than 0.25 eV the other
// way; and the 3sigma_g lone-pair level of N2 in PM3, whose relaxation runs through the s-p
// one-centre integrals that PM3 makes small for nitrogen (GSP 7.35, HSP 1.14 eV against 12.66
// and 3.14 in MNDO), moves by less than 0.1 eV either way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "green_fixture.hpp"
#include "properties/properties.hpp"

namespace quorb {
namespace {

using greentest::Atom;

TEST(GreenValence, OuterValencePolesRelaxTowardsLowerIonisationEnergies) {
    struct Case {
        const char* name;
        std::vector<Atom> atoms;
        const char* lines[2];
        bool nitrogen;
    };
    const Case molecules[] = {
        {"water", greentest::water(), {"0 0 0", "4 2 2 4 6 0 0 0 0 0"}, false},
        {"N2", greentest::nitrogen(), {"0 0 0", "5 3 2 5 6 0 0 0 0 0"}, true},
    };
    for (const char* method : {"MNDO", "AM1", "PM3"}) {
        for (const Case& c : molecules) {
            SCOPED_TRACE(std::string(c.name) + " " + method);
            greentest::scf(c.atoms, method);
            greentest::deckLines({c.lines[0], c.lines[1]});
            GREENF();
            const std::vector<greentest::Row> rows = greentest::resultRows();
            ASSERT_EQ(rows.size(), c.nitrogen ? 4u : 3u);
            for (const greentest::Row& r : rows) {
                SCOPED_TRACE(r.level);
                // The pi_u pair: two levels of equal energy; the lone pair: the highest level.
                bool pi = false;
                for (const greentest::Row& other : rows) pi |= c.nitrogen && &other != &r && other.scf == r.scf;
                const bool pm3LonePair = c.nitrogen && method == std::string("PM3") && r.level == 5;
                for (const double pole : {r.second, r.third, r.final}) {
                    const double shift = pole - r.scf;  // eV, positive: lower ionisation energy
                    if (pi) {
                        EXPECT_LT(shift, 0.0);
                        EXPECT_GT(shift, -0.25);
                    } else if (pm3LonePair) {
                        EXPECT_LT(std::abs(shift), 0.1);
                    } else {
                        EXPECT_GT(shift, 0.0);
                        EXPECT_LT(shift, 2.0);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorb

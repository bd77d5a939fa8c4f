// The core-charge table (see coretable.hpp). Owns CORE.
#include "coretable.hpp"

namespace quorb {

namespace {

CoreRecord makeCore() {
    CoreRecord r;
    Vec<double, ELEMENT_TABLE_SIZE>& z = r.coreCharge;
    // Main groups: the position in the period, 1 for the alkali metals up to 7 for the halogens;
    // the noble gases keep 0.
    z(1) = 1.0;
    for (int el = 3; el <= 9; ++el) z(el) = el - 2;
    for (int el = 11; el <= 17; ++el) z(el) = el - 10;
    z(19) = 1.0;
    z(20) = 2.0;
    z(37) = 1.0;
    z(38) = 2.0;
    z(55) = 1.0;
    z(56) = 2.0;
    // Transition rows: 3 (Sc, Y, Lu) to 11 (Cu, Ag, Au).
    for (int el = 21; el <= 29; ++el) z(el) = el - 18;
    for (int el = 39; el <= 47; ++el) z(el) = el - 36;
    for (int el = 71; el <= 79; ++el) z(el) = el - 68;
    // Lanthanides: 3 (La) to 16 (Yb).
    for (int el = 57; el <= 70; ++el) z(el) = el - 54;
    // After each transition row: 2 (Zn, Cd, Hg) to 7 (Br, I, At).
    for (int el = 30; el <= 35; ++el) z(el) = el - 28;
    for (int el = 48; el <= 53; ++el) z(el) = el - 46;
    for (int el = 80; el <= 85; ++el) z(el) = el - 78;
    // Elements 87 to 101 (the dummy atom among them) and the translation vector have no core.
    z(CAPPED_BOND) = 1.0;
    // Sparkles: point charges ++, +, --, -.
    z(103) = 2.0;
    z(104) = 1.0;
    z(105) = -2.0;
    z(106) = -1.0;
    return r;
}

}  // namespace

const CoreRecord CORE = makeCore();

}  // namespace quorb

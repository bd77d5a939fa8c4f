// OPER: the printed name of a symmetry operation from its matrix: "E", "Sigma", " Inv ", "C2",
// the order of a rotation ("C3", "S4", "C12") and its power when it is not the first ("C5*2"),
// or "Unkn" when no order up to 18 fits.
// Writes no record.
#include <cmath>
#include <string>

#include "common/numconv.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

constexpr double NEAR_ONE = 0.97;        // cosine of a turn that counts as none or a half
constexpr double ORDER_TOLERANCE = 0.0025;
constexpr int HIGHEST_ORDER = 18;

}  // namespace

void OPER(FixedText<5>& name, const Mat33& R) {
    name = FixedText<5>();
    const double t = R(1, 1) + R(2, 2) + R(3, 3);
    const double d = R(1, 1) * (R(2, 2) * R(3, 3) - R(3, 2) * R(2, 3)) -
                     R(2, 1) * (R(1, 2) * R(3, 3) - R(3, 2) * R(1, 3)) +
                     R(3, 1) * (R(1, 2) * R(2, 3) - R(2, 2) * R(1, 3));
    const double c = (t - d) / 2.0;  // cosine of the rotation angle
    if (d > 0.0) {
        name(1) = 'C';
        if (c > NEAR_ONE) {
            name = FixedText<5>("E");
            return;
        }
    } else {
        name(1) = 'S';
        if (c > NEAR_ONE) {
            name = FixedText<5>("Sigma");
            return;
        }
        if (c < -NEAR_ONE) {
            name = FixedText<5>(" Inv ");
            return;
        }
    }
    if (c < -NEAR_ONE) {
        name(2) = '2';
        return;
    }
    const double theta = std::acos(c);
    const double twoPi = 2.0 * std::acos(-1.0);
    for (int m = 3; m <= HIGHEST_ORDER; ++m) {
        const double x = theta * m / twoPi;
        const int power = roundToInt(x);
        if (std::abs(x - power) > ORDER_TOLERANCE) continue;
        if (m < 10) {
            name(2) = static_cast<char>('0' + m);
        } else {
            name(2) = '1';
            name(3) = static_cast<char>('0' + (m - 10));
        }
        if (power != 1) {
            name(4) = '*';
            name(5) = static_cast<char>('0' + power % 10);
        }
        return;
    }
    name(2) = 'U';
    name(3) = 'n';
    name(4) = 'k';
    name(5) = 'n';
}

}  // namespace quorb

// ROTAT: the local frame of an atom pair (the frame rule of the pair integrals, pairFrame) and
// its derivatives with respect to the first atom's coordinate along one direction.
// Writes EXTRA (frameAxisX, frameAxisY, frameAxisZ), DERIVS (frameDerivativeX, Y, Z).
#include "electronic/electronic.hpp"
#include "optimize/analytic.hpp"

namespace quorb {

void ROTAT(ConstMatView xyz, int I, int J, int IX, double R, double axisDelta, int MODE) {
    ExtraRecord& extra = EXTRA;
    DerivsRecord& der = DERIVS;
    Vec<double, 3> d;
    for (int m = 1; m <= 3; ++m) d(m) = xyz(m, I) - xyz(m, J);
    PairFrame f;
    pairFrame(d, f);
    extra.frameAxisX = f.X;
    extra.frameAxisY = f.Y;
    extra.frameAxisZ = f.Z;
    Vec<double, 3>& DX = der.frameDerivativeX;
    Vec<double, 3>& DY = der.frameDerivativeY;
    Vec<double, 3>& DZ = der.frameDerivativeZ;
    DX.fill(0.0);
    DY.fill(0.0);
    DZ.fill(0.0);
    if (MODE == 1) return;

    if (f.kind == PairFrameKind::AlongZ) {
        // X = (0, 0, sigma), Y = (0, 1, 0), Z = (sigma, 0, 0): moving the first atom along x or
        // y turns X towards that axis and Z or Y away from z; along z nothing turns.
        if (IX == 1) {
            DX(1) = 1.0 / R;
            DZ(3) = -1.0 / R;
        } else if (IX == 2) {
            DX(2) = 1.0 / R;
            DY(3) = -f.sigma / R;
        }
        return;
    }

    // General frame: X = d / R, Z(3) = RXY / R, Y and Z(1), Z(2) from them.
    const Vec<double, 3>& X = f.X;
    const double Z3 = f.Z(3);
    const double s = X(1) < 0.0 ? -1.0 : 1.0;
    const double T = axisDelta / (R * R);
    for (int m = 1; m <= 3; ++m) DX(m) = -T * X(m);
    DX(IX) += 1.0 / R;
    DZ(3) = (IX <= 2 ? X(IX) / f.RXY : 0.0) - T * Z3;
    DY(1) = s * (DZ(3) * X(2) / (Z3 * Z3) - DX(2) / Z3);
    DY(2) = s * (DX(1) / Z3 - DZ(3) * X(1) / (Z3 * Z3));
    DY(3) = 0.0;
    DZ(1) = -DX(1) * X(3) / Z3 - DX(3) * X(1) / Z3 + DZ(3) * X(3) * X(1) / (Z3 * Z3);
    DZ(2) = -DX(2) * X(3) / Z3 - DX(3) * X(2) / Z3 + DZ(3) * X(3) * X(2) / (Z3 * Z3);
}

}  // namespace quorb

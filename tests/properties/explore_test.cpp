/*
 * Prints how the averaged first and second hyperpolarizabilities of three small molecules shift
 * from their static values at two photon energies. Each molecule is set up afresh, and its static
 * results become the baseline for the ratios. Only the success of the response solutions is
 * asserted; the ratios are for reading.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "response_fixture.hpp"

namespace quorb::test {

// Sums the three placements of direction d against a repeated index, so j = d counts f(d,d,d)
// three times; if every element were 1, the result would be 9/5 = 1.8.
double avgBetaVec(double (*f)(int,int,int), int d) {
    double s = 0; for (int j = 1; j <= 3; ++j) s += f(d,j,j) + f(j,d,j) + f(j,j,d); return s/5;
}

TEST(Explore, Dispersion) {
    ScopedWorkFolder folder("explore");
    for (auto atoms : {water(), formaldehyde(), hydrogenCyanide()}) {
    setUpResponse(atoms, "MNDO");
    ASSERT_TRUE(alphaAt(0, 0.0));
    ASSERT_TRUE(iterativeBeta(false, 0, 0.0));
    double b0[4]; for (int d=1; d<=3; ++d) b0[d] = avgBetaVec(lastIterativeBeta, d);
    // static gamma
    ASSERT_TRUE(alphaAt(1, 0.0)); ASSERT_TRUE(alphaAt(3, 0.0)); ASSERT_TRUE(iterativeBeta(false, 1, 0.0));
    gammaRoutine(NGAMTG, 0.0); const double g0 = lastAverageGamma();
    for (double w : {0.25, 0.5}) {
        // Slots 1, 2 and 3 now hold w, 2w and 3w, replacing the static solutions, so g0 must
        // already be taken.
        ASSERT_TRUE(alphaAt(1, w)); ASSERT_TRUE(alphaAt(2, 2*w)); ASSERT_TRUE(alphaAt(3, 3*w));
        OMVAL.photonEnergy = w;
        ASSERT_TRUE(iterativeBeta(false, 1, w)); double bs[4]; for (int d=1; d<=3; ++d) bs[d] = avgBetaVec(lastIterativeBeta, d);
        gammaRoutine(NGAMTG, w); const double gthg = lastAverageGamma();
        ASSERT_TRUE(iterativeBeta(true, 2, w)); double be[4]; for (int d=1; d<=3; ++d) be[d] = avgBetaVec(lastIterativeBeta, d);
        gammaRoutine(NGEFIS, w); const double gef = lastAverageGamma();
        gammaRoutine(NGOKE, w); const double gok = lastAverageGamma();
        ASSERT_TRUE(iterativeBeta(true, 3, w)); double bo[4]; for (int d=1; d<=3; ++d) bo[d] = avgBetaVec(lastIterativeBeta, d);
        gammaRoutine(NGIDRI, w); const double gid = lastAverageGamma();
        for (int d=1; d<=3; ++d) std::printf("w=%g d=%d b0=%.5f shg=%.5f eope=%.5f or=%.5f  ratio shg/eope=%.4f or/eope=%.4f\n", w, d, b0[d], bs[d], be[d], bo[d], (bs[d]-b0[d])/(be[d]-b0[d]), (bo[d]-b0[d])/(be[d]-b0[d]));
        // At small w the shift grows as the sum of squared frequencies, output included: 9+1+1+1 =
        // 12 for thg, 1+1 = 2 for oke, ratio 6.
        std::printf("w=%g g0=%.4f thg=%.4f ef=%.4f idri=%.4f oke=%.4f ratios %.4f %.4f %.4f (12:6:4:2 -> 6 3 2)\n", w, g0, gthg, gef, gid, gok, (gthg-g0)/(gok-g0), (gef-g0)/(gok-g0), (gid-g0)/(gok-g0));
    }
    }
}

}  // namespace quorb::test

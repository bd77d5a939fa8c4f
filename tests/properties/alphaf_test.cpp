// The first-order solver: the closed forms of H2 (a two-level system), the isotropy of methane,
// the dispersion below the first excitation, the uncoupled limit, the records it stores, its
// listing lines, and the refusal of a photon energy at an excitation energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/scf.hpp"
#include "response_fixture.hpp"

namespace quorb::test {
namespace {

// Closed forms against the same SCF quantities: the iteration converges to ~1E-10 relative.
constexpr double CLOSED_FORM = 1.0E-7;
// The figures quoted for H2 are rounded to four decimals.
constexpr double QUOTED = 1.0E-4;
// Methane's tensor: isotropic by symmetry; what is left is the iteration's convergence.
constexpr double ISOTROPY = 1.0E-4;

const std::vector<Atom> H2 = {{1, 0.0, 0.0, 0.0}, {1, 0.74, 0.0, 0.0}};

// H2 in MNDO: two orbitals g, u with D = e(u) - e(g) (hartree), the two-centre integral
// g = (ss|ss) and the one-centre GSS. Then A - B = D - g and A + B = D + GSS - 2g, and the
// time-dependent Hartree-Fock polarisability along the bond R (bohr) is
// alpha(w) = R^2 (D - g) / ((D - g)(D + GSS - 2g) - w^2); without coupling R^2 D / (D^2 - w^2).
struct TwoLevel {
    double R, D, g, GSS;
    double coupled(double w) const { return R * R * (D - g) / ((D - g) * (D + GSS - 2.0 * g) - w * w); }
    double uncoupled(double w) const { return R * R * D / (D * D - w * w); }
};

TwoLevel hydrogenMolecule() {
    const double hartree = EV_PER_HARTREE_RESPONSE;
    return {0.74 * BOHR_PER_ANGSTROM_RESPONSE, (VECTOR.alphaEnergies(2) - VECTOR.alphaEnergies(1)) / hartree,
            WMATRX.twoElectronIntegrals(1) / hartree, TWOELE.GSS(1) / hartree};
}

TEST(FirstOrder, HydrogenMoleculeClosedForms) {
    ScopedWorkFolder folder("alpha-h2");
    setUpResponse(H2, "MNDO");
    const TwoLevel h = hydrogenMolecule();
    // The integrals quoted with the figures below.
    EXPECT_NEAR(TWOELE.GSS(1), 12.848, 1e-9);
    EXPECT_NEAR(WMATRX.twoElectronIntegrals(1), 10.721547, 1e-5);
    const struct {
        const char* name;
        double w;       // eV
        int MAXITA;
        double quoted;  // a.u.
    } cases[] = {{"static", 0.0, MANY_ITERATIONS, 4.9048},
                 {"0.25 eV", 0.25, MANY_ITERATIONS, 4.9081},
                 {"0.5 eV", 0.5, MANY_ITERATIONS, 4.9178},
                 {"uncoupled", 0.0, 0, 2.7367}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrices m(7);
        OMVAL.photonEnergy = c.w;
        ASSERT_TRUE(ALPHAF(1, TIGHT_ATOL, c.MAXITA, m(1), m(2), m(3), m(4), m(5), m(6), m(7)));
        const double w = c.w / EV_PER_HARTREE_RESPONSE;
        const double expected = c.MAXITA == 0 ? h.uncoupled(w) : h.coupled(w);
        const Mat<double, 3, 3>& alpha = lastAlpha();
        EXPECT_NEAR(alpha(1, 1), expected, CLOSED_FORM * expected);
        EXPECT_NEAR(alpha(1, 1), c.quoted, QUOTED);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                if (i != 1 || j != 1) {
                    EXPECT_EQ(alpha(i, j), 0.0) << i << "," << j;
                }
    }
}

// The listing of one call and the records it leaves: with MAXITA 0 one iteration whatever ATOL.
TEST(FirstOrder, OneIterationWithoutCouplingAndItsRecords) {
    ScopedWorkFolder folder("alpha-lines");
    setUpResponse(H2, "MNDO");
    listing().openMemory();
    Matrices m(7);
    OMVAL.photonEnergy = 0.5;
    ASSERT_TRUE(ALPHAF(2, 1.0E30, 0, m(1), m(2), m(3), m(4), m(5), m(6), m(7)));
    EXPECT_TRUE(listedExactly(" +++++ ALPHA AT       0.50000 EV."));
    EXPECT_EQ(std::count_if(listingLines().begin(), listingLines().end(),
                            [](const std::string& l) { return l.rfind(" CONVERGED IN   1 ITERATIONS IN", 0) == 0; }),
              3);
    EXPECT_TRUE(listedExactly("      ALPHA(Y,X) =  0.0000000D+00"));
    EXPECT_TRUE(listedWithin("  ISOTROPIC AVERAGE ALPHA = "));
    // Records 6k+1+i (U) and 6k+4+i (G) of mode 2: 14..16 and 17..19, N x N values each.
    for (int n = 14; n <= 19; ++n) {
        SCOPED_TRACE(n);
        EXPECT_GT(IODAF.dafStart(n), 0);
        EXPECT_EQ(IODAF.dafLength(n), 4);
    }
    EXPECT_EQ(IODAF.dafStart(13), -1);
    EXPECT_EQ(IODAF.dafStart(20), -1);
    // U of the x field couples g and u only: U(1, 2) = 27.2113961 G(1, 2) / (D - w).
    std::vector<double> U(4), G(4);
    DAREAD(VecView(U.data(), 4), 4, 14);
    DAREAD(VecView(G.data(), 4), 4, 17);
    const double D = VECTOR.alphaEnergies(2) - VECTOR.alphaEnergies(1);
    EXPECT_NEAR(U[2], EV_PER_HARTREE_RESPONSE * G[2] / (D - 0.5), 1e-12);  // element (1, 2)
    EXPECT_NEAR(U[1], EV_PER_HARTREE_RESPONSE * G[1] / (-D - 0.5), 1e-12);  // element (2, 1)
    EXPECT_EQ(U[0], 0.0);
    EXPECT_EQ(U[3], 0.0);
}

TEST(FirstOrder, MethaneIsIsotropic) {
    ScopedWorkFolder folder("alpha-methane");
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        SCOPED_TRACE(method);
        setUpResponse(methaneAtoms(), method);
        for (const double w : {0.0, 0.5}) {
            ASSERT_TRUE(alphaAt(1, w));
            const Mat<double, 3, 3>& a = lastAlpha();
            EXPECT_GT(a(1, 1), 1.0);
            EXPECT_NEAR(a(2, 2), a(1, 1), ISOTROPY);
            EXPECT_NEAR(a(3, 3), a(1, 1), ISOTROPY);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    if (i != j) {
                        EXPECT_LT(std::abs(a(i, j)), ISOTROPY);
                    }
        }
    }
}

// Below the first excitation alpha grows with w and is even in w: [alpha(0.5) - alpha(0)] /
// [alpha(0.25) - alpha(0)] = 4 plus terms of order w^2.
TEST(FirstOrder, DispersionBelowTheFirstExcitation) {
    ScopedWorkFolder folder("alpha-dispersion");
    const struct {
        const char* name;
        std::vector<Atom> atoms;
        const char* method;
    } cases[] = {{"water MNDO", water(), "MNDO"},
                 {"formaldehyde AM1", formaldehyde(), "AM1"},
                 {"hydrogen cyanide PM3", hydrogenCyanide(), "PM3"},
                 {"ethylene MINDO/3", ethylene(), "MINDO"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setUpResponse(c.atoms, c.method);
        Mat<double, 3, 3> alpha[3];
        const double energies[3] = {0.0, 0.25, 0.5};
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(alphaAt(1, energies[k]));
            alpha[k] = lastAlpha();
        }
        for (int d = 1; d <= 3; ++d) {
            SCOPED_TRACE(d);
            EXPECT_LT(alpha[0](d, d), alpha[1](d, d));
            EXPECT_LT(alpha[1](d, d), alpha[2](d, d));
            const double ratio = (alpha[2](d, d) - alpha[0](d, d)) / (alpha[1](d, d) - alpha[0](d, d));
            EXPECT_GT(ratio, 3.9);
            EXPECT_LT(ratio, 4.3);
        }
    }
}

// A photon energy equal to an excitation energy: a message and no division.
TEST(FirstOrder, PhotonEnergyAtAnExcitationEnergyIsRefused) {
    ScopedWorkFolder folder("alpha-resonance");
    setUpResponse(H2, "MNDO");
    const double D = VECTOR.alphaEnergies(2) - VECTOR.alphaEnergies(1);
    listing().openMemory();
    Matrices m(7);
    OMVAL.photonEnergy = D + 0.5 * RESONANCE_LIMIT;
    EXPECT_FALSE(ALPHAF(1, TIGHT_ATOL, MANY_ITERATIONS, m(1), m(2), m(3), m(4), m(5), m(6), m(7)));
    EXPECT_TRUE(listedWithin(" EV MEETS AN EXCITATION ENERGY OF THE MOLECULE"));
    EXPECT_FALSE(listedWithin(" CONVERGED IN"));
    EXPECT_EQ(IODAF.dafStart(8), -1);
    // Just outside the limit the solve goes ahead.
    OMVAL.photonEnergy = D - 2.0 * RESONANCE_LIMIT;
    EXPECT_TRUE(ALPHAF(1, TIGHT_ATOL, 0, m(1), m(2), m(3), m(4), m(5), m(6), m(7)));
}

}  // namespace
}  // namespace quorb::test

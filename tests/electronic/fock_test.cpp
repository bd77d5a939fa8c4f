// FOCK2, FOCK1, JAB, KAB and HELECT against closed formulas and against a brute-force contraction
// of the full four-index integral tensor written out here.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "scf_fixture.hpp"

namespace quorb {
namespace {

using namespace scftest;

// Sums of a few hundred terms of order one, in another order than the code: ~100 epsilon x size.
constexpr double SAME_SUMS = 1.0e-11;

struct Atoms {
    std::vector<int> element, orbitals;
};

// Fills MOLKST for the atoms (orbital counts 0, 1, 4 or 9) and returns the orbital count.
int setMolecule(const Atoms& atoms) {
    MolkstRecord& mol = MOLKST;
    mol.realAtomCount = static_cast<int>(atoms.element.size());
    int next = 1;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int m = atoms.orbitals[ia - 1];
        mol.realAtomElement(ia) = atoms.element[ia - 1];
        mol.firstOrbital(ia) = next;
        mol.lastOrbital(ia) = next + m - 1;
        mol.lastSpOrbital(ia) = m == 9 ? next + 3 : next + m - 1;
        next += m;
    }
    mol.systemOrbitalCount = next - 1;
    return next - 1;
}

void prepare(int method) {
    newJob(" 1SCF");
    MOLMEC.methodCode = method;
    EULER.translationCount = 0;
    ISEPS.solventActive = false;
}

// The full tensor (mu nu | lambda sigma), 1-based orbitals, zero unless set.
struct Tensor {
    int n;
    std::vector<double> g;
    explicit Tensor(int orbitals) : n(orbitals), g(orbitals * orbitals * orbitals * orbitals, 0.0) {}
    double& operator()(int a, int b, int c, int d) {
        return g[(((a - 1) * n + (b - 1)) * n + (c - 1)) * n + (d - 1)];
    }
    void setPair(int a, int b, int c, int d, double x) {  // all orbital orders of both products
        for (auto [m, v] : {std::array{a, b}, std::array{b, a}})
            for (auto [l, s] : {std::array{c, d}, std::array{d, c}}) {
                (*this)(m, v, l, s) = x;
                (*this)(l, s, m, v) = x;
            }
    }
};

// Product k of an atom (first orbital f): its two orbitals, in the list order of the blocks.
std::array<int, 2> product(int f, int k) {
    constexpr int row[11] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
    constexpr int col[11] = {0, 1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
    return {f + row[k] - 1, f + col[k] - 1};
}

// A random two-electron list of a molecule in pair order, and the same values in the tensor.
std::vector<double> twoCentreList(Random& random, Tensor& G) {
    const MolkstRecord& mol = MOLKST;
    std::vector<double> W;
    for (int i = 2; i <= mol.realAtomCount; ++i)
        for (int j = 1; j < i; ++j) {
            const int ni = mol.lastSpOrbital(i) - mol.firstOrbital(i) + 1;
            const int nj = mol.lastSpOrbital(j) - mol.firstOrbital(j) + 1;
            if (ni <= 0 || nj <= 0) continue;
            for (int ab = 1; ab <= (ni == 4 ? 10 : 1); ++ab)
                for (int cd = 1; cd <= (nj == 4 ? 10 : 1); ++cd) {
                    const double x = random(0.0, 2.0);
                    W.push_back(x);
                    const auto [a, b] = product(mol.firstOrbital(i), ab);
                    const auto [c, d] = product(mol.firstOrbital(j), cd);
                    G.setPair(a, b, c, d, x);
                }
        }
    return W;
}

// The one-centre s-p integrals of each atom from the five parameters of its element.
void oneCentre(Tensor& G) {
    const MolkstRecord& mol = MOLKST;
    const TwoeleRecord& t = TWOELE;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int s = mol.firstOrbital(ia), lastSp = mol.lastSpOrbital(ia);
        if (mol.lastOrbital(ia) < s) continue;
        const int el = mol.realAtomElement(ia);
        G.setPair(s, s, s, s, t.GSS(el));
        for (int p = s + 1; p <= lastSp; ++p) {
            G.setPair(s, s, p, p, t.GSP(el));
            G.setPair(s, p, s, p, t.HSP(el));
            for (int q = s + 1; q <= lastSp; ++q) {
                if (q == p) {
                    G.setPair(p, p, p, p, t.GPP(el));
                } else {
                    G.setPair(p, p, q, q, t.GP2(el));
                    G.setPair(p, q, p, q, 0.5 * (t.GPP(el) - t.GP2(el)));
                }
            }
        }
    }
}

// F(mu, nu) = sum PT(ls) (mn|ls) - sum PS(ls) (ml|ns), lower triangle packed.
std::vector<double> contract(Tensor& G, const std::vector<double>& PT, const std::vector<double>& PS) {
    const int n = G.n;
    std::vector<double> F(n * (n + 1) / 2, 0.0);
    for (int m = 1; m <= n; ++m)
        for (int v = 1; v <= m; ++v) {
            double sum = 0.0;
            for (int l = 1; l <= n; ++l)
                for (int s = 1; s <= n; ++s)
                    sum += at(PT, l, s) * G(m, v, l, s) - at(PS, l, s) * G(m, l, v, s);
            F[m * (m - 1) / 2 + v - 1] = sum;
        }
    return F;
}

std::vector<double> symmetricDensity(Random& random, int n) { return randomPacked(random, n, 0.8); }

void setOneCentreIntegrals() {
    TwoeleRecord& t = TWOELE;
    const struct { int el; double gss, gsp, gpp, gp2, hsp, gsd, gpd, gdd; } table[] = {
        {1, 12.848, 0, 0, 0, 0, 0, 0, 0},
        {6, 12.23, 11.47, 11.08, 9.84, 2.43, 0, 0, 0},
        {8, 15.42, 14.48, 14.52, 12.98, 3.94, 0, 0, 0},
        {24, 6.2, 5.1, 5.4, 4.6, 0.9, 4.3, 3.9, 7.7},
    };
    for (const auto& e : table) {
        t.GSS(e.el) = e.gss, t.GSP(e.el) = e.gsp, t.GPP(e.el) = e.gpp, t.GP2(e.el) = e.gp2;
        t.HSP(e.el) = e.hsp, t.GSD(e.el) = e.gsd, t.GPD(e.el) = e.gpd, t.GDD(e.el) = e.gdd;
    }
}

void buildFock(std::vector<double>& F, std::vector<double>& PT, std::vector<double>& PS,
               std::vector<double>& PO, std::vector<double>& W) {
    const MolkstRecord& mol = MOLKST;
    const int n = mol.systemOrbitalCount;
    FOCK2(PackedView(F.data(), F.size()), ConstPackedView(PT.data(), PT.size()),
          ConstPackedView(PS.data(), PS.size()), ConstVecView(W.data(), W.size()),
          ConstVecView(W.data(), W.size()), ConstVecView(W.data(), W.size()), mol.realAtomCount,
          mol.realAtomElement, mol.firstOrbital, mol.lastSpOrbital, mol.lastOrbital);
    FOCK1(PackedView(F.data(), F.size()), ConstPackedView(PT.data(), PT.size()),
          ConstPackedView(PS.data(), PS.size()), ConstPackedView(PO.data(), PO.size()));
    (void)n;
}

// Two hydrogen atoms with one integral g: the closed formulas, for the NDDO methods and MINDO/3.
TEST(Fock, HydrogenMoleculeClosedFormulas) {
    for (const int method : {METHOD_MNDO, METHOD_MINDO3}) {
        SCOPED_TRACE(method);
        prepare(method);
        setOneCentreIntegrals();
        setMolecule({{1, 1}, {1, 1}});
        const double g = 7.3, GSS = TWOELE.GSS(1);
        std::vector<double> PT = {1.1, 0.6, 0.9}, PS = {0.7, 0.45, 0.2}, PO(3), W = {g};
        for (int k = 0; k < 3; ++k) PO[k] = PT[k] - PS[k];
        std::vector<double> F = {-1.0, -2.0, -3.0};
        buildFock(F, PT, PS, PO, W);
        EXPECT_NEAR(F[0], -1.0 + PT[2] * g + PO[0] * GSS, 1e-14);
        EXPECT_NEAR(F[2], -3.0 + PT[0] * g + PO[2] * GSS, 1e-14);
        EXPECT_NEAR(F[1], -2.0 - PS[1] * g, 1e-14);
    }
}

// A molecule with s-p atoms, hydrogens, a d atom and a sparkle: FOCK2 + FOCK1 equal the full
// tensor contraction; the d orbitals get only the one-centre terms of their model.
TEST(Fock, MoleculeAgainstFullTensor) {
    prepare(METHOD_AM1);
    setOneCentreIntegrals();
    const int n = setMolecule({{6, 1, 24, 104, 8, 1}, {4, 1, 9, 0, 4, 1}});
    Random random(11);
    Tensor G(n);
    std::vector<double> W = twoCentreList(random, G);
    ASSERT_EQ(W.size(), 10u + 100 + 10 + 100 + 10 + 100 + 10 + 1 + 10 + 10);
    oneCentre(G);
    std::vector<double> PT = symmetricDensity(random, n), PS = symmetricDensity(random, n);
    std::vector<double> PO(PT.size());
    for (size_t k = 0; k < PT.size(); ++k) PO[k] = PT[k] - PS[k];
    std::vector<double> expected = contract(G, PT, PS);
    // The d model of the chromium atom (orbitals 6..14: s 6, p 7..9, d 10..14).
    const TwoeleRecord& t = TWOELE;
    double D = 0.0, Pp = 0.0;
    for (int d = 10; d <= 14; ++d) D += at(PT, d, d);
    for (int p = 7; p <= 9; ++p) Pp += at(PT, p, p);
    expected[packedIndex(6, 6) - 1] += D * t.GSD(24);
    for (int p = 7; p <= 9; ++p) expected[packedIndex(p, p) - 1] += D * t.GPD(24);
    for (int d = 10; d <= 14; ++d)
        expected[packedIndex(d, d) - 1] +=
            at(PT, 6, 6) * t.GSD(24) + Pp * t.GPD(24) + (D - at(PS, d, d)) * t.GDD(24);

    std::vector<double> F(PT.size(), 0.0);
    buildFock(F, PT, PS, PO, W);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            SCOPED_TRACE(testing::Message() << "element " << i << "," << j);
            EXPECT_NEAR(F[packedIndex(i, j) - 1], expected[packedIndex(i, j) - 1], SAME_SUMS);
        }
}

// A closed shell (PS = PO = PT / 2) gives the same alpha and beta Fock matrices.
TEST(Fock, ClosedShellAlphaEqualsBeta) {
    prepare(METHOD_PM3);
    setOneCentreIntegrals();
    const int n = setMolecule({{8, 1, 6, 1}, {4, 1, 4, 1}});
    Random random(5);
    Tensor G(n);
    std::vector<double> W = twoCentreList(random, G);
    std::vector<double> PT = symmetricDensity(random, n), half(PT.size());
    for (size_t k = 0; k < PT.size(); ++k) half[k] = 0.5 * PT[k];
    std::vector<double> alphaHalf = half, betaHalf = half;
    std::vector<double> Fa(PT.size(), 0.0), Fb(PT.size(), 0.0);
    buildFock(Fa, PT, alphaHalf, betaHalf, W);
    buildFock(Fb, PT, betaHalf, alphaHalf, W);
    EXPECT_EQ(Fa, Fb);
    oneCentre(G);
    const std::vector<double> expected = contract(G, PT, half);
    for (size_t k = 0; k < Fa.size(); ++k) EXPECT_NEAR(Fa[k], expected[k], SAME_SUMS);
}

// MINDO/3: one value per pair, every pair in the list, a sparkle's pairs included.
TEST(Fock, MindoPairsAgainstFullTensor) {
    prepare(METHOD_MINDO3);
    const int n = setMolecule({{6, 1, 104, 1}, {4, 1, 0, 1}});
    const MolkstRecord& mol = MOLKST;
    Random random(3);
    Tensor G(n);
    std::vector<double> W;
    for (int i = 2; i <= mol.realAtomCount; ++i)
        for (int j = 1; j < i; ++j) {
            const double g = random(0.5, 1.5);
            W.push_back(g);
            for (int m = mol.firstOrbital(i); m <= mol.lastOrbital(i); ++m)
                for (int l = mol.firstOrbital(j); l <= mol.lastOrbital(j); ++l) G.setPair(m, m, l, l, g);
        }
    std::vector<double> PT = symmetricDensity(random, n), PS = symmetricDensity(random, n);
    std::vector<double> F(PT.size(), 0.0);
    FOCK2(PackedView(F.data(), F.size()), ConstPackedView(PT.data(), PT.size()),
          ConstPackedView(PS.data(), PS.size()), ConstVecView(W.data(), W.size()),
          ConstVecView(W.data(), W.size()), ConstVecView(W.data(), W.size()), mol.realAtomCount,
          mol.realAtomElement, mol.firstOrbital, mol.lastSpOrbital, mol.lastOrbital);
    const std::vector<double> expected = contract(G, PT, PS);
    for (size_t k = 0; k < F.size(); ++k) EXPECT_NEAR(F[k], expected[k], SAME_SUMS);
}

// JAB and KAB on random density blocks against the general four-index loops.
TEST(Fock, PairKernelsAgainstGeneralLoops) {
    Random random(17);
    const int n = 8, ia = 5, ja = 1;
    std::vector<double> blockA(16), blockB(16), blockPS(16), w(100);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c <= r; ++c) {
            blockA[4 * r + c] = blockA[4 * c + r] = random();
            blockB[4 * r + c] = blockB[4 * c + r] = random();
        }
    for (double& x : blockPS) x = random();
    for (double& x : w) x = random(0.0, 2.0);
    Tensor G(n);
    for (int ab = 1; ab <= 10; ++ab)
        for (int cd = 1; cd <= 10; ++cd) {
            const auto [a, b] = product(ia, ab);
            const auto [c, d] = product(ja, cd);
            G.setPair(a, b, c, d, w[10 * (ab - 1) + cd - 1]);
        }
    std::vector<double> F(n * (n + 1) / 2, 0.0);
    JAB(ia, ja, ConstVecView(blockA.data(), 16), ConstVecView(blockB.data(), 16),
        ConstVecView(w.data(), 100), PackedView(F.data(), F.size()));
    KAB(ia, ja, ConstVecView(blockPS.data(), 16), ConstVecView(w.data(), 100),
        PackedView(F.data(), F.size()));
    auto density = [&](int i, int j) {  // total density of the two diagonal blocks
        if (i >= ia && j >= ia) return blockA[4 * (i - ia) + (j - ia)];
        if (i < ia && j < ia) return blockB[4 * (i - ja) + (j - ja)];
        return 0.0;
    };
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            double expected = 0.0;
            for (int l = 1; l <= n; ++l)
                for (int s = 1; s <= n; ++s) {
                    expected += density(l, s) * G(i, j, l, s);
                    // Same-spin density between the atoms: PS(n, s), n on A, s on B.
                    if (i >= ia && j < ia && l >= ia && s < ia)
                        expected -= blockPS[4 * (l - ia) + (s - ja)] * G(i, l, j, s);
                }
            EXPECT_NEAR(F[packedIndex(i, j) - 1], expected, SAME_SUMS) << i << "," << j;
        }
}

TEST(Helect, DiagonalSystem) {
    const std::vector<double> H = {-1.0, 0.0, -2.0, 0.0, 0.0, -3.0};
    const std::vector<double> F = {0.5, 0.0, 0.1, 0.0, 0.0, 2.0};
    const std::vector<double> P = {2.0, 0.0, 1.0, 0.0, 0.0, 0.0};
    const double e = HELECT(3, ConstPackedView(P.data(), 6), ConstPackedView(H.data(), 6),
                            ConstPackedView(F.data(), 6));
    EXPECT_DOUBLE_EQ(e, 0.5 * ((-0.5) * 2.0 + (-1.9) * 1.0));
}

// Half the sum over the full square of P (H + F).
TEST(Helect, FullSquare) {
    Random random(23);
    const int n = 6;
    const auto H = randomPacked(random, n), F = randomPacked(random, n), P = randomPacked(random, n);
    double expected = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) expected += 0.5 * at(P, i, j) * (at(H, i, j) + at(F, i, j));
    EXPECT_NEAR(HELECT(n, ConstPackedView(P.data(), P.size()), ConstPackedView(H.data(), H.size()),
                       ConstPackedView(F.data(), F.size())),
                expected, SAME_SUMS);
}

}  // namespace
}  // namespace quorb

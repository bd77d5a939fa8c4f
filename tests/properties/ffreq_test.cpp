// FFREQ2 + FFREQ1, the two-electron response of a perturbed density: for a symmetric density the
// two-electron part of the SCF's Fock matrix (FOCK2 + FOCK1 with both spin densities D/2), a d
// atom, a sparkle and MINDO/3 included; for a non-symmetric density the brute-force contraction
// F(mu, nu) = sum D(l, s) [(mu nu|l s) - 1/2 (mu l|nu s)] over the full integral tensor written
// out here.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "properties/response.hpp"

namespace quorb {
namespace {

// Sums of a few hundred terms of order one in another order: ~100 epsilon x their count.
constexpr double SAME_SUMS = 1.0e-11;

struct AtomOrbitals {
    int element, orbitals;  // 0, 1, 4 or 9 orbitals
};

struct Molecule {
    int N = 0;
    std::vector<double> W;  // two-electron list in pair order
    std::vector<double> G;  // full tensor (mu nu|l s) of the two-centre and s-p one-centre integrals
    double& g(int a, int b, int c, int d) { return G[(((a - 1) * N + (b - 1)) * N + (c - 1)) * N + (d - 1)]; }
    // (ab|cd) and every order of each product and of the two products.
    void set(int a, int b, int c, int d, double x) {
        for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}})
            for (const auto& [r, s] : {std::pair{c, d}, std::pair{d, c}}) {
                g(p, q, r, s) = x;
                g(r, s, p, q) = x;
            }
    }
};

std::mt19937 engine(20240611);
double randomValue(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine); }

void setOneCentreIntegrals() {
    TwoeleRecord& t = TWOELE;
    const struct {
        int el;
        double gss, gsp, gpp, gp2, hsp, gsd, gpd, gdd;
    } table[] = {{1, 12.848, 0, 0, 0, 0, 0, 0, 0},
                 {6, 12.23, 11.47, 11.08, 9.84, 2.43, 0, 0, 0},
                 {8, 15.42, 14.48, 14.52, 12.98, 3.94, 0, 0, 0},
                 {24, 6.2, 5.1, 5.4, 4.6, 0.9, 4.3, 3.9, 7.7}};
    for (const auto& e : table) {
        t.GSS(e.el) = e.gss, t.GSP(e.el) = e.gsp, t.GPP(e.el) = e.gpp, t.GP2(e.el) = e.gp2;
        t.HSP(e.el) = e.hsp, t.GSD(e.el) = e.gsd, t.GPD(e.el) = e.gpd, t.GDD(e.el) = e.gdd;
    }
}

// MOLKST for the atoms; the list and the tensor of random two-centre integrals (NDDO s-p blocks,
// or one value per pair for MINDO/3); the one-centre s-p integrals of each element.
Molecule makeMolecule(const std::vector<AtomOrbitals>& atoms, int method) {
    beginJob(1);
    MOLMEC.methodCode = method;
    EULER.translationCount = 0;
    ISEPS.solventActive = false;
    setOneCentreIntegrals();
    MolkstRecord& mol = MOLKST;
    mol.realAtomCount = static_cast<int>(atoms.size());
    int next = 1;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int m = atoms[ia - 1].orbitals;
        mol.realAtomElement(ia) = atoms[ia - 1].element;
        mol.firstOrbital(ia) = next;
        mol.lastOrbital(ia) = next + m - 1;
        mol.lastSpOrbital(ia) = m == 9 ? next + 3 : next + m - 1;
        next += m;
    }
    mol.systemOrbitalCount = next - 1;
    Molecule M;
    M.N = next - 1;
    M.G.assign(static_cast<size_t>(M.N) * M.N * M.N * M.N, 0.0);
    for (int A = 2; A <= mol.realAtomCount; ++A)
        for (int B = 1; B < A; ++B) {
            if (method == METHOD_MINDO3) {
                const double x = randomValue(0.5, 1.5);
                M.W.push_back(x);
                for (int m = mol.firstOrbital(A); m <= mol.lastOrbital(A); ++m)
                    for (int l = mol.firstOrbital(B); l <= mol.lastOrbital(B); ++l) M.set(m, m, l, l, x);
                continue;
            }
            if (mol.lastSpOrbital(A) < mol.firstOrbital(A) || mol.lastSpOrbital(B) < mol.firstOrbital(B)) continue;
            for (int m = mol.firstOrbital(A); m <= mol.lastSpOrbital(A); ++m)
                for (int n = mol.firstOrbital(A); n <= m; ++n)
                    for (int l = mol.firstOrbital(B); l <= mol.lastSpOrbital(B); ++l)
                        for (int s = mol.firstOrbital(B); s <= l; ++s) {
                            const double x = randomValue(0.0, 2.0);
                            M.W.push_back(x);
                            M.set(m, n, l, s, x);
                        }
        }
    const TwoeleRecord& t = TWOELE;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int s = mol.firstOrbital(ia), lastSp = mol.lastSpOrbital(ia), el = mol.realAtomElement(ia);
        if (mol.lastOrbital(ia) < s) continue;
        M.set(s, s, s, s, t.GSS(el));
        for (int p = s + 1; p <= lastSp; ++p) {
            M.set(s, s, p, p, t.GSP(el));
            M.set(s, p, s, p, t.HSP(el));
            M.set(p, p, p, p, t.GPP(el));
            for (int q = s + 1; q < p; ++q) {
                M.set(p, p, q, q, t.GP2(el));
                M.set(p, q, p, q, 0.5 * (t.GPP(el) - t.GP2(el)));
            }
        }
    }
    return M;
}

// The brute-force contraction with the density's own index order, then the d shells' one-centre
// model (Coulomb terms with the s, p and d populations, self-exchange only), which is no
// contraction of a tensor.
std::vector<double> contract(Molecule& M, const std::vector<double>& D) {
    const int N = M.N;
    const auto d = [&](int a, int b) { return D[(b - 1) * N + (a - 1)]; };
    std::vector<double> F(static_cast<size_t>(N) * N, 0.0);
    for (int m = 1; m <= N; ++m)
        for (int v = 1; v <= N; ++v) {
            double sum = 0.0;
            for (int l = 1; l <= N; ++l)
                for (int s = 1; s <= N; ++s) sum += d(l, s) * (M.g(m, v, l, s) - 0.5 * M.g(m, l, v, s));
            F[(v - 1) * N + (m - 1)] = sum;
        }
    const MolkstRecord& mol = MOLKST;
    const TwoeleRecord& t = TWOELE;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int s = mol.firstOrbital(ia), lastSp = mol.lastSpOrbital(ia), last = mol.lastOrbital(ia);
        if (last == lastSp) continue;
        const int el = mol.realAtomElement(ia);
        double p = 0.0, dPop = 0.0;
        for (int k = s + 1; k <= lastSp; ++k) p += d(k, k);
        for (int k = lastSp + 1; k <= last; ++k) dPop += d(k, k);
        const auto f = [&](int a) -> double& { return F[(a - 1) * N + (a - 1)]; };
        f(s) += dPop * t.GSD(el);
        for (int k = s + 1; k <= lastSp; ++k) f(k) += dPop * t.GPD(el);
        for (int k = lastSp + 1; k <= last; ++k) f(k) += d(s, s) * t.GSD(el) + p * t.GPD(el) + (dPop - 0.5 * d(k, k)) * t.GDD(el);
    }
    return F;
}

std::vector<double> responseOf(Molecule& M, std::vector<double> D) {
    const MolkstRecord& mol = MOLKST;
    const int N = M.N;
    std::vector<double> F(static_cast<size_t>(N) * N, 0.0), half(D.size());
    for (size_t k = 0; k < D.size(); ++k) half[k] = 0.5 * D[k];
    const MatView f(F.data(), N, N), density(D.data(), N, N), spin(half.data(), N, N);
    FFREQ2(f, density, ConstVecView(M.W.data(), static_cast<int>(M.W.size())), mol.realAtomCount, mol.firstOrbital,
           mol.lastSpOrbital, mol.lastOrbital, N);
    FFREQ1(f, density, spin, spin, N);
    return F;
}

std::vector<double> randomSquare(int N, bool symmetric) {
    std::vector<double> D(static_cast<size_t>(N) * N);
    for (int j = 1; j <= N; ++j)
        for (int i = 1; i <= N; ++i) {
            if (symmetric && i < j) continue;
            D[(j - 1) * N + (i - 1)] = randomValue(-0.8, 0.8);
            if (symmetric) D[(i - 1) * N + (j - 1)] = D[(j - 1) * N + (i - 1)];
        }
    return D;
}

// C, a hydrogen, chromium (s, p, d), a sparkle, O, H: every block shape of the list.
const std::vector<AtomOrbitals> NDDO_ATOMS = {{6, 4}, {1, 1}, {24, 9}, {104, 0}, {8, 4}, {1, 1}};
const std::vector<AtomOrbitals> MINDO_ATOMS = {{6, 4}, {1, 1}, {104, 0}, {8, 4}, {1, 1}};

struct Case {
    const char* name;
    const std::vector<AtomOrbitals>* atoms;
    int method;
};
const Case CASES[] = {{"NDDO with a d atom", &NDDO_ATOMS, METHOD_AM1}, {"MINDO/3", &MINDO_ATOMS, METHOD_MINDO3}};

TEST(PerturbedFock, SymmetricDensityGivesTheTwoElectronPartOfTheFockMatrix) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        Molecule M = makeMolecule(*c.atoms, c.method);
        const MolkstRecord& mol = MOLKST;
        const int N = M.N;
        const std::vector<double> D = randomSquare(N, true);
        std::vector<double> PT(N * (N + 1) / 2), PS(PT.size()), fock(PT.size(), 0.0);
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= i; ++j) {
                PT[packedIndex(i, j) - 1] = D[(j - 1) * N + (i - 1)];
                PS[packedIndex(i, j) - 1] = 0.5 * PT[packedIndex(i, j) - 1];
            }
        const ConstVecView W(M.W.data(), static_cast<int>(M.W.size()));
        FOCK2(PackedView(fock.data(), static_cast<int>(fock.size())), ConstPackedView(PT.data(), static_cast<int>(PT.size())),
              ConstPackedView(PS.data(), static_cast<int>(PS.size())), W, W, W, mol.realAtomCount, mol.realAtomElement,
              mol.firstOrbital, mol.lastSpOrbital, mol.lastOrbital);
        FOCK1(PackedView(fock.data(), static_cast<int>(fock.size())), ConstPackedView(PT.data(), static_cast<int>(PT.size())),
              ConstPackedView(PS.data(), static_cast<int>(PS.size())), ConstPackedView(PS.data(), static_cast<int>(PS.size())));
        const std::vector<double> F = responseOf(M, D);
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= N; ++j) {
                SCOPED_TRACE(testing::Message() << "element " << i << "," << j);
                EXPECT_NEAR(F[(j - 1) * N + (i - 1)], fock[packedIndexAny(i, j) - 1], SAME_SUMS);
            }
    }
}

TEST(PerturbedFock, NonSymmetricDensityAgainstTheFullContraction) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        Molecule M = makeMolecule(*c.atoms, c.method);
        const std::vector<double> D = randomSquare(M.N, false);
        const std::vector<double> F = responseOf(M, D);
        const std::vector<double> expected = contract(M, D);
        for (int i = 1; i <= M.N; ++i)
            for (int j = 1; j <= M.N; ++j) {
                SCOPED_TRACE(testing::Message() << "element " << i << "," << j);
                EXPECT_NEAR(F[(j - 1) * M.N + (i - 1)], expected[(j - 1) * M.N + (i - 1)], SAME_SUMS);
            }
    }
}

}  // namespace
}  // namespace quorb

// The transformation of the two-electron integrals to M.O.s against a brute-force transform
// written here: the NDDO tensor over the atomic orbitals built from the SCF's integral list and
// the one-centre integrals of the method, turned by the coefficients one index at a time. Every
// integral of the selection must agree, and so must the count of the nonzero ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "green_fixture.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"

namespace quorb {
namespace {

using greentest::Atom;

// Same arithmetic in another order over at most 10^4 products of integrals of a few eV.
constexpr double TRANSFORM_TOLERANCE = 1e-10;

// A dense tensor (mu nu | lambda sigma) over n orbitals, 1-based.
struct Tensor {
    int n;
    std::vector<double> v;
    explicit Tensor(int size) : n(size), v(static_cast<size_t>(size * size * size * size), 0.0) {}
    double& operator()(int a, int b, int c, int d) {
        return v[static_cast<size_t>((((a - 1) * n + (b - 1)) * n + (c - 1)) * n + (d - 1))];
    }
};

// The NDDO tensor over the atomic orbitals: one-centre integrals by the rules of an s-p atom,
// two-centre integrals of one-centre distributions from the integral list (the later atom's
// pair outer, pairs packed over the atom's orbitals), everything else zero.
Tensor atomicTensor() {
    const MolkstRecord& mol = MOLKST;
    const TwoeleRecord& t = TWOELE;
    const int n = mol.systemOrbitalCount;
    Tensor T(n);
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int f = mol.firstOrbital(ia), l = mol.lastOrbital(ia), el = mol.realAtomElement(ia);
        const auto local = [&](int a, int b, int c, int d) -> double& { return T(f + a, f + b, f + c, f + d); };
        local(0, 0, 0, 0) = t.GSS(el);
        if (l == f) continue;
        for (int p = 1; p <= 3; ++p) {
            local(0, 0, p, p) = local(p, p, 0, 0) = t.GSP(el);
            local(p, p, p, p) = t.GPP(el);
            local(0, p, 0, p) = local(0, p, p, 0) = local(p, 0, 0, p) = local(p, 0, p, 0) = t.HSP(el);
            for (int q = 1; q <= 3; ++q) {
                if (q == p) continue;
                local(p, p, q, q) = t.GP2(el);
                local(p, q, p, q) = local(p, q, q, p) = 0.5 * (t.GPP(el) - t.GP2(el));
            }
        }
    }
    const bool mindo = MOLMEC.methodCode == METHOD_MINDO3;
    int position = 0;
    for (int ia = 2; ia <= mol.realAtomCount; ++ia)
        for (int ja = 1; ja < ia; ++ja) {
            const int fi = mol.firstOrbital(ia), li = mol.lastOrbital(ia);
            const int fj = mol.firstOrbital(ja), lj = mol.lastOrbital(ja);
            const int pairsJ = (lj - fj + 1) * (lj - fj + 2) / 2;
            if (mindo) {
                const double g = WMATRX.twoElectronIntegrals(++position);
                for (int m = fi; m <= li; ++m)
                    for (int s = fj; s <= lj; ++s) T(m, m, s, s) = T(s, s, m, m) = g;
                continue;
            }
            for (int m = fi; m <= li; ++m)
                for (int u = fi; u <= li; ++u)
                    for (int r = fj; r <= lj; ++r)
                        for (int s = fj; s <= lj; ++s) {
                            const int a = packedIndexAny(m - fi + 1, u - fi + 1);
                            const int b = packedIndexAny(r - fj + 1, s - fj + 1);
                            const double x = WMATRX.twoElectronIntegrals(position + (a - 1) * pairsJ + b);
                            T(m, u, r, s) = x;
                            T(r, s, m, u) = x;
                        }
            position += (li - fi + 1) * (li - fi + 2) / 2 * pairsJ;
        }
    return T;
}

// (ij|kl) over M.O.s, one index turned at a time.
Tensor transformed(Tensor T) {
    const int n = T.n;
    const ConstMatView C = VECTOR.alphaVectors(n);
    for (int slot = 0; slot < 4; ++slot) {
        Tensor next(n);
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int c = 1; c <= n; ++c)
                    for (int d = 1; d <= n; ++d) {
                        double sum = 0.0;
                        for (int mu = 1; mu <= n; ++mu) sum += C(mu, a) * T(b, c, d, mu);
                        // The last index, turned, becomes the first: four turns restore the order.
                        next(a, b, c, d) = sum;
                    }
        T = next;
    }
    return T;
}

struct Case {
    const char* name;
    std::vector<Atom> atoms;
    const char* method;
};

TEST(GreenTransformation, MatchesTheBruteForceTransformOfTheAtomicTensor) {
    const Case cases[] = {
        {"water MNDO", greentest::water(), ""},          {"water AM1", greentest::water(), "AM1"},
        {"water PM3", greentest::water(), "PM3"},        {"water MINDO/3", greentest::water(), "MINDO"},
        {"ammonia MNDO", greentest::ammonia(), ""},      {"ammonia AM1", greentest::ammonia(), "AM1"},
        {"ammonia PM3", greentest::ammonia(), "PM3"},    {"formaldehyde MNDO", greentest::formaldehyde(), ""},
        {"formaldehyde AM1", greentest::formaldehyde(), "AM1"},
        {"formaldehyde PM3", greentest::formaldehyde(), "PM3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        greentest::scf(c.atoms, c.method);
        const int n = MOLKST.systemOrbitalCount;
        fillGreenIndexTables();
        setGreenSizes();
        GreenOptions options;  // an empty first line: every M.O. of these molecules
        INSYMC(options);
        ASSERT_EQ(CIPARM.greenOccupiedCount + CIPARM.greenVirtualCount, n);

        const int count = DOD1.moIntegralCount, L = DOD1.integralWorkSize, P = DOD1.atomPairCount;
        FmcomRecord& work = FMCOM;
        VecView G = work.moIntegralList(count);
        for (int k = 1; k <= count; ++k) G(k) = 0.0;
        VecView W = work.pairIntegralMatrix(count, L);
        WORDER(W, L, 0);
        MOINT(VECTOR.alphaVectors(n), G, W, work.pairVector(count, L, P, 1), work.pairVector(count, L, P, 2), n, n, L,
              P, count);

        Tensor mo = transformed(atomicTensor());
        int nonzero = 0;
        double worst = 0.0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j)
                for (int k = 1; k <= i; ++k)
                    for (int l = 1; l <= (k == i ? j : k); ++l) {
                        double expected = mo(i, j, k, l);
                        if (std::abs(expected) >= 1e-8)
                            ++nonzero;
                        else
                            expected = 0.0;
                        worst = std::max(worst, std::abs(greenIntegral(G, i, j, k, l) - expected));
                    }
        EXPECT_LT(worst, TRANSFORM_TOLERANCE);
        EXPECT_EQ(DAVI.storedIntegralCount, nonzero);
    }
}

}  // namespace
}  // namespace quorb

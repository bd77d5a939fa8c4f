// The hyperpolarisability routines: the traces against brute-force sums, the iterative and the
// non-iterative beta of each process against each other, beta = 0 for centrosymmetric molecules,
// the static limits of the four gamma processes, the dispersion of beta and gamma (for small w
// every process follows X(w) = X(0) (1 + A wL^2) with one A and wL^2 the sum of the squared
// frequencies of the process), their listings and the refusal at resonance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/scf.hpp"
#include "response_fixture.hpp"

namespace quorb::test {
namespace {

// Sums of products in another order: ~100 epsilon x their count.
constexpr double SAME_SUMS = 1.0E-12;
// Two routes to the same tensor at the tests' thresholds (1E-11): far below 1E-4 relative.
constexpr double SAME_TENSOR = 1.0E-4;
// beta of a centrosymmetric molecule vanishes; what is left is rounding, in atomic units.
constexpr double VANISHING = 1.0E-3;
// The dispersion law holds to order w^2; at 0.25 eV the w^4 terms move the ratios by ~1-2 %.
constexpr double DISPERSION_RATIO = 0.025;

std::vector<Atom> benzene() {
    std::vector<Atom> atoms;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 6; ++k) atoms.push_back({6, 1.39 * std::cos(k * pi / 3), 1.39 * std::sin(k * pi / 3), 0.0});
    for (int k = 0; k < 6; ++k) atoms.push_back({1, 2.47 * std::cos(k * pi / 3), 2.47 * std::sin(k * pi / 3), 0.0});
    return atoms;
}

// ---- Traces ----
struct Square {
    int N;
    std::vector<double> v;
    double operator()(int i, int j) const { return v[(j - 1) * N + (i - 1)]; }
    MatView view() { return MatView(v.data(), N, N); }
};

Square randomSquare(std::mt19937& engine, int N) {
    Square s{N, std::vector<double>(N * N)};
    for (double& x : s.v) x = std::uniform_real_distribution<double>(-1.0, 1.0)(engine);
    return s;
}

TEST(Traces, RangesAndIndexOrdersAgainstTripleSums) {
    std::mt19937 engine(7);
    const int N = 7;
    Square A = randomSquare(engine, N), B = randomSquare(engine, N), C = randomSquare(engine, N);
    using Term = std::function<double(int e, int m, int k)>;
    const struct {
        const char* name;
        double (*trace)(ConstMatView, ConstMatView, ConstMatView, int, int, int);
        Term term;
    } cases[] = {
        {"TRUDGU", TRUDGU, [&](int e, int m, int k) { return A(m, e) * B(m, k) * C(k, e); }},
        {"TRUGDU", TRUGDU, [&](int e, int m, int k) { return A(e, m) * B(k, m) * C(k, e); }},
        {"TRUGUD", TRUGUD, [&](int e, int m, int k) { return A(e, m) * B(m, k) * C(e, k); }},
        {"TRSUB", TRSUB, [&](int e, int m, int k) { return A(e, m) * B(m, k) * C(k, e); }},
    };
    for (const auto& c : cases)
        for (const auto& [p, q] : {std::pair{3, N}, std::pair{N, 3}, std::pair{N, N}}) {
            SCOPED_TRACE(testing::Message() << c.name << " p " << p << " q " << q);
            double expected = 0.0;
            for (int e = 1; e <= p; ++e)
                for (int m = 1; m <= q; ++m)
                    for (int k = 1; k <= q; ++k) expected += 2.0 * c.term(e, m, k);
            EXPECT_NEAR(c.trace(A.view(), B.view(), C.view(), p, q, N), expected, SAME_SUMS);
        }
}

TEST(Traces, EqualInputFieldsGiveTheSameBetaByBothCombinations) {
    std::mt19937 engine(11);
    const int N = 6, o = 2;
    Square U = randomSquare(engine, N), G = randomSquare(engine, N), U2 = randomSquare(engine, N),
           G2 = randomSquare(engine, N);
    double byPairs = 0.0, byCommon = 0.0;
    BETALL(U2.view(), G2.view(), U.view(), G.view(), U.view(), G.view(), o, N, byPairs);
    BETCOM(U.view(), G.view(), U2.view(), G2.view(), o, N, byCommon);
    EXPECT_NEAR(byCommon, byPairs, SAME_SUMS * std::abs(byPairs) + SAME_SUMS);
}

// ---- Tensors of whole molecules ----
using Tensor = std::vector<double>;  // beta(L, I, J) at 9 (L - 1) + 3 (I - 1) + J - 1

Tensor tensorOf(double (*component)(int, int, int)) {
    Tensor t;
    for (int L = 1; L <= 3; ++L)
        for (int I = 1; I <= 3; ++I)
            for (int J = 1; J <= 3; ++J) t.push_back(component(L, I, J));
    return t;
}

void expectSameTensor(const Tensor& a, const Tensor& b) {
    double scale = 0.0;
    for (double x : b) scale = std::max(scale, std::abs(x));
    for (size_t k = 0; k < a.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "component " << k / 9 + 1 << (k / 3) % 3 + 1 << k % 3 + 1);
        EXPECT_NEAR(a[k], b[k], SAME_TENSOR * scale);
    }
}

// The first-order responses every beta routine of the photon energy w reads.
void firstOrderAt(double w, double ATOL = TIGHT_ATOL, int MAXITA = MANY_ITERATIONS) {
    ASSERT_TRUE(alphaAt(0, 0.0, ATOL, MAXITA));
    ASSERT_TRUE(alphaAt(1, w, ATOL, MAXITA));
    ASSERT_TRUE(alphaAt(2, 2.0 * w, ATOL, MAXITA));
}

struct Molecule {
    const char* name;
    std::vector<Atom> atoms;
    const char* method;
};

TEST(Hyperpolarisability, IterativeAndNonIterativeBetaAgree) {
    ScopedWorkFolder folder("beta-agree");
    const Molecule molecules[] = {{"water MNDO", water(), "MNDO"},
                                  {"formaldehyde AM1", formaldehyde(), "AM1"},
                                  {"hydrogen cyanide MINDO/3", hydrogenCyanide(), "MINDO"}};
    for (const Molecule& mo : molecules) {
        setUpResponse(mo.atoms, mo.method);
        for (const double w : {0.0, 0.25, 0.5}) {
            SCOPED_TRACE(testing::Message() << mo.name << " at " << w << " eV");
            firstOrderAt(w);
            nonIterativeBeta(NONBET, w);
            const Tensor secondHarmonic = tensorOf(lastNonIterativeBeta);
            ASSERT_TRUE(iterativeBeta(false, 1, w));
            expectSameTensor(tensorOf(lastIterativeBeta), secondHarmonic);
            if (w == 0.0) {
                ASSERT_TRUE(iterativeBeta(false, 0, 0.0));
                expectSameTensor(tensorOf(lastIterativeBeta), secondHarmonic);
            }
            nonIterativeBeta(NONOPE, w);
            ASSERT_TRUE(iterativeBeta(true, 2, w));
            expectSameTensor(tensorOf(lastIterativeBeta), tensorOf(lastNonIterativeBeta));
            nonIterativeBeta(NONOR, w);
            ASSERT_TRUE(iterativeBeta(true, 3, w));
            expectSameTensor(tensorOf(lastIterativeBeta), tensorOf(lastNonIterativeBeta));
        }
    }
}

// The iterations keep the symmetry at every step, so a few of them will do.
TEST(Hyperpolarisability, CentrosymmetricMoleculesHaveNoBeta) {
    ScopedWorkFolder folder("beta-centrosymmetric");
    constexpr double LOOSE = 1.0E-6;
    constexpr int FEW = 3;
    const Molecule molecules[] = {{"ethylene", ethylene(), "MNDO"}, {"benzene", benzene(), "PM3"}};
    for (const Molecule& mo : molecules) {
        setUpResponse(mo.atoms, mo.method);
        for (const double w : {0.0, 0.25, 0.5}) {
            firstOrderAt(w, LOOSE, FEW);
            const struct {
                const char* name;
                std::function<void()> run;
                double (*component)(int, int, int);
            } routines[] = {
                {"BETAF static", [] { ASSERT_TRUE(iterativeBeta(false, 0, 0.0, LOOSE, FEW)); }, lastIterativeBeta},
                {"BETAF", [w] { ASSERT_TRUE(iterativeBeta(false, 1, w, LOOSE, FEW)); }, lastIterativeBeta},
                {"BEOPOR Pockels", [w] { ASSERT_TRUE(iterativeBeta(true, 2, w, LOOSE, FEW)); }, lastIterativeBeta},
                {"BEOPOR rectification", [w] { ASSERT_TRUE(iterativeBeta(true, 3, w, LOOSE, FEW)); }, lastIterativeBeta},
                {"NONBET", [w] { nonIterativeBeta(NONBET, w); }, lastNonIterativeBeta},
                {"NONOPE", [w] { nonIterativeBeta(NONOPE, w); }, lastNonIterativeBeta},
                {"NONOR", [w] { nonIterativeBeta(NONOR, w); }, lastNonIterativeBeta},
            };
            for (const auto& r : routines) {
                SCOPED_TRACE(testing::Message() << mo.name << " " << r.name << " at " << w << " eV");
                r.run();
                for (const double b : tensorOf(r.component)) EXPECT_LT(std::abs(b), VANISHING);
            }
        }
    }
}

// The four gamma routines at w = 0 read static responses only: every component is the static
// gamma of its indices, which is symmetric in all four.
TEST(Hyperpolarisability, GammaProcessesMeetAtZeroFrequency) {
    ScopedWorkFolder folder("gamma-static");
    setUpResponse(formaldehyde(), "PM3");
    firstOrderAt(0.0);
    ASSERT_TRUE(alphaAt(3, 0.0));
    ASSERT_TRUE(iterativeBeta(false, 0, 0.0));
    ASSERT_TRUE(iterativeBeta(false, 1, 0.0));
    ASSERT_TRUE(iterativeBeta(true, 2, 0.0));
    ASSERT_TRUE(iterativeBeta(true, 3, 0.0));
    gammaRoutine(NGAMTG, 0.0);
    double staticGamma[4][4];  // gamma(i, i, j, j)
    double scale = 0.0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            staticGamma[i][j] = lastGamma(i, i, j, j);
            scale = std::max(scale, std::abs(staticGamma[i][j]));
        }
    const struct {
        const char* name;
        void (*routine)(int, MatView, MatView, MatView, MatView, MatView, MatView, MatView, MatView, MatView);
    } routines[] = {{"NGEFIS", NGEFIS}, {"NGIDRI", NGIDRI}, {"NGOKE", NGOKE}};
    // The weighted average of static components: 3 x the sum of all gamma(i, i, j, j) / 15.
    double isotropic = 0.0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) isotropic += 3.0 * staticGamma[i][j];
    for (const auto& r : routines) {
        SCOPED_TRACE(r.name);
        gammaRoutine(r.routine, 0.0);
        int computed = 0;
        for (int L = 1; L <= 3; ++L)
            for (int K = 1; K <= 3; ++K)
                for (int I = 1; I <= 3; ++I)
                    for (int J = 1; J <= 3; ++J) {
                        const double g = lastGamma(L, K, I, J);
                        if (g == 0.0) continue;
                        ++computed;
                        // The static gamma of two pairs of equal indices.
                        int n[4] = {0, 0, 0, 0};
                        ++n[L], ++n[K], ++n[I], ++n[J];
                        int a = 0, b = 0;
                        for (int d = 1; d <= 3; ++d)
                            for (int c = 0; c < n[d]; c += 2) (a == 0 ? a : b) = d;
                        if (b == 0) b = a;
                        EXPECT_NEAR(g, staticGamma[a][b], SAME_TENSOR * scale) << L << K << I << J;
                    }
        EXPECT_EQ(computed, 15);
        EXPECT_NEAR(lastAverageGamma(), isotropic / 15.0, SAME_TENSOR * scale);
    }
}

double vectorAverage(double (*component)(int, int, int), int d) {
    double sum = 0.0;
    for (int j = 1; j <= 3; ++j) sum += component(d, j, j) + component(j, d, j) + component(j, j, d);
    return sum / 5.0;
}

// Small-w dispersion: beta wL^2 = 6 w^2 (SHG), 2 w^2 (Pockels, rectification); gamma 12 w^2
// (THG), 6 w^2 (dc-EFISHG), 4 w^2 (IDRI), 2 w^2 (Kerr).
TEST(Hyperpolarisability, DispersionIsCommonToAllProcesses) {
    ScopedWorkFolder folder("dispersion");
    const Molecule molecules[] = {{"water MNDO", water(), "MNDO"},
                                  {"formaldehyde PM3", formaldehyde(), "PM3"},
                                  {"hydrogen cyanide AM1", hydrogenCyanide(), "AM1"}};
    const double w = 0.25;
    for (const Molecule& mo : molecules) {
        SCOPED_TRACE(mo.name);
        setUpResponse(mo.atoms, mo.method);
        // Static beta and gamma.
        ASSERT_TRUE(alphaAt(0, 0.0));
        ASSERT_TRUE(alphaAt(1, 0.0));
        ASSERT_TRUE(alphaAt(3, 0.0));
        ASSERT_TRUE(iterativeBeta(false, 0, 0.0));
        // The largest component of the vector part.
        int d = 1;
        for (int c = 2; c <= 3; ++c)
            if (std::abs(vectorAverage(lastIterativeBeta, c)) > std::abs(vectorAverage(lastIterativeBeta, d))) d = c;
        const double beta0 = vectorAverage(lastIterativeBeta, d);
        ASSERT_TRUE(iterativeBeta(false, 1, 0.0));
        gammaRoutine(NGAMTG, 0.0);
        const double gamma0 = lastAverageGamma();
        // Every process at w.
        ASSERT_TRUE(alphaAt(1, w));
        ASSERT_TRUE(alphaAt(2, 2.0 * w));
        ASSERT_TRUE(alphaAt(3, 3.0 * w));
        ASSERT_TRUE(iterativeBeta(false, 1, w));
        const double secondHarmonic = vectorAverage(lastIterativeBeta, d) - beta0;
        gammaRoutine(NGAMTG, w);
        const double thirdHarmonic = lastAverageGamma() - gamma0;
        ASSERT_TRUE(iterativeBeta(true, 2, w));
        const double pockels = vectorAverage(lastIterativeBeta, d) - beta0;
        gammaRoutine(NGEFIS, w);
        const double efishg = lastAverageGamma() - gamma0;
        gammaRoutine(NGOKE, w);
        const double kerr = lastAverageGamma() - gamma0;
        ASSERT_TRUE(iterativeBeta(true, 3, w));
        const double rectification = vectorAverage(lastIterativeBeta, d) - beta0;
        gammaRoutine(NGIDRI, w);
        const double idri = lastAverageGamma() - gamma0;

        EXPECT_NEAR(secondHarmonic / pockels, 3.0, 3.0 * DISPERSION_RATIO);
        EXPECT_NEAR(rectification / pockels, 1.0, DISPERSION_RATIO);
        EXPECT_NEAR(thirdHarmonic / kerr, 6.0, 6.0 * DISPERSION_RATIO);
        EXPECT_NEAR(efishg / kerr, 3.0, 3.0 * DISPERSION_RATIO);
        EXPECT_NEAR(idri / kerr, 2.0, 2.0 * DISPERSION_RATIO);
    }
}

int linesStartingWith(const std::string& start) {
    const auto& lines = listingLines();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// What each routine prints: BETAF 18 components, BEOPOR 27, the non-iterative ones nine lines
// of three; with MAXITU 1 one update of U2 per pair.
TEST(Hyperpolarisability, ListingsOfTheRoutines) {
    ScopedWorkFolder folder("beta-lines");
    setUpResponse(water(), "MNDO");
    firstOrderAt(0.25);
    Matrices m(13);
    const struct {
        const char* name;
        std::function<void()> run;
        const char* heading;
        const char* component;
        int count;
        bool iterative;
    } cases[] = {
        {"BETAF", [&] { ASSERT_TRUE(BETAF(1, 1, 0.0, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11), m(12), m(13))); },
         " +++++ BETA (SECOND HARMONIC GENERATION) AT       0.25000 EV.", "      BETA(", 18, true},
        {"BEOPOR", [&] { ASSERT_TRUE(BEOPOR(2, 1, 0.0, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11), m(12), m(13))); },
         " +++++ BETA (ELECTROOPTIC POCKELS EFFECT) AT         0.25000 EV.", "      BETA(", 27, true},
        {"NONBET", [] { nonIterativeBeta(NONBET, 0.25); }, " BETA (SECOND HARMONIC GENERATION)", "  B", 9, false},
        {"NONOPE", [] { nonIterativeBeta(NONOPE, 0.25); }, "   BETA (ELECTOPTIC POCKELS EFFECT) ", "  B", 9, false},
        {"NONOR", [] { nonIterativeBeta(NONOR, 0.25); }, " BETA (OPTICAL RECTIFICATION) ", "  B", 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listing().openMemory();
        OMVAL.photonEnergy = 0.25;
        c.run();
        EXPECT_TRUE(listedExactly(c.heading));
        EXPECT_EQ(linesStartingWith(c.component), c.count);
        if (c.iterative) {
            EXPECT_EQ(linesStartingWith(" CONVERGED IN   1 ITERATIONS"), c.count / 3);
        }
    }
    // The non-iterative lines: "  BXXX  " value "  BYXX " value "  BZXX " value.
    const std::string& first = *std::find_if(listingLines().begin(), listingLines().end(),
                                             [](const std::string& l) { return l.rfind("  BXXX  ", 0) == 0; });
    EXPECT_EQ(first.size(), 8u + 15 + 7 + 15 + 7 + 15);
    EXPECT_EQ(first.substr(23, 7), "  BYXX ");
    EXPECT_EQ(first.substr(45, 7), "  BZXX ");
}

// A second-order frequency at an excitation energy: message, no division, no records.
TEST(Hyperpolarisability, SecondOrderResonanceIsRefused) {
    ScopedWorkFolder folder("beta-resonance");
    setUpResponse({{1, 0.0, 0.0, 0.0}, {1, 0.74, 0.0, 0.0}}, "MNDO");
    const double D = VECTOR.alphaEnergies(2) - VECTOR.alphaEnergies(1);
    ASSERT_TRUE(alphaAt(1, 0.5 * D));
    listing().openMemory();
    EXPECT_FALSE(iterativeBeta(false, 1, 0.5 * D));  // w' = 2w = D
    EXPECT_TRUE(listedWithin(" EV MEETS AN EXCITATION ENERGY OF THE MOLECULE"));
    EXPECT_EQ(IODAF.dafStart(50), -1);
}

}  // namespace
}  // namespace quorb::test

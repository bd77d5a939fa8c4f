// MULLIK and the graphics file on converged SCFs of small molecules: the gross populations add up
// to the electrons of the occupied levels (the trace of P S, S^-1/2 orthonormal orbitals), the
// overlaps are those from which the core Hamiltonian's resonance integrals were made, symmetry
// fixes the populations of out-of-plane p orbitals, one atom keeps its density, and the graphics
// file reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis_fixture.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/partab.hpp"
#include "electronic/scf_fixture.hpp"
#include "geometry/geometry.hpp"
#include "optimize/gradient_fixture.hpp"
#include "results/analyses.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

using namespace analysistest;

// Same arithmetic in another order (sums of a few dozen terms of order 1).
constexpr double ROUNDING = 1e-10;

// MULLIK on copies of the SCF's orbitals and core Hamiltonian.
struct Mulliken {
    std::vector<double> C, H, W, Z, S;
    int N = 0;
    void run() {
        N = MOLKST.systemOrbitalCount;
        const ConstMatView c = VECTOR.alphaVectors(N);
        C.assign(static_cast<size_t>(N * N), 0.0);
        for (int j = 1; j <= N; ++j)
            for (int i = 1; i <= N; ++i) C[static_cast<size_t>((j - 1) * N + i - 1)] = c(i, j);
        H.assign(HMATRX.coreHamiltonian.data, HMATRX.coreHamiltonian.data + N * (N + 1) / 2);
        W.assign(static_cast<size_t>(N * N), 0.0);
        Z.assign(static_cast<size_t>(N * N), 0.0);
        S.assign(static_cast<size_t>(N * (N + 1) / 2), 0.0);
        MULLIK(MatView(C.data(), N, N), PackedView(H.data(), static_cast<int>(H.size())), MatView(W.data(), N, N), N,
               MatView(Z.data(), N, N), PackedView(S.data(), static_cast<int>(S.size())));
    }
    // The population matrix left in C, packed.
    double Q(int i, int j) const { return C[static_cast<size_t>(packedIndexAny(i, j) - 1)]; }
    double overlap(int i, int j) const { return S[static_cast<size_t>(packedIndexAny(i, j) - 1)]; }
    double grossSum() const {
        double sum = 0.0;
        for (int i = 1; i <= N; ++i) sum += Q(i, i);
        return sum;
    }
};

// 2 x doubly occupied + occupancy x partly filled levels, counted by hand for each molecule.
TEST(MullikPopulations, GrossPopulationsAddUpToTheElectrons) {
    struct Case {
        const char* name;
        std::vector<test::Atom> atoms;
        const char* keywords;
        double electrons;
    };
    const std::vector<Case> cases = {
        {"water", water(), "MULLIK", 8.0},
        {"formaldehyde", formaldehyde(), "MULLIK", 12.0},
        {"ethylene", test::ethylene(), "MULLIK AM1", 12.0},
        {"methyl, half-electron doublet", methyl(), "MULLIK", 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scf(c.atoms, c.keywords);
        Mulliken m;
        m.run();
        EXPECT_NEAR(m.grossSum(), c.electrons, ROUNDING);
    }
}

// The resonance integral between atoms is S times the pair's resonance factor: half the sum of
// the two orbitals' betas in MNDO, AM1 and PM3, the pair beta times the sum of the two valence
// ionisation potentials in MINDO/3. So H / factor is the overlap the core Hamiltonian used.
TEST(MullikOverlaps, AreTheOverlapsOfTheResonanceIntegrals) {
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        SCOPED_TRACE(method);
        scf(formaldehyde(), std::string("MULLIK ") + method);
        const MolkstRecord& mol = MOLKST;
        const bool mindo = MOLMEC.methodCode == METHOD_MINDO3;
        Mulliken m;
        m.run();
        int checked = 0;
        for (int A = 2; A <= mol.realAtomCount; ++A)
            for (int B = 1; B < A; ++B) {
                const int a = mol.realAtomElement(A), b = mol.realAtomElement(B);
                for (int k = mol.firstOrbital(A); k <= mol.lastOrbital(A); ++k)
                    for (int l = mol.firstOrbital(B); l <= mol.lastOrbital(B); ++l) {
                        const bool sk = k == mol.firstOrbital(A), sl = l == mol.firstOrbital(B);
                        double factor;
                        if (mindo) {
                            const int pair = packedIndex(std::max(a, b), std::min(a, b));
                            factor = BETA3.pairBeta(pair) * ((sk ? VSIPS.ionizationS(a) : VSIPS.ionizationP(a)) +
                                                             (sl ? VSIPS.ionizationS(b) : VSIPS.ionizationP(b)));
                        } else {
                            factor = 0.5 * ((sk ? BETAS.BETAS(a) : BETAS.BETAP(a)) + (sl ? BETAS.BETAS(b) : BETAS.BETAP(b)));
                        }
                        EXPECT_NEAR(m.overlap(k, l) * factor, HMATRX.coreHamiltonian(packedIndex(k, l)), ROUNDING);
                        ++checked;
                    }
            }
        EXPECT_EQ(checked, 4 * 4 + 2 * 4 * 2 + 1);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(m.overlap(k, k), 1.0);
        EXPECT_EQ(m.overlap(2, 1), 0.0);  // one atom's own orbitals are orthogonal
    }
}

// A polymer (a cell of polyoxymethylene, one unit): the overlaps are summed over the images of
// every atom in the cells -1, 0, +1, its own images included, here added up image by image with
// the cell ranges cleared; the gross populations still add up to the electrons of the cell.
TEST(MullikOverlaps, PolymerSumsTheImages) {
    gradtest::polymerJob(gradtest::polyoxymethyleneCell(), "MULLIK 1SCF NOINTER");
    gradtest::heatAt(gradtest::variables());
    const MolkstRecord& mol = MOLKST;
    ASSERT_EQ(EULER.translationCount, 1);
    Mulliken m;
    m.run();
    EXPECT_NEAR(m.grossSum(), 12.0, ROUNDING);
    Mat<double, 3, MAX_ATOMS> xyz;
    Mat<double, 3, MAX_ATOMS> geometry = GEOM.geometry;
    GMETRY(geometry, xyz);
    const UcellRecord ranges = UCELL;
    UCELL = UcellRecord{};
    Mat<double, 9, 9> block;
    for (int A = 1; A <= mol.realAtomCount; ++A)
        for (int B = 1; B <= A; ++B) {
            std::vector<double> sum(81, 0.0);
            for (int c = -1; c <= 1; ++c) {
                double image[3];
                for (int k = 1; k <= 3; ++k) image[k - 1] = xyz(k, B) + c * EULER.translationVector(k, 1);
                pairOverlaps(mol.realAtomElement(A), mol.realAtomElement(B), ConstVecView(xyz.column(A), 3),
                             ConstVecView(image, 3), block);
                for (int l = 1; l <= 9; ++l)
                    for (int k = 1; k <= 9; ++k) sum[(l - 1) * 9 + k - 1] += block(k, l);
            }
            for (int k = mol.firstOrbital(A); k <= mol.lastOrbital(A); ++k)
                for (int l = mol.firstOrbital(B); l <= mol.lastOrbital(B) && l <= k; ++l) {
                    const double expected = sum[(l - mol.firstOrbital(B)) * 9 + k - mol.firstOrbital(A)] + (k == l ? 1.0 : 0.0);
                    EXPECT_NEAR(m.overlap(k, l), expected, ROUNDING) << k << "," << l;
                }
        }
    UCELL = ranges;
}

// With an atom of d orbitals the resonance integral is -2 sqrt(b_k b_l) S, b half the orbital's
// beta (BETAD for d orbitals): the overlaps of the d orbitals are those of that rule too.
TEST(MullikOverlaps, DOrbitalAtomFollowsTheGeometricMeanRule) {
    scf({{24, 0, 0, 0}, {8, 1.6, 0, 0}, {8, -0.8, 0, 1.3}}, "MULLIK");
    const MolkstRecord& mol = MOLKST;
    ASSERT_EQ(mol.lastOrbital(1), 9);
    Mulliken m;
    m.run();
    const auto beta = [](int el, int position) {
        return 0.5 * (position == 1 ? BETAS.BETAS(el) : position <= 4 ? BETAS.BETAP(el) : BETAS.BETAD(el));
    };
    for (int k = 1; k <= 9; ++k)
        for (int l = mol.firstOrbital(2); l <= mol.lastOrbital(2); ++l) {
            const double factor = -2.0 * std::sqrt(beta(24, k) * beta(8, l - mol.firstOrbital(2) + 1));
            EXPECT_NEAR(m.overlap(l, k) * factor, HMATRX.coreHamiltonian(packedIndex(l, k)), ROUNDING);
        }
    EXPECT_GT(std::abs(m.overlap(10, 5)) + std::abs(m.overlap(10, 7)), 0.01);  // d orbitals overlap
    EXPECT_NEAR(m.grossSum(), 2.0 * mol.doublyOccupiedLevels, ROUNDING);
}

// A capped bond acts on its partner within 1.8 Angstrom only, so the resonance integrals with the
// other atoms vanish, while the overlaps do not.
TEST(MullikOverlaps, CappedBondKeepsItsOverlapsBeyondTheResonanceCutOff) {
    // C-Cb 1.7 Angstrom, C-H 1.09 Angstrom, Cb-H 2.3 Angstrom.
    scf({{6, 0, 0, 0}, {102, 1.7, 0, 0}, {1, -0.363, 1.028, 0}, {1, -0.363, -0.514, 0.890}, {1, -0.363, -0.514, -0.890}},
        "MULLIK");
    Mulliken m;
    m.run();
    const int cap = MOLKST.firstOrbital(2), hydrogen = MOLKST.firstOrbital(3);
    // Within the cut-off the rule of the other atoms holds.
    const double factor = 0.5 * (BETAS.BETAS(102) + BETAS.BETAS(6));
    EXPECT_NEAR(m.overlap(cap, 1) * factor / HMATRX.coreHamiltonian(packedIndex(cap, 1)), 1.0, ROUNDING);
    // Beyond it: no resonance, the overlap of the integral code (about 2.0 Angstrom apart).
    EXPECT_EQ(HMATRX.coreHamiltonian(packedIndex(hydrogen, cap)), 0.0);
    EXPECT_GT(std::abs(m.overlap(hydrogen, cap)), 0.01);
    EXPECT_NEAR(m.overlap(hydrogen, cap), overlapBetween(hydrogen, cap), ROUNDING);
    EXPECT_NEAR(m.grossSum(), 8.0, ROUNDING);
}

// Water in the xy plane: O pz is a molecular orbital of its own (no overlap with the others), so
// it keeps both electrons and shares none with the hydrogens.
TEST(MullikPopulations, OutOfPlaneOxygenOrbitalOfWaterHoldsTwoElectrons) {
    scf(water(), "MULLIK");
    Mulliken m;
    m.run();
    const int pz = 4;
    EXPECT_NEAR(m.Q(pz, pz), 2.0, ROUNDING);
    EXPECT_NEAR(m.Q(5, pz), 0.0, ROUNDING);
    EXPECT_NEAR(m.Q(6, pz), 0.0, ROUNDING);
}

// Ethylene at its D2h geometry in the xy plane: the pi orbital, occupied once, is spread evenly
// over the two carbon pz orbitals, so each holds one electron.
TEST(MullikPopulations, EthylenePiOrbitalsHoldOneElectronEach) {
    for (const char* method : {"MNDO", "PM3"}) {
        SCOPED_TRACE(method);
        scf(test::ethylene(), std::string("MULLIK ") + method);
        Mulliken m;
        m.run();
        EXPECT_NEAR(m.Q(4, 4), 1.0, ROUNDING);
        EXPECT_NEAR(m.Q(8, 8), 1.0, ROUNDING);
    }
}

// One atom: S and S^-1/2 are unit matrices and the gross populations are the diagonal of the
// density of the orbitals given (2 c^2 for the doubly occupied, 1 c^2 for the partly filled one).
TEST(MullikPopulations, OneAtomKeepsTheDensityDiagonal) {
    scftest::newJob(" MULLIK");
    listing().openMemory();
    MOLKST = MolkstRecord{};
    MOLKST.realAtomCount = 1;
    MOLKST.realAtomElement(1) = 6;
    MOLKST.firstOrbital(1) = 1;
    MOLKST.lastSpOrbital(1) = MOLKST.lastOrbital(1) = 4;
    MOLKST.systemOrbitalCount = 4;
    MOLKST.doublyOccupiedLevels = 1;
    MOLKST.filledPlusPartlyFilledLevels = 2;
    MOLKST.partlyFilledOccupancy = 1.0;
    GEOKST = GeokstRecord{};
    GEOKST.atomCount = 1;
    GEOKST.atomElement(1) = 6;
    GEOKST.bondPartner(1) = 99;
    GEOM = GeomRecord{};
    EULER = EulerRecord{};
    scftest::Random random(29);
    const std::vector<double> c = scftest::randomOrthonormal(random, 4);
    const MatView v = VECTOR.alphaVectors(4);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) v(i, j) = c[static_cast<size_t>((j - 1) * 4 + i - 1)];
    Mulliken m;
    m.run();
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(m.overlap(i, j), i == j ? 1.0 : 0.0);
            EXPECT_NEAR(m.W[static_cast<size_t>((j - 1) * 4 + i - 1)], i == j ? 1.0 : 0.0, ROUNDING);
            if (i != j) {
                EXPECT_NEAR(m.Q(i, j), 0.0, ROUNDING);
            }
        }
        EXPECT_NEAR(m.Q(i, i), 2.0 * v(i, 1) * v(i, 1) + v(i, 2) * v(i, 2), ROUNDING);
    }
    EXPECT_EQ(MOLKST.filledPlusPartlyFilledLevels, 2);
}

std::vector<Record> recordsOf(const std::string& path) {
    RecordFile file;
    std::vector<Record> records;
    if (!file.open(path, OpenMode::ReadExisting)) return records;
    Record r;
    while (file.read(r) == ReadStatus::Ok) records.push_back(r);
    return records;
}

class MullikGraphics : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::newScratchFolder("quorb_graphics");
        path_ = (folder_ / "graphics").string();
        env_ = std::make_unique<test::ScopedEnv>("FOR013", path_);
    }
    std::filesystem::path folder_;
    std::string path_;
    std::unique_ptr<test::ScopedEnv> env_;
};

// The five records read back: counts, coordinates of the geometry, orbital ranges, exponents and
// elements, the orbitals as the SCF left them, and S^-1/2, which makes S (rebuilt here from the
// integral code's overlaps) the unit matrix.
TEST_F(MullikGraphics, RecordsReadBack) {
    scf(water(), "GRAPH MULLIK");
    mullikenSection();
    const std::vector<Record> records = recordsOf(path_);
    ASSERT_EQ(records.size(), 5u);
    const int NA = 3, N = 6;
    Record r = records[0];
    std::int32_t na = 0, n = 0, electrons = 0;
    ASSERT_TRUE(r.get(na) && r.get(n) && r.get(electrons));
    EXPECT_EQ(na, NA);
    EXPECT_EQ(n, N);
    EXPECT_EQ(electrons, 8);
    const std::vector<test::Atom> atoms = water();
    for (int k = 1; k <= 3; ++k)
        for (int ia = 1; ia <= NA; ++ia) {
            double x = 0.0;
            ASSERT_TRUE(r.get(x));
            const test::Atom& a = atoms[static_cast<size_t>(ia - 1)];
            EXPECT_EQ(x, k == 1 ? a.x : k == 2 ? a.y : a.z);
        }
    EXPECT_EQ(r.remaining(), 0u);

    r = records[1];
    const std::int32_t ranges[6] = {4, 1, 5, 5, 6, 6};  // last, first of O, H, H
    for (const std::int32_t expected : ranges) {
        std::int32_t v = 0;
        ASSERT_TRUE(r.get(v));
        EXPECT_EQ(v, expected);
    }
    r = records[2];
    for (const ElementTable* table : {&EXPONT.ZS, &EXPONT.ZP, &EXPONT.ZD})
        for (const int el : {8, 1, 1}) {
            double z = 0.0;
            ASSERT_TRUE(r.get(z));
            EXPECT_EQ(z, (*table)(el));
        }
    for (const int el : {8, 1, 1}) {
        std::int32_t v = 0;
        ASSERT_TRUE(r.get(v));
        EXPECT_EQ(v, el);
    }
    EXPECT_EQ(r.remaining(), 0u);

    r = records[3];
    const ConstMatView c = VECTOR.alphaVectors(N);
    for (int j = 1; j <= N; ++j)
        for (int i = 1; i <= N; ++i) {
            double v = 0.0;
            ASSERT_TRUE(r.get(v));
            EXPECT_EQ(v, c(i, j));
        }
    r = records[4];
    std::vector<double> W(static_cast<size_t>(N * N));
    ASSERT_TRUE(r.get(W.data(), N * N));
    EXPECT_EQ(r.remaining(), 0u);
    const auto w = [&](int i, int j) { return W[static_cast<size_t>((j - 1) * N + i - 1)]; };
    // Orthonormalisation of a basis with overlaps below 0.6: a few hundred roundings of order 1.
    constexpr double ORTHONORMAL = 1e-8;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            double wsw = 0.0;
            for (int k = 1; k <= N; ++k)
                for (int l = 1; l <= N; ++l) wsw += w(i, k) * overlapBetween(k, l) * w(l, j);
            EXPECT_NEAR(wsw, i == j ? 1.0 : 0.0, ORTHONORMAL);
        }
    EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + " MULLIKEN POPULATION ANALYSIS"));
    EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + " DATA FOR GRAPH WRITTEN TO DISK"));
}

// "GRAPH" alone writes the file and prints no population matrix; the orbitals passed are kept.
// "MULLIK" alone opens no file.
TEST_F(MullikGraphics, EitherKeywordAlone) {
    scf(water(), "GRAPH");
    const int before = static_cast<int>(test::listingLines().size());
    Mulliken m;
    m.run();
    EXPECT_EQ(static_cast<int>(test::listingLines().size()), before);
    const ConstMatView c = VECTOR.alphaVectors(6);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(m.C[static_cast<size_t>((j - 1) * 6 + i - 1)], c(i, j));
    EXPECT_EQ(recordsOf(path_).size(), 5u);

    std::filesystem::remove(path_);
    scf(water(), "MULLIK");
    m.run();
    EXPECT_FALSE(fileExists(path_));
    EXPECT_GT(static_cast<int>(test::listingLines().size()), before);
}

// An existing file is written from its start; a second analysis in the same job (a path point)
// adds its five records; the next job starts the file afresh.
TEST_F(MullikGraphics, NewJobStartsTheFileAfresh) {
    {
        std::ofstream old(path_);
        old << std::string(5000, 'x');
    }
    scf(water(), "GRAPH");
    mullikenSection();
    EXPECT_EQ(recordsOf(path_).size(), 5u);
    mullikenSection();
    EXPECT_EQ(recordsOf(path_).size(), 10u);
    scf(hydrogen(), "GRAPH");  // a new job
    mullikenSection();
    const std::vector<Record> records = recordsOf(path_);
    ASSERT_EQ(records.size(), 5u);
    Record first = records[0];
    std::int32_t na = 0;
    ASSERT_TRUE(first.get(na));
    EXPECT_EQ(na, 2);
}

}  // namespace
}  // namespace quorb

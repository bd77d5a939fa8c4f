// Polymers: SOLROT against ROTATE summed over the images in the test; the core Hamiltonian and
// the core-core energy against the images summed here; the polymer Fock matrix
// against a lattice energy summed here from ROTATE's blocks of every image (value and derivatives
// by the density elements, the blocks of each atom with its own images included); dilute
// polymers against their molecules in the four methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/integrals.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "scf_fixture.hpp"
#include "scf_job_fixture.hpp"

namespace quorb {
namespace {

using test::Atom;

// Sums of a few hundred terms in another order: ~100 epsilon relative.
constexpr double SAME_SUMS = 1.0e-11;
constexpr double POLYMER_CUTOFF = 60.0;  // the cut-off the core Hamiltonian passes for a polymer

struct PairTerms {
    std::vector<double> w;  // the integral block
    Vec<double, 10> e1, e2;
    double enuc = 0.0;
};

// ROTATE for atom i and the image of atom j shifted by the vector s.
PairTerms rotateImage(int ni, int nj, const std::array<double, 3>& xi, const std::array<double, 3>& xj,
                      const std::array<double, 3>& s) {
    PairTerms t;
    t.w.assign(100, 0.0);
    double image[3] = {xj[0] + s[0], xj[1] + s[1], xj[2] + s[2]};
    int kr = 1;
    ROTATE(ni, nj, ConstVecView(xi.data(), 3), ConstVecView(image, 3), VecView(t.w.data(), 100), kr, t.e1, t.e2,
           t.enuc, POLYMER_CUTOFF);
    t.w.resize(kr - 1);
    return t;
}

struct SolrotResult {
    std::vector<double> wj, wk;
    Vec<double, 10> e1, e2;
    double enuc = 0.0;
    int advance = 0;
};

SolrotResult solrot(int ni, int nj, const std::array<double, 3>& xi, const std::array<double, 3>& xj) {
    SolrotResult r;
    r.wj.assign(100, -7.0);
    r.wk.assign(100, -7.0);
    int kr = 5;
    SOLROT(ni, nj, ConstVecView(xi.data(), 3), ConstVecView(xj.data(), 3), VecView(r.wj.data(), 100),
           VecView(r.wk.data(), 100), kr, r.e1, r.e2, r.enuc, POLYMER_CUTOFF);
    r.advance = kr - 5;
    return r;
}

void setTranslations(const std::vector<std::array<double, 3>>& vectors) {
    EULER.translationCount = static_cast<int>(vectors.size());
    for (size_t t = 0; t < vectors.size(); ++t)
        for (int c = 1; c <= 3; ++c) EULER.translationVector(c, static_cast<int>(t) + 1) = vectors[t][c - 1];
}

std::array<double, 3> cellShift(int c1, int c2, int c3) {
    std::array<double, 3> s{};
    for (int c = 1; c <= 3; ++c)
        s[c - 1] = c1 * EULER.translationVector(c, 1) + c2 * EULER.translationVector(c, 2) +
                   c3 * EULER.translationVector(c, 3);
    return s;
}

// A new MNDO job on carbon and oxygen (the parameters as the set-up leaves them), then the
// translation vectors; the cell ranges follow them at SOLROT's first call of the job.
void solrotJob(const std::vector<std::array<double, 3>>& vectors) {
    test::setUpJob({{6, 0, 0, 0}, {8, 1.2, 0, 0}}, "MNDO");
    setTranslations(vectors);
}

const std::array<double, 3> CARBON = {0.1, -0.2, 0.3};

// An atom with its own images along one vector: the image sum is the sum of the blocks of the
// images at +T and -T, the nearest-image block is zero, the attraction blocks are summed and the
// core-core term is half the sum of the two image terms.
TEST(Solrot, AtomWithItsOwnImages) {
    solrotJob({{2.6, 0.3, -0.2}});
    const SolrotResult r = solrot(6, 6, CARBON, CARBON);
    const PairTerms up = rotateImage(6, 6, CARBON, CARBON, cellShift(1, 0, 0));
    const PairTerms down = rotateImage(6, 6, CARBON, CARBON, cellShift(-1, 0, 0));
    ASSERT_EQ(up.w.size(), 100u);
    EXPECT_EQ(r.advance, 100);
    for (int k = 0; k < 100; ++k) {
        EXPECT_NEAR(r.wj[k], up.w[k] + down.w[k], SAME_SUMS) << k + 1;
        EXPECT_EQ(r.wk[k], 0.0) << k + 1;
    }
    for (int k = 1; k <= 10; ++k) {
        EXPECT_NEAR(r.e1(k), up.e1(k) + down.e1(k), SAME_SUMS) << k;
        EXPECT_NEAR(r.e2(k), up.e2(k) + down.e2(k), SAME_SUMS) << k;
    }
    EXPECT_NEAR(r.enuc, 0.5 * (up.enuc + down.enuc), SAME_SUMS);
    EXPECT_EQ(UCELL.cellLow(1), -1);
    EXPECT_EQ(UCELL.cellHigh(1), 1);
}

// A pair of different atoms whose closest image lies in the cell before: the nearest-image block
// is that image's block, which has the largest (ss|ss); the image sum runs over the three cells.
TEST(Solrot, NearestImageOfAPair) {
    solrotJob({{2.6, 0.0, 0.0}});
    const std::array<double, 3> oxygen = {CARBON[0] + 1.8, CARBON[1] + 0.5, CARBON[2]};
    const SolrotResult r = solrot(6, 8, CARBON, oxygen);
    std::vector<PairTerms> images;
    for (int c = -1; c <= 1; ++c) images.push_back(rotateImage(6, 8, CARBON, oxygen, cellShift(c, 0, 0)));
    ASSERT_GT(images[0].w[0], images[1].w[0]);
    ASSERT_GT(images[0].w[0], images[2].w[0]);
    for (int k = 0; k < 100; ++k) {
        EXPECT_NEAR(r.wj[k], images[0].w[k] + images[1].w[k] + images[2].w[k], SAME_SUMS) << k + 1;
        EXPECT_EQ(r.wk[k], images[0].w[k]) << k + 1;
    }
    EXPECT_NEAR(r.enuc, images[0].enuc + images[1].enuc + images[2].enuc, SAME_SUMS);
}

// The images run -1..+1 along each given vector only: 3, 9 and 27 cells for one, two and three
// vectors.
TEST(Solrot, RangesFollowTheTranslationVectors) {
    const std::vector<std::array<double, 3>> vectors = {{3.1, 0.2, 0.0}, {0.1, 3.4, 0.3}, {-0.2, 0.1, 3.7}};
    const std::array<double, 3> oxygen = {CARBON[0] + 1.1, CARBON[1] + 0.6, CARBON[2] - 0.4};
    for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        solrotJob(std::vector<std::array<double, 3>>(vectors.begin(), vectors.begin() + count));
        const SolrotResult r = solrot(6, 8, CARBON, oxygen);
        std::vector<double> sum(100, 0.0);
        double enuc = 0.0;
        int cells = 0;
        for (int c1 = -1; c1 <= 1; ++c1)
            for (int c2 = count >= 2 ? -1 : 0; c2 <= (count >= 2 ? 1 : 0); ++c2)
                for (int c3 = count >= 3 ? -1 : 0; c3 <= (count >= 3 ? 1 : 0); ++c3) {
                    const PairTerms t = rotateImage(6, 8, CARBON, oxygen, cellShift(c1, c2, c3));
                    for (int k = 0; k < 100; ++k) sum[k] += t.w[k];
                    enuc += t.enuc;
                    ++cells;
                }
        EXPECT_EQ(cells, count == 1 ? 3 : count == 2 ? 9 : 27);
        for (int k = 0; k < 100; ++k) EXPECT_NEAR(r.wj[k], sum[k], SAME_SUMS) << k + 1;
        EXPECT_NEAR(r.enuc, enuc, SAME_SUMS);
        for (int d = 1; d <= 3; ++d) {
            EXPECT_EQ(UCELL.cellLow(d), d <= count ? -1 : 0);
            EXPECT_EQ(UCELL.cellHigh(d), d <= count ? 1 : 0);
        }
    }
}

// The last image lying on atom i stores no integrals; the lists still advance by the pair's block
// size, so every later pair stays at its place.
TEST(Solrot, CoincidentLastImageStillAdvancesByTheBlock) {
    solrotJob({{2.6, 0.0, 0.0}});
    const std::array<double, 3> oxygen = {CARBON[0] - 2.6, CARBON[1], CARBON[2]};
    const SolrotResult r = solrot(6, 8, CARBON, oxygen);
    EXPECT_EQ(r.advance, 100);
    const PairTerms near = rotateImage(6, 8, CARBON, oxygen, cellShift(0, 0, 0));
    const PairTerms far = rotateImage(6, 8, CARBON, oxygen, cellShift(-1, 0, 0));
    for (int k = 0; k < 100; ++k) {
        EXPECT_NEAR(r.wj[k], near.w[k] + far.w[k], SAME_SUMS) << k + 1;
        EXPECT_EQ(r.wk[k], near.w[k]) << k + 1;
    }
}

// ---- The polymer Fock matrix against a lattice energy summed here ----

// A polymer job on the atoms (Cartesian input) with one translation vector T from atom 1; the
// Cartesian coordinates and the cell vector as the energy function builds them.
void polymerJob(std::vector<Atom> atoms, const std::array<double, 3>& T, const std::string& keywords) {
    atoms.push_back({TRANSLATION_VECTOR, atoms[0].x + T[0], atoms[0].y + T[1], atoms[0].z + T[2]});
    test::setUpJob(atoms, keywords, 1);
}

// Local orbital pair (1-based, s px py pz) to the product number of the list order.
constexpr int PRODUCT_OF[5][5] = {{0, 0, 0, 0, 0}, {0, 1, 2, 4, 7}, {0, 2, 3, 5, 8}, {0, 4, 5, 6, 9}, {0, 7, 8, 9, 10}};

// The two-centre two-electron energy of the polymer per cell, from the alpha and beta densities
// of the cell: Coulomb terms with every image of every pair, exchange with the closest image of a
// pair of two atoms only, and half the Coulomb terms of each atom with its own images (each pair
// of them lies in two cells).
double latticeEnergy(const std::vector<double>& PA, const std::vector<double>& PB, ConstMatView xyz) {
    const MolkstRecord& mol = MOLKST;
    const bool mindo = MOLMEC.methodCode == METHOD_MINDO3;
    std::vector<double> PT(PA.size());
    for (size_t k = 0; k < PA.size(); ++k) PT[k] = PA[k] + PB[k];
    double E = 0.0;
    for (int i = 1; i <= mol.realAtomCount; ++i)
        for (int j = 1; j <= i; ++j) {
            const int fi = mol.firstOrbital(i), fj = mol.firstOrbital(j);
            const int ni = mol.lastSpOrbital(i) - fi + 1, nj = mol.lastSpOrbital(j) - fj + 1;
            const std::array<double, 3> xi = {xyz(1, i), xyz(2, i), xyz(3, i)};
            const std::array<double, 3> xj = {xyz(1, j), xyz(2, j), xyz(3, j)};
            int closest = 0;
            double shortest = 1e300;
            for (int c = -1; c <= 1; ++c) {
                const std::array<double, 3> s = cellShift(c, 0, 0);
                double r2 = 0.0;
                for (int a = 0; a < 3; ++a) r2 += (xj[a] + s[a] - xi[a]) * (xj[a] + s[a] - xi[a]);
                if (r2 < shortest) shortest = r2, closest = c;
            }
            for (int c = -1; c <= 1; ++c) {
                if (j == i && c == 0) continue;
                const PairTerms t = rotateImage(mol.realAtomElement(i), mol.realAtomElement(j), xi, xj, cellShift(c, 0, 0));
                const double weight = j == i ? 0.5 : 1.0;
                const bool exchange = j != i && c == closest;
                const auto block = [&](int m, int n, int l, int s2) {
                    if (mindo) return t.w[0];
                    const int ab = PRODUCT_OF[m][n], cd = PRODUCT_OF[l][s2];
                    return t.w[(ab - 1) * (nj == 4 ? 10 : 1) + cd - 1];
                };
                double J = 0.0, K = 0.0;
                // Coulomb: (sum over the full squares of both atoms) P(mn) P(ls) (mn|ls).
                const int mi = mindo ? mol.lastOrbital(i) - fi + 1 : ni, mj = mindo ? mol.lastOrbital(j) - fj + 1 : nj;
                for (int m = 1; m <= mi; ++m)
                    for (int n = 1; n <= mi; ++n)
                        for (int l = 1; l <= mj; ++l)
                            for (int s2 = 1; s2 <= mj; ++s2) {
                                if (mindo && (m != n || l != s2)) continue;
                                const double x = block(m, n, l, s2);
                                J += scftest::at(PT, fi + m - 1, fi + n - 1) * scftest::at(PT, fj + l - 1, fj + s2 - 1) * x;
                                if (!exchange) continue;
                                for (const std::vector<double>* P : {&PA, &PB})
                                    K += scftest::at(*P, fi + m - 1, fj + l - 1) * scftest::at(*P, fi + n - 1, fj + s2 - 1) * x;
                            }
                E += weight * J - K;
            }
        }
    return E;
}

// G = FOCK2 of a zero matrix for one spin; returns the two-electron energy 1/2 sum P G of both.
double fockEnergy(const std::vector<double>& PA, const std::vector<double>& PB, std::vector<double>& GA,
                  std::vector<double>& GB) {
    const MolkstRecord& mol = MOLKST;
    const int n = mol.systemOrbitalCount;
    std::vector<double> PT(PA.size()), zero(PA.size(), 0.0);
    for (size_t k = 0; k < PA.size(); ++k) PT[k] = PA[k] + PB[k];
    const auto build = [&](const std::vector<double>& PS, std::vector<double>& G) {
        G.assign(PA.size(), 0.0);
        FOCK2(PackedView(G.data(), G.size()), ConstPackedView(PT.data(), PT.size()), ConstPackedView(PS.data(), PS.size()),
              WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals, WMATRX.exchangeIntegrals, mol.realAtomCount,
              mol.realAtomElement, mol.firstOrbital, mol.lastSpOrbital, mol.lastOrbital);
        return HELECT(n, ConstPackedView(PS.data(), PS.size()), ConstPackedView(zero.data(), zero.size()),
                      ConstPackedView(G.data(), G.size()));
    };
    return build(PA, GA) + build(PB, GB);
}

// A cell of C, O and two H with a short vector (2.7 Angstrom): every kind of pair, an s-p and an s
// atom with their own images. The energy the Fock matrix implies (1/2 sum P G) is the lattice
// energy, and G is its derivative by each density element (central differences of a quadratic:
// exact up to rounding).
// A cell of two atoms (C and O) checks the list layout of the smallest polymer: (1,1), (2,1), (2,2).
TEST(PolymerFock, LatticeEnergyAndItsDerivatives) {
    struct Cell {
        const char* name;
        std::vector<Atom> atoms;
    };
    const std::vector<Cell> cells = {
        {"C, O and two H", {{6, 0.0, 0.0, 0.0}, {8, 1.2, 0.3, 0.1}, {1, -0.5, 0.9, 0.2}, {1, 0.4, -0.8, 0.6}}},
        {"two atoms", {{6, 0.0, 0.0, 0.0}, {8, 1.25, 0.3, 0.1}}},
    };
    const std::array<double, 3> T = {2.7, 0.2, 0.1};
    for (const Cell& cell : cells) {
      for (const char* method : {"MNDO", "MINDO"}) {
        SCOPED_TRACE(std::string(method) + ", " + cell.name);
        polymerJob(cell.atoms, T, method);
        Mat<double, 3, MAX_ATOMS> xyz;
        GMETRY(GEOM.geometry, xyz);
        ASSERT_EQ(EULER.translationCount, 1);
        double enuc = 0.0;
        HCORE(xyz, HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
              WMATRX.exchangeIntegrals, enuc);
        const int n = MOLKST.systemOrbitalCount;
        scftest::Random random(5);
        std::vector<double> PA = scftest::randomPacked(random, n, 0.5), PB = scftest::randomPacked(random, n, 0.5);
        std::vector<double> GA, GB;
        const double E = latticeEnergy(PA, PB, xyz);
        EXPECT_NEAR(fockEnergy(PA, PB, GA, GB), E, SAME_SUMS * (1.0 + std::fabs(E)));
        constexpr double h = 1e-3;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) {
                const int ij = i * (i - 1) / 2 + j - 1;
                std::vector<double> up = PA, down = PA;
                up[ij] += h;
                down[ij] -= h;
                const double dE = (latticeEnergy(up, PB, xyz) - latticeEnergy(down, PB, xyz)) / (2.0 * h);
                // A packed off-diagonal element stands for two elements of the full square.
                EXPECT_NEAR(dE, (i == j ? 1.0 : 2.0) * GA[ij], 1e-8) << "element (" << i << "," << j << ")";
            }
      }
    }
}

// The core Hamiltonian and the core-core energy of the same cell, summed here image by image (the
// cell ranges cleared): resonance blocks over the images of every partner, an atom's own images
// in the lower triangle of its block; attraction blocks of every image, half of them for an
// atom's own images; core-core terms of every image, half for an atom's own images.
TEST(PolymerCoreHamiltonian, AgainstTheImagesSummedHere) {
    const std::vector<Atom> cell = {{6, 0.0, 0.0, 0.0}, {8, 1.2, 0.3, 0.1}, {1, -0.5, 0.9, 0.2}, {1, 0.4, -0.8, 0.6}};
    for (const char* method : {"MNDO", "MINDO"}) {
        SCOPED_TRACE(method);
        polymerJob(cell, {2.7, 0.2, 0.1}, method);
        Mat<double, 3, MAX_ATOMS> xyz;
        GMETRY(GEOM.geometry, xyz);
        double enuc = 0.0;
        HCORE(xyz, HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
              WMATRX.exchangeIntegrals, enuc);
        const MolkstRecord& mol = MOLKST;
        const int n = mol.systemOrbitalCount;
        std::vector<double> H(n * (n + 1) / 2, 0.0);
        double repulsion = 0.0;
        const auto h = [&](int i, int j) -> double& { return H[i * (i - 1) / 2 + j - 1]; };
        // Products of an atom's s and p orbitals in list order.
        const auto attract = [&](int a, int lastSp, ConstVecView eb, double w) {
            int k = 0;
            for (int r = a; r <= lastSp; ++r)
                for (int c = a; c <= r; ++c) h(r, c) += w * eb(++k);
        };
        for (int k = 1; k <= n; ++k) h(k, k) = MOLORB.orbitalOneCentreEnergy(k);
        const UcellRecord ranges = UCELL;
        UCELL = UcellRecord{};
        Mat<double, 9, 9> block;
        for (int i = 1; i <= mol.realAtomCount; ++i)
            for (int j = 1; j <= i; ++j) {
                const int ai = mol.firstOrbital(i), aj = mol.firstOrbital(j);
                const int ni = mol.realAtomElement(i), nj = mol.realAtomElement(j);
                const std::array<double, 3> xi = {xyz(1, i), xyz(2, i), xyz(3, i)};
                const std::array<double, 3> xj = {xyz(1, j), xyz(2, j), xyz(3, j)};
                for (int c = -1; c <= 1; ++c) {
                    if (j == i && c == 0) continue;
                    const std::array<double, 3> shift = cellShift(c, 0, 0);
                    double image[3] = {xj[0] + shift[0], xj[1] + shift[1], xj[2] + shift[2]};
                    H1ELEC(ni, nj, ConstVecView(xi.data(), 3), ConstVecView(image, 3), block);
                    for (int k = ai; k <= mol.lastOrbital(i); ++k)
                        for (int l = aj; l <= mol.lastOrbital(j); ++l)
                            if (k >= l) h(k, l) += block(k - ai + 1, l - aj + 1);
                    const PairTerms t = rotateImage(ni, nj, xi, xj, shift);
                    const double w = j == i ? 0.5 : 1.0;
                    attract(ai, mol.lastSpOrbital(i), t.e1, w);
                    attract(aj, mol.lastSpOrbital(j), t.e2, w);
                    repulsion += w * t.enuc;
                }
            }
        UCELL = ranges;
        EXPECT_NEAR(enuc, repulsion, SAME_SUMS * (1.0 + std::fabs(repulsion)));
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j)
                EXPECT_NEAR(HMATRX.coreHamiltonian(packedIndex(i, j)), h(i, j), SAME_SUMS * 100.0) << i << "," << j;
    }
}

// The debug print of a polymer of two hydrogen atoms: the J list holds the image sums of the
// pairs (1,1), (2,1), (2,2) in that order and the K list the nearest image of the pair of
// different atoms, zero for an atom with its own images (ROTATE summed here).
TEST(PolymerCoreHamiltonian, DebugListsOfJAndK) {
    const std::vector<Atom> cell = {{1, 0.0, 0.0, 0.0}, {1, 0.74, 0.1, 0.0}};
    polymerJob(cell, {2.1, 0.0, 0.0}, "MNDO HCORE");
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    double enuc = 0.0;
    HCORE(xyz, HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
          WMATRX.exchangeIntegrals, enuc);
    const auto at = [&](int a) { return std::array<double, 3>{xyz(1, a), xyz(2, a), xyz(3, a)}; };
    const auto images = [&](int i, int j, bool nearestOnly) {
        double sum = 0.0, nearest = 0.0;
        for (int c = -1; c <= 1; ++c) {
            if (i == j && c == 0) continue;
            const double g = rotateImage(1, 1, at(i), at(j), cellShift(c, 0, 0)).w[0];
            sum += g;
            nearest = std::max(nearest, g);
        }
        return nearestOnly ? (i == j ? 0.0 : nearest) : sum;
    };
    const std::vector<std::string>& out = listing().memoryLines();
    struct List {
        const char* heading;
        bool nearestOnly;
    };
    for (const List& list : {List{"          TWO-ELECTRON J MATRIX IN HCORE", false},
                             List{"          TWO-ELECTRON K MATRIX IN HCORE", true}}) {
        SCOPED_TRACE(list.heading);
        const auto heading = std::find(out.begin(), out.end(), list.heading);
        ASSERT_NE(heading, out.end());
        ASSERT_LT(heading + 2, out.end());
        const std::string& values = heading[2];
        ASSERT_EQ(values.size(), 3u * 8);
        const int pairs[3][2] = {{1, 1}, {2, 1}, {2, 2}};
        for (int k = 0; k < 3; ++k)
            // Printed with four decimals.
            EXPECT_NEAR(std::stod(values.substr(8 * k, 8)), images(pairs[k][0], pairs[k][1], list.nearestOnly), 5.0e-5)
                << "pair " << k + 1;
    }
}

// ---- Dilute polymers ----

// One molecule in a cell 40 Angstrom long: its images are out of reach of the overlaps (10
// Angstrom), so the heat and the orbital energies are the molecule's but for the interaction with
// the images' multipoles. For a polar molecule the field of the images' quadrupoles (1/R^3, some
// 1e-4 eV at 40 Angstrom for water and formaldehyde) shifts the levels; the test takes them within
// 3e-4 eV and checks that any shift beyond 1e-4 eV grows eightfold in a cell of 20 Angstrom. A
// double count of the pairs of an atom with its own images would show as the Coulomb energy of a
// population with itself at 40 Angstrom, some 0.36 eV per electron squared.
TEST(DilutePolymer, EqualsTheMolecule) {
    constexpr double HEAT_AGREEMENT = 0.01;          // kcal/mol
    constexpr double LEVEL_AGREEMENT = 1.0e-4;       // eV, a molecule without a quadrupole field
    constexpr double LEVEL_AGREEMENT_POLAR = 3.0e-4;  // eV, with the field of the images
    const double c = 1.104 / std::sqrt(3.0);
    struct Molecule {
        const char* name;
        std::vector<Atom> atoms;
    };
    const std::vector<Molecule> molecules = {
        {"hydrogen", {{1, 0, 0, 0}, {1, 0.74, 0, 0}}},
        {"water", {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.2404, 0.9294, 0}}},
        {"methane", {{6, 0, 0, 0}, {1, c, c, c}, {1, -c, -c, c}, {1, -c, c, -c}, {1, c, -c, -c}}},
        {"formaldehyde", {{6, 0, 0, 0}, {8, 1.21, 0, 0}, {1, -0.55, 0.94, 0}, {1, -0.55, -0.94, 0}}},
    };
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        for (const Molecule& m : molecules) {
            SCOPED_TRACE(std::string(method) + " " + m.name);
            const double heat = test::evaluate(m.atoms, method);
            const int n = MOLKST.systemOrbitalCount;
            const std::vector<double> levels(VECTOR.alphaEnergies.data, VECTOR.alphaEnergies.data + n);
            double shift[2] = {0.0, 0.0}, heatShift[2] = {0.0, 0.0};
            for (const int k : {0, 1}) {
                // Across the plane of the flat molecules, 40 and 20 Angstrom long.
                polymerJob(m.atoms, {0.0, 0.0, k == 0 ? 40.0 : 20.0}, method);
                heatShift[k] = test::heatOfJob() - heat;
                ASSERT_EQ(EULER.translationCount, 1);
                for (int i = 1; i <= n; ++i) shift[k] = std::max(shift[k], std::fabs(VECTOR.alphaEnergies(i) - levels[i - 1]));
            }
            EXPECT_NEAR(heatShift[0], 0.0, HEAT_AGREEMENT);
            EXPECT_LT(shift[0], LEVEL_AGREEMENT_POLAR);
            // Beyond 1e-4 eV only through the field of the images' multipoles: eight times as
            // large in the cell half as long.
            if (shift[0] > LEVEL_AGREEMENT) {
                EXPECT_NEAR(shift[1] / shift[0], 8.0, 0.5);
            }
        }
    }
}

}  // namespace
}  // namespace quorb

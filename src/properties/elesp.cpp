// ELESP: the molecular electrostatic potential at the sampling points. Each valence Slater orbital
// becomes a contraction of three or six Gaussian primitives; the SCF orbitals, which assume an
// orthogonal basis, are carried back to the Gaussian basis by S^(-1/2) (de-orthogonalisation);
// the kernels integrate 1/|r - point| over their density, and the core charges add their own
// term. Also the point sums of the fit's right-hand side and, with "POTWRT", the potential file.
// SETUP3 stores the three-term (STO-3G) table, DEX2 is the double factorial.
// Writes ESPC, INDX, STO6G (and TEMP through SETUPG), ESPF (espDensity, fitRightSide), ESPWRK
// (electronicPotential, espPotential). Reads KEYWRD, ABC, POTESP, ESPWRK (espPoints), VECTOR,
// MOLKST, EXPONT, CORE.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/format.hpp"
#include "common/integrals.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"
#include "properties/esp_routines.hpp"

namespace quorb {

namespace {

constexpr double SMALLEST_OVERLAP_EIGENVALUE = 1.0e-10;  // below it S^(-1/2) is not formed

// Work of the de-orthogonalisation, rewritten at every call.
struct ElespWork {
    Vec<double, MAX_PACKED> packed;                        // S, then a density, packed
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> vectors;      // eigenvectors of S
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> inverseRoot;  // S^(-1/2)
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> orbitals;     // S^(-1/2) C, one spin at a time
    Vec<double, MAX_PACKED> otherSpin;                     // beta density of an unrestricted SCF
};
ElespWork work;

// The three-term expansions of Slater orbitals with unit exponent: principal quantum number,
// shell (1 s, 2 p), exponents and coefficients of terms 1 to 3.
struct Sto3gRow {
    int n;
    int shell;
    double exponent[3];
    double coefficient[3];
};
constexpr Sto3gRow STO3G_ROWS[] = {
    {1, 1, {2.227660584, 0.4057711562, 0.1098175104}, {0.1543289673, 0.5353281423, 0.4446345422}},
    {2, 1, {2.581578398, 0.1567622104, 0.06018332272}, {-0.05994474934, 0.5960385398, 0.4581786291}},
    {2, 2, {0.9192379002, 0.2359194503, 0.08009805746}, {0.1623948553, 0.5661708862, 0.4223071752}},
    {3, 1, {0.5641487709, 0.06924421391, 0.03269529097}, {-0.1782577972, 0.8612761663, 0.2261841969}},
    {3, 2, {2.692880368, 0.1489359592, 0.0573958504}, {-0.01061945788, 0.5218564264, 0.5450015143}},
    {4, 1, {0.2267938753, 0.04448178019, 0.02195294664}, {-0.3349048323, 1.056744667, 0.125666168}},
    {4, 2, {0.485969222, 0.07430216918, 0.03653340923}, {-0.06147823411, 0.6604172234, 0.3932639495}},
    {5, 1, {0.1080198458, 0.04408119382, 0.0261081181}, {-0.6617401158, 0.7467595004, 0.7146490945}},
    {5, 2, {0.2127482317, 0.0472964862, 0.02604865324}, {-0.1389529695, 0.8076691064, 0.2726029342}},
};

int principalQuantumNumber(int Z);
bool deorthogonalisedDensity(int nBasis);
void addNuclearTerm();
void writePotentialFile();

}  // namespace

bool ELESP() {
    EspwrkRecord& w = ESPWRK;
    EspfRecord& fit = ESPF;
    const int nPoints = POTESP.surfacePointCount;

    fillBoysTable();
    const int NG = keyword("STO3G") ? 3 : 6;
    if (NG == 3)
        SETUP3();
    else
        SETUPG();
    int nBasis = 0, nSOrbitals = 0, NS = 0, nPx = 0;
    buildEspBasis(NG, nBasis, nSOrbitals, NS, nPx);
    const int nPrimitives = nBasis * NG;

    for (int I = 1; I <= nBasis; ++I) OVLP(I, 0, NS, nPrimitives, nPrimitives, nBasis, NG);
    if (!deorthogonalisedDensity(nBasis)) return false;

    for (int k = 1; k <= nPoints; ++k) w.electronicPotential(k) = 0.0;
    NAICAS(nSOrbitals, NS, nPrimitives, nPrimitives, nBasis, NS + nPx, nPx, NG);
    NAICAP(nSOrbitals, NS, nPrimitives, nPrimitives, nBasis, NS + nPx, nPx, NG);

    fit.fitRightSide.fill(0.0);
    addNuclearTerm();
    if (keyword("POTWRT")) writePotentialFile();
    return true;
}

void SETUP3() {
    Sto6gRecord& sto = STO6G;
    // Deliberate: the table is emptied first, so that no six-term entry of an earlier set-up
    // stands beside the three-term ones.
    sto.stoCoefficient.fill(0.0);
    sto.stoExponent.fill(0.0);
    for (const Sto3gRow& row : STO3G_ROWS)
        for (int k = 1; k <= 3; ++k) {
            sto.coefficient(k, row.n, row.shell) = row.coefficient[k - 1];
            sto.exponent(k, row.n, row.shell) = row.exponent[k - 1];
        }
}

double DEX2(int m) {
    if (m < 2) return 1.0;
    double value = 1.0;
    for (int i = 1; i <= (m + 1) / 2; ++i) value *= 2 * i - 1;
    return value;
}

void fillBoysTable() {
    EspcRecord& c = ESPC;
    for (int i = 0; i <= 11; ++i) c.oddFactorial(i) = i < 3 ? 1.0 : DEX2(2 * (i / 2) - 1);
    for (int m = 0; m <= BOYS_HIGHEST_ORDER; ++m) {
        c.boys(m, 0) = 1.0 / (2 * m + 1);
        double T = BOYS_TABLE_STEP;
        for (int k = 1; k <= BOYS_LAST_POINT; ++k) {
            FSUB(m, T, c.boys(m, k));
            T += BOYS_TABLE_STEP;
        }
    }
}

void buildEspBasis(int stoTerms, int& nBasis, int& nSOrbitals, int& NS, int& nPx) {
    const AbcRecord& abc = ABC;
    const ExpontRecord& ex = EXPONT;
    Sto6gRecord& sto = STO6G;
    EspcRecord& c = ESPC;
    IndxRecord& indx = INDX;
    const double PI = std::numbers::pi;
    const int NG = stoTerms;

    // Orbitals atom by atom: s, then px, py, pz for every atom beyond helium.
    nBasis = 0;
    int p = 0;
    Vec<int, MAX_ORBITALS> orbitalAxis;  // 0 s, 1..3 px, py, pz, by building number
    const auto addOrbital = [&](int n, int shell, int axis, double zeta, int atom) {
        orbitalAxis(++nBasis) = axis;
        for (int k = 1; k <= NG; ++k) {
            ++p;
            c.primitiveCoefficient(p) = sto.coefficient(k, n, shell);
            c.primitiveExponent(p) = sto.exponent(k, n, shell) * zeta * zeta;
            c.primitiveX(p) = abc.espAtomCoordinates(1, atom) / BOHR_ANGSTROM;
            c.primitiveY(p) = abc.espAtomCoordinates(2, atom) / BOHR_ANGSTROM;
            c.primitiveZ(p) = abc.espAtomCoordinates(3, atom) / BOHR_ANGSTROM;
            c.primitiveL(p) = shell - 1;
            c.primitiveAxis(p) = axis;
        }
    };
    for (int i = 1; i <= abc.espAtomCount; ++i) {
        const int Z = abc.espAtomNumber(i);
        if (Z <= 2) {
            addOrbital(1, 1, 0, ex.ZS(Z), i);
            continue;
        }
        const int n = principalQuantumNumber(Z);
        addOrbital(n, 1, 0, ex.ZS(Z), i);
        for (int axis = 1; axis <= 3; ++axis) addOrbital(n, 2, axis, ex.ZP(Z), i);
    }
    const int nPrimitives = p;

    // Normalisation of each primitive.
    for (int q = 1; q <= nPrimitives; ++q) {
        const double a = c.primitiveExponent(q);
        const int L = c.primitiveL(q);
        c.primitiveCoefficient(q) *= std::pow(2.0 * a / PI, 0.75) * std::pow(4.0 * a, 0.5 * L) /
                                      std::sqrt(c.oddFactorial(2 * L));
    }

    // Grouping: s primitives, then those of axis 1, 2, 3, each group in building order.
    int g = 0;
    for (int axis = 0; axis <= 3; ++axis)
        for (int q = 1; q <= nPrimitives; ++q)
            if (c.primitiveAxis(q) == axis) c.primitiveOrder(++g) = q;
    const auto permute = [&](auto& values, auto& buffer) {
        for (int q = 1; q <= nPrimitives; ++q) buffer(q) = values(c.primitiveOrder(q));
        for (int q = 1; q <= nPrimitives; ++q) values(q) = buffer(q);
    };
    permute(c.primitiveCoefficient, c.overlapEigenvalues);
    permute(c.primitiveExponent, c.overlapEigenvalues);
    permute(c.primitiveX, c.overlapEigenvalues);
    permute(c.primitiveY, c.overlapEigenvalues);
    permute(c.primitiveZ, c.overlapEigenvalues);
    permute(c.primitiveL, c.integerReorderBuffer);
    permute(c.primitiveAxis, c.integerReorderBuffer);
    NS = 0;
    for (int q = 1; q <= nPrimitives; ++q)
        if (c.primitiveL(q) == 0) ++NS;
    nPx = (nPrimitives - NS) / 3;

    // The orbitals in the same grouping, by the type of their primitives.
    int j = 0;
    for (int axis = 0; axis <= 3; ++axis)
        for (int orbital = 1; orbital <= nBasis; ++orbital)
            if (orbitalAxis(orbital) == axis) indx.orbitalsByType(++j) = orbital;
    nSOrbitals = NS / NG;
}

namespace {

// Principal quantum number of the expansion of an atom beyond helium; beyond xenon the second
// row's expansion is taken.
int principalQuantumNumber(int Z) {
    if (Z <= 10) return 2;
    if (Z <= 18) return 3;
    if (Z <= 36) return 4;
    if (Z <= 54) return 5;
    return 2;
}

// espDensity from the orbitals carried back by S^(-1/2): the overlap matrix in building order,
// its eigenvalues and vectors, X = S^(-1/2), then V = X C and the density of V. False, after a
// message, when S is singular.
bool deorthogonalisedDensity(int nBasis) {
    EspcRecord& c = ESPC;
    EspfRecord& fit = ESPF;
    const IndxRecord& indx = INDX;
    const MolkstRecord& mol = MOLKST;
    const int n = nBasis;

    for (int I = 1; I <= n; ++I)
        for (int J = 1; J <= I; ++J) {
            const int i = indx.orbitalsByType(I), j = indx.orbitalsByType(J);
            work.packed(packedIndexAny(i, j)) = c.overlapMatrix(I, J);
        }
    RSP(work.packed, n, 1, c.overlapEigenvalues, MatView(work.vectors.data, n, n));
    if (!(c.overlapEigenvalues(1) >= SMALLEST_OVERLAP_EIGENVALUE)) {
        espNotCalculated(" THE OVERLAP MATRIX OF THE GAUSSIAN BASIS IS SINGULAR (LOWEST EIGENVALUE" +
                         E(c.overlapEigenvalues(1), 12, 4) + ")");
        return false;
    }
    const MatView U(work.vectors.data, n, n);
    const MatView X(work.inverseRoot.data, n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            double sum = 0.0;
            for (int k = 1; k <= n; ++k) sum += U(i, k) * U(j, k) / std::sqrt(c.overlapEigenvalues(k));
            X(i, j) = sum;
        }

    const ConstMatView V(work.orbitals.data, n, n);
    if (keyword("UHF")) {
        // Choice: an unrestricted wavefunction gives its density from both spin sets, one
        // electron in each occupied orbital of either spin.
        int lastAlpha = mol.alphaElectronCount, lastBeta = mol.betaElectronCount;
        MULT(VECTOR.alphaCoefficients, work.inverseRoot, work.orbitals, n);
        DENSIT(V, n, 0, lastAlpha, 1.0, work.packed, 2);
        MULT(VECTOR.betaCoefficients, work.inverseRoot, work.orbitals, n);
        DENSIT(V, n, 0, lastBeta, 1.0, work.otherSpin, 2);
        for (int k = 1; k <= n * (n + 1) / 2; ++k) work.packed(k) += work.otherSpin(k);
    } else {
        int last = mol.filledPlusPartlyFilledLevels;
        MULT(VECTOR.alphaCoefficients, work.inverseRoot, work.orbitals, n);
        DENSIT(V, n, mol.doublyOccupiedLevels, last, mol.partlyFilledOccupancy, work.packed, 2);
    }
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) fit.espDensity(i, j) = fit.espDensity(j, i) = work.packed(packedIndex(i, j));
    return true;
}

// The core charges' term of the potential, the total potential, and the point sums of the fit's
// right-hand side (weight 1 per point); distances in bohr.
void addNuclearTerm() {
    const AbcRecord& abc = ABC;
    EspwrkRecord& w = ESPWRK;
    EspfRecord& fit = ESPF;
    const int N = abc.espAtomCount;
    for (int k = 1; k <= POTESP.surfacePointCount; ++k) {
        double inverseDistance[MAX_ATOMS + 1];
        double nuclear = 0.0;
        for (int i = 1; i <= N; ++i) {
            double r2 = 0.0;
            for (int r = 1; r <= 3; ++r) {
                const double d = (w.espPoints(r, k) - abc.espAtomCoordinates(r, i)) / BOHR_ANGSTROM;
                r2 += d * d;
            }
            inverseDistance[i] = 1.0 / std::sqrt(r2);
            nuclear += CORE.coreCharge(abc.espAtomNumber(i)) * inverseDistance[i];
        }
        w.espPotential(k) = nuclear - w.electronicPotential(k);
        for (int i = 1; i <= N; ++i) fit.fitRightSide(i) += w.espPotential(k) * inverseDistance[i];
    }
}

// The count line and one line per point: the total potential, then x, y, z in bohr. The file was
// opened by the driver; a later calculation of the run adds its own count line and points.
void writePotentialFile() {
    const EspwrkRecord& w = ESPWRK;
    TextFile& file = unit(POTENTIAL_UNIT);
    if (!file.isOpen()) return;
    const int nPoints = POTESP.surfacePointCount;
    file.line(I(nPoints, 5));
    for (int k = 1; k <= nPoints; ++k)
        file.line(" " + E(w.espPotential(k), 16, 7) + E(w.espPoints(1, k) / BOHR_ANGSTROM, 16, 7) +
                  E(w.espPoints(2, k) / BOHR_ANGSTROM, 16, 7) + E(w.espPoints(3, k) / BOHR_ANGSTROM, 16, 7));
    file.flush();
}

}  // namespace

}  // namespace quorb

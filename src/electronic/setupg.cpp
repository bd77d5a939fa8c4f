// Six-Gaussian (STO-6G) expansions of the valence Slater orbitals and their overlaps: SETUPG
// fills the unit-exponent table STO6G and the scaled expansions of the molecule's element types
// in TEMP; GOVER forms the s and p overlaps of two atoms from them (keyword "ANALYT");
// gaussianSlot finds an element's expansions there.
// Writes STO6G, TEMP. Reads NATYPE, EXPONT.
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/integrals.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"

namespace quorb {

namespace {

// One expansion: six primitive exponents with their coefficients for principal quantum number n
// and one shell. The arrays count from 0 while the records count from 1, so SETUPG shifts the
// index, and STO_TERMS may not exceed six.
struct StoRow {
    int n;
    int shell;  // 1 s, 2 p
    double exponent[6];
    double coefficient[6];
};

// Least-squares expansions of Slater orbitals with unit exponent.
constexpr StoRow STO_ROWS[] = {
    {1, 1, {23.10303149, 4.235915534, 1.185056519, 0.4070988982, 0.1580884151, 0.06510953954},
     {0.00916359628, 0.04936149294, 0.1685383049, 0.3705627997, 0.4164915298, 0.1303340841}},
    {2, 1, {27.68496241, 5.077140627, 1.42678605, 0.2040335729, 0.09260298399, 0.04416183978},
     {-0.004151277819, -0.02067024148, -0.05150303337, 0.3346271174, 0.5621061301, 0.1712994697}},
    {3, 1, {3.273031938, 0.9200611311, 0.3593349765, 0.08636686991, 0.04797373812, 0.02724741144},
     {-0.006775596947, -0.05639325779, -0.1587856086, 0.5534527651, 0.501535102, 0.07223633674}},
    {4, 1, {1.365346, 0.4393213, 0.1877069, 0.0936027, 0.05052263, 0.02809354},
     {0.003775056, -0.05585965, -0.3192946, -0.0276478, 0.9049199, 0.3406258}},
    {5, 1, {0.7701420258, 0.2756268915, 0.130184748, 0.0695344194, 0.04002545502, 0.02348388309},
     {0.01267447151, 0.003266734789, -0.4307553999, -0.3231998963, 1.104322879, 0.4368498703}},
    {6, 1, {0.5800292686, 0.2718262251, 0.07938523262, 0.04975088254, 0.02983643556, 0.01886067216},
     {0.004554359511, 0.05286443143, -0.7561016358, -0.226980382, 1.332494651, 0.3622518293}},
    {2, 2, {5.868285913, 1.530329631, 0.5475665231, 0.2288932733, 0.1046655969, 0.04948220127},
     {0.007924233646, 0.05144104825, 0.189840006, 0.4049863191, 0.4012362861, 0.1051855189}},
    {3, 2, {5.077973607, 1.34078694, 0.2248434849, 0.1131741848, 0.06076408893, 0.03315424265},
     {-0.00332992984, -0.0141948834, 0.163939577, 0.4485358256, 0.390881305, 0.07411456232}},
    {4, 2, {1.365346, 0.4393213, 0.1877069, 0.0936027, 0.05052263, 0.02809354},
     {-0.007052075, -0.05259505, -0.0377345, 0.3874773, 0.5791672, 0.1221817}},
    {5, 2, {0.7701420258, 0.2756268915, 0.130184748, 0.0695344194, 0.04002545502, 0.02348388309},
     {-0.001105673292, -0.06243132446, -0.1628476766, 0.3210328714, 0.6964579592, 0.1493146125}},
    {6, 2, {0.6696537714, 0.1395089793, 0.0816389496, 0.04586329272, 0.02961305556, 0.01882221321},
     {0.00278272368, -0.128288778, -0.2266255943, 0.4682259383, 0.6752048848, 0.1091534212}},
};

// Principal quantum number of the expansion of element el (noble gases take the next row).
int expansionShell(int el) {
    if (el == 1) return 1;
    if (el <= 9) return 2;
    if (el <= 17) return 3;
    if (el <= 35) return 4;
    if (el <= 53) return 5;
    return 6;
}

}  // namespace

// Returns the slot of the s expansion; the three p slots follow it. It relies on TEMP having been
// filled by SETUPG with the same type numbering in NATYPE.
int gaussianSlot(int el) {
    // The range test comes first so that an invalid atomic number never indexes the type table; it
    // becomes type 0 and is refused below.
    const int t = (el >= 1 && el <= ELEMENT_TABLE_SIZE) ? NATYPE.typeOfElement(el) : 0;
    // Deliberate: an element without a type (capped bond, an element absent from the set-up) or
    // beyond the expanded types would read stale or foreign slots of TEMP; the run stops instead.
    if (t < 1 || t > EXPANDED_ELEMENT_TYPES) {
        stopWithLines({"", " ANALYTICAL OVERLAPS NEED THE GAUSSIAN EXPANSION OF ATOMIC NUMBER" + I(el, 4),
                       " ONLY THE FIRST" + I(EXPANDED_ELEMENT_TYPES, 3) +
                           " ELEMENT TYPES OF A MOLECULE ARE EXPANDED; REMOVE " + std::string("\"ANALYT\"")});
    }
    // Four slots per type: type 1 owns 1 to 4, type 3 owns 9 to 12.
    return 4 * (t - 1) + 1;
}

// Must run before GOVER, and again whenever the element types or the Slater exponents change,
// because TEMP holds exponents that are already scaled.
void SETUPG() {
    Sto6gRecord& sto = STO6G;
    TempRecord& temp = TEMP;
    const NatypeRecord& types = NATYPE;
    const ExpontRecord& ex = EXPONT;

    // The zeros matter beyond tidiness: there is no p row for n = 1, so hydrogen's p coefficients
    // stay zero, and GOVER recognises an s-only atom by that.
    sto.stoCoefficient.fill(0.0);
    sto.stoExponent.fill(0.0);
    for (const StoRow& row : STO_ROWS) {
        for (int k = 1; k <= STO_TERMS; ++k) {
            sto.coefficient(k, row.n, row.shell) = row.coefficient[k - 1];
            sto.exponent(k, row.n, row.shell) = row.exponent[k - 1];
        }
    }

    for (int t = 1; t <= EXPANDED_ELEMENT_TYPES; ++t) {
        const int el = types.elementOfType(t);
        // The slots of a skipped type are left as they were, not cleared.
        if (el <= 0 || el > ELEMENT_TABLE_SIZE) continue;
        const int n = expansionShell(el);
        const int slot = 4 * (t - 1) + 1;
        for (int k = 1; k <= STO_TERMS; ++k) {
            temp.gaussianCoefficient(slot, k) = sto.coefficient(k, n, 1);
            // Replacing r by zeta r in exp(-a r^2) multiplies the exponent by zeta squared: 0.5
            // with zeta 2 becomes 2.0. The coefficients stay as they are because they belong to
            // normalised Gaussians.
            temp.gaussianExponent(slot, k) = sto.exponent(k, n, 1) * ex.ZS(el) * ex.ZS(el);
            // x, y and z share one radial expansion; GOVER brings in the direction through the
            // slot offset.
            for (int p = 1; p <= 3; ++p) {
                temp.gaussianCoefficient(slot + p, k) = sto.coefficient(k, n, 2);
                temp.gaussianExponent(slot + p, k) = sto.exponent(k, n, 2) * ex.ZP(el) * ex.ZP(el);
            }
        }
    }
}

// On entry distance is in Angstrom and must match xi and xj; on return it holds the square in
// atomic units, so it cannot be passed in again. Rows of block belong to atom i and columns to
// atom j, in the order s, x, y, z; elements for absent p orbitals are not written.
void GOVER(int ni, int nj, ConstVecView xi, ConstVecView xj, double& distance, MatView block) {
    const TempRecord& temp = TEMP;
    const int ifa = gaussianSlot(ni);
    // With hydrogen as type 1 and carbon as type 2, k runs over slot 1 alone and l over 5 to 8,
    // giving a 1 x 4 block.
    const int ila = temp.gaussianCoefficient(ifa + 3, 1) != 0.0 ? ifa + 3 : ifa;
    const int ifb = gaussianSlot(nj);
    const int ilb = temp.gaussianCoefficient(ifb + 3, 1) != 0.0 ? ifb + 3 : ifb;
    distance = (distance / BOHR_ANGSTROM) * (distance / BOHR_ANGSTROM);
    const double R2 = distance;

    for (int k = ifa; k <= ila; ++k) {
        const int kk = k - ifa;  // 0 s, 1..3 x, y, z
        for (int l = ifb; l <= ilb; ++l) {
            const int ll = l - ifb;
            // Holds the displacement from j to i along the p axis, or the product of two such
            // components for a p-p pair; an s-s pair does not use it.
            double u = 0.0;
            if (kk > 0 && ll > 0)
                u = (xi(kk) - xj(kk)) * (xi(ll) - xj(ll)) * BOHR_PER_ANGSTROM_GAUSSIAN_SQUARED;
            else if (ll > 0)
                u = (xi(ll) - xj(ll)) * BOHR_PER_ANGSTROM_GAUSSIAN;
            else if (kk > 0)
                u = (xi(kk) - xj(kk)) * BOHR_PER_ANGSTROM_GAUSSIAN;
            double sum = 0.0;
            for (int p = 1; p <= STO_TERMS; ++p) {
                const double a = temp.gaussianExponent(k, p);
                for (int q = 1; q <= STO_TERMS; ++q) {
                    const double b = temp.gaussianExponent(l, q);
                    const double apb = a + b;
                    // Prevents a division by zero when both exponents are zero.
                    if (apb <= 0.0) continue;
                    const double ab = a * b;
                    const double w = ab / apb * R2;
                    // exp(-90) is about 1e-39, too small to affect the sum.
                    if (w >= 90.0) continue;
                    double f = 1.0;
                    // The factor turns the s-s overlap into one with p functions. With a = b = 1
                    // and u = 1, s-p gives 1 and p-s gives -1; the opposite signs make exchanging
                    // the atoms transpose the block. For p-p, the 0.5 enters only for equal axes,
                    // so different axes give zero at zero distance.
                    if (kk == 0 && ll > 0)
                        f = std::sqrt(b) * 2.0 * a * u / apb;
                    else if (kk > 0 && ll == 0)
                        f = -std::sqrt(a) * 2.0 * b * u / apb;
                    else if (kk > 0 && ll > 0)
                        f = std::sqrt(ab) * 4.0 * ((kk == ll ? 0.5 : 0.0) - ab / apb * u) / apb;
                    // Without f this is the overlap of two normalised s Gaussians: 1 for equal
                    // exponents at zero distance, and 0.8^1.5, about 0.716, for exponents 4 and 1.
                    const double term = std::exp(-w) * std::pow(2.0 * std::sqrt(ab) / apb, 1.5) * f;
                    sum += temp.gaussianCoefficient(k, p) * term * temp.gaussianCoefficient(l, q);
                }
            }
            block(kk + 1, ll + 1) = sum;
        }
    }
}

}  // namespace quorb

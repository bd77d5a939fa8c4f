// Fixture of the integral tests: published parameter values of H, B, C, N, O (and a few more) for
// the four methods, written into the working records as the method set-up would, a job switch,
// and a Gauss-Legendre rule for the quadratures of the tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/partab.hpp"

namespace quorb::testing_integrals {

// The tables below fill this by position, so the order of the members is the order of the columns.
// A zero stands where an element has no such parameter, as for the p columns of hydrogen; the
// sparkle 103 has at most ALP and AM.
struct ElementRow {
    int el;
    double USS, UPP, ZS, ZP, BETAS, BETAP, ALP, DD, QQ, AM, AD, AQ;
};

// MNDO, AM1 and PM3 rows of the published sets (eV, bohr^-1, Angstrom^-1, bohr, atomic units).
inline const std::vector<ElementRow> MNDO_ROWS = {
    {1, -11.906276, 0.0, 1.331967, 0.0, -6.989064, 0.0, 2.5441341, 0.0, 0.0, 0.4721793, 0.4721793, 0.4721793},
    {5, -34.54713, -23.12169, 1.506801, 1.506801, -8.252054, -8.252054, 2.134993, 0.9579073, 0.8128113, 0.3891951, 0.490473, 0.5556979},
    {6, -52.279745, -39.205558, 1.787537, 1.787537, -18.985044, -7.934122, 2.54638, 0.8074662, 0.6851578, 0.4494671, 0.6149474, 0.6685897},
    {7, -71.932122, -57.172319, 2.255614, 2.255614, -20.495758, -20.495758, 2.861342, 0.6399037, 0.5429763, 0.4994487, 0.7843643, 0.814472},
    {8, -99.644309, -77.797472, 2.699905, 2.699905, -32.688082, -32.688082, 3.160604, 0.5346024, 0.4536252, 0.5667034, 0.9592562, 0.9495934},
    {17, -100.227166, -77.378667, 3.784645, 2.036263, -14.26232, -14.26232, 2.542201, 0.498687, 0.8217603, 0.5523705, 0.806122, 0.6053435},
    {35, -99.9864405, -75.6713075, 3.8543019, 2.1992091, -8.917107, -9.94374, 2.4457051, 0.6051074, 0.9645873, 0.5526068, 0.725833, 0.5574589},
    {103, 0, 0, 0, 0, 0, 0, 1.5, 0, 0, 0.5, 0, 0},
};
// There are no rows for 17 and 35 here, so a test that needs them has to use MNDO.
inline const std::vector<ElementRow> AM1_ROWS = {
    {1, -11.396427, 0.0, 1.188078, 0.0, -6.173787, 0.0, 2.882324, 0.0, 0.0, 0.4721793, 0.4721793, 0.4721793},
    {5, -34.49287, -22.631525, 1.611709, 1.555385, -9.599114, -6.273757, 2.446909, 0.9107622, 0.7874223, 0.3891951, 0.5045152, 0.5678856},
    {6, -52.028658, -39.614239, 1.808665, 1.685116, -15.715783, -7.719283, 2.648274, 0.8236736, 0.7268015, 0.4494671, 0.6082946, 0.6423492},
    {7, -71.86, -57.167581, 2.31541, 2.15794, -20.29911, -18.238666, 2.947286, 0.6433247, 0.5675528, 0.4994487, 0.782084, 0.7883498},
    {8, -97.83, -78.26238, 3.108032, 2.524039, -29.272773, -29.272773, 4.455371, 0.4988896, 0.4852322, 0.5667034, 0.9961066, 0.9065223},
    {103, 0, 0, 0, 0, 0, 0, 1.5, 0, 0, 0.5, 0, 0},
};
inline const std::vector<ElementRow> PM3_ROWS = {
    {1, -13.073321, 0.0, 0.967807, 0.0, -5.626512, 0.0, 3.356386, 0.0, 0.0, 0.5437048, 0.5437048, 0.5437048},
    {6, -47.27032, -36.266918, 1.565085, 1.842345, -11.910015, -9.802755, 2.707807, 0.8332396, 0.664775, 0.4116394, 0.5885862, 0.7647667},
    {7, -49.335672, -47.509736, 2.028094, 2.313728, -14.062521, -20.043848, 2.830545, 0.6577006, 0.5293383, 0.4375151, 0.5030995, 0.7364933},
    {8, -86.993002, -71.87958, 3.796544, 2.389402, -45.202651, -24.752515, 3.217102, 0.4086173, 0.5125738, 0.579043, 0.529963, 0.817963},
    {103, 0, 0, 0, 0, 0, 0, 1.5, 0, 0, 0.5, 0, 0},
};
// MINDO/3: USS, UPP, ZS, ZP of the element table; the multipole columns are not used.
inline const std::vector<ElementRow> MINDO3_ROWS = {
    {1, -12.505, 0.0, 1.3, 0.0, 0, 0, 0, 0, 0, 0, 0, 0},
    {6, -51.79, -39.18, 1.739391, 1.709645, 0, 0, 0, 0, 0, 0, 0, 0},
    {7, -66.06, -56.4, 2.704546, 1.870839, 0, 0, 0, 0, 0, 0, 0, 0},
    {8, -91.73, -78.8, 3.640575, 2.168448, 0, 0, 0, 0, 0, 0, 0, 0},
    {103, 0, 0, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 0},
};

// One Gaussian term of the core repulsion of an element. Terms count from 1 and serve as the
// second index of the IDEAS arrays.
struct GaussianRow {
    int el, term;
    double fn1, fn2, fn3;
};
// Elements have different numbers of terms: carbon four, hydrogen and nitrogen three, oxygen two.
// Boron has a parameter row but no term, so its IDEAS entries stay as the reset leaves them.
inline const std::vector<GaussianRow> AM1_GAUSSIANS = {
    {1, 1, 0.122796, 5.0, 1.2},      {1, 2, 0.00509, 5.0, 1.8},     {1, 3, -0.018336, 2.0, 2.1},
    {6, 1, 0.011355, 5.0, 1.6},      {6, 2, 0.045924, 5.0, 1.85},   {6, 3, -0.020061, 5.0, 2.05},
    {6, 4, -0.00126, 5.0, 2.65},     {7, 1, 0.025251, 5.0, 1.5},    {7, 2, 0.028953, 5.0, 2.1},
    {7, 3, -0.005806, 2.0, 2.4},     {8, 1, 0.280962, 5.0, 0.847918}, {8, 2, 0.08143, 7.0, 1.445071},
};
inline const std::vector<GaussianRow> PM3_GAUSSIANS = {
    {1, 1, 1.12875, 5.096282, 1.537465},  {1, 2, -1.060329, 6.003788, 1.570189},
    {6, 1, 0.050107, 6.003165, 1.642214}, {6, 2, 0.050733, 6.002979, 0.892488},
    {7, 1, 1.501674, 5.901148, 1.71074},  {7, 2, -1.505772, 6.004658, 1.716149},
    {8, 1, -1.131128, 6.002477, 1.607311}, {8, 2, 1.137891, 5.950512, 1.598395},
};

// Any code other than AM1, PM3 and MINDO/3 falls back to the MNDO rows. The reference stays valid,
// since the tables live as long as the program.
inline const std::vector<ElementRow>& rowsOf(int method) {
    switch (method) {
        case METHOD_AM1: return AM1_ROWS;
        case METHOD_PM3: return PM3_ROWS;
        case METHOD_MINDO3: return MINDO3_ROWS;
        default: return MNDO_ROWS;
    }
}

inline const ElementRow& rowOf(int method, int el) {
    for (const ElementRow& r : rowsOf(method))
        if (r.el == el) return r;
    // An element without a row yields an all-zero one, recognisable by el == 0. It is static
    // because the function returns a reference to it.
    static const ElementRow none{};
    return none;
}

// Starts a new job with the given keywords (so every once-per-job set-up runs again), a
// molecule's: no translation vectors of an earlier polymer job reach it.
inline void newJob(const std::string& keywords) {
    EULER = EulerRecord{};
    beginJob(1);
    // The leading blank lets a search for a keyword with a blank in front, such as " FIELD(", also
    // match the first keyword.
    KEYWRD.keywords.assign(" " + keywords);
}

// The working records as the method set-up leaves them for the fixture's elements.
inline void useMethod(int method, const std::string& keywords = "") {
    static bool loaded = false;
    // The initial tables are loaded once per test program, and before the records below are
    // overwritten. Later calls rebuild only the records reset here.
    if (!loaded) {
        loadInitialTables();
        loaded = true;
    }
    MOLMEC.methodCode = method;
    // Without these resets, elements known only to the previous method, or set by hand in a test,
    // would keep their old values.
    ONELEC = OnelecRecord{};
    EXPONT = ExpontRecord{};
    BETAS = BetasRecord{};
    ALPHA = AlphaRecord{};
    MULTIP = MultipRecord{};
    IDEAS = IdeasRecord{};
    // The rows carry no d parameters: UDD, ZD and BETAD are left to the test that needs them.
    for (const ElementRow& r : rowsOf(method)) {
        ONELEC.USS(r.el) = r.USS;
        ONELEC.UPP(r.el) = r.UPP;
        EXPONT.ZS(r.el) = r.ZS;
        EXPONT.ZP(r.el) = r.ZP;
        BETAS.BETAS(r.el) = r.BETAS;
        BETAS.BETAP(r.el) = r.BETAP;
        ALPHA.ALP(r.el) = r.ALP;
        MULTIP.DD(r.el) = r.DD;
        MULTIP.QQ(r.el) = r.QQ;
        MULTIP.AM(r.el) = r.AM;
        MULTIP.AD(r.el) = r.AD;
        MULTIP.AQ(r.el) = r.AQ;
    }
    // MNDO and MINDO/3 have no Gaussian terms, so IDEAS stays cleared for them.
    const std::vector<GaussianRow>* g = method == METHOD_AM1 ? &AM1_GAUSSIANS : method == METHOD_PM3 ? &PM3_GAUSSIANS : nullptr;
    if (g)
        for (const GaussianRow& r : *g) {
            IDEAS.FN1(r.el, r.term) = r.fn1;
            IDEAS.FN2(r.el, r.term) = r.fn2;
            IDEAS.FN3(r.el, r.term) = r.fn3;
        }
    // Comes last, so that whatever is set up once per job afterwards sees the new method and
    // parameters.
    newJob(keywords);
}

// Gauss-Legendre nodes and weights on [-1, 1].
inline void gaussLegendre(int n, std::vector<double>& x, std::vector<double>& w) {
    // Each node is a root of the Legendre polynomial of degree n, found by Newton's method. The
    // nodes come out in descending order, from near 1 to near -1.
    x.assign(n, 0.0);
    w.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        // Close enough to root i for Newton to reach that root and not a neighbour. For n = 2 and
        // i = 0 it gives 0.588, and the root is 0.57735.
        double z = std::cos(M_PI * (i + 0.75) / (n + 0.5));
        for (int it = 0; it < 100; ++it) {
            double p1 = 1.0, p2 = 0.0;
            for (int j = 1; j <= n; ++j) {
                const double p3 = p2;
                p2 = p1;
                // Three-term recurrence: after the loop p1 is the polynomial of degree n at z and
                // p2 the one of degree n - 1.
                p1 = ((2.0 * j - 1.0) * z * p2 - (j - 1.0) * p3) / j;
            }
            // The derivative follows from the two last polynomials. The division needs z different
            // from 1 and -1, which holds because all roots lie strictly inside the interval.
            const double pp = n * (z * p1 - p2) / (z * z - 1.0);
            const double dz = p1 / pp;
            z -= dz;
            if (std::fabs(dz) < 1e-15) {
                // refresh the derivative at the converged node
                p1 = 1.0;
                // p1 and p2 still belong to z before the last step, so the recurrence starts again
                // at the final z; the weight depends on the square of the derivative.
                p2 = 0.0;
                for (int j = 1; j <= n; ++j) {
                    const double p3 = p2;
                    p2 = p1;
                    p1 = ((2.0 * j - 1.0) * z * p2 - (j - 1.0) * p3) / j;
                }
                const double ppz = n * (z * p1 - p2) / (z * z - 1.0);
                x[i] = z;
                // For n = 2 the derivative at 0.57735 is 1.732, so the weight is 2 / (2/3 * 3) =
                // 1. The weights of a rule add up to 2, the length of the interval.
                w[i] = 2.0 / ((1.0 - z * z) * ppz * ppz);
                break;
            }
        }
    }
}

}  // namespace quorb::testing_integrals

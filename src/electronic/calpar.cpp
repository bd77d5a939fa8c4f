// CALPAR: derives the isolated-atom energy EISOL and the multipole terms DD, QQ, AM, AD, AQ of
// every element from the working one-centre energies, exponents and one-centre integrals; with
// " DEP " it prints all parameters as data lines. Writes ATOMIC (EISOL), MULTIP, MNDO (arrays
// 12..16), EXPONT (ZP raised), TWOELE (HSP raised). Reads KEYWRD, ONELEC, BETAS, ALPHA, IDEAS.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "electronic/partab.hpp"

namespace quorb {

namespace {

constexpr int LAST_REAL_ELEMENT = 98;

// Coefficients of USS, UPP, UDD, GSS, GPP, GSP, GP2, HSP, GSD, GDD in the isolated-atom energy.
struct Coefficients {
    double c[10];
};
constexpr int COEFFICIENT_COUNT = 10;

struct CoefficientGroup {
    Coefficients k;
    int elements[8];  // 0 ends the list
};

constexpr CoefficientGroup coefficientGroups[] = {
    {{{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {1, 3, 11, 19, 37, 55}},
    {{{2, 0, 0, 1, 0, 0, 0, 0, 0, 0}}, {4, 12, 20, 38, 56}},
    {{{2, 1, 0, 1, 0, 2, 0, -1, 0, 0}}, {5, 13, 31, 49, 81}},
    {{{2, 2, 0, 1, -0.5, 4, 1.5, -2, 0, 0}}, {6, 14, 32, 50, 82}},
    {{{2, 3, 0, 1, -1.5, 6, 4.5, -3, 0, 0}}, {7, 15, 33, 51, 83}},
    {{{2, 4, 0, 1, -0.5, 8, 6.5, -4, 0, 0}}, {8, 16, 34, 52, 84}},
    {{{2, 5, 0, 1, 0, 10, 10, -5, 0, 0}}, {9, 17, 35, 53, 85}},
    {{{0, 6, 0, 0, 0, 0, 0, 0, 0, 0}}, {10, 18, 36, 54, 86}},
    {{{2, 0, 1, 1, 0, 0, 0, 0, 2, 0}}, {21, 39, 57, 64, 71}},
    {{{2, 0, 2, 1, 0, 0, 0, 0, 4, 1}}, {22, 40, 72}},
    {{{2, 0, 3, 1, 0, 0, 0, 0, 6, 3}}, {23, 73}},
    {{{2, 0, 4, 1, 0, 0, 0, 0, 8, 6}}, {74}},
    {{{1, 0, 5, 0, 0, 0, 0, 0, 5, 10}}, {24, 42}},
    {{{1, 0, 4, 0, 0, 0, 0, 0, 4, 6}}, {41}},
    {{{2, 0, 5, 1, 0, 0, 0, 0, 10, 10}}, {25, 75}},
    {{{2, 0, 5, 0, 0, 0, 0, 0, 6, 15}}, {43}},
    {{{2, 0, 6, 1, 0, 0, 0, 0, 12, 15}}, {26, 76}},
    {{{1, 0, 7, 0, 0, 0, 0, 0, 7, 21}}, {44}},
    {{{2, 0, 7, 1, 0, 0, 0, 0, 14, 21}}, {27, 77}},
    {{{1, 0, 8, 0, 0, 0, 0, 0, 8, 28}}, {45}},
    {{{2, 0, 8, 1, 0, 0, 0, 0, 16, 28}}, {28}},
    {{{0, 0, 10, 0, 0, 0, 0, 0, 0, 45}}, {46}},
    {{{1, 0, 9, 1, 0, 0, 0, 0, 9, 36}}, {78}},
    {{{1, 0, 10, 0, 0, 0, 0, 0, 10, 0}}, {29, 47}},
    {{{1, 0, 10, 1, 0, 0, 0, 0, 10, 0}}, {79}},
    {{{2, 0, 10, 1, 0, 0, 0, 0, 0, 0}}, {30, 48, 80}},
    // Ce..Eu and Tb..Yb as the alkaline earths.
    {{{2, 0, 0, 1, 0, 0, 0, 0, 0, 0}}, {58, 59, 60, 61, 62, 63}},
    {{{2, 0, 0, 1, 0, 0, 0, 0, 0, 0}}, {65, 66, 67, 68, 69, 70}},
};

// isolatedAtomCoefficient of one element (1..98); all 0 for He and 87..98.
Coefficients isolatedAtomCoefficient(int el) {
    for (const CoefficientGroup& g : coefficientGroups)
        for (int e : g.elements)
            if (e == el) return g.k;
    return Coefficients{};
}

// Principal quantum number of the valence shell; 0 from 87 on.
int principalQuantumNumber(int el) {
    if (el <= 2) return 1;
    if (el <= 10) return 2;
    if (el <= 18) return 3;
    if (el <= 36) return 4;
    if (el <= 54) return 5;
    if (el <= 86) return 6;
    return 0;
}

double solveAdditiveTerm(double (*f)(double, double), double separation, double target, double start);
double dipoleTerm(double D, double dd);
double quadrupoleTerm(double D, double qq);
void printDataLines();

}  // namespace

void CALPAR() {
    const OnelecRecord& one = ONELEC;
    ExpontRecord& exp = EXPONT;
    TwoeleRecord& two = TWOELE;
    AtomicRecord& atomic = ATOMIC;
    MultipRecord& mul = MULTIP;
    MethodSetRecord& mndo = MNDO;
    namespace a = setArray;

    for (int el = 2; el <= LAST_REAL_ELEMENT; ++el) {
        // Deliberate: entries 90 and 91 hold the older silicon and sulfur sets, not thorium and
        // protactinium; their tabulated terms are kept.
        if (el == 90 || el == 91) continue;
        if (exp.ZS(el) < 0.0001 && exp.ZP(el) < 0.0001) continue;
        // Deliberate: a zero (or negative) ZS with a ZP makes DD zero and the additive terms
        // undefined; such input stops the run.
        if (exp.ZS(el) < 0.0001)
            stopWithLines({"", "", X(10) + "ZERO OR NEGATIVE ZS FOR ELEMENT NO." + I(el, 3),
                           X(10) + "THE DERIVED PARAMETERS CANNOT BE CALCULATED"});

        exp.ZP(el) = std::max(exp.ZP(el), 0.3);
        const double hpp = std::max(0.5 * (two.GPP(el) - two.GP2(el)), 0.1);
        two.HSP(el) = std::max(two.HSP(el), 1e-7);

        // Isolated-atom energy.
        const Coefficients k = isolatedAtomCoefficient(el);
        const double terms[COEFFICIENT_COUNT] = {one.USS(el), one.UPP(el), one.UDD(el), two.GSS(el), two.GPP(el),
                                                 two.GSP(el), two.GP2(el), two.HSP(el), two.GSD(el), two.GDD(el)};
        double eisol = 0.0;
        for (int c = 0; c < COEFFICIENT_COUNT; ++c) eisol += k.c[c] * terms[c];
        atomic.EISOL(el) = eisol;

        // Charge separations of the dipole and the quadrupole.
        const int n = principalQuantumNumber(el);
        const double zs = exp.ZS(el);
        const double zp = exp.ZP(el);
        const double dd =
            (2 * n + 1) * std::pow(4.0 * zs * zp, n + 0.5) / (std::pow(zs + zp, 2 * n + 2) * std::sqrt(3.0));
        const double qq = std::sqrt((4.0 * n * n + 6.0 * n + 2.0) / 20.0) / zp;

        // Additive terms that reproduce the one-centre integrals at zero distance.
        const double hsp = two.HSP(el);
        const double ad = solveAdditiveTerm(dipoleTerm, dd, hsp / EV_PER_HARTREE,
                                            std::cbrt(hsp / (EV_PER_HARTREE * dd * dd)));
        const double qq4 = qq * qq * qq * qq;
        const double aq = solveAdditiveTerm(quadrupoleTerm, qq, hpp / EV_PER_HARTREE,
                                            std::pow(16.0 * hpp / (1306.08 * qq4), 0.2));
        const double am = two.GSS(el) / EV_PER_HARTREE;

        mul.DD(el) = mndo.value(el, a::DD) = dd;
        mul.QQ(el) = mndo.value(el, a::QQ) = qq;
        mul.AM(el) = mndo.value(el, a::AM) = am;
        mul.AD(el) = mndo.value(el, a::AD) = ad;
        mul.AQ(el) = mndo.value(el, a::AQ) = aq;
    }

    // Hydrogen: an s orbital only.
    atomic.EISOL(1) = one.USS(1);
    const double amH = two.GSS(1) / EV_PER_HARTREE;
    mul.AM(1) = mul.AD(1) = mul.AQ(1) = amH;
    mndo.value(1, a::AM) = mndo.value(1, a::AD) = mndo.value(1, a::AQ) = amH;

    if (keyword(" DEP ")) printDataLines();
}

namespace {

// Five secant steps on D for f(D, separation) = target, from D1 = start and D2 = start + 0.04.
double solveAdditiveTerm(double (*f)(double, double), double separation, double target, double start) {
    double d1 = start;
    double d2 = start + 0.04;
    double d3 = d2;
    for (int step = 1; step <= 5; ++step) {
        const double f1 = f(d1, separation);
        const double f2 = f(d2, separation);
        // Choice: once the two points give the same value the root is found; stop rather than
        // divide by zero.
        if (f2 == f1) break;
        d3 = d1 + (d2 - d1) * (target - f1) / (f2 - f1);
        d1 = d2;
        d2 = d3;
    }
    return d3;
}

double dipoleTerm(double D, double dd) { return 0.5 * D - 0.5 / std::sqrt(4.0 * dd * dd + 1.0 / (D * D)); }

double quadrupoleTerm(double D, double qq) {
    return 0.25 * D - 0.5 / std::sqrt(4.0 * qq * qq + 1.0 / (D * D)) + 0.25 / std::sqrt(8.0 * qq * qq + 1.0 / (D * D));
}

// " DEP ": every parameter of every element with an s exponent, as data lines.
void printDataLines() {
    TextFile& out = listing();
    out.line("  OUTPUT INCLUDES DEBUG INFORMATION");
    out.line("");
    out.line("");
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el) {
        if (EXPONT.ZS(el) == 0.0) continue;
        out.line("C" + X(20) + "DATA FOR ELEMENT" + I(el, 3));
        struct Item {
            const char* label;
            double value;
            bool always;
        };
        const Item items[] = {
            {"USSPM3", ONELEC.USS(el), true},     {"UPPPM3", ONELEC.UPP(el), false},
            {"UDDPM3", ONELEC.UDD(el), false},    {"BETASP", BETAS.BETAS(el), false},
            {"BETAPP", BETAS.BETAP(el), false},   {"BETADP", BETAS.BETAD(el), false},
            {"ZSPM3 ", EXPONT.ZS(el), true},      {"ZPPM3 ", EXPONT.ZP(el), false},
            {"ZDPM3 ", EXPONT.ZD(el), false},     {"ALPPM3", ALPHA.ALP(el), true},
            {"EISOLP", ATOMIC.EISOL(el), true},   {"GSSPM3", TWOELE.GSS(el), false},
            {"GSPPM3", TWOELE.GSP(el), false},    {"GPPPM3", TWOELE.GPP(el), false},
            {"GP2PM3", TWOELE.GP2(el), false},    {"HSPPM3", TWOELE.HSP(el), false},
            {"DDPM3 ", MULTIP.DD(el), false},     {"QQPM3 ", MULTIP.QQ(el), false},
            {"AMPM3 ", MULTIP.AM(el), true},      {"ADPM3 ", MULTIP.AD(el), false},
            {"AQPM3 ", MULTIP.AQ(el), false},
        };
        for (const Item& item : items)
            if (item.always || item.value != 0.0)
                out.line(X(6) + "DATA " + item.label + "(" + I(el, 3) + ")/" + F(item.value, 16, 7) + "D0/");
        for (int term = 1; term <= MAX_GAUSSIAN_TERMS; ++term) {
            if (IDEAS.FN1(el, term) == 0.0) continue;
            // Choice: term 10 is printed with two digits.
            const std::string index = "(" + I(el, 3) + "," + I(term, term < 10 ? 1 : 2) + ")/";
            out.line(X(6) + "DATA GUESP1" + index + F(IDEAS.FN1(el, term), 16, 7) + "D0/");
            out.line(X(6) + "DATA GUESP2" + index + F(IDEAS.FN2(el, term), 16, 7) + "D0/");
            out.line(X(6) + "DATA GUESP3" + index + F(IDEAS.FN3(el, term), 16, 7) + "D0/");
        }
    }
}

}  // namespace

}  // namespace quorb

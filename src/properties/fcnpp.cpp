// FCNPP: the poles of the one-particle Green's function for a range of levels: the orbital
// energy of each level corrected by the second-order self-energy, by the second- and third-order
// self-energies, and by one of three renormalised third-order expressions (FINAL = 0, 1, -1),
// each pole found by iterating the expression on its own value; then the results table and an
// estimate of the orbital relaxation of each level. Energies in eV. Owns PEREM, SUMA, ASMA,
// CSUC, DSMD. Reads MOLKST, VECTOR (alphaEnergies), DAVI.
#include <cmath>
#include <cstdio>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"

namespace quorb {

namespace {

// Choice: a pole search ends after this many iterations, or at a value that is not finite,
// with a line naming the level and the block; the table shows the count reached.
constexpr int MAX_POLE_ITERATIONS = 100;

struct Pole {
    double value = 0.0;  // eV
    int count = 0;       // iterations of its search; 0 when not computed
};

// The results of one call, per level 1..MAX_GREEN_LEVELS counted from the first level.
struct Results {
    Vec<Pole, MAX_GREEN_LEVELS> second, third, final;
    Vec<double, MAX_GREEN_LEVELS> relaxation, relaxedEnergy;
    int levelsDone = 0;
};

// The settings of the second option line.
struct Settings {
    int first = 1, last = 0;  // levels
    bool printTrials = false;
    int finalMethod = 0;      // 1, -1 or 0
};

void writeOrbitalEnergies(TextFile& out, const Vec<double, MAX_ORBITALS>& e, int n);
void writeInputSummary(TextFile& out, const Vec<int, 10>& f);
void writeTrialEnergy(TextFile& out, double ep);
void writeTrialPole(TextFile& out, const Pole& pole);
enum class Block { Second, Third, Final };
void poleBlock(ConstVecView G, int N, const Settings& s, Block block, Results& r);
void writeResults(TextFile& out, const Vec<int, 10>& f, const Settings& s, const Results& r);
void relaxationEstimate(ConstVecView G, int N, const Settings& s, Results& r);
void writeRelaxation(TextFile& out, const Settings& s, const Results& r);

}  // namespace

void FCNPP(ConstVecView G, int N, const GreenOptions& options) {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    const VectorRecord& vec = VECTOR;
    PeremRecord& bounds = PEREM;
    SumaRecord& sums = SUMA;
    const Vec<int, 10>& f = options.second;
    const int nOrbitals = mol.systemOrbitalCount;

    out.line("");
    out.line("");
    out.line(X(5) + "number of nonzero integrals =" + I(DAVI.storedIntegralCount, 10) + X(5) +
             "Total number of MO  =" + I(nOrbitals, 4));
    writeOrbitalEnergies(out, vec.alphaEnergies, nOrbitals);
    bounds.sumOccupiedCount = mol.electronCount / 2;
    out.line("");
    out.line("");
    out.line(X(5) + " Higher occupied MO  is  " + I(bounds.sumOccupiedCount, 4) + "  MO ");

    Results r;
    bounds.sumVirtualCount = f(2);
    sums.greenTolerance = std::pow(10.0, -static_cast<double>(f(5)));
    bounds.sumLimit = f(1) - 1;
    writeInputSummary(out, f);

    Settings s;
    s.first = std::max(f(3), 1);
    s.last = f(4);
    s.printTrials = f(9) != 0;
    s.finalMethod = f(8) > 0 ? 1 : (f(8) < 0 ? -1 : 0);
    if (f(6) == 0) poleBlock(G, N, s, Block::Second, r);
    if (f(10) == 0) {
        if (f(7) == 0) poleBlock(G, N, s, Block::Third, r);
        out.line("");
        out.line(X(5) + "NUMH =" + I(s.first, 4) + X(5) + "NUMV =" + I(s.last, 4));
        poleBlock(G, N, s, Block::Final, r);
    }
    writeResults(out, f, s, r);
    relaxationEstimate(G, N, s, r);
    writeRelaxation(out, s, r);
}

namespace {

// The M.O. numbers, then the energies, ten to a line.
void writeOrbitalEnergies(TextFile& out, const Vec<double, MAX_ORBITALS>& e, int n) {
    out.line("");
    out.line("");
    out.line(X(35) + "  Orbital energy ");
    std::string text;
    for (int k = 1; k <= n; ++k) {
        text += I(k, 7);
        if (k % 10 == 0 || k == n) {
            out.line("");
            out.line(X(5) + text);
            text.clear();
        }
    }
    for (int k = 1; k <= n; ++k) {
        text += F(e(k), 7, 3);
        if (k % 10 == 0 || k == n) {
            out.line("");
            out.line("");
            out.line(X(5) + text);
            text.clear();
        }
    }
}

void writeInputSummary(TextFile& out, const Vec<int, 10>& f) {
    out.line("");
    out.line("");
    out.line("");
    const std::string in = X(5);
    out.line(in + "TOTAL NUMBER OF OCCUPIED ORBITALS INVOLVED IN THE");
    out.line(in + " OVGF CALCULATION =" + I(f(1), 3));
    out.line(in + "TOTAL NUMBER OF UNOCCUPIED ORBITALS INVOLVED IN THE");
    out.line(in + " OVGF CALCULATION =" + I(f(2), 3));
    out.line(in + "THE NUMBER OF FIRST OCCUPIED MO FOR WHICH OVGF CORRECTION ");
    out.line(in + "MUST BE STARTED =" + I(f(3), 3));
    out.line(in + "THE NUMBER OF LAST OCCUPIED MO FOR WHICH OVGF CORRECTION ");
    out.line(in + "MUST BE  FINISHED =" + I(f(4), 3));
    out.line(in + "TOLERANCE FACTOR = " + F(SUMA.greenTolerance, 12, 8));
    out.line(in + "SECOND-ORDER CONTRIBUTION = " + I(f(6), 3));
    out.line(in + "THIRD-ORDER CONTRIBUTION = " + I(f(7), 3));
    out.line(in + "FULL EXPRESSION = " + I(f(8), 3));
    out.line(in + "PRINT FACTOR = " + I(f(9), 3));
    out.line(in + "ONLY SECOND-ORDER CONTRIBUTION = " + I(f(10), 3));
}

void writeTrialEnergy(TextFile& out, double ep) {
    out.line("");
    out.line(X(5) + "EP =" + F(ep, 18, 8));
}

void writeTrialPole(TextFile& out, const Pole& pole) {
    out.line("");
    out.line(X(5) + " W1 = " + F(pole.value, 12, 8) + X(5) + " IR = " + I(pole.count, 5));
}

// Iterates w = F(w) from the orbital energy until two values agree within greenTolerance.
// F(w, step) gets the count of the search so far (0 at the first value).
template <class Expression>
Pole searchPole(double ep, const Expression& F, int level, const char* block) {
    const double tolerance = SUMA.greenTolerance;
    double w1 = F(ep, 0);
    int count = 1;
    double w2 = F(w1, count);
    while (!(std::abs(w2 - w1) < tolerance)) {
        std::string reason;
        if (!std::isfinite(w1) || !std::isfinite(w2))
            reason = "AT A VALUE THAT IS NOT FINITE";
        else if (count >= MAX_POLE_ITERATIONS)
            reason = "AFTER" + I(MAX_POLE_ITERATIONS, 4) + " ITERATIONS";
        if (!reason.empty()) {
            listing().line("");
            listing().line(X(5) + " LEVEL" + I(level, 4) + ", " + block + " POLE: THE SEARCH STOPPED " + reason);
            break;
        }
        ++count;
        w1 = w2;
        w2 = F(w1, count);
    }
    return {w2, count};
}

double sumOf(const Vec<double, 6>& t) { return t(1) + t(2) + t(3) + t(4) + t(5) + t(6); }

// Sigma3: every third-order term at the last trial energy.
double thirdOrderSum() { return sumOf(ASMA.thirdOrderA) + sumOf(CSUC.thirdOrderC) + sumOf(DSMD.thirdOrderD); }

// A ratio whose divisor is exactly 0 is taken as 0, with the message of that divisor: one text
// at the first value of the search, another with the count at a later one.
double ratio(double numerator, double divisor, int step, const char* atFirst, const char* later,
             const char* afterCount) {
    if (divisor != 0.0) return numerator / divisor;
    TextFile& out = listing();
    out.line("");
    out.line(X(5) + (step == 0 ? std::string(atFirst) : std::string(later) + I(step, 5) + afterCount));
    return 0.0;
}

// The FINAL expression of the chosen method at trial energy w, with the sums already at w.
double finalExpression(double ep, int method, int step) {
    const Vec<double, 6>& c = CSUC.thirdOrderC;
    const Vec<double, 6>& d = DSMD.thirdOrderD;
    const SumaRecord& sums = SUMA;
    const double sigma2 = sums.secondOrderSum;
    const double sigma3 = thirdOrderSum();
    const double holes = c(4) + c(5) + c(6) + d(4) + d(5) + d(6);
    const double particles = c(1) + c(2) + c(3) + d(1) + d(2) + d(3);
    if (method == 0) {
        const double A = ratio(-(c(2) + c(3) + c(4) + c(5) + d(2) + d(3) + d(4) + d(5)), sigma2, step,
                               " SU2R=0 ON 0  STEP ", " SU2R =0 ON ", " STEP ");
        return ep + sigma2 + sigma3 / (1.0 + A);
    }
    if (method < 0) {
        const double G1 = ratio(-(c(4) + c(5) + d(4) + d(5)), sums.secondOrderTerm2, step, "SUM1 B 3 =0 ON 0  STEP  ",
                                "SUM1=0 ON", "  STEP ");
        const double G2 = ratio(-(c(2) + c(3) + d(2) + d(3)), sums.secondOrderTerm3, step,
                                " SUM2 B 3 = 0 ON 0  STEP ", " SUM2 = 0 ON", "  STEP ");
        const double A = ratio(G1 * holes + G2 * particles, holes + particles, step, " SZAM 0 ON 0  STEP ",
                               " SZAM 0 ON", "  STEP ");
        return ep + sigma2 + sigma3 / (1.0 + A);
    }
    const double G1 = ratio(-(c(4) + c(5) + d(4) + d(5)), sums.secondOrderTerm2, step, "SUM1=0 ON 0  STEP  ",
                            "SUM1=0 ON", " STEP  ");
    const double G2 = ratio(-(c(2) + c(3) + d(2) + d(3)), sums.secondOrderTerm3, step, " SUM2 = 0 ON 0  STEP ",
                            " SUM2 = 0 ON", "  STEP ");
    return ep + sigma2 + holes / (1.0 + G1) + particles / (1.0 + G2) + sumOf(ASMA.thirdOrderA);
}

// One block of pole searches over the levels. The second-order trial energy goes to standard
// output, the others to the listing; the A terms are fixed per level, the rest follow the trial
// energy. The second-order and FINAL blocks count the levels done.
void poleBlock(ConstVecView G, int N, const Settings& s, Block block, Results& r) {
    const Vec<double, MAX_ORBITALS>& e = VECTOR.alphaEnergies;
    static const char* const names[3] = {"SECOND-ORDER", "THIRD-ORDER", "FINAL"};
    Vec<Pole, MAX_GREEN_LEVELS>& poles = block == Block::Second ? r.second : (block == Block::Third ? r.third : r.final);
    const bool counting = block != Block::Third;
    if (counting) r.levelsDone = 0;
    for (int p = s.first; p <= s.last; ++p) {
        PEREM.sumTargetOrbital = p;
        const double ep = e(p);
        if (s.printTrials && block == Block::Second) {
            std::printf("\n%sEP =%s\n", X(5).c_str(), F(ep, 18, 8).c_str());
            std::fflush(stdout);
        } else if (s.printTrials) {
            writeTrialEnergy(listing(), ep);
        }
        if (block != Block::Second) ASUM(G, N);
        const auto expression = [&](double w, int step) {
            SUMA2(G, N, w);
            if (block == Block::Second) return ep + SUMA.secondOrderSum;
            CSUM(G, N, w);
            DSUM(G, N, w);
            if (block == Block::Third) return ep + SUMA.secondOrderSum + thirdOrderSum();
            return finalExpression(ep, s.finalMethod, step);
        };
        const Pole pole = searchPole(ep, expression, p, names[static_cast<int>(block)]);
        poles(p - s.first + 1) = pole;
        if (counting) ++r.levelsDone;
        if (s.printTrials) writeTrialPole(listing(), pole);
    }
}

// The table of poles, the windows and the method, the legend.
// Choice: each count prints one column wider to the left than the layout's two-wide field (the
// blank before it one narrower), so lines are unchanged below 100 and the iteration limit shows.
void writeResults(TextFile& out, const Vec<int, 10>& f, const Settings& s, const Results& r) {
    const Vec<double, MAX_ORBITALS>& e = VECTOR.alphaEnergies;
    out.line("");
    out.line("");
    out.line("");
    out.line(X(5) + " RESULTS OF CALCULATION PES  ");
    out.line("");
    out.line(X(1) + "LEVEL " + X(3) + " 2   " + X(2) + " IR " + X(3) + " 3   " + X(2) + " IR " + X(3) + " FINAL " +
             X(2) + " IR " + X(3) + " SCF");
    for (int k = 1; k <= r.levelsDone; ++k) {
        const int level = s.first + k - 1;
        out.line("");
        out.line(I(level, 3) + X(5) + F(r.second(k).value, 7, 3) + X(2) + I(r.second(k).count, 3) + X(2) +
                 F(r.third(k).value, 7, 3) + X(2) + I(r.third(k).count, 3) + X(2) + F(r.final(k).value, 7, 3) +
                 X(3) + I(r.final(k).count, 3) + X(4) + F(e(level), 7, 3));
    }
    out.line("");
    out.line("");
    out.line(X(5) + " IN CALCULATED USED " + I(f(1), 5) + " HOMO  and " + I(PEREM.sumVirtualCount, 5) + " LUMO ");
    out.line(X(5) + " ACCURACY SELFCONSISTENT  = " + F(SUMA.greenTolerance, 12, 8));
    out.line(X(5) + " FINAL RESULT CALCULATED BY " + I(f(8), 3) + "  METHOD ");
    out.line("");
    out.line("");
    out.line(X(6) + "FINAL=0, CALCULATED BY  FORMULA W=EP+SUM2+(1+A)**(-1)*SU3R");
    out.line(X(6) + "FINAL=1, CALCULATED BY FORMULA W=EP+SUM2+(1+G1)**-1)");
    out.line(X(3) + "*(CS4+CS5+CS6+DS4+DS5+DS6)+(1+G2)**(-1)*(CS1+CS2+CS3+DS1");
    out.line(X(3) + "+DS2+DS3)+AA");
    out.line(X(6) + "FINAL= -1, CALCULATED BY FORMULA W=EP+SUM2+(1+A)**(-1)*SUM3");
}

// R(p) = 2 sum over i in O and a in V of [(ai|pp) - (ip|pa)/2]^2 / (e(a) - e(i)).
void relaxationEstimate(ConstVecView G, int N, const Settings& s, Results& r) {
    const Vec<double, MAX_ORBITALS>& e = VECTOR.alphaEnergies;
    const PeremRecord& b = PEREM;
    const ConstVecView list(G.p, N);
    const int o1 = b.sumOccupiedCount - b.sumLimit, o2 = b.sumOccupiedCount;
    const int v1 = b.sumOccupiedCount + 1, v2 = b.sumOccupiedCount + b.sumVirtualCount;
    for (int p = s.first; p <= s.last; ++p) {
        double R = 0.0;
        for (int i = o1; i <= o2; ++i)
            for (int a = v1; a <= v2; ++a) {
                const double x = greenIntegral(list, a, i, p, p) - 0.5 * greenIntegral(list, i, p, p, a);
                R += x * x / (e(a) - e(i));
            }
        R *= 2.0;
        r.relaxation(p - s.first + 1) = R;
        r.relaxedEnergy(p - s.first + 1) = -e(p) - R;
    }
}

void writeRelaxation(TextFile& out, const Settings& s, const Results& r) {
    const Vec<double, MAX_ORBITALS>& e = VECTOR.alphaEnergies;
    out.line("");
    out.line("");
    out.line(X(5) + " CALCULATION RELAXATION EFFECTS ONLY  ");
    out.line("");
    out.line(X(3) + "LEVEL" + X(2) + "R.effect" + X(3) + "ENERGY SCF" + X(5) + "ENERGY");
    for (int k = 1; k <= r.levelsDone; ++k) {
        const int level = s.first + k - 1;
        out.line("");
        out.line(X(3) + I(level, 3) + X(2) + F(r.relaxation(k), 10, 6) + X(3) + F(e(level), 8, 4) + X(8) +
                 F(r.relaxedEnergy(k), 8, 4));
    }
}

}  // namespace

}  // namespace quorb

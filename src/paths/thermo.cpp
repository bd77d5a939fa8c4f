// THERMO: ideal-gas thermodynamic quantities of the molecule (rigid rotor, harmonic oscillator)
// from its frequencies, rotational constants, symmetry number and molecular weight, over the
// temperature range of "THERMO(", printed as a table with the heat of formation at each
// temperature.
// Writes no record. Reads KEYWRD, TITLES.
#include <cmath>
#include <string>

#include "common/arrays.hpp"
#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

// The constants of the thermochemistry, each in the rounding this table has always used.
constexpr double C2 = 1.4386295183602522;    // second radiation constant h c / k, cm K
constexpr double R = 1.98726;                // gas constant, cal/(K mol)
constexpr double H = 6.626e-27;              // Planck constant, erg s
constexpr double C = 29977600000.0;          // speed of light, cm/s
constexpr double K = 1.3807e-16;             // Boltzmann constant, erg/K
constexpr double HC = 1.986315776e-16;       // h c, erg cm
constexpr double AMU = 1.6606e-24;           // g
constexpr double R_3_HALVES = 2.98089;       // 3R/2
constexpr double R_3 = 5.96178;              // 3R
constexpr double R_5_HALVES = 4.96815;       // 5R/2
constexpr double R_5 = 9.9363;               // 5R
constexpr double R_HALF = 0.99363;           // R/2
constexpr double SACKUR_TETRODE_SLOPE = 2.2868;   // cal/(K mol) per decade, translational entropy
constexpr double SACKUR_TETRODE_OFFSET = 2.3135;  // cal/(K mol)

constexpr int TEMPERATURE_PLACES = 300;  // the reference temperature and the range
constexpr int REFERENCE_TEMPERATURE = 298;

struct Contribution {
    double Q = 0.0, H = 0.0, Cp = 0.0, S = 0.0;
};

void printHeader(bool linear, int count, int zeroModes);
Contribution vibrational(ConstVecView nu, int count, int T);
Contribution rotational(double A, double B, double C, bool linear, double sigma, int T);
Contribution translational(double M, int T);
void printTemperature(int T, const Contribution& vib, const Contribution& rot, const Contribution& inter,
                      const Contribution& tra, double heat, double Htot);

}  // namespace

void thermoRange(int& lowest, int& highest, int& step) {
    lowest = 200;
    highest = 400;
    step = 10;
    const int at = keywordAt("THERMO(");
    if (at == 0) return;
    // The numbers between "THERMO(" and the first ")" that follows it.
    std::string text = KEYWRD.keywords.str();
    for (int j = 0; j < at; ++j) text[j] = ' ';
    const size_t close = text.find(')');
    if (close != std::string::npos) text.replace(close, std::string::npos, text.size() - close, ' ');
    lowest = truncateToInt(READA(text, at));
    if (lowest < 100) lowest = 100;
    const size_t comma = text.find(',');
    if (comma == std::string::npos) {
        highest = lowest + 200;
    } else {
        text[comma] = ' ';
        highest = truncateToInt(READA(text, static_cast<int>(comma) + 1));
        if (highest < lowest) {
            highest = lowest + 200;
            step = 10;
        } else {
            const size_t second = text.find(',');
            if (second == std::string::npos) {
                step = (highest - lowest) / 20;
                if (step == 0) step = 1;
                // Snapped down to 1, 2, 5, 10, 20, 50, 100.
                if (step >= 2 && step <= 4) step = 2;
                if (step >= 5 && step <= 9) step = 5;
                if (step >= 10 && step <= 19) step = 10;
                if (step >= 21 && step <= 49) step = 20;
                if (step >= 51 && step <= 99) step = 50;
                if (step > 100) step = 100;
            } else {
                step = truncateToInt(READA(text, static_cast<int>(second) + 1));
                if (step <= 0) step = 1;
            }
        }
    }
    // Deliberate: the table holds the reference and 299 temperatures; a longer range stops the
    // run rather than write past it.
    const long long rows = (static_cast<long long>(highest) - lowest + step) / step;
    if (rows > TEMPERATURE_PLACES - 1)
        stopWithLines({"", "", X(10) + "THE TEMPERATURE RANGE OF THERMO( NEEDS" + I(rows, 8) + " TEMPERATURES;",
                       X(10) + "AT MOST" + I(TEMPERATURE_PLACES - 1, 4) + " ARE ALLOWED"});
}

void THERMO(double A, double B, double C, bool linear, double symmetryNumber, double molecularWeight,
            VecView frequencies, int count, double heat) {
    int T1 = 0, T2 = 0, step = 0;
    thermoRange(T1, T2, step);

    // 3. Imaginary modes count as real ones of the same size. Deliberate: a mode of zero
    // frequency has no harmonic partition function (it would be infinite); it is left out.
    int zeroModes = 0;
    for (int i = 1; i <= count; ++i) {
        frequencies(i) = std::abs(frequencies(i));
        if (frequencies(i) == 0.0) ++zeroModes;
    }
    printHeader(linear, count, zeroModes);

    // 4. The reference temperature first, then the range.
    const int rows = (T2 - T1 + step) / step;
    double reference = 0.0;
    for (int row = 0; row <= rows; ++row) {
        const int T = row == 0 ? REFERENCE_TEMPERATURE : T1 + (row - 1) * step;
        const Contribution vib = vibrational(frequencies, count, T);
        const Contribution rot = rotational(A, B, C, linear, symmetryNumber, T);
        const Contribution inter{rot.Q * vib.Q, rot.H + vib.H, rot.Cp + vib.Cp, rot.S + vib.S};
        const Contribution tra = translational(molecularWeight, T);
        const double Htot = inter.H + tra.H;
        if (row == 0) {
            reference = Htot;
            continue;
        }
        printTemperature(T, vib, rot, inter, tra, heat + (Htot - reference) / 1000.0, Htot);
    }

    // 5. Closing lines.
    TextFile& out = listing();
    out.line("");
    out.line(X(3) + " * NOTE: HEATS OF FORMATION ARE RELATIVE TO THE");
    out.line(X(12) + " ELEMENTS IN THEIR STANDARD STATE AT 298K");
}

namespace {

void printHeader(bool linear, int count, int zeroModes) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(TITLES.secondTextLine.trimmed());
    out.line(TITLES.firstTextLine.trimmed());
    out.line("");
    out.line("");
    out.line(X(10) + (linear ? "MOLECULE IS LINEAR" : "MOLECULE IS NOT LINEAR"));
    out.line("");
    out.line(X(10) + "THERE ARE" + I(count, 3) + " GENUINE VIBRATIONS IN THIS SYSTEM");
    if (zeroModes > 0)
        out.line(X(10) + I(zeroModes, 3) + " OF THEM HAVE ZERO FREQUENCY AND ARE LEFT OUT OF THE VIBRATIONAL TERMS");
    out.line(X(10) + "THIS THERMODYNAMICS CALCULATION IS LIMITED TO");
    out.line(X(10) + "MOLECULES WHICH HAVE NO INTERNAL ROTATIONS");
    out.line("");
    out.line("");
    out.line("");
    out.line("");
    out.line(X(20) + "CALCULATED THERMODYNAMIC PROPERTIES");
    out.line(X(42) + "*");
    out.line("   TEMP. (K)   PARTITION FUNCTION   H.O.F.    ENTHALPY   HEAT CAPACITY  ENTROPY");
    out.line("                                    KCAL/MOL   CAL/MOLE    CAL/K/MOL   CAL/K/MOL");
    out.line("");
}

Contribution vibrational(ConstVecView nu, int count, int T) {
    Contribution v;
    v.Q = 1.0;
    double sumH = 0.0, sumCp = 0.0, sumLn = 0.0;
    for (int i = 1; i <= count; ++i) {
        const double x = C2 * nu(i) / T;
        const double e = std::exp(-x);
        const double oneMinus = 1.0 - e;
        if (!(oneMinus > 0.0)) continue;
        v.Q /= oneMinus;
        sumH += nu(i) * e / oneMinus;
        sumCp += nu(i) * nu(i) * e / (oneMinus * oneMinus);
        sumLn += std::log(oneMinus);
    }
    v.H = R * H * C / K * sumH;
    v.Cp = R * std::pow(C2 / T, 2) * sumCp;
    v.S = R * (C2 / T) * sumH - R * sumLn;
    return v;
}

Contribution rotational(double A, double B, double C, bool linear, double sigma, int T) {
    Contribution r;
    if (linear) {
        r.Q = T / (C2 * A * sigma);
        r.H = R * T;
        r.Cp = R;
        r.S = R * std::log(K * T / (HC * A * sigma)) + R;
    } else {
        r.Q = std::sqrt(PI_SIX_DIGITS / (std::pow(C2 / T, 3) * A * B * C)) / sigma;
        r.H = R_3 * 0.5 * T;
        r.Cp = R_3_HALVES;
        r.S = R_HALF * (3.0 * std::log(K * T / HC) - 2.0 * std::log(sigma) + std::log(PI_SIX_DIGITS / (A * B * C)) + 3.0);
    }
    return r;
}

Contribution translational(double M, int T) {
    Contribution t;
    t.Q = std::pow(std::sqrt(TWO_PI_SIX_DIGITS * M * T * K * AMU) / H, 3);
    t.H = R_5 * 0.5 * T;
    t.Cp = R_5_HALVES;
    t.S = (5.0 * std::log10(static_cast<double>(T)) + 3.0 * std::log10(M)) * SACKUR_TETRODE_SLOPE -
          SACKUR_TETRODE_OFFSET;
    return t;
}

void printTemperature(int T, const Contribution& vib, const Contribution& rot, const Contribution& inter,
                      const Contribution& tra, double heat, double Htot) {
    TextFile& out = listing();
    const auto values = [](const Contribution& c) { return F(c.H, 11, 3) + F(c.Cp, 11, 3) + F(c.S, 11, 3); };
    out.line("");
    out.line(I(T, 7) + "  VIB." + E(vib.Q, 18, 4) + X(13) + F(vib.H, 11, 5) + F(vib.Cp, 11, 5) + F(vib.S, 11, 5));
    out.line(X(7) + "  ROT." + E(rot.Q, 13, 3) + X(16) + values(rot));
    out.line(X(7) + "  INT." + E(inter.Q, 13, 3) + X(16) + values(inter));
    out.line(X(7) + "  TRA." + E(tra.Q, 13, 3) + X(16) + values(tra));
    out.line(X(7) + "  TOT." + X(13) + F(heat, 17, 3) + F(Htot, 11, 4) + F(inter.Cp + R_5_HALVES, 11, 4) +
             F(inter.S + tra.S, 11, 4));
}

}  // namespace

}  // namespace quorb

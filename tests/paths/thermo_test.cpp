// Thermochemistry: the translational entropy is Sackur-Tetrode's at one atmosphere, the
// vibrational terms are those of harmonic oscillators, the rotational enthalpy is 3RT/2, the
// heat of formation at 298 K is the one given, and the enthalpy and entropy change with the
// temperature as the heat capacity says; the temperature range of "THERMO(" as documented, and
// ranges or frequencies that cannot work are handled without overrunning or dividing by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "force_fixture.hpp"
#include "paths/vibrations.hpp"

namespace quorb::test {
namespace {

// One temperature of the printed table.
struct Row {
    double vibH, vibCp, vibS, rotH, rotCp, rotS, traS, heat, totH, totCp, totS;
};

std::vector<double> numbersAfter(const std::string& line, const std::string& label) {
    std::istringstream in(line.substr(line.find(label) + label.size()));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

std::map<int, Row> table() {
    std::map<int, Row> rows;
    const std::vector<std::string>& lines = listing().memoryLines();
    for (size_t i = 0; i + 4 < lines.size(); ++i) {
        if (lines[i].find("  VIB.") == std::string::npos) continue;
        const int T = std::stoi(lines[i].substr(0, 7));
        const std::vector<double> vib = numbersAfter(lines[i], "VIB."), rot = numbersAfter(lines[i + 1], "ROT."),
                                  tra = numbersAfter(lines[i + 3], "TRA."), tot = numbersAfter(lines[i + 4], "TOT.");
        rows[T] = {vib[1], vib[2], vib[3], rot[1], rot[2], rot[3], tra[3], tot[0], tot[1], tot[2], tot[3]};
    }
    return rows;
}

void runThermo(const std::string& keywords, std::vector<double> frequencies, double molecularWeight,
               double heat = -10.0) {
    beginJob(1);
    KEYWRD.keywords.assign(" " + keywords + " ");
    listing().openMemory();
    THERMO(10.0, 12.0, 15.0, false, 2.0, molecularWeight, VecView(frequencies.data(), static_cast<int>(frequencies.size())),
           static_cast<int>(frequencies.size()), heat);
}

TEST(Thermo, TranslationalEntropyIsSackurTetrodesAtOneAtmosphere) {
    for (const double M : {2.016, 18.015, 44.0, 120.0, 200.0}) {
        SCOPED_TRACE(M);
        runThermo("THERMO(200,1000,100) ROT=2", {1500.0}, M);
        const std::map<int, Row> rows = table();
        ASSERT_EQ(rows.size(), 9u);
        for (const auto& [T, row] : rows) {
            const double m = M * AMU_KG, kT = BOLTZMANN * T;
            const double volume = kT / 101325.0;  // m^3 per molecule at one atmosphere
            const double lambda3 = std::pow(PLANCK * PLANCK / (2.0 * PI * m * kT), 1.5);
            const double S = GAS_CONSTANT * (std::log(volume / lambda3) + 2.5);
            EXPECT_NEAR(row.traS, S, 0.03) << T;
        }
    }
}

// The harmonic oscillator, in the constants the table states (second radiation constant and
// gas constant as given), against the printed vibrational columns.
TEST(Thermo, VibrationalAndRotationalTermsAreThoseOfTheModel) {
    const std::vector<double> nu = {120.0, 480.5, 1033.0, 1650.0, 3020.0};
    runThermo("THERMO(150,1050,150) ROT=2", nu, 60.0);
    const double c2 = 1.4386295183602522, R = 1.98726;
    for (const auto& [T, row] : table()) {
        SCOPED_TRACE(T);
        double H = 0.0, Cp = 0.0, S = 0.0;
        for (const double v : nu) {
            const double x = c2 * v / T;
            H += R * T * x / (std::exp(x) - 1.0);
            Cp += R * x * x * std::exp(x) / std::pow(std::exp(x) - 1.0, 2);
            S += R * (x / (std::exp(x) - 1.0) - std::log(1.0 - std::exp(-x)));
        }
        // The table's last digit, 0.00001 cal; the products of the rounded constants agree to 1e-6.
        EXPECT_NEAR(row.vibH, H, 0.01);
        EXPECT_NEAR(row.vibCp, Cp, 0.01);
        EXPECT_NEAR(row.vibS, S, 0.01);
        // Rigid rotor: 3RT/2 and 3R/2 (CODATA gas constant; the table's R is rounded to 3e-5).
        EXPECT_NEAR(row.rotH, 1.5 * GAS_CONSTANT * T, 1.0E-4 * row.rotH + 0.001);
        EXPECT_NEAR(row.rotCp, 1.5 * GAS_CONSTANT, 0.001);
    }
}

TEST(Thermo, TheReferenceTemperatureGivesTheInputHeat) {
    runThermo("THERMO(298,298,5) ROT=2", {800.0, 1400.0, 2900.0}, 30.0, -47.25);
    const std::map<int, Row> rows = table();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows.at(298).heat, -47.25, 0.001);
}

TEST(Thermo, EnthalpyAndEntropyChangeAsTheHeatCapacitySays) {
    const std::vector<double> nu = {250.0, 700.0, 1300.0, 3100.0};
    for (const int T : {250, 500, 900}) {
        SCOPED_TRACE(T);
        runThermo("THERMO(" + std::to_string(T - 1) + "," + std::to_string(T + 1) + ",1) ROT=2", nu, 50.0);
        const std::map<int, Row> rows = table();
        ASSERT_EQ(rows.size(), 3u);
        const Row& up = rows.at(T + 1);
        const Row& down = rows.at(T - 1);
        const double Cp = rows.at(T).totCp;
        // Central differences over 2 K: the curvature error and the printed digits are well
        // below 0.5 %.
        EXPECT_NEAR((up.totH - down.totH) / 2.0, Cp, 0.005 * Cp);
        EXPECT_NEAR(T * (up.totS - down.totS) / 2.0, Cp, 0.005 * Cp);
    }
}

TEST(Thermo, TemperatureRanges) {
    struct Case {
        const char* keywords;
        int lowest, highest, step;
    };
    const std::vector<Case> cases = {
        {"THERMO ROT=1", 200, 400, 10},
        {"THERMO(300) ROT=1", 300, 500, 10},
        {"THERMO(100,1000) ROT=1", 100, 1000, 20},
        {"THERMO(300,200) ROT=1", 300, 500, 10},
        {"THERMO(50,400) ROT=1", 100, 400, 10},
        {"THERMO(298,298,5) ROT=1", 298, 298, 5},
        {"THERMO(298.9,400,7) ROT=1", 298, 400, 7},
        {"THERMO(200,260) ROT=1", 200, 260, 2},
        {"THERMO(200,1400) ROT=1", 200, 1400, 50},
        {"THERMO(100,9000) ROT=1", 100, 9000, 100},
        {"THERMO(200,400,0) ROT=1", 200, 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        beginJob(1);
        KEYWRD.keywords.assign(std::string(" ") + c.keywords + " ");
        int lowest = 0, highest = 0, step = 0;
        thermoRange(lowest, highest, step);
        EXPECT_EQ(lowest, c.lowest);
        EXPECT_EQ(highest, c.highest);
        EXPECT_EQ(step, c.step);
    }
}

TEST(Thermo, ARangeOfTooManyTemperaturesStops) {
    beginJob(1);
    KEYWRD.keywords.assign(" THERMO(100,1000,1) ROT=1 ");
    listing().openMemory();
    int lowest = 0, highest = 0, step = 0;
    EXPECT_THROW(thermoRange(lowest, highest, step), RunStop);
    EXPECT_NE(listing().memoryLines().back().find("AT MOST 299 ARE ALLOWED"), std::string::npos);
    // 299 temperatures still fit.
    KEYWRD.keywords.assign(" THERMO(100,398,1) ROT=1 ");
    EXPECT_NO_THROW(thermoRange(lowest, highest, step));
}

TEST(Thermo, ZeroAndImaginaryFrequencies) {
    // A mode of zero frequency is left out with a note; an imaginary one counts as real.
    runThermo("THERMO ROT=2", {0.0, -900.0, 1500.0}, 40.0);
    const std::map<int, Row> withZero = table();
    for (const std::string& line : listing().memoryLines()) {
        EXPECT_EQ(line.find("**"), std::string::npos) << line;  // no field overflows
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        EXPECT_EQ(line.find("inf"), std::string::npos) << line;
    }
    EXPECT_EQ(listingCount("OF THEM HAVE ZERO FREQUENCY"), 1);
    runThermo("THERMO ROT=2", {900.0, 1500.0}, 40.0);
    const std::map<int, Row> without = table();
    for (const auto& [T, row] : without) {
        EXPECT_EQ(withZero.at(T).vibH, row.vibH);
        EXPECT_EQ(withZero.at(T).vibS, row.vibS);
    }
}

}  // namespace
}  // namespace quorb::test

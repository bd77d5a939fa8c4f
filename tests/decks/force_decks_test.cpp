// Whole runs of force-constant jobs: water in each method, carbon dioxide (linear), the
// printed rotational constants against the printed orientation, the thermochemistry and the
// zero-point energy against the printed frequencies, isotopes from a kept force matrix, the
// symmetry short cut of " GROUP", a run stopped by its time limit and resumed, "THERMO" alone
// as a force job, and the refusals of settings that cannot work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

// CODATA 2018.
constexpr double PLANCK = 6.62607015e-34, LIGHT_CM = 2.99792458e10, AVOGADRO = 6.02214076e23;
constexpr double AMU_KG = 1.66053906660e-27, CAL = 4.184, PI = 3.14159265358979323846;

const char* const WATER = " O\n H  0.96 1\n H  0.96 1  105.0 1    0.0 0  1 2 0\n";
const char* const AMMONIA =
    " N\n H  1.01 1\n H  1.01 1  107.0 1    0.0 0  1 2 0\n H  1.01 1  107.0 1  110.0 1  1 2 3\n";
const char* const CO2 =
    " C\n O  1.19 1\n XX 1.00 0  90.0 0    0.0 0  1 2 0\n O  1.19 1  90.0 0  180.0 0  1 3 2\n";
const char* const HCL = " CL\n H  1.30 1\n";

// A job: keywords, a title line, a blank comment, the geometry (if any) and its closing line.
std::string job(const std::string& keywords, const char* geometry = nullptr, const std::string& after = "") {
    std::string text = " " + keywords + "\n force test\n\n";
    if (geometry) text += std::string(geometry) + "\n";
    return text + after;
}

// An optimised start, then the force job from it.
std::string fromMinimum(const std::string& method, const char* geometry, const std::string& keywords,
                        const std::string& after = "") {
    return job("PRECISE GNORM=0.01 " + method, geometry) + job(keywords + " OLDGEO " + method, nullptr, after);
}

std::vector<std::string> jobsOf(const std::string& listing) {
    std::vector<std::string> jobs;
    size_t from = 0;
    for (size_t at; (at = listing.find(" == QUORB DONE ==", from)) != std::string::npos; from = at + 1)
        jobs.push_back(listing.substr(from, at - from));
    return jobs;
}

std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (std::string word; in >> word;) {
        try {
            size_t used = 0;
            const double x = std::stod(word, &used);
            if (used == word.size()) v.push_back(x);
        } catch (...) {
        }
    }
    return v;
}

// The values above the columns of the matrix printed after the heading (the frequencies): the
// matrix ends at the first line with a letter that is not a column heading.
std::vector<double> matrixHeadings(const std::string& text, const std::string& heading) {
    const Lines lines = linesOf(text);
    std::vector<double> values;
    size_t i = 0;
    while (i < lines.size() && lines[i].find(heading) == std::string::npos) ++i;
    for (++i; i + 2 < lines.size(); ++i) {
        if (lines[i].find(" ROOT NO.") != std::string::npos) {
            const std::vector<double> v = numbers(lines[i + 2]);
            values.insert(values.end(), v.begin(), v.end());
            i += 2;
        } else if (std::any_of(lines[i].begin(), lines[i].end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; })) {
            break;
        }
    }
    return values;
}

std::vector<double> frequencies(const std::string& text) { return matrixHeadings(text, " NORMAL COORDINATE ANALYSIS"); }

// The numbers on the first line that starts with the label, from the given text on.
std::vector<double> row(const std::string& text, const std::string& label, size_t from = 0) {
    const size_t at = text.find("\n" + label, from);
    if (at == std::string::npos) return {};
    const size_t end = text.find('\n', at + 1);
    return numbers(text.substr(at + 1 + label.size(), end - at - 1 - label.size()));
}

// All rows of the blocks of six (" FREQ(I)", " DIPT(I)", ...) joined.
std::vector<double> blockRows(const std::string& text, const std::string& label) {
    std::vector<double> v;
    for (size_t at = 0; (at = text.find("\n" + label, at)) != std::string::npos; ++at) {
        const std::vector<double> r = row(text, label, at);
        v.insert(v.end(), r.begin(), r.end());
    }
    return v;
}

int occurrencesOf(const std::string& text, const std::string& what) { return occurrences(text, what); }

TEST(ForceDecks, WaterInEachMethodHasThreeVibrationsAndSixTrivialModes) {
    for (const char* method : {"MNDO", "AM1", "PM3"}) {
        SCOPED_TRACE(method);
        const RunResult r = runDeck(fromMinimum(method, WATER, "FORCE PRECISE"));
        ASSERT_EQ(r.status, 0) << r.listing;
        const std::vector<double> f = frequencies(jobsOf(r.listing).at(1));
        ASSERT_EQ(f.size(), 9u);
        for (int i = 0; i < 3; ++i) EXPECT_GT(f[i], 1000.0);
        for (int i = 3; i < 9; ++i) EXPECT_LT(std::abs(f[i]), 30.0) << i;
        EXPECT_EQ(occurrencesOf(r.listing, " STEP:"), 9);
    }
}

TEST(ForceDecks, CarbonDioxideIsLinear) {
    const RunResult r = runDeck(fromMinimum("MNDO", CO2, "FORCE PRECISE LARGE THERMO ROT=2"));
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::string force = jobsOf(r.listing).at(1);
    EXPECT_NE(force.find(" THE LAST 5 VIBRATIONS ARE THE TRANSLATION AND ROTATION MODES"), std::string::npos);
    EXPECT_NE(force.find("MOLECULE IS LINEAR"), std::string::npos);
    EXPECT_NE(force.find("THERE ARE  4 GENUINE VIBRATIONS"), std::string::npos);
    // Five residues, the last of them "=RY".
    const Lines lines = linesOf(force);
    size_t at = 0;
    ASSERT_TRUE(hasBlock(lines, {"          TRIVIAL VIBRATIONS, SHOULD BE ZERO", ""}, 0, &at));
    const std::string residues = lines[at + 2];
    EXPECT_EQ(occurrencesOf(residues, "="), 5);
    EXPECT_EQ(residues.substr(residues.size() - 3), "=RY");
    // The two bends, then the symmetric stretch without a dipole change.
    const std::vector<double> f = blockRows(force, " FREQ(I)");
    const std::vector<double> dipoles = blockRows(force, " DIPT(I)");
    ASSERT_EQ(f.size(), 9u);
    ASSERT_EQ(dipoles.size(), 9u);
    EXPECT_NEAR(f[0], f[1], 0.5);
    EXPECT_GT(f[2], f[0] + 100.0);
    EXPECT_LT(dipoles[2], 1.0E-3);
    EXPECT_GT(dipoles[3], 1.0);  // the antisymmetric stretch carries a large one
}

// Principal moments (amu A^2, ascending) of points about their centre of mass, by Jacobi.
std::vector<double> principalMoments(const std::vector<std::vector<double>>& atoms) {
    double M = 0, c[3] = {0, 0, 0};
    for (const auto& a : atoms) {
        M += a[0];
        for (int k = 0; k < 3; ++k) c[k] += a[0] * a[k + 1];
    }
    for (double& x : c) x /= M;
    double I[3][3] = {};
    for (const auto& a : atoms) {
        const double r[3] = {a[1] - c[0], a[2] - c[1], a[3] - c[2]};
        const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) I[i][j] += a[0] * ((i == j ? r2 : 0.0) - r[i] * r[j]);
    }
    for (int sweep = 0; sweep < 50; ++sweep)
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::abs(I[p][q]) < 1e-300) continue;
                const double t = 0.5 * std::atan2(2.0 * I[p][q], I[q][q] - I[p][p]), cs = std::cos(t), sn = std::sin(t);
                for (int k = 0; k < 3; ++k) {
                    const double kp = I[k][p], kq = I[k][q];
                    I[k][p] = cs * kp - sn * kq;
                    I[k][q] = sn * kp + cs * kq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double pk = I[p][k], qk = I[q][k];
                    I[p][k] = cs * pk - sn * qk;
                    I[q][k] = sn * pk + cs * qk;
                }
            }
    std::vector<double> e = {I[0][0], I[1][1], I[2][2]};
    std::sort(e.begin(), e.end());
    return e;
}

// The atoms of the printed orientation with the default masses of their elements.
std::vector<std::vector<double>> orientation(const std::string& text, const std::vector<double>& masses) {
    const Lines lines = linesOf(text);
    size_t at = 0;
    std::vector<std::vector<double>> atoms;
    if (!hasBlock(lines, {"         ORIENTATION OF MOLECULE IN FORCE CALCULATION"}, 0, &at)) return atoms;
    for (size_t i = at + 4; i < lines.size(); ++i) {
        const std::vector<double> v = numbers(lines[i]);
        if (v.size() != 5) break;
        atoms.push_back({masses.at(atoms.size()), v[2], v[3], v[4]});
    }
    return atoms;
}

TEST(ForceDecks, PrintedConstantsAreThoseOfThePrintedOrientation) {
    const RunResult r = runDeck(fromMinimum("MNDO", AMMONIA, "FORCE"));
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::string force = jobsOf(r.listing).at(1);
    const auto atoms = orientation(force, {14.0067, 1.0079, 1.0079, 1.0079});
    ASSERT_EQ(atoms.size(), 4u);
    const std::vector<double> I = principalMoments(atoms);
    const std::vector<double> printed = row(force, "          A =");  // A, B, C
    ASSERT_GE(printed.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const double B = PLANCK / (8.0 * PI * PI * LIGHT_CM * I[k] * AMU_KG * 1.0e-20);
        // Coordinates printed to 4 decimals: about 1e-4 in each moment.
        EXPECT_NEAR(printed[k] / B, 1.0, 1.0E-3) << k;
    }
}

TEST(ForceDecks, ThermochemistryAndZeroPointEnergyFollowThePrintedFrequencies) {
    const RunResult r = runDeck(fromMinimum("MNDO", WATER, "FORCE PRECISE THERMO(100,1000,150) ROT=2"));
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::string force = jobsOf(r.listing).at(1);
    const std::vector<double> f = frequencies(force);
    ASSERT_EQ(f.size(), 9u);
    // Zero-point energy: h c N_A (sum of all frequencies) / 2, kcal/mol (CODATA; the program's
    // factor is rounded to 4e-5).
    double sum = 0.0;
    for (const double x : f) sum += x;
    const double zpe = PLANCK * LIGHT_CM * AVOGADRO * sum / 2.0 / CAL / 1000.0;
    EXPECT_NEAR(row(force, "           ZERO POINT ENERGY").at(0), zpe, 1.0E-4 * zpe + 0.001);
    // Harmonic oscillators of the three genuine frequencies, in the table's own constants.
    const double c2 = 1.4386295183602522, R = 1.98726;
    int rows = 0;
    for (size_t at = 0; (at = force.find("  VIB.", at)) != std::string::npos; ++at) {
        const size_t start = force.rfind('\n', at) + 1;
        const int T = std::stoi(force.substr(start, 7));
        const std::vector<double> v = numbers(force.substr(at + 6, force.find('\n', at) - at - 6));
        double H = 0.0, Cp = 0.0, S = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double x = c2 * f[i] / T;
            H += R * T * x / (std::exp(x) - 1.0);
            Cp += R * x * x * std::exp(x) / std::pow(std::exp(x) - 1.0, 2);
            S += R * (x / (std::exp(x) - 1.0) - std::log(1.0 - std::exp(-x)));
        }
        // The frequencies as printed (5 decimals) and the table's last digit.
        EXPECT_NEAR(v.at(1), H, 0.01) << T;
        EXPECT_NEAR(v.at(2), Cp, 0.01) << T;
        EXPECT_NEAR(v.at(3), S, 0.01) << T;
        ++rows;
    }
    EXPECT_EQ(rows, 7);
}

TEST(ForceDecks, IsotopesFromAKeptForceMatrix) {
    // Hydrogen chloride, then deuterium chloride from the matrix of the first job.
    {
        const std::string deck = fromMinimum("MNDO", HCL, "FORCE ISOTOPE PRECISE") +
                                 job("FORCE RESTART", " CL\n H2.0141  1.30 1\n");
        const RunResult r = runDeck(deck);
        ASSERT_EQ(r.status, 0) << r.listing;
        const std::vector<std::string> jobs = jobsOf(r.listing);
        ASSERT_EQ(jobs.size(), 3u);
        EXPECT_EQ(occurrencesOf(jobs[2], " STEP:"), 0);
        EXPECT_NE(jobs[2].find("TIME USED UP TO RESTART ="), std::string::npos);
        EXPECT_EQ(jobs[2].find("STARTING AGAIN AT LINE"), std::string::npos);
        const double h = frequencies(jobs[1]).at(0), d = frequencies(jobs[2]).at(0);
        const double mu = 1.0079 * 35.453 / (1.0079 + 35.453), muD = 2.0141 * 35.453 / (2.0141 + 35.453);
        EXPECT_NEAR(d / h, std::sqrt(mu / muD), 1.0E-5);
        EXPECT_NEAR(d / h, 0.71710, 1.0E-5);
    }
    // Water and heavy water: the product rule of Teller and Redlich over the three vibrations.
    {
        const std::string deck = fromMinimum("MNDO", WATER, "FORCE ISOTOPE PRECISE") +
                                 job("FORCE RESTART", " O\n H2.0141  0.96 1\n H2.0141  0.96 1  105.0 1    0.0 0  1 2 0\n");
        const RunResult r = runDeck(deck);
        ASSERT_EQ(r.status, 0) << r.listing;
        const std::vector<std::string> jobs = jobsOf(r.listing);
        ASSERT_EQ(jobs.size(), 3u);
        EXPECT_EQ(occurrencesOf(jobs[2], " STEP:"), 0);
        const std::vector<double> h = frequencies(jobs[1]), d = frequencies(jobs[2]);
        const auto light = orientation(jobs[1], {15.9994, 1.0079, 1.0079});
        ASSERT_EQ(light.size(), 3u);
        auto heavy = light;
        heavy[1][0] = heavy[2][0] = 2.0141;
        const std::vector<double> I = principalMoments(light), ID = principalMoments(heavy);
        const double M = 15.9994 + 2 * 1.0079, MD = 15.9994 + 2 * 2.0141;
        double ratio = 1.0;
        for (int i = 0; i < 3; ++i) ratio *= d.at(i) / h.at(i);
        const double expected = std::sqrt(std::pow(1.0079 / 2.0141, 6) * std::pow(MD / M, 3) * ID[0] * ID[1] * ID[2] /
                                          (I[0] * I[1] * I[2]));
        EXPECT_NEAR(ratio, expected, 1.0E-4);
    }
}

TEST(ForceDecks, SymmetryShortCutGivesTheFrequenciesOfTheFullCalculation) {
    {
        const std::string deck =
            fromMinimum("MNDO", WATER, "FORCE PRECISE GROUP", "C2 2 1\n\n") + job("FORCE OLDGEO PRECISE");
        const RunResult r = runDeck(deck);
        ASSERT_EQ(r.status, 0) << r.listing;
        const std::vector<std::string> jobs = jobsOf(r.listing);
        ASSERT_EQ(jobs.size(), 3u);
        // Atom 3 is the image of atom 2: its three lines are not computed.
        EXPECT_EQ(occurrencesOf(jobs[1], " TIME ="), 6);
        for (const char* skipped : {" STEP:   7       ", " STEP:   8       ", " STEP:   9       "})
            EXPECT_NE(jobs[1].find(skipped), std::string::npos) << skipped;
        const std::vector<double> with = frequencies(jobs[1]), without = frequencies(jobs[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(with.at(i), without.at(i), 0.5) << i;
        // The characters under C2 of the three vibrations: two symmetric, one antisymmetric.
        std::vector<double> characters;
        for (int mode = 1; mode <= 3; ++mode) characters.push_back(row(jobs[1], "   " + std::to_string(mode) + " ").at(2));
        std::sort(characters.begin(), characters.end());
        EXPECT_NEAR(characters[0], -1.0, 1.0E-3);
        EXPECT_NEAR(characters[1], 1.0, 1.0E-3);
        EXPECT_NEAR(characters[2], 1.0, 1.0E-3);
    }
    {
        // Ammonia under C3: both degenerate pairs have the characters 2 and -1.
        const RunResult r = runDeck(fromMinimum("MNDO", AMMONIA, "FORCE PRECISE GROUP", "C3 3 1\n\n"));
        ASSERT_EQ(r.status, 0) << r.listing;
        const Lines lines = linesOf(jobsOf(r.listing).at(1));
        int pairs = 0;
        for (const std::string& l : lines) {
            const std::vector<double> v = numbers(l);
            if (v.size() == 4 && v[1] > 1000.0 && std::abs(v[2] - 2.0) < 1.0E-3) {
                EXPECT_NEAR(v[3], -1.0, 1.0E-3) << l;
                ++pairs;
            }
        }
        EXPECT_EQ(pairs, 4);  // two pairs, and the table is printed by both frequency calls
    }
    {
        const RunResult r =
            runDeck(fromMinimum("MNDO", WATER, "FORCE GROUP", "C2 2 1\nC9 12 1\nC4 4.5 1\nBAD\n\n"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.listing.find(" A C-10 AXIS IS THE HIGHEST THAT CAN BE SPECIFIED"), std::string::npos);
        EXPECT_NE(r.listing.find(" THE SYMMETRY FUNCTION MUST BE INTEGER"), std::string::npos);
        EXPECT_NE(r.listing.find(" NOT A VALID LINE. ONLY HAS ONE ENTRY"), std::string::npos);
        EXPECT_NE(r.listing.find(" PROBLEM IN SYMR"), std::string::npos);
        EXPECT_EQ(occurrencesOf(r.listing, " STEP:"), 0);
    }
}

TEST(ForceDecks, AStoppedCalculationResumesWhereItStopped) {
    // T=0: the first line only, then the dump; the restart computes the other lines.
    const std::string deck = fromMinimum("MNDO", WATER, "FORCE T=0") + job("FORCE OLDGEO RESTART T=1000") +
                             job("FORCE OLDGEO T=1000");
    const RunResult r = runDeck(deck);
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::vector<std::string> jobs = jobsOf(r.listing);
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_NE(jobs[1].find("          - - - - - - - TIME UP - - - - - - -"), std::string::npos);
    EXPECT_NE(jobs[1].find("           POINT REACHED =   1"), std::string::npos);
    EXPECT_NE(jobs[1].find("          FORCE MATRIX WRITTEN TO DISK"), std::string::npos);
    EXPECT_EQ(jobs[1].find("NORMAL COORDINATE ANALYSIS"), std::string::npos);
    EXPECT_NE(jobs[2].find("          STARTING AGAIN AT LINE                     2"), std::string::npos);
    EXPECT_EQ(occurrencesOf(jobs[2], " STEP:"), 8);
    const std::vector<double> resumed = frequencies(jobs[2]), whole = frequencies(jobs[3]);
    ASSERT_EQ(resumed.size(), 9u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(resumed[i], whole[i], 0.01) << i;
}

TEST(ForceDecks, ThermoAloneIsAForceJob) {
    // A cation: the dipole derivatives need the force job's dipole, taken where the atoms are.
    const char* hydronium =
        " O\n H  0.98 1\n H  0.98 1  112.0 1    0.0 0  1 2 0\n H  0.98 1  112.0 1  115.0 1  1 2 3\n";
    const std::string deck = job("THERMO ROT=1 LARGE CHARGE=1 LET", hydronium) +
                             job("FORCE THERMO ROT=1 LARGE CHARGE=1 LET", hydronium);
    const RunResult r = runDeck(deck);
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::vector<std::string> jobs = jobsOf(r.listing);
    ASSERT_EQ(jobs.size(), 2u);
    for (const char* label : {" FREQ(I)", " DIPT(I)", " DIPX(I)"}) {
        SCOPED_TRACE(label);
        const std::vector<double> thermo = blockRows(jobs[0], label), force = blockRows(jobs[1], label);
        ASSERT_EQ(thermo.size(), 12u);
        ASSERT_EQ(force.size(), 12u);
        for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(thermo[i], force[i], 1.0E-4) << i;
    }
    const std::vector<double> dipoles = blockRows(jobs[0], " DIPT(I)");
    EXPECT_GT(*std::max_element(dipoles.begin(), dipoles.end()), 0.1);
}

TEST(ForceDecks, SettingsThatCannotWorkStopBeforeTheMatrix) {
    struct Case {
        const char* keywords;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"FORCE THERMO ROT=0", "THE SYMMETRY NUMBER GIVEN BY \"ROT\" MUST BE 1 OR MORE"},
        {"FORCE THERMO ROT=2 TRANS=-1", "THE NUMBER AFTER \"TRANS=\" MUST BE AT LEAST 0"},
        {"FORCE THERMO ROT=2 TRANS=3", "THE NUMBER AFTER \"TRANS=\" MUST BE AT LEAST 0"},
        {"FORCE THERMO(100,1000,1) ROT=2", "AT MOST 299 ARE ALLOWED"},
        {"FORCE LET K=(0,1)", "THE K-POINT STEP AFTER \"K=\" MUST BE A NUMBER ABOVE 0"},
        {"FORCE LET K=(0.1,4)", "THE SECOND NUMBER AFTER \"K=\", THE ATOMS OF ONE REPEAT UNIT, MUST BE 1 TO   3"},
        {"FORCE LET K=(0.1,2)", "THE   9 COORDINATES ARE NOT A WHOLE NUMBER OF REPEAT UNITS OF   6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        const RunResult r = runDeck(job(c.keywords, WATER));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.listing.find(c.message), std::string::npos);
        EXPECT_EQ(occurrencesOf(r.listing, " STEP:"), 0);
    }
    // "TRANS=2" leaves the highest of water's three vibrations.
    const RunResult r = runDeck(job("FORCE THERMO ROT=2 TRANS=2 LET", WATER));
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_NE(r.listing.find(" THE LOWEST  2 VIBRATIONS ARE NOT"), std::string::npos);
    EXPECT_NE(r.listing.find("THERE ARE  1 GENUINE VIBRATIONS"), std::string::npos);
}

TEST(ForceDecks, OtherJobsAfterAForceJob) {
    // A geometry with a dummy atom is whole again after the force job.
    const char* withDummy =
        " XX\n N  1.00 0\n H  1.01 0  112.0 0    0.0 0  2 1 0\n H  1.01 0  112.0 0  120.0 0  2 1 3\n"
        " H  1.01 0  112.0 0  240.0 0  2 1 3\n";
    const RunResult r = runDeck(job("FORCE LET", withDummy) + job("1SCF OLDGEO"));
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::vector<std::string> jobs = jobsOf(r.listing);
    ASSERT_EQ(jobs.size(), 2u);
    const std::vector<double> reference = row(jobs[0], "          HEAT OF FORMATION =");
    const std::vector<double> single = row(jobs[1], "          FINAL HEAT OF FORMATION =");
    ASSERT_FALSE(reference.empty());
    ASSERT_FALSE(single.empty());
    EXPECT_NEAR(single[0], reference[0], 1.0E-4);

    // A single atom has no vibrations, however the force job was asked for.
    for (const char* keywords : {"THERMO ROT=1", "IRC=1", "FORCE"}) {
        SCOPED_TRACE(keywords);
        const RunResult atom = runDeck(job(keywords, " C\n"));
        EXPECT_EQ(atom.status, 1);
        EXPECT_NE(atom.listing.find("A SINGLE ATOM HAS NO VIBRATIONAL MODES"), std::string::npos);
    }

    // "IRC=" computes the force matrix without its tables, then the intrinsic path.
    const RunResult irc = runDeck(fromMinimum("MNDO", WATER, "IRC=1"));
    EXPECT_EQ(irc.status, 0) << irc.listing;
    EXPECT_EQ(occurrencesOf(irc.listing, " STEP:"), 9);
    EXPECT_EQ(irc.listing.find("ORIENTATION OF MOLECULE"), std::string::npos);
    EXPECT_NE(irc.listing.find(" IRC CALCULATION COMPLETE "), std::string::npos);

    // An optimisation first that runs out of time ends the job with its own dump.
    const RunResult timedOut = runDeck(job("FORCE T=0", WATER));
    ASSERT_EQ(timedOut.status, 0) << timedOut.listing;
    EXPECT_NE(timedOut.listing.find(" GEOMETRY WILL BE OPTIMIZED FIRST"), std::string::npos);
    EXPECT_NE(timedOut.listing.find("- - - - - - - TIME UP - - - - - - -"), std::string::npos);
    EXPECT_EQ(timedOut.listing.find("FIRST DERIVATIVES WILL BE USED"), std::string::npos);
}

}  // namespace
}  // namespace quorb::test

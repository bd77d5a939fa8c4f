// Whole runs of eigenvector following: water minimised from a distorted start in MNDO, AM1 and
// PM3 ends at the default optimiser's minimum; the inversion saddle of ammonia and the HCN/HNC
// saddle in MNDO and AM1 are first-order saddles of the program's own surface (a Hessian built
// here by central differences of the gradient has one negative eigenvalue), ammonia's is planar,
// and descents from the HCN/HNC saddle along its negative mode reach both minima; searches cut
// short by their cycle limit or inside their numerical Hessian resume to the same point, also
// through the run helper's file names; an unrestricted dump carries two density records.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "support/jacobi.hpp"
#include "support/run_deck.hpp"
#include "support/scratch.hpp"

#ifndef QUORB_RUN_SCRIPT
#error "QUORB_RUN_SCRIPT must name the run helper"
#endif

namespace quorb::test {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEGREES = 180.0 / PI;

// A Z-matrix line: element, three coordinates (Angstrom, degrees), their flags, the partners.
struct ZLine {
    const char* element;
    double c[3];
    int flag[3];
    int partner[3];
};
using ZMatrix = std::vector<ZLine>;

const ZMatrix WATER = {{"O", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                       {"H", {1.10, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                       {"H", {0.90, 90.0, 0}, {1, 1, 0}, {1, 2, 0}}};
const ZMatrix AMMONIA = {{"N", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                         {"H", {1.00, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                         {"H", {1.00, 118.0, 0}, {1, 1, 0}, {1, 2, 0}},
                         {"H", {1.00, 118.0, 172.0}, {1, 1, 1}, {1, 2, 3}}};
const ZMatrix HCN_HNC = {{"C", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                         {"N", {1.20, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                         {"H", {1.20, 70.0, 0}, {1, 1, 0}, {1, 2, 0}}};
// The two minima, linear by their unflagged angle.
const ZMatrix HCN = {{"C", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                     {"N", {1.16, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                     {"H", {1.07, 180.0, 0}, {1, 0, 0}, {1, 2, 0}}};
const ZMatrix HNC = {{"N", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                     {"C", {1.17, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                     {"H", {0.99, 180.0, 0}, {1, 0, 0}, {1, 2, 0}}};

// The flagged coordinates, in the job reader's order, and whether each is a length.
std::vector<bool> lengths(const ZMatrix& z) {
    std::vector<bool> out;
    for (const ZLine& l : z)
        for (int c = 0; c < 3; ++c)
            if (l.flag[c]) out.push_back(c == 0);
    return out;
}

// The geometry with the flagged coordinates set to the values (Angstrom, degrees).
ZMatrix with(ZMatrix z, const std::vector<double>& values) {
    size_t k = 0;
    for (ZLine& l : z)
        for (int c = 0; c < 3; ++c)
            if (l.flag[c]) l.c[c] = values.at(k++);
    return z;
}

std::string deckLines(const ZMatrix& z) {
    std::ostringstream s;
    s.precision(10);
    for (const ZLine& l : z) {
        s << " " << l.element;
        for (int c = 0; c < 3; ++c) s << " " << std::fixed << l.c[c] << " " << l.flag[c];
        s << " " << l.partner[0] << " " << l.partner[1] << " " << l.partner[2] << "\n";
    }
    return s.str();
}

std::string job(const std::string& keywords, const ZMatrix& z) {
    return " " + keywords + "\n title\n\n" + deckLines(z) + "\n";
}

std::vector<std::string> jobsOf(const std::string& listing) {
    std::vector<std::string> jobs;
    size_t from = 0;
    for (size_t at; (at = listing.find(" == QUORB DONE ==", from)) != std::string::npos; from = at + 1)
        jobs.push_back(listing.substr(from, at - from));
    return jobs;
}

// The number after the last occurrence of the label; NaN when there is none.
double numberAfter(const std::string& text, const std::string& label) {
    const std::vector<double> all = numbersAfter(text, label);
    return all.empty() ? std::nan("") : all.back();
}

// The final point and derivatives table ("GRAD"): values (Angstrom, degrees) and gradients.
struct FinalPoint {
    std::vector<double> values, gradient;
};

FinalPoint finalPoint(const std::string& text) {
    FinalPoint p;
    const size_t head = text.rfind("   PARAMETER     ATOM    TYPE");
    if (head == std::string::npos) return p;
    std::istringstream in(text.substr(head));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.find("KCAL/") != std::string::npos) {
        std::istringstream row(line);
        std::vector<std::string> t;
        for (std::string s; row >> s;) t.push_back(s);
        if (t.size() < 7) break;
        p.values.push_back(std::stod(t[t.size() - 3]));
        p.gradient.push_back(std::stod(t[t.size() - 2]));
    }
    return p;
}

// Variables in the program's units (Angstrom, radians) from deck units, and back.
std::vector<double> internalUnits(std::vector<double> v, const std::vector<bool>& isLength) {
    for (size_t i = 0; i < v.size(); ++i)
        if (!isLength[i]) v[i] /= DEGREES;
    return v;
}
std::vector<double> deckUnits(std::vector<double> v, const std::vector<bool>& isLength) {
    for (size_t i = 0; i < v.size(); ++i)
        if (!isLength[i]) v[i] *= DEGREES;
    return v;
}

// The Hessian at the point (program units) by central differences of the gradient of single
// SCFs, step h in every variable (kcal/mol per Angstrom or radian squared), symmetrised.
std::vector<std::vector<double>> centralDifferenceHessian(const std::string& method, const ZMatrix& z,
                                                          const std::vector<double>& point, double h) {
    const std::vector<bool> isLength = lengths(z);
    const size_t n = point.size();
    std::string deck;
    for (size_t i = 0; i < n; ++i)
        for (double sign : {1.0, -1.0}) {
            std::vector<double> x = point;
            x[i] += sign * h;
            deck += job(method + " 1SCF GRAD", with(z, deckUnits(x, isLength)));
        }
    const RunResult r = runDeck(deck);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> jobs = jobsOf(r.listing);
    EXPECT_EQ(jobs.size(), 2 * n);
    std::vector<std::vector<double>> H(n, std::vector<double>(n, 0.0));
    if (jobs.size() != 2 * n) return H;
    for (size_t i = 0; i < n; ++i) {
        const std::vector<double> up = finalPoint(jobs[2 * i]).gradient, down = finalPoint(jobs[2 * i + 1]).gradient;
        EXPECT_EQ(up.size(), n);
        EXPECT_EQ(down.size(), n);
        if (up.size() != n || down.size() != n) return H;
        for (size_t j = 0; j < n; ++j) H[i][j] = (up[j] - down[j]) / (2.0 * h);
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j) H[i][j] = H[j][i] = 0.5 * (H[i][j] + H[j][i]);
    return H;
}

// Central differences of SCF gradients: a step of 0.005 keeps the step error (about h^2 x the
// fourth derivative) and the SCF noise over 2h both well below the smallest curvatures here.
constexpr double HESSIAN_STEP = 0.005;

const char* const EF_CLOSING = " GEOMETRY OPTIMISED USING EIGENVECTOR FOLLOWING (EF).";

TEST(EfDecks, WaterReachesTheDefaultOptimisersMinimum) {
    for (const char* method : {"MNDO", "AM1", "PM3"}) {
        for (const char* precision : {"", " PRECISE"}) {
            const std::string name = std::string(method) + precision;
            SCOPED_TRACE(name);
            const std::string keywords = std::string(method) + precision + " GRAD";
            const RunResult r = runDeck(job(keywords + " EF", WATER) + job(keywords, WATER));
            ASSERT_EQ(r.status, 0) << r.listing;
            const std::vector<std::string> jobs = jobsOf(r.listing);
            ASSERT_EQ(jobs.size(), 2u);
            EXPECT_NE(jobs[0].find(EF_CLOSING), std::string::npos);
            const double cutoff = *precision ? 0.01 : 1.0;
            EXPECT_LT(numberAfter(jobs[0], "RMS GRADIENT ="), cutoff);
            EXPECT_NEAR(numberAfter(jobs[0], "FINAL HEAT OF FORMATION ="),
                        numberAfter(jobs[1], "FINAL HEAT OF FORMATION ="), 0.01);
            const FinalPoint ef = finalPoint(jobs[0]), reference = finalPoint(jobs[1]);
            ASSERT_EQ(ef.values.size(), 3u);
            ASSERT_EQ(reference.values.size(), 3u);
            EXPECT_NEAR(ef.values[0], reference.values[0], 0.001);  // bonds, Angstrom
            EXPECT_NEAR(ef.values[1], reference.values[1], 0.001);
            EXPECT_NEAR(ef.values[2], reference.values[2], 0.1);  // angle, degrees
        }
    }
}

struct Saddle {
    const char* name;
    const ZMatrix* z;
};

// The saddle's end point in program units, after checking its run.
std::vector<double> transitionState(const std::string& method, const ZMatrix& z, std::string& listing) {
    const RunResult r = runDeck(job(method + " TS GRAD", z));
    EXPECT_EQ(r.status, 0) << r.listing;
    listing = r.listing;
    EXPECT_NE(r.listing.find(EF_CLOSING), std::string::npos);
    EXPECT_LT(numberAfter(r.listing, "RMS GRADIENT ="), 1.0);
    return internalUnits(finalPoint(r.listing).values, lengths(z));
}

// The three H-N-H angles (degrees) of ammonia's Z-matrix values: two given, the third from
// the dihedral, cos = cos a cos b + sin a sin b cos d.
double angleSum(const std::vector<double>& x) {
    const double a = x[2], b = x[4], d = x[5];
    const double c = std::cos(a) * std::cos(b) + std::sin(a) * std::sin(b) * std::cos(d);
    return (a + b + std::acos(c)) * DEGREES;
}

TEST(EfDecks, TransitionStatesAreFirstOrderSaddlesOfTheSurface) {
    for (const char* method : {"MNDO", "AM1"}) {
        for (const Saddle& s : {Saddle{"ammonia", &AMMONIA}, Saddle{"HCN/HNC", &HCN_HNC}}) {
            SCOPED_TRACE(std::string(method) + " " + s.name);
            std::string listing;
            const std::vector<double> x = transitionState(method, *s.z, listing);
            ASSERT_EQ(x.size(), lengths(*s.z).size());
            const Eigen e = jacobi(centralDifferenceHessian(method, *s.z, x, HESSIAN_STEP));
            int negative = 0;
            for (double v : e.values)
                if (v < 0.0) ++negative;
            EXPECT_EQ(negative, 1);
            if (s.z == &AMMONIA) {
                // Planar: the angles at nitrogen add up to a full turn.
                EXPECT_NEAR(angleSum(x), 360.0, 0.01);
            } else {
                // Descents 0.05 either way along the negative mode end in the two minima.
                const std::vector<bool> isLength = lengths(*s.z);
                std::string deck;
                for (double sign : {1.0, -1.0}) {
                    std::vector<double> start = x;
                    for (size_t i = 0; i < start.size(); ++i) start[i] += sign * 0.05 * e.vectors[0][i];
                    deck += job(std::string(method), with(*s.z, deckUnits(start, isLength)));
                }
                deck += job(method, HCN) + job(method, HNC);
                const RunResult r = runDeck(deck);
                ASSERT_EQ(r.status, 0);
                const std::vector<std::string> jobs = jobsOf(r.listing);
                ASSERT_EQ(jobs.size(), 4u);
                std::vector<double> ends = {numberAfter(jobs[0], "FINAL HEAT OF FORMATION ="),
                                            numberAfter(jobs[1], "FINAL HEAT OF FORMATION =")};
                std::sort(ends.begin(), ends.end());
                const double hcn = numberAfter(jobs[2], "FINAL HEAT OF FORMATION =");
                const double hnc = numberAfter(jobs[3], "FINAL HEAT OF FORMATION =");
                ASSERT_LT(hcn, hnc);
                EXPECT_NEAR(ends[0], hcn, 0.01);
                EXPECT_NEAR(ends[1], hnc, 0.01);
            }
        }
    }
}

// ---- Restarts ----
// " CYCLES=" is one of the options the keyword echo lacks: it passes with "DEBUG" only.

// The end of a finished search: its heat and variables (program units).
struct End {
    double heat = std::nan("");
    std::vector<double> x;
};

End endOf(const std::string& listing, const ZMatrix& z) {
    End e;
    e.heat = numberAfter(listing, "FINAL HEAT OF FORMATION =");
    e.x = internalUnits(finalPoint(listing).values, lengths(z));
    return e;
}

void expectSameEnd(const End& a, const End& b) {
    EXPECT_NEAR(a.heat, b.heat, 0.001);
    ASSERT_EQ(a.x.size(), b.x.size());
    ASSERT_FALSE(a.x.empty());
    for (size_t i = 0; i < a.x.size(); ++i) EXPECT_NEAR(a.x[i], b.x[i], 1.0E-4);
}

// A tight search, so that two ends of it lie within 1E-4 of each other: the stiffest and the
// softest curvatures of this saddle bound the distance to it by 0.01 / 250 per variable.
const std::string TIGHT_TS = "MNDO TS PRECISE GRAD";

TEST(EfDecks, ASearchStoppedByItsCycleLimitResumesToTheSameSaddle) {
    const RunResult whole = runDeck(job(TIGHT_TS, HCN_HNC));
    ASSERT_EQ(whole.status, 0);
    const End reference = endOf(whole.listing, HCN_HNC);

    const RunResult part = runDeck(job(TIGHT_TS + " CYCLES=2 DEBUG", HCN_HNC));
    EXPECT_EQ(part.status, 0);
    EXPECT_NE(part.listing.find("     EXCESS NUMBER OF OPTIMIZATION CYCLES"), std::string::npos);
    EXPECT_NE(part.listing.find("          CURRENT VALUE OF GEOMETRY"), std::string::npos);
    EXPECT_EQ(part.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
    const RunResult resumed = runDeck(job(TIGHT_TS + " RESTART", HCN_HNC),
                                      {{"FOR009", part.file("FOR009")}, {"FOR010", part.file("FOR010")}});
    ASSERT_EQ(resumed.status, 0) << resumed.listing;
    EXPECT_NE(resumed.listing.find("          RESTARTING OPTIMIZATION AT STEP   2"), std::string::npos);
    expectSameEnd(endOf(resumed.listing, HCN_HNC), reference);
}

TEST(EfDecks, ASearchStoppedInsideItsHessianResumesThere) {
    const RunResult whole = runDeck(job(TIGHT_TS, HCN_HNC));
    ASSERT_EQ(whole.status, 0);
    const RunResult part = runDeck(job(TIGHT_TS + " T=0", HCN_HNC));
    EXPECT_EQ(part.status, 0);
    EXPECT_NE(part.listing.find(" NOT ENOUGH TIME TO COMPLETE HESSIAN"), std::string::npos);
    EXPECT_NE(part.listing.find(" STOPPING IN HESSIAN AT COORDINATE:   1"), std::string::npos);
    const RunResult resumed = runDeck(job(TIGHT_TS + " RESTART", HCN_HNC),
                                      {{"FOR009", part.file("FOR009")}, {"FOR010", part.file("FOR010")}});
    ASSERT_EQ(resumed.status, 0) << resumed.listing;
    EXPECT_NE(resumed.listing.find("          RESTARTING HESSIAN AT POINT   1"), std::string::npos);
    expectSameEnd(endOf(resumed.listing, HCN_HNC), endOf(whole.listing, HCN_HNC));
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The run helper on folder/name.dat; its exit status.
int runHelper(const std::filesystem::path& folder, const std::string& name, const std::string& deck) {
    std::ofstream(folder / (name + ".dat")) << deck;
    const std::string command = "env -u FOR009 -u FOR010 QUORB='" + std::string(QUORB_BINARY) + "' '" +
                                std::string(QUORB_RUN_SCRIPT) + "' '" + (folder / (name + ".dat")).string() +
                                "' >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
}

TEST(EfDecks, TheRunHelpersRestartAndDensityFilesCarryTheSearchOn) {
    const RunResult whole = runDeck(job(TIGHT_TS, HCN_HNC));
    ASSERT_EQ(whole.status, 0);
    const std::filesystem::path folder = newScratchFolder("ef-helper");
    ASSERT_EQ(runHelper(folder, "hcn", job(TIGHT_TS + " CYCLES=2 DEBUG", HCN_HNC)), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "hcn.res"));
    EXPECT_TRUE(std::filesystem::exists(folder / "hcn.den"));
    EXPECT_FALSE(std::filesystem::exists(folder / "FOR009"));
    EXPECT_FALSE(std::filesystem::exists(folder / "FOR010"));
    ASSERT_EQ(runHelper(folder, "hcn", job(TIGHT_TS + " RESTART", HCN_HNC)), 0);
    const std::string listing = readFile(folder / "hcn.out");
    EXPECT_NE(listing.find("RESTARTING OPTIMIZATION AT STEP"), std::string::npos);
    expectSameEnd(endOf(listing, HCN_HNC), endOf(whole.listing, HCN_HNC));
}

// The records of an unformatted file written by the program.
int recordsOf(const std::string& path) {
    RecordFile file;
    if (!file.open(path, OpenMode::ReadExisting)) return -1;
    Record r;
    int count = 0;
    while (file.read(r) == ReadStatus::Ok) ++count;
    return count;
}

TEST(EfDecks, AnUnrestrictedDumpCarriesBothDensitiesIntoTheRestart) {
    // The water cation: UHF, a dump after one cycle, then the restart reads both densities.
    const std::string keywords = "MNDO UHF CHARGE=1 EF";
    const RunResult part = runDeck(job(keywords + " CYCLES=1 DEBUG", WATER));
    EXPECT_EQ(part.status, 0);
    EXPECT_EQ(recordsOf(part.folder + "/FOR010"), 2);
    EXPECT_EQ(recordsOf(part.folder + "/FOR009"), 8);
    const RunResult resumed = runDeck(job(keywords + " RESTART", WATER),
                                      {{"FOR009", part.file("FOR009")}, {"FOR010", part.file("FOR010")}});
    EXPECT_EQ(resumed.status, 0) << resumed.listing;
    EXPECT_NE(resumed.listing.find(EF_CLOSING), std::string::npos);
    // A restricted dump has the alpha density only.
    const RunResult closedShell = runDeck(job("MNDO EF CYCLES=1 DEBUG", WATER));
    EXPECT_EQ(recordsOf(closedShell.folder + "/FOR010"), 1);
}

TEST(EfDecks, ARestartWithoutADumpStops) {
    const RunResult r = runDeck(job("MNDO TS RESTART", HCN_HNC));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.listing.find("          NO RESTART FILE EXISTS!"), std::string::npos);
    EXPECT_EQ(r.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
}

}  // namespace
}  // namespace quorb::test

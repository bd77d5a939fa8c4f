// Whole runs of the gradient-norm optimisers ("NLLSQ" and "SIGMA"): water from a distorted start
// reaches the minimum of the default optimiser (a following single SCF with gradient shows every
// component within the criterion); ammonia near planarity reaches the planar inversion saddle,
// whose Hessian by central differences of the gradient has one negative eigenvalue; runs cut
// short by their time limit and resumed with "RESTART" end where uninterrupted runs end; and the
// restarts that cannot be made stop with a message.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/jacobi.hpp"
#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

constexpr double DEG = 0.017453292519943295;  // pi / 180

const char* const DISTORTED_WATER =
    " O\n"
    " H  1.10 1\n"
    " H  1.05 1   95.0 1    0.0 0  1 2 0\n";

// Ammonia 5 degrees (in the dihedral) from planar.
const char* const NEAR_PLANAR_AMMONIA =
    " N\n"
    " H  1.00 1\n"
    " H  1.00 1  119.5 1    0.0 0  1 2 0\n"
    " H  1.00 1  119.5 1  175.0 1  1 2 3\n";

std::string job(const std::string& keywords, const std::string& geometry) {
    return " " + keywords + "\n title\n\n" + geometry + "\n";
}

// The derivatives of the final results' table of variables, in the order of the variables.
std::vector<double> derivatives(const std::string& text) {
    std::vector<double> g;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t unit = line.find(" KCAL/");
        if (unit == std::string::npos) continue;
        std::istringstream words(line.substr(0, unit));
        std::string word, last;
        while (words >> word) last = word;
        g.push_back(std::stod(last));
    }
    return g;
}

double largestMagnitude(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::abs(x));
    return m;
}

TEST(GradientNormDecks, WaterFromADistortedStartReachesTheMinimum) {
    for (const char* method : {"MNDO", "AM1"}) {
        // The minimum by the default optimiser, tightly.
        const RunResult reference = runDeck(job(std::string(method) + " PRECISE", DISTORTED_WATER));
        ASSERT_EQ(reference.status, 0) << reference.listing;
        const double minimum = numberAfter(reference.listing, "FINAL HEAT OF FORMATION =");
        ASSERT_TRUE(std::isfinite(minimum));
        struct Case {
            const char* keywords;
            const char* closing;
            double criterion;
        };
        for (const Case& c : {Case{"NLLSQ", " GEOMETRY OPTIMIZED USING NLLSQ. GRADIENT NORM MINIMIZED", 0.4},
                              Case{"SIGMA", " GEOMETRY OPTIMIZED USING POWSQ. GRADIENT NORM MINIMIZED", 0.4},
                              Case{"NLLSQ GNORM=0.05", " GEOMETRY OPTIMIZED USING NLLSQ. GRADIENT NORM MINIMIZED", 0.05},
                              Case{"SIGMA GNORM=0.05", " GEOMETRY OPTIMIZED USING POWSQ. GRADIENT NORM MINIMIZED", 0.05}}) {
            SCOPED_TRACE(std::string(method) + " " + c.keywords);
            const std::string deck = job(std::string(method) + " " + c.keywords, DISTORTED_WATER) + " " + method +
                                     " 1SCF GRAD OLDGEO\n gradient\n\n";
            const RunResult r = runDeck(deck);
            ASSERT_EQ(r.status, 0) << r.listing;
            const std::vector<std::string> jobs = jobsOf(r.listing);
            ASSERT_EQ(jobs.size(), 2u);
            EXPECT_NE(jobs[0].find(c.closing), std::string::npos);
            const std::vector<double> g = derivatives(jobs[1]);
            ASSERT_EQ(g.size(), 3u);
            EXPECT_LT(largestMagnitude(g), c.criterion);
            // Near a minimum the heat lies within |g|^2 / (2 x smallest curvature) of it: far
            // below 0.01 kcal/mol for these gradients.
            EXPECT_NEAR(numberAfter(jobs[0], "FINAL HEAT OF FORMATION ="), minimum, 0.01);
            EXPECT_NEAR(numberAfter(jobs[1], "FINAL HEAT OF FORMATION ="), minimum, 0.01);
        }
    }
}

// ---- The ammonia saddle ----

struct ZLine {
    std::string element;
    double value[3] = {0.0, 0.0, 0.0};  // Angstrom and degrees
    int partner[3] = {0, 0, 0};
};

// The geometry of the last "FINAL GEOMETRY OBTAINED" block of an archive.
std::vector<ZLine> finalGeometry(const std::string& archive) {
    std::vector<ZLine> atoms;
    const size_t block = archive.rfind("FINAL GEOMETRY OBTAINED");
    if (block == std::string::npos) return atoms;
    std::istringstream in(archive.substr(block));
    std::string line;
    for (int skip = 0; skip < 4 && std::getline(in, line); ++skip) {
    }  // the heading, the keyword line, two text lines
    while (std::getline(in, line)) {
        std::istringstream words(line);
        ZLine z;
        int flag = 0;
        if (!(words >> z.element >> z.value[0] >> flag >> z.value[1] >> flag >> z.value[2] >> flag >> z.partner[0] >>
              z.partner[1] >> z.partner[2]))
            break;
        atoms.push_back(z);
    }
    return atoms;
}

using Point = std::array<double, 3>;

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Point unit(const Point& a) {
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

// Cartesian coordinates of a Z-matrix (bond to A, angle with B, dihedral with C).
std::vector<Point> cartesian(const std::vector<ZLine>& z) {
    std::vector<Point> x(z.size(), Point{0, 0, 0});
    for (size_t i = 1; i < z.size(); ++i) {
        const double r = z[i].value[0], theta = z[i].value[1] * DEG, phi = z[i].value[2] * DEG;
        const Point& A = x[z[i].partner[0] - 1];
        if (i == 1) {
            x[i] = {A[0] + r, A[1], A[2]};
            continue;
        }
        const Point& B = x[z[i].partner[1] - 1];
        const Point C = i == 2 ? Point{B[0], B[1] + 1.0, B[2]} : x[z[i].partner[2] - 1];
        const Point bc = unit(minus(A, B));
        const Point n = unit(cross(minus(B, C), bc));
        const Point m = cross(n, bc);
        const Point d = {-r * std::cos(theta), r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi)};
        for (int k = 0; k < 3; ++k) x[i][k] = A[k] + d[0] * bc[k] + d[1] * m[k] + d[2] * n[k];
    }
    return x;
}

double angleAt(const Point& centre, const Point& a, const Point& b) {
    const Point u = minus(a, centre), v = minus(b, centre);
    return std::acos(dot(u, v) / std::sqrt(dot(u, u) * dot(v, v))) / DEG;
}

std::string geometryLines(const std::vector<ZLine>& z) {
    std::string text;
    char line[160];
    for (size_t i = 0; i < z.size(); ++i) {
        std::snprintf(line, sizeof line, " %s %.8f %d %.8f %d %.8f %d %d %d %d\n", z[i].element.c_str(), z[i].value[0],
                      i >= 1 ? 1 : 0, z[i].value[1], i >= 2 ? 1 : 0, z[i].value[2], i >= 3 ? 1 : 0, z[i].partner[0],
                      z[i].partner[1], z[i].partner[2]);
        text += line;
    }
    return text;
}

// The eigenvalues of a symmetric matrix, by the tests' own Jacobi solver.
std::vector<double> eigenvalues(const std::vector<std::vector<double>>& a) { return jacobi(a).values; }

TEST(GradientNormDecks, AmmoniaNearPlanarEndsAtThePlanarInversionSaddle) {
    for (const char* keywords : {"MNDO NLLSQ", "MNDO SIGMA"}) {
        SCOPED_TRACE(keywords);
        const RunResult r = runDeck(job(keywords, NEAR_PLANAR_AMMONIA));
        ASSERT_EQ(r.status, 0) << r.listing;
        const std::vector<ZLine> z = finalGeometry(r.file("FOR012"));
        ASSERT_EQ(z.size(), 4u) << r.file("FOR012");
        // Planar: the three H-N-H angles add up to 360 degrees.
        const std::vector<Point> x = cartesian(z);
        const double sum = angleAt(x[0], x[1], x[2]) + angleAt(x[0], x[1], x[3]) + angleAt(x[0], x[2], x[3]);
        EXPECT_NEAR(sum, 360.0, 0.01);

        // The Hessian over the six internal coordinates by central differences of the gradient
        // (0.005 Angstrom, 0.5 degree), from single SCFs with gradient at the displaced points.
        struct Variable {
            int atom, coordinate;
            double step;  // in the deck's unit
            double unitFactor;  // the deck's unit in the gradient's unit (Angstrom, radian)
        };
        const std::vector<Variable> variables = {{2, 0, 0.005, 1.0}, {3, 0, 0.005, 1.0}, {3, 1, 0.5, DEG},
                                                 {4, 0, 0.005, 1.0}, {4, 1, 0.5, DEG}, {4, 2, 0.5, DEG}};
        std::string deck;
        for (const Variable& v : variables)
            for (const double sign : {1.0, -1.0}) {
                std::vector<ZLine> displaced = z;
                displaced[v.atom - 1].value[v.coordinate] += sign * v.step;
                deck += job("MNDO 1SCF GRAD", geometryLines(displaced));
            }
        const RunResult h = runDeck(deck);
        ASSERT_EQ(h.status, 0) << h.listing;
        const std::vector<std::string> jobs = jobsOf(h.listing);
        ASSERT_EQ(jobs.size(), 2 * variables.size());
        const size_t n = variables.size();
        std::vector<std::vector<double>> H(n, std::vector<double>(n, 0.0));
        for (size_t i = 0; i < n; ++i) {
            const std::vector<double> plus = derivatives(jobs[2 * i]), minus = derivatives(jobs[2 * i + 1]);
            ASSERT_EQ(plus.size(), n);
            ASSERT_EQ(minus.size(), n);
            for (size_t j = 0; j < n; ++j)
                H[i][j] = (plus[j] - minus[j]) / (2.0 * variables[i].step * variables[i].unitFactor);
        }
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < i; ++j) H[i][j] = H[j][i] = 0.5 * (H[i][j] + H[j][i]);
        int negative = 0;
        for (double e : eigenvalues(H)) negative += e < 0.0;
        EXPECT_EQ(negative, 1);
    }
}

// ---- Restarts ----

TEST(GradientNormDecks, RunsCutShortByTheirTimeLimitAndResumedEndAsUninterruptedOnes) {
    struct Case {
        const char* keywords;
        const char* resumedLine;  // what the resumed run says first
    };
    for (const Case& c : {Case{"MNDO NLLSQ", nullptr}, Case{"MNDO SIGMA", "           RESTARTING AT POINT  2"}}) {
        SCOPED_TRACE(c.keywords);
        const RunResult whole = runDeck(job(c.keywords, DISTORTED_WATER));
        ASSERT_EQ(whole.status, 0);
        const double reference = numberAfter(whole.listing, "FINAL HEAT OF FORMATION =");
        ASSERT_TRUE(std::isfinite(reference));

        // T=0: the dump, its report, no final results; an orderly end.
        const RunResult part = runDeck(job(std::string(c.keywords) + " T=0", DISTORTED_WATER));
        ASSERT_EQ(part.status, 0) << part.listing;
        EXPECT_NE(part.listing.find("TIME UP"), std::string::npos);
        EXPECT_EQ(part.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
        const std::map<std::string, std::string> dump = {{"FOR009", part.file("FOR009")},
                                                         {"FOR010", part.file("FOR010")}};

        const RunResult resumed = runDeck(job(std::string(c.keywords) + " RESTART", DISTORTED_WATER), dump);
        ASSERT_EQ(resumed.status, 0) << resumed.listing;
        if (c.resumedLine) {
            EXPECT_NE(resumed.listing.find(c.resumedLine), std::string::npos);
        }
        EXPECT_NEAR(numberAfter(resumed.listing, "FINAL HEAT OF FORMATION ="), reference, 0.001);

        // "1SCF" with the restart: the dumped point, code 13.
        const RunResult single = runDeck(job(std::string(c.keywords) + " RESTART 1SCF", DISTORTED_WATER), dump);
        ASSERT_EQ(single.status, 0) << single.listing;
        EXPECT_NE(single.listing.find(" 1SCF RUN AFTER RESTART.  GEOMETRY MIGHT NOT BE OPTIMIZED"), std::string::npos);
    }
}

TEST(GradientNormDecks, RestartsThatCannotBeMadeStopWithAMessage) {
    // A dump of the default optimiser for the same molecule is not one of these optimisers'.
    const RunResult flepo = runDeck(job("MNDO T=0", DISTORTED_WATER));
    ASSERT_EQ(flepo.status, 0);
    for (const char* keywords : {"MNDO NLLSQ RESTART", "MNDO SIGMA RESTART"}) {
        SCOPED_TRACE(keywords);
        const RunResult none = runDeck(job(keywords, DISTORTED_WATER));
        EXPECT_EQ(none.status, 1);
        EXPECT_NE(none.listing.find("          NO RESTART FILE EXISTS!"), std::string::npos);
        const RunResult foreign = runDeck(job(keywords, DISTORTED_WATER),
                                          {{"FOR009", flepo.file("FOR009")}, {"FOR010", flepo.file("FOR010")}});
        EXPECT_EQ(foreign.status, 1);
        EXPECT_NE(foreign.listing.find("          NO RESTART FILE EXISTS!"), std::string::npos);
        EXPECT_EQ(foreign.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorb::test

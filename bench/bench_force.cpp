// The whole run of a force-constant job of all-trans n-octadecane, C18H38 (56 atoms, 168 lines
// of the force matrix, two gradients each, MNDO), from an optimised start. The start is made once
// before timing: the default optimisation of the standard geometry (C-C 1.54, C-H 1.10
// Angstrom, tetrahedral angles) with a tight gradient, whose archive gives the geometry of the
// force job. Each iteration runs the built program on the force deck in a fresh folder; the
// counters report the program's own CPU time, the time of the lines of the force matrix and of
// one line, the time of the reference SCF and gradient, and the lowest genuine frequency.
// Goal: under 3 s on one core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "program_run.hpp"

namespace {

namespace fs = std::filesystem;
using bench::count;
using bench::numberAfter;
using bench::readFile;

std::string octadecaneGeometry() {
    std::ostringstream d;
    const int n = 18;
    d << " C\n C  1.54 1\n C  1.54 1  109.47 1    0.0 0  2 1 0\n";
    for (int i = 4; i <= n; ++i) d << " C  1.54 1  109.47 1  180.0 1  " << i - 1 << ' ' << i - 2 << ' ' << i - 3 << '\n';
    for (const char* t : {"180.0", " 60.0", "-60.0"}) d << " H  1.10 1  109.47 1  " << t << " 1  1 2 3\n";
    for (int i = 2; i < n; ++i)
        for (const char* t : {" 120.0", "-120.0"})
            d << " H  1.10 1  109.47 1 " << t << " 1  " << i << ' ' << i - 1 << ' ' << i + 1 << '\n';
    for (const char* t : {"180.0", " 60.0", "-60.0"}) d << " H  1.10 1  109.47 1  " << t << " 1  18 17 16\n";
    d << '\n';
    return d.str();
}

double lastNumberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.rfind(label);
    if (at == std::string::npos) return -1.0;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The archive's geometry block: the lines after the two text lines of the job, up to the blank
// line that ends the geometry.
std::string archivedGeometry(const std::string& archive) {
    std::istringstream in(archive);
    std::string line, geometry;
    while (std::getline(in, line) && line.find("FINAL GEOMETRY OBTAINED") == std::string::npos) {
    }
    for (int skip = 0; skip < 3 && std::getline(in, line); ++skip) {
    }
    while (std::getline(in, line) && line.find_first_not_of(' ') != std::string::npos) geometry += line + '\n';
    return geometry + '\n';
}

void BM_ForceOctadecane(benchmark::State& st) {
    const fs::path folder = fs::temp_directory_path() / ("quorb-bench-force-" + std::to_string(::getpid()));
    const std::string start = " MNDO PRECISE GNORM=0.05\n n-octadecane, optimised start\n\n" + octadecaneGeometry();
    if (!bench::runProgram(folder, start)) {
        st.SkipWithError("the optimisation failed");
        return;
    }
    const std::string geometry = archivedGeometry(readFile(folder / "FOR012"));
    const std::string deck = " MNDO FORCE\n n-octadecane force constants\n\n" + geometry;
    std::string listing;
    for (auto _ : st) {
        if (!bench::runProgram(folder, deck)) {
            st.SkipWithError("the force job failed");
            break;
        }
        listing = readFile(folder / "FOR006");
    }
    const int lines = count(listing, " STEP:");
    const double integral = lastNumberAfter(listing, "INTEGRAL =");
    st.counters["lines"] = lines;
    st.counters["program_cpu_s"] = numberAfter(listing, "TOTAL CPU TIME:");
    st.counters["lines_cpu_s"] = integral;
    st.counters["per_line_s"] = lines > 0 ? integral / lines : -1.0;
    st.counters["reference_scf_s"] = numberAfter(listing, "TIME FOR SCF CALCULATION =");
    st.counters["reference_gradient_s"] = numberAfter(listing, "TIME FOR DERIVATIVES     =");
    st.counters["gradient_norm"] = numberAfter(listing, "GRADIENT NORM =");
    fs::remove_all(folder);
}
BENCHMARK(BM_ForceOctadecane)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

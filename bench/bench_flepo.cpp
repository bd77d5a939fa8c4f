// The whole run of a default geometry optimisation of all-trans n-octadecane, C18H38 (56 atoms,
// 162 variables, MNDO), from the standard start: C-C 1.54, C-H 1.10 Angstrom, tetrahedral
// angles, the chain all-trans. Each iteration runs the built program on the deck in a fresh
// folder; the counters report the optimisation cycles, the SCF calculations, the program's own
// CPU time and the final heat.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <sstream>
#include <string>

#include "program_run.hpp"

namespace {

namespace fs = std::filesystem;
using bench::count;
using bench::numberAfter;

std::string octadecaneDeck() {
    std::ostringstream d;
    d << " MNDO\n n-octadecane, all-trans standard start\n\n";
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

void BM_OptimiseOctadecane(benchmark::State& st) {
    const fs::path folder = fs::temp_directory_path() / ("quorb-bench-flepo-" + std::to_string(::getpid()));
    const std::string deck = octadecaneDeck();
    std::string listing;
    for (auto _ : st) {
        if (!bench::runProgram(folder, deck)) {
            st.SkipWithError("the program failed");
            break;
        }
        listing = bench::readFile(folder / "FOR006");
    }
    st.counters["cycles"] = count(listing, " CYCLE:");
    st.counters["scf_calculations"] = numberAfter(listing, "SCF CALCULATIONS  =");
    st.counters["program_cpu_s"] = numberAfter(listing, "TOTAL CPU TIME:");
    st.counters["heat_kcal"] = numberAfter(listing, "FINAL HEAT OF FORMATION =");
    fs::remove_all(folder);
}
BENCHMARK(BM_OptimiseOctadecane)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

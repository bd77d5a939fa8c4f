// The whole run of "1SCF GRAD" of polyethylene in a cell of five C2H4 mers (" MERS=5": 30 real
// atoms, 60 orbitals, MNDO), from the planar zigzag start: the energy with the images of cells
// -1..+1 and the gradient of every variable, the translation vector's length included. Each
// iteration runs the built program on the deck in a fresh folder; the goal is below 0.2 s for the
// whole run. The counters report the program's own CPU time and the heat.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "program_run.hpp"

namespace {

namespace fs = std::filesystem;
using bench::numberAfter;

// One C2H4 unit (C-C 1.54, C-C-C 112 degrees, C-H 1.10, H-C-H 107), the next unit's first carbon
// and the translation vector from carbon 1 to it.
const char* const DECK =
    " 1SCF GRAD MERS=5\n polyethylene, five mers\n\n"
    " C    0.000000 0    0.000000 0    0.000000 0 0 0 0\n"
    " C    1.540000 1    0.000000 0    0.000000 0 1 0 0\n"
    " H    1.100000 1  109.427918 1    0.000000 0 1 2 0\n"
    " H    1.100000 1  109.427918 1  116.945471 1 1 2 3\n"
    " H    1.100000 1  109.427918 1   63.054529 1 2 1 3\n"
    " H    1.100000 1  109.427918 1  180.000000 1 2 1 3\n"
    " C    1.540000 1  112.000000 1  -58.472735 1 2 1 3\n"
    " Tv   2.553436 1   34.000000 1   58.472735 1 1 2 3\n\n";

void BM_PolyethyleneFiveMersScfAndGradient(benchmark::State& st) {
    const fs::path folder = fs::temp_directory_path() / ("quorb-bench-polymer-" + std::to_string(::getpid()));
    std::string listing;
    for (auto _ : st) {
        if (!bench::runProgram(folder, DECK)) {
            st.SkipWithError("the program failed");
            break;
        }
        listing = bench::readFile(folder / "FOR006");
    }
    st.counters["program_cpu_s"] = numberAfter(listing, "TOTAL CPU TIME:");
    st.counters["heat_kcal"] = numberAfter(listing, "FINAL HEAT OF FORMATION =");
    fs::remove_all(folder);
}
BENCHMARK(BM_PolyethyleneFiveMersScfAndGradient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

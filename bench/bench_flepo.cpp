// The whole run of a default geometry optimisation of all-trans n-octadecane, C18H38 (56 atoms,
// 162 variables, MNDO), from the standard start: C-C 1.54, C-H 1.10 Angstrom, tetrahedral
// angles, the chain all-trans. Each iteration runs the built program on the deck in a fresh
// folder; the counters report the optimisation cycles, the SCF calculations, the program's own
// CPU time and the final heat.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef QUORB_BINARY
#error "QUORB_BINARY must name the built program"
#endif

namespace {

namespace fs = std::filesystem;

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

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1.0;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void BM_OptimiseOctadecane(benchmark::State& st) {
    const fs::path folder = fs::temp_directory_path() / ("quorb-bench-flepo-" + std::to_string(::getpid()));
    const std::string deck = octadecaneDeck();
    std::string listing;
    for (auto _ : st) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "FOR005") << deck;
        const std::string command = "cd '" + folder.string() + "' && '" QUORB_BINARY "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            st.SkipWithError("the program failed");
            break;
        }
        listing = readFile(folder / "FOR006");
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

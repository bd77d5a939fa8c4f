// "POLAR" with IGAM 2 (dc electric-field-induced second-harmonic generation) on
// 1,3,5-tris(2-phenylethyl)benzene, C30H30: 60 atoms, 150 orbitals (the largest molecule the
// program allows), MNDO, thresholds 1.0D-6 and at most 50 iterations (bench/polar_c30h30.dat).
// The goal: the whole job under 10 s on one core.
//  - BM_PolarJob: the built program on the deck; counters: the program's CPU time and, from its
//    listing, the seconds of the first-order solves, of BETAF and of BEOPOR;
//  - one benchmark per routine of a photon-energy step at 0.25 eV on the SCF of the same
//    geometry: ALPHAF (w and 2w), BETAF (second harmonic), BEOPOR (Pockels), NGEFIS.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alkane.hpp"
#include "common/geometry.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "properties/response.hpp"

#ifndef QUORB_BINARY
#error "QUORB_BINARY must name the built program"
#endif
#ifndef QUORB_POLAR_DECK
#error "QUORB_POLAR_DECK must name the deck"
#endif

namespace {

namespace fs = std::filesystem;
using namespace quorb;

constexpr double ATOL = 1.0E-6, BTOL = 1.0E-6;
constexpr int MAXITA = 50, MAXITU = 50;
constexpr double W = 0.25;  // eV

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seconds of the " CONVERGED IN" lines under each kind of heading of the listing.
struct SolveTimes {
    double alpha = 0.0, secondHarmonic = 0.0, pockels = 0.0;
};

SolveTimes solveTimes(const std::string& listing) {
    SolveTimes t;
    double* current = nullptr;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(" +++++ ALPHA", 0) == 0) current = &t.alpha;
        if (line.rfind(" +++++ BETA (SECOND", 0) == 0) current = &t.secondHarmonic;
        if (line.rfind(" +++++ BETA (ELECTROOPTIC", 0) == 0) current = &t.pockels;
        const size_t at = line.find(" ITERATIONS IN");
        if (line.rfind(" CONVERGED IN", 0) == 0 && at != std::string::npos && current)
            *current += std::strtod(line.c_str() + at + 14, nullptr);
    }
    return t;
}

double numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1.0 : std::strtod(text.c_str() + at + label.size(), nullptr);
}

void BM_PolarJob(benchmark::State& st) {
    const fs::path folder = fs::temp_directory_path() / ("quorb-bench-polar-" + std::to_string(::getpid()));
    std::string listing;
    for (auto _ : st) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(QUORB_POLAR_DECK, folder / "FOR005");
        const std::string command = "cd '" + folder.string() + "' && '" QUORB_BINARY "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            st.SkipWithError("the program failed");
            break;
        }
        listing = readFile(folder / "FOR006");
    }
    const SolveTimes t = solveTimes(listing);
    st.counters["program_cpu_s"] = numberAfter(listing, "TOTAL CPU TIME:");
    st.counters["alphaf_s"] = t.alpha;
    st.counters["betaf_s"] = t.secondHarmonic;
    st.counters["beopor_s"] = t.pockels;
    fs::remove_all(folder);
}
BENCHMARK(BM_PolarJob)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// ---- The routines of one step, on the SCF of the deck's geometry ----

// The atoms of the deck: element symbol and x, y, z after the three text lines.
std::vector<std::pair<int, bench::Point>> deckAtoms() {
    std::istringstream deck(readFile(QUORB_POLAR_DECK));
    std::string line;
    for (int k = 0; k < 3; ++k) std::getline(deck, line);
    std::vector<std::pair<int, bench::Point>> atoms;
    while (std::getline(deck, line) && line.find_first_not_of(' ') != std::string::npos) {
        std::istringstream in(line);
        std::string symbol;
        bench::Point p{};
        int flag = 0;
        in >> symbol >> p[0] >> flag >> p[1] >> flag >> p[2];
        atoms.push_back({symbol == "C" ? 6 : 1, p});
    }
    return atoms;
}

struct Work {
    int N = 0;
    std::vector<double> store;
    MatView operator()(int k) { return MatView(store.data() + static_cast<size_t>(k - 1) * N * N, N, N); }
};

// The SCF and the first-order and second-order records of the step, once.
Work& prepared() {
    static Work work;
    if (work.N != 0) return work;
    // The work file is made in a folder of the process's own, removed at its end.
    static const struct Folder {
        fs::path path = fs::temp_directory_path() / ("quorb-bench-polar-step-" + std::to_string(::getpid()));
        Folder() { fs::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } folder;
    fs::current_path(folder.path);
    loadInitialTables();
    bench::setUpSinglePoint(deckAtoms(), "POLAR", false);
    double heat = 0.0;
    COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
    GMETRY(GEOM.geometry, GEOM.responseCoordinates);
    OPENDA(0);
    work.N = MOLKST.systemOrbitalCount;
    work.store.assign(static_cast<size_t>(13) * work.N * work.N, 0.0);
    Work& m = work;
    const auto alpha = [&](int k, double w) {
        OMVAL.photonEnergy = w;
        ALPHAF(k, ATOL, MAXITA, m(1), m(2), m(3), m(4), m(5), m(6), m(7));
    };
    alpha(0, 0.0);
    alpha(1, W);
    alpha(2, 2.0 * W);
    OMVAL.photonEnergy = W;
    BETAF(1, MAXITU, BTOL, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11), m(12), m(13));
    BEOPOR(2, MAXITU, BTOL, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11), m(12), m(13));
    return work;
}

void BM_Alphaf(benchmark::State& st) {
    Work& m = prepared();
    const int k = static_cast<int>(st.range(0));
    for (auto _ : st) {
        OMVAL.photonEnergy = k * W;
        ALPHAF(k, ATOL, MAXITA, m(1), m(2), m(3), m(4), m(5), m(6), m(7));
    }
}
BENCHMARK(BM_Alphaf)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BetafSecondHarmonic(benchmark::State& st) {
    Work& m = prepared();
    for (auto _ : st) {
        OMVAL.photonEnergy = W;
        BETAF(1, MAXITU, BTOL, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11), m(12), m(13));
    }
}
BENCHMARK(BM_BetafSecondHarmonic)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BeoporPockels(benchmark::State& st) {
    Work& m = prepared();
    for (auto _ : st) {
        OMVAL.photonEnergy = W;
        BEOPOR(2, MAXITU, BTOL, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11), m(12), m(13));
    }
}
BENCHMARK(BM_BeoporPockels)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Ngefis(benchmark::State& st) {
    Work& m = prepared();
    for (auto _ : st) {
        OMVAL.photonEnergy = W;
        NGEFIS(2, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9));
    }
}
BENCHMARK(BM_Ngefis)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

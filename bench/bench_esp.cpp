// Charges fitted to the electrostatic potential of all-trans n-octadecane, C18H38 (56 atoms,
// 110 orbitals, MNDO), with the STO-6G expansions and the default four shells. The goal: the
// whole potential fit (points, basis, de-orthogonalisation, potential, fit) under 10 s on one
// core. Reports the points and the primitive pairs of the kernels as counters.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "alkane.hpp"
#include "electronic/electronic.hpp"
#include "properties/esp_routines.hpp"
#include "properties/properties.hpp"

namespace {

using namespace quorb;

void scfOfOctadecane() {
    static const auto atoms = bench::octadecane();
    bench::setUpSinglePoint(atoms, "ESP", false);
    double heat = 0.0;
    COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
}

// The primitive pairs of one pass over the points: each s orbital's primitives against every
// primitive from its own to the end of the px block, and every pair of px-block primitives.
long primitivePairs() {
    int nBasis = 0, nS = 0, NS = 0, nPx = 0;
    buildEspBasis(6, nBasis, nS, NS, nPx);
    long pairs = static_cast<long>(nPx) * (nPx + 1) / 2;
    for (int I = 1; I <= nS; ++I) pairs += 6L * (NS + nPx - 6 * (I - 1));
    return pairs;
}

void BM_EspOctadecane(benchmark::State& st) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorb-bench-esp";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);  // the dump ESP.DUMP goes there
    loadInitialTables();
    scfOfOctadecane();
    for (auto _ : st) {
        listing().openMemory();
        ESP();
    }
    st.counters["points"] = POTESP.surfacePointCount;
    st.counters["primitive_pairs"] = static_cast<double>(primitivePairs());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EspOctadecane)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

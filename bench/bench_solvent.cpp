// The set-up of the solvent model for one geometry (INITSV, CONSTS, BTOC) of all-trans n-octane,
// C8H18, whose surface holds 380 segments with 50 points per atom, close to the 400 the model
// allows (MNDO, "EPS=78.4 NSPA=50"); heptane and hexane with the default 60 points for the
// scaling. The goal: under 50 ms on one core. Reports the segments, components and surface area.
#include <benchmark/benchmark.h>

#include <string>

#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"
#include "alkane.hpp"
#include "geometry/geometry.hpp"

namespace {

using namespace quorb;

Mat<double, 3, MAX_ATOMS> coordinates;

void setUpJob(int carbons, int points) {
    bench::setUpSinglePoint(bench::alkane(carbons), "EPS=78.4 NSPA=" + std::to_string(points), false);
    ISEPS.solventRequested = true;
    GMETRY(GEOM.geometry, coordinates);
}

void buildModel() {
    INITSV(keywordAt("EPS="));
    CONSTS(coordinates);
    BTOC(coordinates);
}

void BM_SolventModelSetUp(benchmark::State& st) {
    loadInitialTables();
    setUpJob(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    for (auto _ : st) {
        buildModel();
        benchmark::DoNotOptimize(SOLV.responseArea.data[0]);
    }
    st.counters["segments"] = SOLV.segmentCount;
    st.counters["components"] = SOLV.densityComponentCount;
    st.counters["area_A2"] = AREAVD.surfaceArea;
}
BENCHMARK(BM_SolventModelSetUp)->Args({8, 50})->Args({7, 60})->Args({6, 60})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

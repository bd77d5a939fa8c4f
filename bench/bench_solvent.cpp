// The set-up of the solvent model for one geometry (INITSV, CONSTS, BTOC) of all-trans n-octane,
// C8H18, whose surface holds 380 segments with 50 points per atom and a solvent radius of 1.1,
// close to the 400 the model allows (MNDO, "EPS=78.4 NSPA=50 RSOLV=1.1"); heptane and hexane
// with the defaults for the scaling. The goal: under 50 ms on one core. Reports the segments,
// components and surface area.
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

void setUpJob(int carbons, const char* keywords) {
    bench::setUpSinglePoint(bench::alkane(carbons), std::string("EPS=78.4 ") + keywords, false);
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
    const int carbons = static_cast<int>(st.range(0));
    setUpJob(carbons, carbons == 8 ? "NSPA=50 RSOLV=1.1" : "");
    for (auto _ : st) {
        buildModel();
        benchmark::DoNotOptimize(SOLV.responseArea.data[0]);
    }
    st.counters["segments"] = SOLV.segmentCount;
    st.counters["components"] = SOLV.densityComponentCount;
    st.counters["area_A2"] = AREAVD.surfaceArea;
}
BENCHMARK(BM_SolventModelSetUp)->Arg(8)->Arg(7)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

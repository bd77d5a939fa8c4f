// "1SCF GRAD" of the n-octadecyl radical, C18H37 (n-octadecane less one hydrogen of a methyl
// group: 55 atoms, 109 orbitals, one partly filled level), by RHF in MNDO, in Cartesian
// coordinates with every coordinate a variable (165 variables). The relaxed derivatives are the
// route of such a wavefunction; the goal: under 0.2 s for them. Reported: the whole evaluation
// (SCF, relaxed derivatives, chain rule) by the relaxed route and by the full-SCF difference
// route it replaces ("NOANCI" with "1SCF"), and the relaxed derivatives alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "alkane.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "optimize/optimize.hpp"

namespace {

using namespace quorb;

void setUpJob(const std::string& keywords) {
    static const auto atoms = [] {
        auto all = bench::octadecane();
        all.pop_back();  // a hydrogen of the last methyl group
        return all;
    }();
    bench::setUpSinglePoint(atoms, "GRAD XYZ " + keywords, true);
}

void evaluate(const std::string& keywords, benchmark::State& st) {
    loadInitialTables();
    double heat = 0.0;
    for (auto _ : st) {
        setUpJob(keywords);
        COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, true);
        benchmark::DoNotOptimize(GRADNT.gradient.data[0]);
    }
    st.counters["atoms"] = MOLKST.realAtomCount;
    st.counters["orbitals"] = MOLKST.systemOrbitalCount;
    st.counters["heat_kcal"] = heat;
}

void BM_RelaxedRouteWholeEvaluation(benchmark::State& st) { evaluate("", st); }
BENCHMARK(BM_RelaxedRouteWholeEvaluation)->Unit(benchmark::kMillisecond);

void BM_FullScfRouteWholeEvaluation(benchmark::State& st) { evaluate("NOANCI", st); }
BENCHMARK(BM_FullScfRouteWholeEvaluation)->Unit(benchmark::kMillisecond);

// The relaxed derivatives alone, after the SCF of the point.
void BM_RelaxedDerivativesAlone(benchmark::State& st) {
    loadInitialTables();
    double heat = 0.0;
    Mat<double, 3, MAX_ATOMS> xyz;
    for (auto _ : st) {
        setUpJob("");
        LAST.finalCalculation = 0;  // the C.I. density of a final evaluation would follow the SCF
        COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
        GMETRY(GEOM.geometry, xyz);
        const auto start = std::chrono::steady_clock::now();
        DERNVO(xyz, XYZGRA.view());
        const auto stop = std::chrono::steady_clock::now();
        st.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    double sx = 0.0;
    for (int a = 1; a <= MOLKST.realAtomCount; ++a) sx += XYZGRA.at(1, a);
    st.counters["residual_x"] = sx;
}
BENCHMARK(BM_RelaxedDerivativesAlone)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

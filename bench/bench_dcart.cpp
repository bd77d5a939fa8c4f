// The Cartesian gradient (DCART) of all-trans n-octadecane, C18H38 (56 atoms, 1540 atom pairs),
// MNDO, at the density of one SCF: the analytic pair derivatives ("ANALYT") against the default
// differences of the pair energies (four per pair). The goal: the analytic gradient in at most
// half the time of the differences. Counters: the largest component of the gradient and the
// largest difference between the two gradients (the Gaussian overlaps of "ANALYT" change the
// energy a little), kcal/mol per Angstrom.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/gradient.hpp"
#include "geometry/geometry.hpp"
#include "alkane.hpp"
#include "optimize/optimize.hpp"

namespace {

using namespace quorb;

// The job, its SCF and its records of integrals; XYZGRA then holds one gradient.
void evaluate(const std::string& keywords, Mat<double, 3, MAX_ATOMS>& xyz) {
    static const auto atoms = bench::octadecane();
    bench::setUpSinglePoint(atoms, keywords, false);
    double heat = 0.0;
    COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
    GMETRY(GEOM.geometry, xyz);
    DCART(xyz, XYZGRA.view());
}

void gradientBenchmark(benchmark::State& st, const std::string& keywords) {
    loadInitialTables();
    Mat<double, 3, MAX_ATOMS> xyz;
    evaluate(keywords == "ANALYT" ? "" : "ANALYT", xyz);
    const XyzgraRecord other = XYZGRA;
    evaluate(keywords, xyz);
    for (auto _ : st) {
        DCART(xyz, XYZGRA.view());
        benchmark::DoNotOptimize(XYZGRA.cartesianGradient.data);
    }
    double largest = 0.0, difference = 0.0;
    for (int k = 1; k <= 3 * MOLKST.realAtomCount; ++k) {
        largest = std::max(largest, std::fabs(XYZGRA.cartesianGradient(k)));
        difference = std::max(difference, std::fabs(XYZGRA.cartesianGradient(k) - other.cartesianGradient(k)));
    }
    st.counters["largest_component"] = largest;
    st.counters["largest_difference"] = difference;
}

void BM_CartesianGradientPairDifferences(benchmark::State& st) { gradientBenchmark(st, ""); }
void BM_CartesianGradientAnalytic(benchmark::State& st) { gradientBenchmark(st, "ANALYT"); }
BENCHMARK(BM_CartesianGradientPairDifferences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CartesianGradientAnalytic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A whole single-point evaluation (method set-up, core Hamiltonian, SCF, heat) of all-trans
// n-octadecane, C18H38: 56 atoms, 110 orbitals, MNDO. The goal: under 0.2 s on one core.
// Reports the SCF iterations of one evaluation as a counter.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "alkane.hpp"

namespace {

using namespace quorb;

void setUpJob(const std::string& keywords) {
    static const auto atoms = bench::octadecane();
    bench::setUpSinglePoint(atoms, keywords, false);
}

int iterationsOfOneScf() {
    setUpJob("ITER");
    double heat = 0.0;
    COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
    int count = -1;
    for (const std::string& line : listing().memoryLines())
        if (line.rfind(" NO. OF ITERATIONS =", 0) == 0) count = std::stoi(line.substr(20));
    return count;
}

void BM_SingleScfOctadecane(benchmark::State& st) {
    loadInitialTables();
    const int iterations = iterationsOfOneScf();
    double heat = 0.0;
    for (auto _ : st) {
        setUpJob("");
        COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
        benchmark::DoNotOptimize(heat);
    }
    st.counters["scf_iterations"] = iterations;
    st.counters["orbitals"] = MOLKST.systemOrbitalCount;
    st.counters["heat_kcal"] = heat;
}
BENCHMARK(BM_SingleScfOctadecane)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

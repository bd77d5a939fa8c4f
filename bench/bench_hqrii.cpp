// HQRII on a 150 x 150 packed matrix (MAX_ORBITALS, the largest basis) against LAPACK's dsyevd
// on the same matrix, all eigenvalues and eigenvectors in both. The goal: HQRII takes no more than
// twice dsyevd's time. Each iteration starts from a fresh copy of the matrix.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "numeric/blas_lapack.hpp"
#include "numeric/numeric.hpp"

namespace {

using namespace quorb;

constexpr int N = MAX_ORBITALS;

// A reproducible symmetric matrix with entries in [-1, 1), full (column-major) and packed.
struct TestMatrix {
    std::vector<double> full = std::vector<double>(N * N);
    std::vector<double> packed = std::vector<double>(N * (N + 1) / 2);
    TestMatrix() {
        std::uint64_t state = 12345;
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= i; ++j) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const double x = static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
                full[(j - 1) * N + (i - 1)] = full[(i - 1) * N + (j - 1)] = x;
                packed[packedIndex(i, j) - 1] = x;
            }
    }
};

const TestMatrix& matrix() {
    static const TestMatrix m;
    return m;
}

void BM_HQRII(benchmark::State& state) {
    std::vector<double> a(matrix().packed.size()), values(N), vectors(N * N);
    for (auto _ : state) {
        a = matrix().packed;
        HQRII(PackedView(a.data(), static_cast<int>(a.size())), N, N, VecView(values.data(), N),
              MatView(vectors.data(), N, N));
        benchmark::DoNotOptimize(vectors.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HQRII)->Unit(benchmark::kMicrosecond);

void BM_dsyevd(benchmark::State& state) {
    const int n = N;
    int lwork = -1, liwork = -1, info = 0, iworkSize = 0;
    double workSize = 0.0;
    std::vector<double> a(matrix().full), values(N);
    dsyevd_("V", "L", &n, a.data(), &n, values.data(), &workSize, &lwork, &iworkSize, &liwork, &info, 1, 1);
    lwork = static_cast<int>(workSize);
    liwork = iworkSize;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    for (auto _ : state) {
        a = matrix().full;
        dsyevd_("V", "L", &n, a.data(), &n, values.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    if (info != 0) state.SkipWithError("dsyevd failed");
}
BENCHMARK(BM_dsyevd)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

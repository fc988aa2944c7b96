// Dense against sparse LU on power-balance-like systems.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/elements/CCGMSolver.h"

namespace {

// Subsystems laid on a square grid as on a vehicle body: each couples to its
// eight neighbours, and one in ten (a cavity) to every subsystem within three
// grid steps.
std::vector<double> SeaMatrix(int n)
{
    std::mt19937 rng(42u);
    std::uniform_real_distribution<double> clf(1e-4, 1e-2);
    int side = 1;
    while (side * side < n)
        ++side;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    for (int c = 0; c < n; ++c) {
        const int reach = c % 10 == 0 ? 3 : 1;
        const int cx = c % side, cy = c / side;
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = cx + dx, y = cy + dy, r = y * side + x;
                if ((dx == 0 && dy == 0) || x < 0 || x >= side || y < 0 || r >= n)
                    continue;
                const double v = clf(rng);
                a[static_cast<std::size_t>(r) * n + c] -= v;
                a[static_cast<std::size_t>(c) * n + c] += v;
            }
        }
        a[static_cast<std::size_t>(c) * n + c] += 1e-3;
    }
    return a;
}

void Solve(benchmark::State& state, CCGMSolver::Method method)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = SeaMatrix(n);
    std::vector<double> b(static_cast<std::size_t>(n), 0.0), x(b.size());
    b[0] = 1.0;
    for (auto _ : state) {
        CCGMSolver solver(n, a.data(), b.data(), x.data());
        solver.SetMethod(method);
        benchmark::DoNotOptimize(solver.Solve());
    }
}

void Dense(benchmark::State& state) { Solve(state, CCGMSolver::Method::Dense); }
void Sparse(benchmark::State& state) { Solve(state, CCGMSolver::Method::Sparse); }

BENCHMARK(Dense)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(225)->Arg(250)->Arg(275)->Arg(300)->Arg(400)->Arg(600)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sparse)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(225)->Arg(250)->Arg(275)->Arg(300)->Arg(400)->Arg(600)->Arg(800)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// vesko-polar's work for the whole default table (8 wind speeds x 31 angles
// of the default yacht): the search of every point, then the three outputs
// made in memory.

#include <benchmark/benchmark.h>

#include "polar.h"
#include "scenes.h"

namespace vesko::polar {
namespace {

const std::vector<double> default_winds{6, 8, 10, 12, 16, 20, 25, 30};

std::vector<double> default_angles() {
  std::vector<double> a;
  for (int d = 30; d <= 180; d += 5) a.push_back(d);
  return a;
}

void BM_DefaultTable(benchmark::State& state) {
  const auto angles = default_angles();
  for (auto _ : state) {
    Polar p = compute_polar(Ship{}, default_winds, angles);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_DefaultTable)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ComputeStatistics("min", bench::fastest)->ReportAggregatesOnly(true);

void BM_DefaultTableOutputs(benchmark::State& state) {
  const Polar p = compute_polar(Ship{}, default_winds, default_angles());
  for (auto _ : state) {
    std::string pol = pol_text(p), csv = csv_text(p);
    Picture pic = draw_polar(p);
    benchmark::DoNotOptimize(pol);
    benchmark::DoNotOptimize(csv);
    benchmark::DoNotOptimize(pic);
  }
}
BENCHMARK(BM_DefaultTableOutputs)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ComputeStatistics("min", bench::fastest)->ReportAggregatesOnly(true);

// One point in each regime: close-hauled, reaching, at hull speed.
void BM_Point(benchmark::State& state) {
  const double tws = static_cast<double>(state.range(0)), twa = static_cast<double>(state.range(1));
  const auto settings = key_settings();
  for (auto _ : state) benchmark::DoNotOptimize(best_point(Ship{}, tws, twa, settings, settings));
}
BENCHMARK(BM_Point)->Args({12, 45})->Args({12, 120})->Args({30, 160})->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ComputeStatistics("min", bench::fastest)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vesko::polar

BENCHMARK_MAIN();

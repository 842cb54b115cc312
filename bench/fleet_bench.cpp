// What a live race adds to a pass for the other yachts: their reports read
// and checked (every message of a pass, as they come from the broker) and
// merged into the fleet, and the AIS sentences of the fleet.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "chart/ais.h"
#include "chart/race_fleet.h"
#include "chart/race_message.h"
#include "scenes.h"

namespace vesko {
namespace {

// Nine repetitions, their median and the fastest, as every benchmark here.
void nine(benchmark::internal::Benchmark* b) {
  b->Repetitions(9)->ComputeStatistics("min", bench::fastest)->ReportAggregatesOnly(true);
}

// One pass's worth of messages from n yachts, as the broker hands them on.
std::vector<std::pair<std::string, std::string>> pass_of(int n, long pass) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < n; ++i) {
    YachtReport r;
    r.race = "R1";
    r.id = "yacht-" + std::to_string(i);
    r.name = "Jacht " + std::to_string(i);
    r.pass = pass;
    r.x = 150 + i * 0.0137;
    r.y = 210 + i * 0.0211;
    r.heading = 271.25 + i * 0.1;
    r.speed = 3.2071;
    r.cog = 268.9;
    r.sog = 3.41;
    r.heel = 12.31;
    r.jib = 1;
    r.main = 0.8;
    r.jib_angle = -27.5;
    r.main_angle = -22.25;
    r.stage = RaceStage::racing;
    r.marks = {612.4, 1488.9};
    out.emplace_back(yacht_topic("R1", r.id), report_message(r));
  }
  return out;
}

void fleet_take(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto messages = pass_of(n, 2000);
  RaceFleet fleet("R1", "own");
  for (auto _ : state) {
    for (const auto& [topic, payload] : messages) benchmark::DoNotOptimize(fleet.take(topic, payload));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(fleet_take)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond)->Apply(nine);

// The pass's part when the reports are read in the link's thread: take what
// came and merge it into the pass's own table of the fleet.
void fleet_pass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FleetInbox inbox("R1", "own");
  std::map<std::string, YachtReport> fleet;
  std::vector<YachtReport> fresh;
  long pass = 1;
  std::vector<std::vector<std::pair<std::string, std::string>>> passes;
  for (int k = 0; k < 16; ++k) passes.push_back(pass_of(n, k + 1));
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& [topic, payload] : passes[pass % 16]) inbox.take(topic, payload);
    ++pass;
    state.ResumeTiming();
    inbox.fresh(fresh);
    for (YachtReport& r : fresh) fleet[r.id] = std::move(r);
    benchmark::DoNotOptimize(fleet.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// A fixed count: the untimed reading of every pass would take minutes.
BENCHMARK(fleet_pass)->Arg(200)->Iterations(2000)->Unit(benchmark::kMicrosecond)->Apply(nine);

void report_read(benchmark::State& state) {
  const auto messages = pass_of(1, 2000);
  YachtReport r;
  for (auto _ : state) benchmark::DoNotOptimize(read_report(messages[0].second, "R1", r));
}
BENCHMARK(report_read)->Unit(benchmark::kMicrosecond)->Apply(nine);

void ais_fleet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<AisTarget> targets(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    targets[i].mmsi = ais_mmsi("R1", "yacht-" + std::to_string(i));
    targets[i].name = "Jacht " + std::to_string(i);
    targets[i].position = {52.9 + i * 1e-4, 4.7 + i * 1e-4};
    targets[i].sog = 3.4;
    targets[i].cog = 270;
  }
  AisReporter reporter;
  reporter.report(targets, 0);  // the static data of first sight
  std::int64_t t = 1;
  for (auto _ : state) benchmark::DoNotOptimize(reporter.report(targets, t++ % 300 + 1));
}
BENCHMARK(ais_fleet)->Arg(200)->Unit(benchmark::kMicrosecond)->Apply(nine);

}  // namespace
}  // namespace vesko

BENCHMARK_MAIN();

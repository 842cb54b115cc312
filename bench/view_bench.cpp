// One outside view (lscape on a Screen, looking ahead with the deck and the
// bearing scale, a full scan in every pass) on generated sceneries that put
// every line in view, and on the bundled NED scenery when it is there.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "hosts/headless_host.h"
#include "scenery/scenery.h"
#include "view/view.h"

namespace vesko {
namespace {

struct Bench {
  std::unique_ptr<Sim> sim = std::make_unique<Sim>();
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  HeadlessHost host{*screen, KeyScript{}, HeadlessOptions{}};
  Rng rng{1};
};

void boat_at(Sim& sim, double x, double y, double skoers, double vis) {
  sim.boat.xloc = x;
  sim.boat.yloc = y;
  sim.boat.skoers = skoers;
  sim.ctl.view = 360;
  sim.ctl.gtog = 1;
  sim.sight.vis = vis;
  sim.vw.rol = 3;
  sim.vw.dein = 2;
}

// 2700 walls ahead, all in the view square and in front of the eye: a
// zigzag of tall walls across the whole panorama, from 0.2 km out to 1.9 km,
// every ninth a bare line. The table fills with the first 200 in index order
// and the loop ends there.
void comb(Sim& sim) {
  Scenery& w = sim.world;
  w.npunt = max_points;
  w.nlyn = max_lines;
  for (int i = 0; i < max_points; ++i) {
    const double d = 0.2 + 1.7 * i / max_points;               // km ahead
    const double half = 0.3 + 1.5 * ((i * 37) % 100) / 100.0;
    w.x[i] = 10000 + static_cast<int>((i % 2 == 0 ? -half : half) * 100);
    w.y[i] = 10000 + static_cast<int>(d * 100);
    w.h[i] = 40 + i % 60;
  }
  for (int i = 0; i < max_lines; ++i) {
    const int b = (i + 1) % max_points;
    w.p1[i] = i;
    w.p2[i] = i % 9 == 0 ? -b : b;
  }
  boat_at(sim, 100, 100, 0, 2);
}

// 2700 lines on a ring of 1.5 km around the boat, joined point to point,
// every one in the view square: half of them lie behind the eye, the other
// half are clipped and projected until the table is full.
void ring(Sim& sim) {
  Scenery& w = sim.world;
  w.npunt = max_points;
  w.nlyn = max_lines;
  const double pi = 4 * std::atan(1.0);
  for (int i = 0; i < max_points; ++i) {
    const double a = 2 * pi * i / max_points;
    w.x[i] = 10000 + static_cast<int>(std::lround(150 * std::cos(a)));
    w.y[i] = 10000 + static_cast<int>(std::lround(150 * std::sin(a)));
    w.h[i] = 20 + i % 80;
  }
  // Index order starts behind the boat, so the whole back half is examined
  // before the table begins to fill.
  for (int i = 0; i < max_lines; ++i) {
    const int k = (i + 3 * max_lines / 4) % max_lines;
    w.p1[i] = k;
    w.p2[i] = (k + 1) % max_points;
  }
  boat_at(sim, 100, 100, 0, 2);
}

// 2700 lines in the view square that give no wall at all: half behind the
// eye, half 12 to 14.5 km ahead and only 2 m high, below the horizon. Every
// line is rotated, measured, clipped and dropped.
void hidden(Sim& sim) {
  Scenery& w = sim.world;
  w.npunt = max_points;
  w.nlyn = max_lines;
  constexpr int half = max_points / 2;
  for (int i = 0; i < max_points; ++i) {
    const bool behind = i < half;
    w.x[i] = 10000 - 200 + (i * 7) % 400;
    w.y[i] = 10000 + (behind ? -(50 + i % 1000) : 1200 + i % 250);
    w.h[i] = behind ? 50 : 2;
  }
  for (int i = 0; i < max_lines; ++i) {
    w.p1[i] = i;
    w.p2[i] = i < half ? (i + 1) % half : half + (i + 1 - half) % half;
  }
  boat_at(sim, 100, 100, 0, 15);
}

template <typename Make>
void run_view(benchmark::State& state, Make make) {
  Bench b;
  make(*b.sim);
  int walls = 0;
  for (auto _ : state) {
    b.sim->ctl.ltog = 1;
    lscape(*b.sim, *b.screen, b.host, b.rng);
    walls = b.sim->vw.tel;
    benchmark::DoNotOptimize(b.screen->page_pixels(0).data());
  }
  state.counters["walls"] = walls;
}

template <typename Make>
void reg(const char* name, Make make) {
  benchmark::RegisterBenchmark(name, [make](benchmark::State& s) { run_view(s, make); })
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true);
}

}  // namespace
}  // namespace vesko

int main(int argc, char** argv) {
  using namespace vesko;
  reg("lscape/comb_2700", comb);
  reg("lscape/ring_2700", ring);
  reg("lscape/hidden_2700", hidden);

  // The bundled NED scenery at the built-in start, heading 270, at the
  // start's visibility and at a wide one.
  const std::string path = std::string(VESKO_SOURCE_DIR) + "/sceneries/NED";
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    auto ned = std::make_shared<Scenery>();
    std::string error;
    if (laden(path, *ned, error)) {
      for (double vis : {2.0, 15.0}) {
        reg(vis == 2.0 ? "lscape/NED_vis2" : "lscape/NED_vis15", [ned, vis](Sim& sim) {
          sim.world = *ned;
          boat_at(sim, 158.7, 214.51, 270, vis);
        });
      }
    } else {
      std::fprintf(stderr, "%s\n", error.c_str());
    }
  } else {
    std::fprintf(stderr, "%s not found: the NED cases are skipped\n", path.c_str());
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

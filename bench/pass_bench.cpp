// One full pass of the main loop without its key and its pause: the world
// update, the outside view, the readouts and the page flip, on the bundled
// NED and on generated sceneries of 2700 lines with every line in view.
//
// The boat's state is put back after every pass, so that each pass sees the
// same spot, heading and controls (the random wind and wander still vary);
// the copy of those few hundred bytes is part of the measured time.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "driver/driver.h"
#include "sim/world.h"
#include "panel/panel.h"
#include "hosts/headless_host.h"
#include "scenes.h"
#include "view/view.h"

namespace vesko {
namespace {

struct PassRig {
  std::unique_ptr<Sim> sim = std::make_unique<Sim>();
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  HeadlessHost host{*screen, KeyScript{}, HeadlessOptions{}};
  Rng rng{1};
  Motion boat;
  Controls ctl;
  Weather weather;
  Sight sight;
  Clocks clock;
  bench::Scene scene;
  int turn = 0;

  explicit PassRig(const bench::Scene& s) : scene(s) {
    Sim& m = *sim;
    m.world = *s.world;
    m.boat.xloc = s.x;
    m.boat.yloc = s.y;
    // The start-up of the run: constants, ship, frames, map values, panel.
    init(m, *screen, host, rng, false);
    m.ctl.lltog = 1;
    m.drv.geluid = 1;
    m.drv.et = 0.1;
    m.sight.xoud = s.x;
    m.sight.youd = s.y;
    m.boat.skoers = s.skoers;
    m.sight.vis = s.vis;
    m.sight.tvis = s.vis;
    // Both sails set and drawing, so the force model has work to do.
    m.ctl.ffc = 1;
    m.ctl.fgc = 1;
    m.ctl.alfmaxf = 45;
    m.ctl.alfmaxg = 45;
    m.ctl.gtog = s.scale ? 1 : 0;
    m.ctl.ltog = 1;
    boat = m.boat;
    ctl = m.ctl;
    weather = m.weather;
    sight = m.sight;
    clock = m.clock;
    pass();  // the first full scan sets the candidate flags
  }

  // The body of the main loop after a key that does not end the pass.
  int pass() {
    Sim& m = *sim;
    world_update(m, rng);
    lscape(m, *screen, host, rng);
    readouts(m, *screen);
    const int walls = m.vw.tel;
    screen->setvisualpage(m.page);
    m.page = 1 - m.page;
    screen->setactivepage(m.page);
    m.weather.wkoers = m.weather.wres;
    return walls;
  }

  void restore() {
    Sim& m = *sim;
    m.boat = boat;
    // A heading a hair different in every pass (at most 0.0004 degrees):
    // the angles of the boat model then differ from pass to pass as on a
    // voyage, instead of coming back exactly, which the sine's and cosine's
    // remembered values would serve from their table.
    turn = (turn + 1) % 4096;
    m.boat.skoers = boat.skoers + 1e-7 * turn;
    m.ctl = ctl;
    if (!scene.full_scan) m.ctl.ltog = 0;
    m.weather = weather;
    m.sight = sight;
    m.clock = clock;
  }
};

void run_pass(benchmark::State& state, const bench::Scene& scene) {
  PassRig rig(scene);
  int walls = 0;
  for (auto _ : state) {
    rig.restore();
    walls = rig.pass();
    benchmark::DoNotOptimize(rig.screen->page_pixels(0).data());
  }
  state.counters["walls"] = walls;
}

// The least a pass that redraws its page can cost: one memset of a page.
// Every goal is a ratio to this, measured in the same run.
void page_memset(benchmark::State& state) {
  auto page = std::make_unique<Page>();
  int colour = 0;
  for (auto _ : state) {
    std::memset(page->data(), ++colour & 0x0f, page->size());
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
}

}  // namespace
}  // namespace vesko

int main(int argc, char** argv) {
  using namespace vesko;
  for (const bench::Scene& s : bench::scenes()) {
    benchmark::RegisterBenchmark(("pass/" + s.name).c_str(),
                                 [s](benchmark::State& st) { run_pass(st, s); })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(9)
        ->ComputeStatistics("min", bench::fastest)
        ->ReportAggregatesOnly(true);
  }
  // Last: the CSV report takes its columns from the first benchmark, and
  // this one has no wall count.
  benchmark::RegisterBenchmark("page_memset", page_memset)
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(9)
      ->ComputeStatistics("min", bench::fastest)
      ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

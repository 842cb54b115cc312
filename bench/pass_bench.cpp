// One full pass of the main loop without its key and its pause: the world
// update, the outside view, the readouts and the page flip, on the bundled
// NED and on generated sceneries of 2700 lines with every line in view.
//
// The boat's state is put back after every pass, so that each pass sees the
// same spot, heading and controls (the random wind and wander still vary);
// the copy of those few hundred bytes is part of the measured time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "driver/driver.h"
#include "driver/race_run.h"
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

  // A race of the own yacht and the given ghosts on the spot (null: none).
  std::unique_ptr<Race> race;

  // The body of the main loop after a key that does not end the pass.
  int pass() {
    Sim& m = *sim;
    const double x0 = m.boat.xloc, y0 = m.boat.yloc, t0 = static_cast<double>(m.clock.tod);
    world_update(m, rng);
    if (race) race->stepped(m, x0, y0, t0);
    lscape(m, *screen, host, rng);
    if (race) race->drawn(m, *screen, 0);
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

// The pass of a race on the scene's spot with n ghosts in sight: all of
// them ahead within 60 degrees either side of the view and 0.3 to 5 km
// off, in front of and behind coast, each judged and drawn every pass. The
// start signal has come, so that every yacht's step is looked at for the
// start line.
void run_race(benchmark::State& state, const bench::Scene& scene, int n) {
  PassRig rig(scene);
  Course course;
  course.name = "bench";
  course.start = {{scene.x - 1, scene.y - 3}, {scene.x + 1, scene.y - 3}};
  course.finish = course.start;
  CourseMark mark;
  mark.at = {scene.x, scene.y + 5};
  course.marks.push_back(mark);
  std::vector<GhostTrack> ghosts;
  const double bearing[] = {-60, -40, -20, 0, 10, 20, 40, 60};
  const double distance[] = {0.3, 0.5, 0.8, 1.2, 1.8, 2.5, 3.5, 5};
  for (int i = 0; i < n; ++i) {
    GhostTrack t;
    t.name = "g" + std::to_string(i + 2);
    const double a = (90 - (scene.skoers + bearing[i % 8])) / 57.29577951308232;
    const double x = scene.x + distance[i % 8] * std::cos(a), y = scene.y + distance[i % 8] * std::sin(a);
    for (int k = 0; k < 16; ++k) t.passes.push_back({x, y, k * 1.0, x + 0.001, y, k + 1.0, 45.0 * i, 20});
    ghosts.push_back(t);
  }
  rig.race = std::make_unique<Race>(course, RaceTimes{0, 0}, std::move(ghosts));
  rig.restore();
  rig.pass();
  int walls = 0;
  for (auto _ : state) {
    rig.restore();
    walls = rig.pass();
    benchmark::DoNotOptimize(rig.screen->page_pixels(0).data());
  }
  std::vector<YachtSprite> seen;
  yacht_sprites(*rig.sim, seen);
  state.counters["walls"] = walls;
  state.SetLabel(std::to_string(seen.size()) + " yachts drawn");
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
  // NED's busiest spot racing, without ghosts and with eight in sight.
  for (const bench::Scene& s : bench::scenes()) {
    if (s.name != "NED_busy_vis50") continue;
    for (int n : {0, 8})
      benchmark::RegisterBenchmark(("race/" + s.name + "_" + std::to_string(n) + "_ghosts").c_str(),
                                   [s, n](benchmark::State& st) { run_race(st, s, n); })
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

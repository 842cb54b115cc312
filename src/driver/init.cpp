#include <algorithm>
#include <cmath>

#include "boat/ship.h"
#include "driver/driver.h"
#include "panel/panel.h"
#include "util/same_math.h"
#include "title/titel.h"

namespace vesko {
namespace {

// The map's overview: the mean of all points, and a half-width that shows
// them all in the map window's proportions.
void scenery_extent(const Scenery& world, MapState& map) {
  long long sx = 0, sy = 0;
  // Kept: the extremes start at +-30000 scenery units, not at the first
  // point, so where every point lies beyond 300 km on one side, 30000 itself
  // counts as that side's extreme.
  int xmin = 30000, ymin = 30000, xmax = -30000, ymax = -30000;
  for (int i = 0; i < world.npunt; ++i) {
    sx += world.x[i];
    sy += world.y[i];
    if (world.x[i] > xmax) xmax = world.x[i];
    if (world.x[i] < xmin) xmin = world.x[i];
    if (world.y[i] > ymax) ymax = world.y[i];
    if (world.y[i] < ymin) ymin = world.y[i];
  }
  int n = std::max(world.npunt, 1);  // the loader refuses a scenery without points
  map.xc = static_cast<int>(sx / n);
  map.yc = static_cast<int>(sy / n);
  int w1 = (xmax - xmin) * 5 / 9;
  int w2 = (ymax - ymin) * 30 / 23;
  map.wx = std::max(w1, w2);
  // Below 2 the map's half-height would be 0 and its scale undefined.
  map.wxorg = std::max(map.wx, 2);
}

}  // namespace

void init(Sim& sim, Screen& screen, Host& host, Rng& rng, bool show_title) {
  Motion& b = sim.boat;
  Controls& c = sim.ctl;
  Weather& w = sim.weather;
  Constants& k = sim.k;

  screen.setactivepage(0);
  screen.setvisualpage(0);
  k.pi = 4 * math::atan(1.0);
  k.rad = 180 / k.pi;
  b.alfag = 0;
  c.alfmaxg = 0;
  b.zkoers = 0;
  b.skoers = 270;
  w.wind = (rng.next() % 7) + 10;
  w.wkoers = rng.next() % 360;
  b.roer = 0;
  b.omega = 0;
  k.kyk = 4;
  sim.ship = Ship{};  // the default yacht's six dimensions; calc derives the rest
  c.ffc = 0;
  c.fgc = 0;

  if (show_title) titel(sim, screen, host);
  calc(sim.ship, sim.k);

  screen.setcolor(light_red);
  sim.rmcoor = start_windows;
  window_frames(screen);
  screen.setactivepage(1);
  window_frames(screen);

  sim.vw.stat.fill(0);
  sim.map.ins.fill(1);
  scenery_extent(sim.world, sim.map);

  sim.sight.smin = 1;
  sim.map.wx = 600;
  sim.map.xm = static_cast<int>(b.xloc * 100);
  sim.map.ym = static_cast<int>(b.yloc * 100);

  sim.sight.vis = 2;
  sim.sight.tvis = sim.sight.vis;  // the drifting visibility starts from where it is
  k.shor = std::sqrt(k.kyk) * 7 / 2;
  b.vd = 0;
  b.vl = 0;
  sim.clock.tod = 0;
  sim.clock.sw = 0;
  c.dt = 1;
  c.rpm = 0;
  c.rud = 0;

  w.ua = rng.next() / 91.0;
  double u = rng.next() / 16000.0;
  k.dmax = 16;
  k.rmax = 20;
  w.ux = math::cos(w.ua / k.rad) * u;
  w.uy = math::sin(w.ua / k.rad) * u;

  instr(sim, screen);
  screen.setactivepage(0);
  instr(sim, screen);
}

}  // namespace vesko

#include <algorithm>
#include <cmath>

#include "platform/same_math.h"
#include "boat/ship.h"
#include "driver/driver.h"
#include "panel/panel.h"
#include "setup/titel.h"

namespace vesko {
namespace {

void window_frames(Screen& screen) {
  screen.rectangle(14, 6, 626, 230);
  screen.rectangle(15, 7, 625, 229);
  screen.rectangle(14, 242, 626, 345);
  screen.rectangle(15, 243, 625, 344);
}

// The map's overview: the mean of all points, and a half-width that shows
// them all in the map window's proportions.
void scenery_extent(const Scenery& world, MapState& map) {
  long long sx = 0, sy = 0;
  int xmin = 30000, ymin = 30000, xmax = -30000, ymax = -30000;  // kept: they take part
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
  Ship& s = sim.ship;
  s.lw = 10;
  s.wb = 2000;
  s.kd = 1;
  s.mp = 0.4;
  s.fg = 35;
  s.ff = 30;
  c.ffc = 0;
  c.fgc = 0;

  if (show_title) titel(sim, screen, host);
  calc(sim.ship, sim.k);

  screen.setcolor(light_red);
  sim.rmcoor = WindowTable{{{0, 0, 639, 349}, {16, 8, 624, 228}, {16, 244, 624, 343}}};
  window_frames(screen);
  screen.setactivepage(1);
  window_frames(screen);

  sim.vw.stat.fill(0);
  sim.map.ins.fill(1);
  scenery_extent(sim.world, sim.map);

  sim.vw.smin = 1;
  sim.map.wx = 600;
  sim.map.xm = static_cast<int>(b.xloc * 100);
  sim.map.ym = static_cast<int>(b.yloc * 100);

  w.vis = 2;
  w.tvis = w.vis;  // the drifting visibility starts from where it is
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

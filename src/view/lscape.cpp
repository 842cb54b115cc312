// The view pass: the walls of every candidate line into the draw table, then
// sky, sea and the heeled horizon, the walls from far to near, the own deck
// when looking ahead and the bearing scale when asked for.
//
// Painting far to near is the whole hidden-surface treatment. It is not
// exact (a long wall at mixed distances can be painted in the wrong order),
// and it is kept because it keeps the work of a pass small.

#include <array>
#include <cmath>
#include <vector>

#include "util/same_math.h"
#include "pc/screen.h"
#include "view/view.h"

namespace vesko {

void sky_and_sea(Screen& screen, int yh1, int yh2) {
  screen.setcolor(blue);
  // kept: the right-hand corners stand on column 624 with the row of 620.
  const int sky[10] = {16, yh1, 16, 8, 624, 8, 624, yh2, 16, yh1};
  screen.setfillstyle(solid_fill, light_blue);
  screen.fillpoly(5, sky);
  const int sea[10] = {16, yh1, 16, 228, 624, 228, 624, yh2, 16, yh1};
  screen.setfillstyle(solid_fill, blue);
  screen.fillpoly(5, sea);
  screen.line(16, yh1, 620, yh2);
}

namespace {

int clamp_row(int r) { return r < 8 ? 8 : r > 228 ? 228 : r; }

// The view window sky and sea are made for.
constexpr std::array<int, 4> sky_and_sea_window{16, 8, 624, 228};

void background(const Sim& sim, Screen& screen) {
  // Sky and sea together cover every pixel of their window for every pair of
  // horizon rows in 8 .. 228 (a test walks all of them), so clearing it first
  // would only be painted over; the clear stays for any other window.
  if (sim.rmcoor[1] != sky_and_sea_window) {
    raam(screen, sim.rmcoor, 1);
    screen.clearviewport();
  }
  raam(screen, sim.rmcoor, 0);

  // The horizon's ends at columns 16 and 620 turned about (319, 110), always,
  // whether or not the walls are heeled.
  const double ccr = math::cos(sim.vw.rol / sim.k.rad);
  const double ssr = math::sin(sim.vw.rol / sim.k.rad);
  const int yh1 = clamp_row(static_cast<int>(4 * ccr + 303 * ssr + 110) + sim.vw.dein);
  const int yh2 = clamp_row(static_cast<int>(4 * ccr - 301 * ssr + 110) + sim.vw.dein);
  sky_and_sea(screen, yh1, yh2);
}

}  // namespace

void lscape(Sim& sim, Screen& screen, Host& host, Rng& rng) {
  DrawTable table;
  build_walls(sim, table);
  sim.ctl.ltog = 0;
  sim.vw.tel = table.np;

  background(sim, screen);
  std::vector<YachtSprite> yachts;
  yacht_sprites(sim, yachts);
  paint_walls(table, screen, sim.rmcoor, yachts);
  // The deck moves with the eye: neither heeled nor moved by the swell.
  if (sim.ctl.view == 360) boeg(screen);
  // The scale rides with the swell.
  if (sim.ctl.gtog != 0 || sim.ctl.baknr != 0) grid(sim, screen, host, rng, sim.vw.dein + 100);
}

}  // namespace vesko

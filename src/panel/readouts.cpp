#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "panel/panel.h"

namespace vesko {

namespace {

// A number keeps to its field: a value whose text would be wider than the
// printf width is shown as the nearest value that fits (999.9 for a speed of
// 1e300, -99.9 far astern), so a runaway value can neither write past the
// text buffer nor wipe the frame beside its field. NaN passes through and
// prints as "nan", which fits every field.
double fit(double v, double lo, double hi) { return std::isnan(v) ? v : std::clamp(v, lo, hi); }

// The limits of each printf format used on the panel.
constexpr double f51_lo = -99.9, f51_hi = 999.9;     // "%5.1f"
constexpr double f62_lo = -99.99, f62_hi = 999.99;   // "%6.2f"
constexpr int d5_lo = -9999, d5_hi = 99999;           // "%5d"

std::string f51(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.1f", fit(v, f51_lo, f51_hi));
  return buf;
}

// A clock row: hh:mm:ss at x 232. From 100 hours on the text has nine
// characters and starts at x 227 instead, so that its cleared block is
// exactly the inside of the clock box (x 227 ... 299) and never touches the
// box or the frame. The nine-character block is cleared first every time:
// a stopwatch reset after 100 hours would otherwise leave the old text's
// outer columns standing.
void clock_row(Screen& s, int y, long tsec) {
  std::string t = tconv(std::min(tsec, max_clock_seconds));
  uittextxy(s, 227, y, "         ");
  uittextxy(s, t.size() > 8 ? 227 : 232, y, t);
}

}  // namespace

void ztypeblok(const Sim&, Screen& s) { uittextxy(s, 232, 254, " Jacht"); }

void zklokken(const Sim& sim, Screen& s) {
  clock_row(s, 290, sim.clock.tod);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5d", std::clamp(sim.ctl.dt, d5_lo, d5_hi));
  uittextxy(s, 256, 306, buf);
  clock_row(s, 322, sim.clock.sw);
  s.line(226, 302, 300, 302);
  s.line(226, 318, 300, 318);
}

void zlogmet(const Sim& sim, Screen& s, double snel) {
  uittextxy(s, 448, 322, f51(snel / 2));
  s.setfillstyle(solid_fill, light_cyan);
  uittextxy(s, 506, 302, " ");
  uittextxy(s, 506, 312, " ");
  uittextxy(s, 506, 322, " ");
  // Ahead, neutral, astern from top to bottom; the current gear's square is
  // filled, the others are outlines.
  const int gear = sim.ctl.mot > 0 ? 0 : sim.ctl.mot == 0 ? 1 : 2;
  for (int i = 0; i < 3; ++i) {
    const int top = 306 + 10 * i;
    if (i == gear)
      s.bar(508, top, 512, top + 4);
    else
      s.rectangle(508, top, 512, top + 4);
  }
}

void zkompas(const Sim&, Screen& s, double koers) {
  char buf[32];
  if (std::isnan(koers))
    std::snprintf(buf, sizeof buf, "%5.0f", koers);  // "  nan": no integer to round to
  else
    std::snprintf(buf, sizeof buf, "%5d",
                  static_cast<int>(std::clamp(koers + 0.5, double{d5_lo}, double{d5_hi})));
  uittextxy(s, 456, 274, buf);
}

void zvisib(const Sim&, Screen& s, double vis) { uittextxy(s, 552, 322, f51(vis)); }

void zrudder(const Sim&, Screen& s, int rud) {
  uittextxy(s, 546, 270, "       ");
  uittextxy(s, 546, 275, "       ");
  // The keys keep rud within -80 ... 80; a value beyond that would put the
  // bar outside the blanked area, where no later call would wipe it.
  rud = std::clamp(rud, -80, 80);
  const int d = rud / 3 - 1;
  for (int x = 574 + d; x <= 577 + d; ++x) s.line(x, 273, x, 283);
}

void znavsat(const Sim& sim, Screen& s) {
  uittextxy(s, 328, 322, f51(sim.boat.xloc));
  uittextxy(s, 384, 322, f51(sim.boat.yloc));
}

void zres1(const Sim&, Screen& s, double var) {
  // 320.0 is the outside view's mark for "no shore line measured".
  if (var == 320.0) {
    uittextxy(s, 136, 274, "      ");
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6.2f", fit(var, f62_lo, f62_hi));
  uittextxy(s, 136, 274, buf);
}

void zres2(const Sim&, Screen& s, double var) { uittextxy(s, 144, 322, f51(var)); }

void readouts(const Sim& sim, Screen& s) {
  s.setcolor(light_cyan);
  zlogmet(sim, s, sim.boat.vl * 36 / 10);
  zres1(sim, s, sim.sight.smin);
  zres2(sim, s, sim.drv.fuel);
  zkompas(sim, s, sim.boat.skoers);
  zvisib(sim, s, sim.sight.vis);
  zrudder(sim, s, sim.ctl.rud);
  zklokken(sim, s);
  znavsat(sim, s);
  ztoeren(sim, s);
}

}  // namespace vesko

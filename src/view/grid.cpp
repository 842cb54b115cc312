// The bearing scale across the outside view and the radio bearing: a
// one-shot measurement of the direction of a beacon, shown for two seconds
// as a red mark on the scale. The scale uses the landscape's own horizontal
// mapping, so a tick or a mark lies over the landscape at its direction.

#include <cmath>

#include "util/same_math.h"
#include "view/view.h"

namespace vesko {
namespace {

constexpr const char* label =
    "-80     -60     -40      -20      00      20       40      60       80";

void scale(Screen& screen, int yp) {
  screen.setcolor(light_grey);
  screen.line(319, yp - 12, 319, yp + 12);
  // Ten degrees are 33.667 pixels: the offset grows by 34, by 33 at every
  // third step.
  int xp = 0;
  for (int i = 1; i <= 9; ++i) {
    xp += (i + 1) % 3 == 0 ? 33 : 34;
    screen.line(319 + xp, yp - 6, 319 + xp, yp + 6);
    screen.line(319 - xp, yp - 6, 319 - xp, yp + 6);
    screen.line(302 + xp, yp - 3, 302 + xp, yp + 3);
    screen.line(336 - xp, yp - 3, 336 - xp, yp + 3);
  }
  screen.outtextxy(40, yp - 22, label);
}

}  // namespace

void grid(Sim& sim, Screen& screen, Host& host, Rng& rng, int yp) {
  scale(screen, yp);
  const int baknr = sim.ctl.baknr;
  if (baknr == 0) return;
  // Only slots 1 .. 9 can be asked for; any other value stored in the
  // request is taken as no request (nothing is read, the page is not shown
  // early), and it stays there until the user cancels it.
  if (baknr < 1 || baknr >= beacon_slots) return;

  // The page being drawn is shown at once, so that the scale and the mark
  // stay in sight during the hold.
  screen.setvisualpage(sim.page);

  const Scenery& w = sim.world;
  const int n = w.bak[static_cast<std::size_t>(baknr)];
  const double xb = w.x[n] / 100.0 - sim.boat.xloc;
  const double yb = w.y[n] / 100.0 - sim.boat.yloc;
  const double rb = w.h[n];  // a beacon's height field holds its range, km
  const double sb = std::sqrt(xb * xb + yb * yb);
  // Out of range: no mark, the request stays pending for the next pass.
  if (sb > rb) return;

  // The error grows with the square of the distance over the range: between
  // 3 and about 10.3 degrees at the full range, either side. At the beacon
  // itself it is zero (and a range of 0 cannot divide by zero there).
  const double fac = sb == 0 ? 0.0 : 10 * (sb / rb) * (sb / rb);
  const int r1 = rng.next();
  double afw = (r1 / 4500.0 + 3) * fac / 10;
  const int r2 = rng.next();
  if (r2 < 16000) afw = -afw;

  const double rad = sim.k.rad;
  double alfa;
  if (yb != 0) {
    alfa = math::atan(xb / yb) * rad;
    if (yb < 0) alfa += 180;
  } else if (xb > 0) {
    alfa = 90;
  } else if (xb < 0) {
    alfa = -90;
  } else {
    // A beacon at the boat's own position has no direction: it is taken as
    // straight ahead of the bow.
    alfa = sim.boat.skoers;
  }

  alfa = alfa + sim.ctl.view - sim.boat.skoers + afw;
  while (alfa > 180) alfa -= 360;
  while (alfa <= -180) alfa += 360;
  // Outside the 180-degree view: no mark, the request stays pending.
  if (std::fabs(alfa) >= 90) return;

  const int xp = static_cast<int>(alfa * 606 / 180 + 320);
  screen.setcolor(red);
  screen.line(xp - 1, yp + 14, xp - 1, yp + 24);
  screen.line(xp, yp + 14, xp, yp + 24);
  screen.line(xp + 1, yp + 14, xp + 1, yp + 24);

  // The old screen showed the mark the moment it was drawn on the visible
  // page; a host shows a page when told, so it is told again now that the
  // mark is on it. The whole simulation then waits; the host keeps the
  // window alive and may end the run from inside the hold.
  screen.setvisualpage(sim.page);
  host.sleep_s(2);
  sim.ctl.baknr = 0;
}

}  // namespace vesko

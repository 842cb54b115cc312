#include <array>
#include <cmath>

#include "panel/panel.h"
#include "util/same_math.h"
#include "pc/screen.h"

namespace vesko {

namespace {

// The hull seen from above, bow up: a short stem line, then down the left
// side to the transom and up the right side back to the bow.
// kept: the outline is not symmetric at row 275 (9 pixels left of the centre
// line, 11 right).
constexpr std::array<int, 34> romp = {
    64, 258, 64, 263, 55, 275, 49, 285, 46, 295, 45, 305, 46, 315, 49, 325, 55, 334,
    73, 334, 79, 325, 82, 315, 83, 305, 82, 295, 79, 285, 75, 275, 64, 263,
};

// Pixel offset of a line end, truncated toward zero. Bounded first: a
// runaway angle or trim (NaN, 1e300) must give a line, not undefined
// behaviour in the conversion; the screen cuts what lies beyond it.
int offset(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::fmax(-10000.0, std::fmin(10000.0, v)));
}

// A line of length len from (x, y) in the direction angle (degrees,
// counter-clockwise from the picture's right, y up).
void ray(Screen& s, double rad, int x, int y, double len, double angle) {
  const int dx = offset(len * math::cos(angle / rad));
  const int dy = offset(len * math::sin(angle / rad));
  s.line(x, y, x + dx, y - dy);
}

}  // namespace

void ztoeren(const Sim& sim, Screen& s) {
  // Exactly the inside of the dial's double frame.
  s.setviewport(26, 252, 102, 336, 0);
  s.clearviewport();
  raam(s, sim.rmcoor, 0);

  const double rad = sim.k.rad;
  s.setcolor(light_blue);
  s.drawpoly(static_cast<int>(romp.size() / 2), romp.data());

  // The pennant at the stem head points to where the wind goes: straight
  // down when the wind comes from dead ahead.
  s.setcolor(light_red);
  ray(s, rad, 64, 258, 6, sim.boat.skoers - sim.weather.wkoers - 90);

  // The sail the trim keys act on is yellow. An angle of 0 is straight aft;
  // a furled sail is a 2-pixel stub.
  s.setcolor(sim.ctl.ztog == 0 ? yellow : light_blue);
  ray(s, rad, 64, 270, 20 * sim.ctl.ffc + 2, -90 - sim.boat.alfaf);
  s.setcolor(sim.ctl.ztog == 1 ? yellow : light_blue);
  ray(s, rad, 64, 295, 25 * sim.ctl.fgc + 2, -90 - sim.boat.alfag);

  s.setcolor(cyan);
}

}  // namespace vesko

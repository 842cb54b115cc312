#include "scenery/map.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "pc/keyboard.h"
#include "pc/screen.h"

namespace vesko {
namespace {

// The narrowest window "+" leaves, and the default width of "0".
constexpr int min_wx = 2;
constexpr int boat_wx = 600;
// "-" never widens beyond widest_wx * 3 / 2, so wx * 3 cannot overflow.
constexpr int widest_wx = 21000;

// Half-width as drawn: a window narrower than 2 (only a hand-set state can
// hold one) would make the half-height 0 and the scale factors undefined.
int drawn_wx(int wx) { return std::max(wx, min_wx); }

int saturate(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// A position in km as a map coordinate, truncated toward zero; positions
// beyond the int range stop at its ends instead of being undefined.
int map_coordinate(double km) {
  double v = std::trunc(km * 100);
  if (!(v > static_cast<double>(INT_MIN))) return INT_MIN;  // NaN goes here too
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

bool inside(long long dx, long long dy, int wx, int wy) {
  return -wx <= dx && dx <= wx && -wy <= dy && dy <= wy;
}

// A position in km as an offset from the map centre, when it lies in the
// window (as the boat's position is judged).
bool map_offset(const MapState& m, double x_km, double y_km, int wx, int wy, long long& dx, long long& dy) {
  const double fx = std::trunc(x_km * 100 - m.xm), fy = std::trunc(y_km * 100 - m.ym);
  if (!(-wx <= fx && fx <= wx && -wy <= fy && fy <= wy)) return false;
  dx = static_cast<long long>(fx);
  dy = static_cast<long long>(fy);
  return true;
}

// A number beside a marker, where it fits in the map window.
void label(Screen& screen, int x, int y, int number) {
  const std::string text = std::to_string(number);
  if (x + 8 * static_cast<int>(text.size()) <= 620 && y >= 11 && y + 7 <= 227) screen.outtextxy(x, y, text);
}

}  // namespace

MapPixel map_pixel(long long dx, long long dy, int wx) {
  wx = drawn_wx(wx);
  int wy = wx / 2;
  double sfacx = 300.0 / wx;
  double sfacy = 108.0 / wy;
  return {static_cast<int>(static_cast<double>(dx) * sfacx + 320),
          static_cast<int>(119 - static_cast<double>(dy) * sfacy)};
}

bool cut_segment(MapSegment& s, int wx, int wy) {
  long long& dx1 = s.dx1;
  long long& dy1 = s.dy1;
  long long& dx2 = s.dx2;
  long long& dy2 = s.dy2;
  // kept: a segment whose ends both lie outside is left off even when it
  // crosses the window; the map never shows more than a stray gap for it.
  if (!inside(dx1, dy1, wx, wy) && !inside(dx2, dy2, wx, wy)) return false;
  // The twelve steps in their order. Every quotient is taken where the two
  // ends lie on different sides of the border, so no divisor is 0, and each
  // new end lies between the old ones, so the values stay in range.
  if (dx1 >= wx && dx2 >= wx) return false;
  if (dx1 > wx) {
    dy1 = dy1 - (dx1 - wx) * (dy2 - dy1) / (dx2 - dx1);
    dx1 = wx;
  }
  if (dx2 > wx) {
    dy2 = dy2 - (dx2 - wx) * (dy1 - dy2) / (dx1 - dx2);
    dx2 = wx;
  }
  if (dx1 <= -wx && dx2 <= -wx) return false;
  if (dx1 < -wx) {
    dy1 = dy1 - (dx1 + wx) * (dy2 - dy1) / (dx2 - dx1);
    dx1 = -wx;
  }
  if (dx2 < -wx) {
    dy2 = dy2 - (dx2 + wx) * (dy1 - dy2) / (dx1 - dx2);
    dx2 = -wx;
  }
  if (dy1 >= wy && dy2 >= wy) return false;
  if (dy1 > wy) {
    dx1 = dx1 - (dy1 - wy) * (dx2 - dx1) / (dy2 - dy1);
    dy1 = wy;
  }
  if (dy2 > wy) {
    dx2 = dx2 - (dy2 - wy) * (dx1 - dx2) / (dy1 - dy2);
    dy2 = wy;
  }
  if (dy1 <= -wy && dy2 <= -wy) return false;
  if (dy1 < -wy) {
    dx1 = dx1 - (dy1 + wy) * (dx2 - dx1) / (dy2 - dy1);
    dy1 = -wy;
  }
  if (dy2 < -wy) {
    dx2 = dx2 - (dy2 + wy) * (dx1 - dx2) / (dy1 - dy2);
    dy2 = -wy;
  }
  return true;
}

namespace {

// The course (its lines, and each mark numbered in the colour of the side it
// is left to) and the other yachts (a marker in each one's colour with its
// number), in the map window of half-width wx and half-height wy.
void draw_race(const Sim& sim, Screen& screen, int wx, int wy) {
  const Fleet& f = sim.fleet;
  const MapState& m = sim.map;
  const int colour = screen.getcolor();
  auto segment = [&](const std::array<double, 4>& l) {
    MapSegment s{static_cast<long long>(std::trunc(l[0] * 100)) - m.xm, static_cast<long long>(std::trunc(l[1] * 100)) - m.ym,
                 static_cast<long long>(std::trunc(l[2] * 100)) - m.xm, static_cast<long long>(std::trunc(l[3] * 100)) - m.ym};
    if (!cut_segment(s, wx, wy)) return;
    const MapPixel a = map_pixel(s.dx1, s.dy1, wx), b = map_pixel(s.dx2, s.dy2, wx);
    screen.line(a.x, a.y, b.x, b.y);
  };
  if (f.racing) {
    screen.setcolor(white);
    segment(f.start);
    segment(f.finish);
    for (std::size_t i = 0; i < f.marks.size(); ++i) {
      long long dx = 0, dy = 0;
      if (!map_offset(m, f.marks[i].x, f.marks[i].y, wx, wy, dx, dy)) continue;
      const MapPixel p = map_pixel(dx, dy, wx);
      // Red to be left to port, green to starboard, as sailors know them;
      // the own yacht's next one has a second square round it.
      screen.setcolor(f.marks[i].to_port ? light_red : light_green);
      screen.rectangle(p.x - 2, p.y - 2, p.x + 2, p.y + 2);
      if (static_cast<int>(i) == f.next) screen.rectangle(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
      label(screen, p.x + 6, p.y - 10, static_cast<int>(i) + 1);
    }
  }
  for (const Fleet::Rival& r : f.rivals) {
    long long dx = 0, dy = 0;
    if (!r.afloat || !map_offset(m, r.xloc, r.yloc, wx, wy, dx, dy)) continue;
    const MapPixel p = map_pixel(dx, dy, wx);
    screen.setcolor(r.colour);
    for (int row = p.y - 1; row <= p.y + 1; ++row) screen.line(p.x - 1, row, p.x + 1, row);
    label(screen, p.x + 3, p.y + 2, r.number);
  }
  screen.setcolor(colour);
}

}  // namespace

void draw_map(const Sim& sim, Screen& screen) {
  const MapState& m = sim.map;
  const Scenery& w = sim.world;
  const int wx = drawn_wx(m.wx);
  const int wy = wx / 2;

  raam(screen, sim.rmcoor, 1);
  screen.clearviewport();
  raam(screen, sim.rmcoor, 0);

  const int nlyn = std::clamp(w.nlyn, 0, max_lines);
  // A point index outside the table (only a scenery the loader would refuse)
  // is left off rather than read out of bounds.
  auto valid = [&](int n) { return n >= 0 && n < std::min(w.npunt, max_points); };
  for (int i = 0; i < nlyn; ++i) {
    const int n1 = w.p1[static_cast<std::size_t>(i)];
    const int n2 = w.p2[static_cast<std::size_t>(i)];
    if (n2 < 0) continue;  // bare lines and hidden point objects stay off the map
    if (!valid(n2)) continue;
    const long long x2 = w.x[static_cast<std::size_t>(n2)];
    const long long y2 = w.y[static_cast<std::size_t>(n2)];
    if (n1 < 0) {
      long long dx = x2 - m.xm;
      long long dy = y2 - m.ym;
      if (!inside(dx, dy, wx, wy)) continue;
      MapPixel p = map_pixel(dx, dy, wx);
      for (int r = p.y - 1; r <= p.y + 1; ++r) screen.line(p.x - 1, r, p.x + 1, r);
      continue;
    }
    if (!valid(n1)) continue;
    MapSegment s{w.x[static_cast<std::size_t>(n1)] - static_cast<long long>(m.xm),
                  w.y[static_cast<std::size_t>(n1)] - static_cast<long long>(m.ym), x2 - m.xm,
                  y2 - m.ym};
    if (!cut_segment(s, wx, wy)) continue;
    MapPixel a = map_pixel(s.dx1, s.dy1, wx);
    MapPixel b = map_pixel(s.dx2, s.dy2, wx);
    screen.line(a.x, a.y, b.x, b.y);
  }

  if (sim.fleet.racing || !sim.fleet.rivals.empty()) draw_race(sim, screen, wx, wy);

  if (m.ins[1] != 0) {
    // In floating point, as the boat's position is; compared before any
    // conversion, so a boat far outside cannot overflow an int.
    double dx = std::trunc(sim.boat.xloc * 100 - m.xm);
    double dy = std::trunc(sim.boat.yloc * 100 - m.ym);
    if (-wx <= dx && dx <= wx && -wy <= dy && dy <= wy) {
      MapPixel p = map_pixel(static_cast<long long>(dx), static_cast<long long>(dy), wx);
      screen.line(p.x - 2, p.y, p.x + 2, p.y);
      screen.line(p.x, p.y - 2, p.x, p.y + 2);
    }
  }
}

bool map_key(Sim& sim, int key) {
  MapState& m = sim.map;
  // The half-height of the map just drawn.
  const int wx = drawn_wx(m.wx);
  const int wy = wx / 2;
  auto pan = [&](int sx, int sy) {
    m.xm = saturate(static_cast<long long>(m.xm) + static_cast<long long>(sx) * wx);
    m.ym = saturate(static_cast<long long>(m.ym) + static_cast<long long>(sy) * wy);
  };
  switch (key) {
    case '+':
      if (m.wx > min_wx) m.wx = m.wx * 2 / 3;
      break;
    case '-':
      if (m.wx > widest_wx) m.wx = widest_wx;
      m.wx = m.wx * 3 / 2;
      break;
    case '4': pan(-1, 0); break;
    case '6': pan(1, 0); break;
    case '8': pan(0, 1); break;
    case '2': pan(0, -1); break;
    case '7': pan(-1, 1); break;
    case '9': pan(1, 1); break;
    case '1': pan(-1, -1); break;
    case '3': pan(1, -1); break;
    case '5':
      // A scenery of one point (or a few close ones) has an overview
      // narrower than the narrowest zoom; it opens at that zoom instead.
      m.wx = std::max(m.wxorg, min_wx);
      m.xm = m.xc;
      m.ym = m.yc;
      break;
    case '0':
      m.wx = boat_wx;
      m.xm = map_coordinate(sim.boat.xloc);
      m.ym = map_coordinate(sim.boat.yloc);
      break;
    case '.':
      sim.boat.xloc = m.xm / 100.0;
      sim.boat.yloc = m.ym / 100.0;
      return true;
    case ' ':
      return true;
    default:
      break;
  }
  return false;
}

void mapper(Sim& sim, Screen& screen, Host& host) {
  for (;;) {
    draw_map(sim, screen);
    // The map is drawn on the page being shown; let the host show it again.
    host.show_page(screen.visualpage());
    if (map_key(sim, getk(host))) return;
  }
}

}  // namespace vesko

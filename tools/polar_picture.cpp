// The classic half-polar: the true wind at the top, the boat's speed as the
// distance from the centre at each angle off the wind, one curve per wind
// speed, on white so that it prints.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/screen.h"
#include "polar.h"

namespace vesko::polar {
namespace {

constexpr int width = 760, height = 1020;
constexpr int radius = 400;                // pixels of the outer speed ring
constexpr int cx = 70, cy = 160 + radius;  // the centre: the boat

class Canvas {
 public:
  explicit Canvas(Picture& p) : p_(p) {}
  void plot(int x, int y, int c) {
    if (x >= 0 && y >= 0 && x < p_.width && y < p_.height)
      p_.pixels[static_cast<std::size_t>(y) * p_.width + x] = static_cast<unsigned char>(c);
  }
  void line(int x1, int y1, int x2, int y2, int c, int dotted = 0, int thick = 1) {
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
    for (int n = 0;; ++n) {
      if (!dotted || n % dotted == 0)
        for (int i = 0; i < thick; ++i)
          for (int j = 0; j < thick; ++j) plot(x1 + i, y1 + j, c);
      if (x1 == x2 && y1 == y2) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x1 += sx;
      if (e2 <= dx) err += dx, y1 += sy;
    }
  }
  void box(int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) plot(x, y, c);
  }
  // The program's own 8 x 8 font, each pixel scale x scale.
  void text(int x, int y, std::string_view s, int c, int scale = 1) {
    for (unsigned char ch : s) {
      const auto& g = font_glyph(ch);
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          if (g[r] & (0x80 >> b)) box(x + b * scale, y + r * scale, x + b * scale + scale - 1, y + r * scale + scale - 1, c);
      x += 8 * scale;
    }
  }
  static int text_width(std::string_view s, int scale = 1) { return static_cast<int>(s.size()) * 8 * scale; }

 private:
  Picture& p_;
};

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Ring spacing in knots for a fastest speed of top knots: about five rings.
double ring_step(double top) {
  for (double s : {0.5, 1.0, 2.0, 5.0, 10.0})
    if (top / s <= 6) return s;
  return 20;
}

}  // namespace

int curve_colour(std::size_t n) {
  // Dark enough to read on white, light winds light, strong winds dark.
  static constexpr int colours[] = {light_blue, blue, cyan, green, brown, red, magenta, black, light_red,
                                    light_magenta, light_green, dark_grey};
  return colours[n % std::size(colours)];
}

Picture draw_polar(const Polar& polar) {
  Picture pic;
  pic.width = width;
  pic.height = height;
  pic.pixels.assign(static_cast<std::size_t>(width) * height, white);
  Canvas cv(pic);
  const double rad = Constants{}.rad;

  double fastest = 0;
  for (const auto& row : polar.points)
    for (const Point& p : row) fastest = std::max(fastest, p.speed / metres_per_knot);
  const double step = ring_step(std::max(fastest, 1.0));
  const double top = std::max(step, std::ceil(fastest / step) * step);
  const double scale = radius / top;  // pixels per knot
  auto at = [&](double twa, double kn, int& x, int& y) {
    x = cx + static_cast<int>(std::lround(kn * scale * std::sin(twa / rad)));
    y = cy - static_cast<int>(std::lround(kn * scale * std::cos(twa / rad)));
  };

  // Title: the yacht's six dimensions as it sails (a sail too large for the
  // rig already reduced).
  const Ship& s = polar.ship;
  cv.text(20, 14, "Polair diagram", black, 2);
  cv.text(20, 40,
          "waterlijn " + number(s.lw) + " m  ballast " + number(s.wb) + " kg  kiel " + number(s.kd) +
              " m  mast " + number(s.mp),
          black);
  cv.text(20, 52, "fok " + number(std::round(s.ff * 100) / 100) + " m2  grootzeil " +
                      number(std::round(s.fg * 100) / 100) + " m2",
          black);

  // Speed rings, labelled along the wind's axis.
  for (double kn = step; kn <= top + 1e-9; kn += step) {
    int px = 0, py = 0;
    for (int d = 0; d <= 1800; ++d) {
      int x, y;
      at(d / 10.0, kn, x, y);
      if (d > 0) cv.line(px, py, x, y, light_grey);
      px = x, py = y;
    }
    const std::string label = number(kn) + " kn";
    cv.text(cx - Canvas::text_width(label) - 4, cy - static_cast<int>(std::lround(kn * scale)) - 4, label, dark_grey);
  }
  // Spokes every 30 degrees, numbered outside the outer ring.
  for (int a = 0; a <= 180; a += 30) {
    int x, y;
    at(a, top, x, y);
    cv.line(cx, cy, x, y, light_grey, a % 90 == 0 ? 0 : 3);
    at(a, top * 1.06, x, y);
    const std::string label = std::to_string(a);
    cv.text(x - Canvas::text_width(label) / 2, y - 4, label, dark_grey);
  }
  // The true wind comes from the top.
  cv.text(cx + 14, cy - radius - 70, "ware wind", black);
  cv.line(cx, cy - radius - 80, cx, cy - radius - 44, black, 0, 2);
  for (int i = 0; i < 6; ++i) cv.line(cx - i, cy - radius - 44 - i, cx + i + 1, cy - radius - 44 - i, black);

  // One curve per wind speed, over the courses through the water; an
  // unsailable course (the no-go zone close to the wind) breaks it and is
  // marked with a cross near the centre on its angle.
  for (std::size_t w = 0; w < polar.points.size(); ++w) {
    const int c = curve_colour(w);
    const Point* last = nullptr;
    for (const Point& p : polar.points[w]) {
      if (!p.sailable) {
        int x, y;
        at(p.twa, (14.0 + 7.0 * w) / scale, x, y);
        cv.line(x - 3, y - 3, x + 3, y + 3, c, 0, 2);
        cv.line(x - 3, y + 3, x + 3, y - 3, c, 0, 2);
        last = nullptr;
        continue;
      }
      if (last) {
        int x1, y1, x2, y2;
        at(last->twa, last->speed / metres_per_knot, x1, y1);
        at(p.twa, p.speed / metres_per_knot, x2, y2);
        cv.line(x1, y1, x2, y2, c, 0, 2);
      }
      last = &p;
    }
  }
  // The best angles for speed made good, as squares on their curves.
  for (std::size_t w = 0; w < polar.points.size(); ++w)
    for (const Vmg* v : {&polar.upwind[w], &polar.downwind[w]}) {
      if (!v->found) continue;
      int x, y;
      at(v->twa, v->speed / metres_per_knot, x, y);
      cv.box(x - 4, y - 4, x + 5, y + 5, black);
      cv.box(x - 3, y - 3, x + 4, y + 4, curve_colour(w));
    }

  // Legend.
  const int lx = cx + radius + 70;
  int ly = 180;
  cv.text(lx, ly, "ware wind", black);
  ly += 20;
  for (std::size_t w = 0; w < polar.winds_kn.size(); ++w, ly += 18) {
    cv.line(lx, ly + 3, lx + 30, ly + 3, curve_colour(w), 0, 2);
    cv.text(lx + 40, ly, number(polar.winds_kn[w]) + " kn", black);
  }
  ly += 14;
  cv.box(lx + 11, ly - 1, lx + 20, ly + 8, black);
  cv.box(lx + 12, ly, lx + 19, ly + 7, dark_grey);
  cv.text(lx + 40, ly, "beste VMG", black);
  ly += 18;
  cv.line(lx + 12, ly, lx + 18, ly + 6, dark_grey, 0, 2);
  cv.line(lx + 12, ly + 6, lx + 18, ly, dark_grey, 0, 2);
  cv.text(lx + 40, ly, "niet te", black);
  cv.text(lx + 40, ly + 10, "bezeilen", black);
  return pic;
}

}  // namespace vesko::polar

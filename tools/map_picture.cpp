#include "map_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "pc/screen.h"
#include "scenery/text_reader.h"

namespace vesko::scenery_tool {
namespace {

// 3 x 5 glyphs for the grid's numbers and the scale's unit; bit 2 is the
// leftmost pixel of a row.
struct Glyph {
  char c;
  std::uint8_t rows[5];
};
constexpr Glyph glyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'k', {4, 5, 6, 5, 5}}, {'m', {0, 6, 7, 5, 5}},
    {'-', {0, 0, 7, 0, 0}},
};

class Canvas {
 public:
  explicit Canvas(Picture& p) : p_(p) {}
  void plot(int x, int y, int c) {
    if (x >= 0 && y >= 0 && x < p_.width && y < p_.height) p_.pixels[static_cast<std::size_t>(y) * p_.width + x] = static_cast<std::uint8_t>(c);
  }
  void line(int x1, int y1, int x2, int y2, int c, int dotted = 0) {
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
    for (int n = 0;; ++n) {
      if (!dotted || n % dotted == 0) plot(x1, y1, c);
      if (x1 == x2 && y1 == y2) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x1 += sx;
      if (e2 <= dx) err += dx, y1 += sy;
    }
  }
  void text(int x, int y, std::string_view s, int c, int scale) {
    for (char ch : s) {
      for (const Glyph& g : glyphs)
        if (g.c == ch)
          for (int r = 0; r < 5; ++r)
            for (int b = 0; b < 3; ++b)
              if (g.rows[r] & (4 >> b))
                for (int i = 0; i < scale; ++i)
                  for (int j = 0; j < scale; ++j) plot(x + b * scale + i, y + r * scale + j, c);
      x += 4 * scale;
    }
  }
  static int text_width(std::string_view s, int scale) { return static_cast<int>(s.size()) * 4 * scale - scale; }

 private:
  Picture& p_;
};

}  // namespace

Picture draw_scenery_map(const Scenery& w, const MapOptions& o) {
  // Bounds in scenery units over what is shown.
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
  auto grow = [&](double x, double y) {
    xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  };
  bool any_track = false;
  for (const auto& t : o.tracks) any_track = any_track || !t.empty();
  const bool fit = o.fit_track && any_track;
  if (!fit) {
    for (int i = 0; i < w.npunt; ++i) grow(w.x[i], w.y[i]);
    if (o.start) grow(o.start_x * 100, o.start_y * 100);
  }
  for (const auto& t : o.tracks)
    for (auto [x, y] : t) grow(x * 100, y * 100);
  if (o.course) {
    const Course& c = *o.course;
    for (const CourseLine* l : {&c.start, &c.finish}) {
      grow(l->port.x * 100, l->port.y * 100);
      grow(l->starboard.x * 100, l->starboard.y * 100);
    }
    for (const CourseMark& m : c.marks) grow(m.at.x * 100, m.at.y * 100);
  }
  double span = std::max({xmax - xmin, ymax - ymin, 100.0});
  // Round a track, a tenth of its size on every side, and at least 1 km,
  // so that the coast it passes shows.
  const double margin = fit ? std::max(span * 0.1, 100.0) : span * 0.02;
  xmin -= margin, xmax += margin, ymin -= margin, ymax += margin;

  const int scale_text = o.width >= 900 ? 2 : 1;
  const int pad = 12 * scale_text;
  Picture p;
  p.width = std::max(o.width, 64);
  double sc = (p.width - 2.0 * pad) / std::max(xmax - xmin, 1.0);
  p.height = std::min(static_cast<int>(std::ceil((ymax - ymin) * sc)) + 2 * pad, 16384);
  p.pixels.assign(static_cast<std::size_t>(p.width) * p.height, 0);
  Canvas cv(p);
  auto px = [&](double x) { return static_cast<int>(std::lround(pad + (x - xmin) * sc)); };
  auto py = [&](double y) { return static_cast<int>(std::lround(p.height - pad - (y - ymin) * sc)); };
  // A segment in scenery units, cut to the framed box first: a scenery
  // many times larger than a framed track would otherwise be walked pixel
  // by pixel far outside the picture. A segment inside is drawn unchanged.
  auto segment = [&](double x1, double y1, double x2, double y2, int c) {
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double pq[4][2] = {{-dx, x1 - xmin}, {dx, xmax - x1}, {-dy, y1 - ymin}, {dy, ymax - y1}};
    for (const auto& [pk, qk] : pq) {
      if (pk == 0) {
        if (qk < 0) return;
        continue;
      }
      const double r = qk / pk;
      if (pk < 0) t0 = std::max(t0, r);
      else t1 = std::min(t1, r);
      if (t0 > t1) return;
    }
    const double ax = t0 > 0 ? x1 + t0 * dx : x1, ay = t0 > 0 ? y1 + t0 * dy : y1;
    const double bx = t1 < 1 ? x1 + t1 * dx : x2, by = t1 < 1 ? y1 + t1 * dy : y2;
    cv.line(px(ax), py(ay), px(bx), py(by), c);
  };

  // A 10 km grid, numbered every 50 km (every 10 km on a small scenery), so
  // that positions can be read off; a framed track under 20 km across gets
  // a 1 km grid, numbered on every line.
  const bool fine = fit && std::max(xmax - xmin, ymax - ymin) < 2000;
  const long cell = fine ? 100 : 1000;  // scenery units
  const long every = fine || std::max(xmax - xmin, ymax - ymin) < 10000 ? 1 : 5;
  const double c = static_cast<double>(cell);
  for (long g = static_cast<long>(std::ceil(xmin / c)); static_cast<double>(g) * c <= xmax; ++g) {
    cv.line(px(static_cast<double>(g) * c), py(ymin), px(static_cast<double>(g) * c), py(ymax), dark_grey, 3);
    if (g % every == 0) {
      std::string t = std::to_string(g * cell / 100);
      cv.text(px(static_cast<double>(g) * c) - Canvas::text_width(t, scale_text) / 2, p.height - pad + 3 * scale_text,
              t, light_grey, scale_text);
    }
  }
  for (long g = static_cast<long>(std::ceil(ymin / c)); static_cast<double>(g) * c <= ymax; ++g) {
    cv.line(px(xmin), py(static_cast<double>(g) * c), px(xmax), py(static_cast<double>(g) * c), dark_grey, 3);
    if (g % every == 0)
      cv.text(2, py(static_cast<double>(g) * c) - 2 * scale_text, std::to_string(g * cell / 100), light_grey,
              scale_text);
  }

  for (int i = 0; i < w.nlyn; ++i) {
    int a = w.p1[i], b = w.p2[i];
    if (b < 0 || b >= w.npunt) continue;  // bare lines and hidden objects stay off the map
    if (a < 0) {
      int sx = px(w.x[b]), sy = py(w.y[b]);
      for (int r = -1; r <= 1; ++r) cv.line(sx - 1, sy + r, sx + 1, sy + r, cyan);
    } else if (a < w.npunt) {
      segment(w.x[a], w.y[a], w.x[b], w.y[b], cyan);
    }
  }
  for (int n = 1; n < beacon_slots; ++n) {
    int b = w.bak[n];
    if (b <= 0 || b >= w.npunt) continue;
    int sx = px(w.x[b]), sy = py(w.y[b]), r = 3 * scale_text + 1;
    for (int k = 0; k < 64; ++k) {
      double t = k * 6.283185307179586 / 64;
      cv.plot(sx + static_cast<int>(std::lround(r * std::cos(t))), sy + static_cast<int>(std::lround(r * std::sin(t))),
              yellow);
    }
    cv.text(sx + r + 2, sy - r - 5 * scale_text, std::to_string(n), yellow, scale_text);
  }
  if (o.course) {
    const Course& c = *o.course;
    // The legs, dotted, from the start line's middle by every mark to the
    // finish line's middle.
    std::vector<std::pair<double, double>> legs{{middle_x(c.start), middle_y(c.start)}};
    for (const CourseMark& m : c.marks) legs.push_back({m.at.x, m.at.y});
    legs.push_back({middle_x(c.finish), middle_y(c.finish)});
    for (std::size_t k = 1; k < legs.size(); ++k)
      cv.line(px(legs[k - 1].first * 100), py(legs[k - 1].second * 100), px(legs[k].first * 100),
              py(legs[k].second * 100), light_grey, 4);
    for (const CourseLine* l : {&c.start, &c.finish})
      segment(l->port.x * 100, l->port.y * 100, l->starboard.x * 100, l->starboard.y * 100, white);
    for (std::size_t i = 0; i < c.marks.size(); ++i) {
      const CourseMark& m = c.marks[i];
      const int colour = m.to_port ? light_red : light_green;
      const int sx = px(m.at.x * 100), sy = py(m.at.y * 100), r = 3 * scale_text + 1;
      // The rounding line, a stroke from the mark outward: a boat goes
      // round the mark across it.
      const int reach = 6 * r;
      cv.line(sx, sy, sx + static_cast<int>(std::lround(reach * m.out_x)), sy - static_cast<int>(std::lround(reach * m.out_y)),
              colour);
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (dx * dx + dy * dy <= r * r) cv.plot(sx + dx, sy + dy, colour);
      cv.text(sx + r + 2, sy + 2, std::to_string(i + 1), colour, scale_text);
    }
  }
  for (std::size_t t = 0; t < o.tracks.size(); ++t) {
    const auto& track = o.tracks[t];
    const int colour = track_colours[t % std::size(track_colours)];
    for (std::size_t k = 1; k < track.size(); ++k)
      segment(track[k - 1].first * 100, track[k - 1].second * 100, track[k].first * 100, track[k].second * 100,
              colour);
  }
  if (o.start) {
    int sx = px(o.start_x * 100), sy = py(o.start_y * 100), r = 4 * scale_text;
    cv.line(sx - r, sy, sx + r, sy, white);
    cv.line(sx, sy - r, sx, sy + r, white);
  }
  // Scale: one grid cell.
  int x0 = pad + 4 * scale_text, y0 = pad + 4 * scale_text, len = static_cast<int>(std::lround(c * sc));
  cv.line(x0, y0, x0 + len, y0, white);
  cv.line(x0, y0 - 2 * scale_text, x0, y0 + 2 * scale_text, white);
  cv.line(x0 + len, y0 - 2 * scale_text, x0 + len, y0 + 2 * scale_text, white);
  cv.text(x0 + len + 4 * scale_text, y0 - 2 * scale_text, fine ? "1 km" : "10 km", white, scale_text);
  return p;
}

}  // namespace vesko::scenery_tool

#include "pc/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

// Conventions of this screen that callers may rely on:
// - Coordinates are taken as 64-bit after the viewport offset is added, so no
//   input, however far off the page, overflows; nothing is ever written
//   outside the 640 x 350 page, with clipping on or off.
// - Colours are taken modulo 16, as the 4-bit EGA planes take them.
// - setactivepage and setvisualpage ignore page numbers other than 0 and 1.
// - A viewport may lie partly or wholly off the page or be inverted; its
//   origin is kept as given, and with clipping on only the part of its
//   rectangle on the page can be drawn on (none when inverted).
// - Fill patterns align to the page, not to the figure, so that neighbouring
//   figures in the hatch match up. Pattern 0 fills with colour 0, pattern 7 is
//   the hatch, every other pattern fills solid in the fill colour.
// - fillpoly fills by the nonzero winding rule, sampling at pixel centres (a
//   vertex (x, y) is the centre of pixel (x, y)): a pixel is inside when its
//   centre is, with edges half-open to the right and below, so two polygons
//   sharing an edge leave no gap and do not overlap. The outline drawn after
//   the fill covers the boundary pixels in any case.
// - pixel() gives -1 for a page or position that does not exist.

namespace vesko {
namespace {

using i64 = long long;

// Our own cross-hatch: two diagonal families four pixels apart, which reads
// as a fine diamond mesh. Row r is the pattern of page rows with y % 8 == r,
// bit 7 the pixel with x % 8 == 0.
constexpr std::uint8_t hatch_pattern[8] = {0x88, 0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55};

struct Rect {
  i64 left, top, right, bottom;  // absolute, inclusive; empty when left > right or top > bottom
  bool empty() const { return left > right || top > bottom; }
};

constexpr Rect page_rect{0, 0, screen_width - 1, screen_height - 1};

Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// Ceiling of n / d for d > 0.
template <typename T>
T ceil_div(T n, T d) {
  T q = n / d;
  return (n % d != 0 && n > 0) ? q + 1 : q;
}

// The C library's memset, kept out of line: where the compiler can bound a
// row's length it puts a string store inline instead, which takes tens of
// cycles to start on every row.
#if defined(__clang__)
[[gnu::noinline]]
#else
[[gnu::noipa]]
#endif
void memset_call(std::uint8_t* p, std::uint8_t c, std::size_t n) {
  std::memset(p, c, n);
}

// n pixels of colour c from p; short runs (text blocks, narrow walls) are
// stored eight bytes at a time, which beats any call.
inline void fill_bytes(std::uint8_t* p, std::uint8_t c, std::size_t n) {
  if (n >= 64) {
    memset_call(p, c, n);
    return;
  }
  // Overlapping stores from both ends, no loop: a loop of stores would be
  // turned back into that memset.
  const std::uint64_t v = 0x0101010101010101ull * c;
  auto put8 = [&](std::size_t at) { std::memcpy(p + at, &v, 8); };
  if (n >= 32) {
    put8(0), put8(8), put8(16), put8(24);
    put8(n - 32), put8(n - 24), put8(n - 16), put8(n - 8);
  } else if (n >= 16) {
    put8(0), put8(8), put8(n - 16), put8(n - 8);
  } else if (n >= 8) {
    put8(0), put8(n - 8);
  } else if (n >= 4) {
    std::memcpy(p, &v, 4);
    std::memcpy(p + n - 4, &v, 4);
  } else if (n > 0) {
    p[0] = c;
    p[n / 2] = c;
    p[n - 1] = c;
  }
}

struct Crossing {
  i64 x;        // first pixel at or right of the crossing
  int winding;  // +1 edge going down, -1 going up
};

// A polygon edge oriented downwards, y0 < y1.
struct Edge {
  i64 x0, y0, x1, y1;
  int winding;
};

}  // namespace

Screen::Screen() = default;

void Screen::setactivepage(int page) {
  if (page >= 0 && page < page_count) active_ = page;
}

void Screen::setvisualpage(int page) {
  if (page < 0 || page >= page_count) return;
  visual_ = page;
  if (on_visual_page) on_visual_page(page);
}

void Screen::cleardevice() {
  drawn_page().fill(0);
  setviewport(0, 0, screen_width - 1, screen_height - 1, 1);
}

void Screen::setviewport(int left, int top, int right, int bottom, int clip) {
  vp_left_ = left;
  vp_top_ = top;
  vp_right_ = right;
  vp_bottom_ = bottom;
  clip_ = clip != 0;
}

void Screen::clearviewport() {
  Rect r = intersect({vp_left_, vp_top_, vp_right_, vp_bottom_}, page_rect);
  if (r.empty()) return;
  Page& p = drawn_page();
  for (i64 y = r.top; y <= r.bottom; ++y)
    fill_bytes(&p[y * screen_width + r.left], 0, static_cast<std::size_t>(r.right - r.left + 1));
}

void Screen::setcolor(int colour) { colour_ = colour & 0x0f; }

void Screen::setfillstyle(int pattern, int colour) {
  fill_pattern_ = pattern;
  fill_colour_ = colour & 0x0f;
}

namespace {

// The drawing surface of one operation: the active page and the absolute
// rectangle it may touch.
struct Canvas {
  std::uint8_t* pixels;
  Rect clip;
  i64 ox, oy;  // viewport origin

  void plot(i64 x, i64 y, std::uint8_t c) const {
    if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
      pixels[y * screen_width + x] = c;
  }

  // Absolute end points. Pixel i along the major axis (0 .. d) lies at
  // minor offset round(i * dm / d) with halves rounded up, counted from the
  // end point with the smaller major coordinate; so both ends are drawn and
  // the pixels do not depend on the order of the end points.
  void line(i64 x1, i64 y1, i64 x2, i64 y2, std::uint8_t c) const {
    if (clip.empty()) return;
    i64 dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    bool steep = dy > dx;
    // Map onto (major, minor) with major increasing.
    i64 a0 = steep ? y1 : x1, b0 = steep ? x1 : y1;
    i64 a1 = steep ? y2 : x2, b1 = steep ? x2 : y2;
    if (a1 < a0) {
      std::swap(a0, a1);
      std::swap(b0, b1);
    }
    i64 d = a1 - a0;
    i64 dm = std::llabs(b1 - b0);
    i64 step = b1 >= b0 ? 1 : -1;
    i64 amin = steep ? clip.top : clip.left, amax = steep ? clip.bottom : clip.right;
    i64 bmin = steep ? clip.left : clip.top, bmax = steep ? clip.right : clip.bottom;
    i64 first = std::max<i64>(0, amin - a0), last = std::min<i64>(d, amax - a0);
    if (first > last) return;
    if (d == 0) {
      plot(a0, b0, c);  // a single point (steep is false here)
      return;
    }
    // Offset at pixel i: floor((2 i dm + d) / (2 d)); kept as quotient q and
    // remainder r of the running numerator.
    i64 q = 0, r = d;  // at the first end: no division
    if (first != 0 && d < (i64{1} << 30)) {
      // first, dm <= d < 2^30: the numerator fits 64 bits.
      q = (2 * first * dm + d) / (2 * d);
      r = (2 * first * dm + d) % (2 * d);
    } else if (first != 0) {
      // Only coordinates near the int limits take the wide product.
      __int128 num = static_cast<__int128>(2) * first * dm + d;
      __int128 den = static_cast<__int128>(2) * d;
      q = static_cast<i64>(num / den);
      r = static_cast<i64>(num % den);
    }
    const i64 den = 2 * d, inc = 2 * dm;
    // The pixel's index moves by a fixed stride along each axis. Everything
    // the loop reads is a local: through a byte store the compiler would
    // otherwise have to reload the members at every pixel.
    std::uint8_t* const px = pixels;
    const i64 major_stride = steep ? screen_width : 1;
    const i64 minor_stride = steep ? step : step * screen_width;
    i64 b = b0 + step * q;
    i64 at = steep ? (a0 + first) * screen_width + b : b * screen_width + a0 + first;
    if (!steep && inc * 8 <= den) {
      // A shallow line is a series of horizontal runs; with runs of eight
      // pixels or more on average, filling run by run beats the pixel loop.
      // The pixels are the same. A run ends at the first pixel where r
      // reaches den; after the first run r < inc, and with den = whole * inc
      // + part the next run is whole pixels long, one more while r < part.
      if (inc == 0) {
        if (b >= bmin && b <= bmax) fill_bytes(px + at, c, static_cast<std::size_t>(last - first + 1));
        return;
      }
      const i64 whole = den / inc, part = den % inc;
      i64 run = (den - r + inc - 1) / inc;
      for (i64 i = first;;) {
        const i64 len = std::min(run, last - i + 1);
        if (b >= bmin && b <= bmax) fill_bytes(px + b * screen_width + a0 + i, c, static_cast<std::size_t>(len));
        i += len;
        if (i > last) return;
        r += run * inc - den;
        b += step;
        run = r < part ? whole + 1 : whole;
      }
    }
    if (steep && dm == 0) {
      // An upright line: one column, no minor steps.
      if (b < bmin || b > bmax) return;
      for (i64 i = first; i <= last; ++i, at += major_stride) px[at] = c;
      return;
    }
    for (i64 i = first; i <= last; ++i) {
      if (b >= bmin && b <= bmax) px[at] = c;
      at += major_stride;
      r += inc;  // inc <= den, so at most one carry
      if (r >= den) {
        b += step;
        at += minor_stride;
        r -= den;
      }
    }
  }

  // Fills absolute columns left .. right of row y with the fill style.
  void span(i64 y, i64 left, i64 right, int pattern, std::uint8_t fill) const {
    left = std::max(left, clip.left);
    right = std::min(right, clip.right);
    if (left > right || y < clip.top || y > clip.bottom) return;
    std::uint8_t* row = pixels + y * screen_width;
    if (pattern == empty_fill) {
      std::memset(row + left, 0, static_cast<std::size_t>(right - left + 1));
    } else if (pattern == hatch_fill) {
      std::uint8_t bits = hatch_pattern[y & 7];
      for (i64 x = left; x <= right; ++x) row[x] = (bits & (0x80 >> (x & 7))) ? fill : 0;
    } else {
      fill_bytes(row + left, fill, static_cast<std::size_t>(right - left + 1));
    }
  }
};

Canvas canvas(Page& page, int left, int top, int right, int bottom, bool clip) {
  return {page.data(), clip ? intersect({left, top, right, bottom}, page_rect) : page_rect, left, top};
}

}  // namespace

void Screen::plot(int x, int y, int colour) {
  Canvas cv = canvas(drawn_page(), vp_left_, vp_top_, vp_right_, vp_bottom_, clip_);
  cv.plot(cv.ox + x, cv.oy + y, static_cast<std::uint8_t>(colour & 0x0f));
}

void Screen::putpixel(int x, int y, int colour) { plot(x, y, colour); }

void Screen::line(int x1, int y1, int x2, int y2) {
  Canvas cv = canvas(drawn_page(), vp_left_, vp_top_, vp_right_, vp_bottom_, clip_);
  cv.line(cv.ox + x1, cv.oy + y1, cv.ox + x2, cv.oy + y2, static_cast<std::uint8_t>(colour_));
}

void Screen::rectangle(int left, int top, int right, int bottom) {
  Canvas cv = canvas(drawn_page(), vp_left_, vp_top_, vp_right_, vp_bottom_, clip_);
  i64 l = cv.ox + left, t = cv.oy + top, r = cv.ox + right, b = cv.oy + bottom;
  auto c = static_cast<std::uint8_t>(colour_);
  cv.line(l, t, r, t, c);
  cv.line(r, t, r, b, c);
  cv.line(r, b, l, b, c);
  cv.line(l, b, l, t, c);
}

void Screen::bar(int left, int top, int right, int bottom) {
  Canvas cv = canvas(drawn_page(), vp_left_, vp_top_, vp_right_, vp_bottom_, clip_);
  i64 l = cv.ox + left, t = cv.oy + top, r = cv.ox + right, b = cv.oy + bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  t = std::max(t, cv.clip.top);
  b = std::min(b, cv.clip.bottom);
  auto c = static_cast<std::uint8_t>(fill_colour_);
  for (i64 y = t; y <= b; ++y) cv.span(y, l, r, fill_pattern_, c);
}

void Screen::drawpoly(int n, const int* points) {
  if (n < 2 || !points) return;
  Canvas cv = canvas(drawn_page(), vp_left_, vp_top_, vp_right_, vp_bottom_, clip_);
  auto c = static_cast<std::uint8_t>(colour_);
  for (int i = 0; i + 1 < n; ++i)
    cv.line(cv.ox + points[2 * i], cv.oy + points[2 * i + 1], cv.ox + points[2 * i + 2],
            cv.oy + points[2 * i + 3], c);
}

namespace {

// Crossing of a downward edge with the centre line of row y, y0 <= y < y1:
// the first pixel whose centre lies at or right of it.
template <typename Wide>
i64 crossing_x(const Edge& e, i64 y) {
  if (e.x1 == e.x0) return e.x0;  // a wall's upright sides: no division needed
  Wide num = static_cast<Wide>(y - e.y0) * static_cast<Wide>(e.x1 - e.x0);
  Wide den = static_cast<Wide>(e.y1 - e.y0);
  return e.x0 + static_cast<i64>(ceil_div<Wide>(num, den));
}

template <typename Wide>
void fill_rows(const Canvas& cv, const Edge* edges, int ne, i64 top, i64 bottom, Crossing* xs,
               int pattern, std::uint8_t fill) {
  for (i64 y = top; y <= bottom; ++y) {
    int nx = 0;
    for (int i = 0; i < ne; ++i) {
      const Edge& e = edges[i];
      if (y < e.y0 || y >= e.y1) continue;
      xs[nx++] = {crossing_x<Wide>(e, y), e.winding};
    }
    if (nx < 2) continue;
    // Most rows of the program's polygons cross exactly two edges.
    if (nx == 2) {
      if (xs[1].x < xs[0].x) std::swap(xs[0], xs[1]);
    } else {
      std::sort(xs, xs + nx, [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    }
    int w = 0;
    for (int i = 0; i + 1 < nx; ++i) {
      w += xs[i].winding;
      // Pixels from this crossing up to (not including) the next one.
      if (w != 0 && xs[i + 1].x > xs[i].x) cv.span(y, xs[i].x, xs[i + 1].x - 1, pattern, fill);
    }
  }
}

// An upright wall: two points on each of two columns, (xl, at) above or on
// (xl, ab) and (xr, bt) above or on (xr, bb), xl < xr, both long edges
// shallow (they rise or fall by at most the width). Absolute coordinates,
// small enough that the products below fit 64 bits.
struct WallShape {
  i64 xl, at, ab, xr, bt, bb;
};

// Whether the polygon is such a wall: the points (x1, b1), (x1, t1),
// (x2, t2), (x2, b2), closed or not, in either direction across the screen
// and with its tops above or below its bottoms (the same four sides either
// way), the long edges apart.
bool as_wall(const Canvas& cv, int n, const int* p, WallShape& w) {
  if (n != 4 && !(n == 5 && p[8] == p[0] && p[9] == p[1])) return false;
  if (p[0] != p[2] || p[4] != p[6] || p[0] == p[4]) return false;
  i64 x1 = cv.ox + p[0], b1 = cv.oy + p[1], t1 = cv.oy + p[3];
  i64 x2 = cv.ox + p[4], t2 = cv.oy + p[5], b2 = cv.oy + p[7];
  constexpr i64 limit = i64{1} << 29;
  for (i64 v : {x1, b1, t1, x2, t2, b2})
    if (v <= -limit || v >= limit) return false;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(b1, b2);
    std::swap(t1, t2);
  }
  if (t1 > b1 || t2 > b2) {
    if (t1 < b1 || t2 < b2) return false;  // the long edges cross
    std::swap(t1, b1);
    std::swap(t2, b2);
  }
  const i64 d = x2 - x1;
  if (std::llabs(t2 - t1) > d || std::llabs(b2 - b1) > d) return false;
  w = {x1, t1, b1, x2, t2, b2};
  return true;
}

// A long edge of a wall from its left end (xl, y0) to its right end: in
// column xl + i (0 <= i <= d) its outline pixel lies q(i) = floor((2 i m + d)
// / (2 d)) rows from y0 toward the right end (s rows a step), as
// Canvas::line draws it.
class WallEdge {
 public:
  WallEdge(i64 y0, i64 y1, i64 d) : y0_(y0), m_(std::llabs(y1 - y0)), d_(d), s_(y1 >= y0 ? 1 : -1) {}
  // On row y: the columns (offsets from xl) whose pixel lies on the row
  // are first .. next - 1; those whose pixel lies on or above it are 0 ..
  // next - 1 when the edge goes down, first .. d when it goes up, and the
  // other way round for on or below.
  struct Row {
    i64 first, next;
  };
  Row row(i64 y) {
    const i64 k = s_ * (y - y0_);
    // Rows are asked for one after the other: one end is the last one's.
    if (k == k_ + 1)
      last_ = {last_.next, first(k + 1)};
    else if (k == k_ - 1)
      last_ = {first(k), last_.first};
    else if (k != k_)
      last_ = {first(k), first(k + 1)};
    k_ = k;
    return last_;
  }
  bool down() const { return s_ > 0; }

 private:
  // The first i with q(i) >= k: ceil((2k - 1) d / (2m)) for 0 < k <= m.
  i64 first(i64 k) const {
    if (k <= 0) return 0;
    if (k > m_) return d_ + 1;
    const i64 num = (2 * k - 1) * d_, den = 2 * m_;
    return num / den + (num % den != 0 ? 1 : 0);
  }
  i64 y0_, m_, d_;
  int s_;
  i64 k_ = std::numeric_limits<i64>::min() / 2;
  Row last_{0, 0};
};

// The wall as fillpoly fills and outlines it. Its outline has one pixel in
// every column on each long edge and the whole of both sides; the fill
// covers, in each column between the sides, the rows strictly between the
// two outline pixels (their centres lie strictly inside), and nothing the
// outline does not paint over outside them. So each row is one run of fill
// with the edges' runs of outline on it, found from the rows alone.
void paint_wall(const Canvas& cv, const WallShape& w, int pattern, std::uint8_t fill, std::uint8_t colour) {
  const Rect& c = cv.clip;
  if (c.empty()) return;
  const i64 d = w.xr - w.xl;
  const i64 in0 = std::max(w.xl + 1, c.left), in1 = std::min(w.xr - 1, c.right);  // between the sides
  const i64 y0 = std::max(c.top, std::min(w.at, w.bt)), y1 = std::min(c.bottom, std::max(w.ab, w.bb));
  if (in0 <= in1) {
    WallEdge top(w.at, w.bt, d), bottom(w.ab, w.bb, d);
    auto edge_rows = [&](i64 from, i64 to) {
      for (i64 y = from; y <= to; ++y) {
        const WallEdge::Row t = top.row(y), b = bottom.row(y);
        // Columns whose top pixel is on or above the row and bottom pixel on
        // or below it.
        const i64 lo = std::max(top.down() ? 0 : t.first, bottom.down() ? b.first : 0);
        const i64 hi = std::min(top.down() ? t.next - 1 : d, bottom.down() ? d : b.next - 1);
        if (lo > hi) continue;
        cv.span(y, std::max(w.xl + lo, in0), std::min(w.xl + hi, in1), pattern, fill);
        cv.span(y, std::max(w.xl + t.first, in0), std::min(w.xl + t.next - 1, in1), solid_fill, colour);
        cv.span(y, std::max(w.xl + b.first, in0), std::min(w.xl + b.next - 1, in1), solid_fill, colour);
      }
    };
    // Below every top pixel and above every bottom one, a row is all fill.
    const i64 band0 = std::max(w.at, w.bt) + 1, band1 = std::min(w.ab, w.bb) - 1;
    if (band0 <= band1) {
      edge_rows(y0, std::min(y1, band0 - 1));
      for (i64 y = std::max(y0, band0); y <= std::min(y1, band1); ++y) cv.span(y, in0, in1, pattern, fill);
      edge_rows(std::max(y0, band1 + 1), y1);
    } else {
      edge_rows(y0, y1);
    }
  }
  for (const auto& [x, ya, yb] : {std::tuple{w.xl, w.at, w.ab}, std::tuple{w.xr, w.bt, w.bb}}) {
    if (x < c.left || x > c.right) continue;
    for (i64 y = std::max(ya, c.top); y <= std::min(yb, c.bottom); ++y) cv.pixels[y * screen_width + x] = colour;
  }
}

void fill_polygon(const Canvas& cv, int n, const int* points, int pattern, std::uint8_t fill,
                  std::uint8_t colour) {
  WallShape wall;
  if (as_wall(cv, n, points, wall)) {
    paint_wall(cv, wall, pattern, fill, colour);
    return;
  }

  // Room for the polygons the program draws (at most a few dozen points)
  // without touching the heap; a larger one takes a heap buffer.
  constexpr int fixed_points = 64;
  Edge edge_buf[fixed_points];
  Crossing cross_buf[fixed_points];
  std::vector<Edge> edge_heap;
  std::vector<Crossing> cross_heap;
  Edge* edges = edge_buf;
  Crossing* xs = cross_buf;
  if (n > fixed_points) {
    edge_heap.resize(static_cast<std::size_t>(n));
    cross_heap.resize(static_cast<std::size_t>(n));
    edges = edge_heap.data();
    xs = cross_heap.data();
  }

  int ne = 0;
  i64 ymin = 0, ymax = 0, extent = 0;
  for (int i = 0; i < n; ++i) {
    const int j = i + 1 == n ? 0 : i + 1;
    i64 xa = cv.ox + points[2 * i], ya = cv.oy + points[2 * i + 1];
    i64 xb = cv.ox + points[2 * j], yb = cv.oy + points[2 * j + 1];
    if (i == 0) ymin = ymax = ya;
    ymin = std::min(ymin, ya);
    ymax = std::max(ymax, ya);
    extent = std::max({extent, std::llabs(xa), std::llabs(ya)});
    if (ya == yb) continue;  // a level edge crosses no row centre line
    if (ya < yb)
      edges[ne++] = {xa, ya, xb, yb, 1};
    else
      edges[ne++] = {xb, yb, xa, ya, -1};
  }

  i64 top = std::max(ymin, cv.clip.top), bottom = std::min(ymax, cv.clip.bottom);
  if (ne >= 2 && top <= bottom && !cv.clip.empty()) {
    // Products of coordinate differences fit 64 bits while every coordinate
    // stays below 2^30; only absurd inputs take the slower wide arithmetic.
    if (extent < (i64{1} << 30))
      fill_rows<i64>(cv, edges, ne, top, bottom, xs, pattern, fill);
    else
      fill_rows<__int128>(cv, edges, ne, top, bottom, xs, pattern, fill);
  }

  for (int i = 0; i < n; ++i) {
    const int j = i + 1 == n ? 0 : i + 1;
    cv.line(cv.ox + points[2 * i], cv.oy + points[2 * i + 1], cv.ox + points[2 * j],
            cv.oy + points[2 * j + 1], colour);
  }
}

}  // namespace

void Screen::fillpoly(int n, const int* points) {
  if (n < 1 || !points) return;
  fill_polygon(canvas(drawn_page(), vp_left_, vp_top_, vp_right_, vp_bottom_, clip_), n, points,
               fill_pattern_, static_cast<std::uint8_t>(fill_colour_), static_cast<std::uint8_t>(colour_));
}

void Screen::fillpoly_within(int n, const int* points, int left, int top, int right, int bottom) {
  if (n < 1 || !points) return;
  Canvas cv = canvas(drawn_page(), vp_left_, vp_top_, vp_right_, vp_bottom_, clip_);
  cv.clip = intersect(cv.clip, {left, top, right, bottom});
  fill_polygon(cv, n, points, fill_pattern_, static_cast<std::uint8_t>(fill_colour_),
               static_cast<std::uint8_t>(colour_));
}

namespace {

// For each glyph row (bit 7 the leftmost pixel) the eight pixels as a byte
// mask in memory order: byte b is 0xff when bit 7 - b is set.
constexpr std::array<std::uint64_t, 256> make_glyph_row_masks() {
  std::array<std::uint64_t, 256> m{};
  for (unsigned bits = 0; bits < 256; ++bits)
    for (unsigned b = 0; b < 8; ++b)
      if (bits & (0x80u >> b)) m[bits] |= std::uint64_t{0xff} << (8 * b);
  return m;
}
constexpr std::array<std::uint64_t, 256> glyph_row_masks = make_glyph_row_masks();

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "glyph row masks are in little-endian order");

}  // namespace

void Screen::outtextxy(int x, int y, std::string_view text) {
  Canvas cv = canvas(drawn_page(), vp_left_, vp_top_, vp_right_, vp_bottom_, clip_);
  if (cv.clip.empty()) return;
  auto c = static_cast<std::uint8_t>(colour_);
  i64 top = cv.oy + y;
  if (top > cv.clip.bottom || top + 7 < cv.clip.top) return;
  i64 left = cv.ox + x;
  for (std::size_t k = 0; k < text.size(); ++k, left += 8) {
    if (left > cv.clip.right) break;
    if (left + 7 < cv.clip.left) continue;
    const auto& glyph = font_glyph(static_cast<unsigned char>(text[k]));
    if (left >= cv.clip.left && left + 7 <= cv.clip.right && top >= cv.clip.top &&
        top + 7 <= cv.clip.bottom) {
      // The whole cell inside the clip, as nearly every text is: no test a pixel.
      // A glyph row is eight bytes at once: its bits spread to a byte mask
      // pick the colour where the glyph has a stroke and keep the rest.
      const std::uint64_t colour8 = 0x0101010101010101ull * c;
      std::uint8_t* cell = cv.pixels + top * screen_width + left;
      // Blank rows too: a test for them costs more than it saves.
      for (int r = 0; r < 8; ++r, cell += screen_width) {
        const std::uint64_t mask = glyph_row_masks[glyph[r]];
        std::uint64_t row;
        std::memcpy(&row, cell, 8);
        row = (row & ~mask) | (colour8 & mask);
        std::memcpy(cell, &row, 8);
      }
      continue;
    }
    for (int r = 0; r < 8; ++r) {
      std::uint8_t bits = glyph[r];
      for (int b = 0; bits; ++b, bits = static_cast<std::uint8_t>(bits << 1))
        if (bits & 0x80) cv.plot(left + b, top + r, c);
    }
  }
}

Stamp Stamp::record(const std::function<void(Screen&)>& draw) {
  // No drawing writes a value above 15, so a page of 0xff shows exactly which
  // pixels it touched.
  constexpr std::uint8_t untouched = 0xff;
  auto scratch = std::make_unique<Screen>();
  for (Page& p : scratch->pages_) p.fill(untouched);
  draw(*scratch);
  const Page& drawn = scratch->pages_[static_cast<std::size_t>(scratch->active_)];
  Stamp out;
  for (int y = 0; y < screen_height; ++y) {
    const int row = y * screen_width;
    for (int x = 0; x < screen_width;) {
      if (drawn[row + x] == untouched) {
        ++x;
        continue;
      }
      int end = x;
      while (end < screen_width && drawn[row + end] != untouched) ++end;
      out.runs_.push_back({row + x, end - x, static_cast<int>(out.colours_.size())});
      out.colours_.insert(out.colours_.end(), drawn.begin() + row + x, drawn.begin() + row + end);
      x = end;
    }
  }
  return out;
}

void Screen::stamp(const Stamp& picture) {
  std::uint8_t* page = drawn_page().data();
  const std::uint8_t* colours = picture.colours_.data();
  for (const Stamp::Run& r : picture.runs_)
    std::memcpy(page + r.at, colours + r.from, static_cast<std::size_t>(r.length));
}

int Screen::pixel(int page, int x, int y) const {
  if (page < 0 || page >= page_count || x < 0 || x >= screen_width || y < 0 || y >= screen_height)
    return -1;
  return pages_[page][static_cast<std::size_t>(y) * screen_width + x];
}

}  // namespace vesko

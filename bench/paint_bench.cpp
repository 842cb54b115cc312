// The wall painting against a peer: the walls of one pass filled by our
// Screen::fillpoly, exactly as the view paints them, and the same walls
// filled by pixman into an 8-bit image of the same size.
//
// The fair pixman equivalent of a solid, hard-edged polygon fill into an
// 8-bit page is pixman_composite_trapezoids with a 1-bit mask (PIXMAN_a1:
// one sample at each pixel centre, the sampling rule of our fill), the OVER
// operator and an opaque solid source (so each wall replaces what lies under
// it, as in our painter's order), into a PIXMAN_a8 image: one byte a pixel,
// the same memory as our page. (In an a8 image every wall is written as
// 0xff rather than its colour number; the work is the same.) pixman has no
// polygon call, so each wall is split into the trapezoids pixman takes (at
// most three horizontal bands), once beforehand, so that pixman is timed on
// its own work alone. The other pixman variants are shown for what they
// say: the split inside the timing, two triangles a wall, successive walls
// of one colour in one call (pixman at its best), pixman's home
// format x8r8g8b8 (four bytes a pixel), an anti-aliased 8-bit mask, and the
// raw rasteriser adding anti-aliased coverage straight into the a8 image (no
// colour, no compositing: a bound on pixman's rasteriser, not the same job).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <vector>

#include "hosts/headless_host.h"
#include "scenes.h"
#include "view/view.h"

namespace vesko {
namespace {

struct Quad {
  int pts[10];  // the five corner points the view hands to fillpoly
  int colour;
};

// The walls of one pass of the scene in painting order, bare lines left
// out (they are lines, not fills).
std::vector<Quad> walls_of(const bench::Scene& s) {
  auto sim = std::make_unique<Sim>();
  sim->world = *s.world;
  sim->boat.xloc = s.x;
  sim->boat.yloc = s.y;
  sim->boat.skoers = s.skoers;
  sim->sight.vis = s.vis;
  sim->ctl.ltog = 1;
  DrawTable table;
  build_walls(*sim, table);
  std::vector<Quad> out;
  for (int k = 0; k < table.np; ++k) {
    const Wall& w = table.walls[static_cast<std::size_t>(table.nptab[static_cast<std::size_t>(k)])];
    if (w.yyb1 < 0) continue;
    out.push_back({{w.xx1t, w.yyb1, w.xx1t, w.yyt1, w.xx2t, w.yyt2, w.xx2t, w.yyb2, w.xx1t, w.yyb1},
                   w.kleur});
  }
  return out;
}

// A vertex (x, y) of ours is the centre of pixel (x, y): (x + 0.5, y + 0.5)
// in pixman's coordinates, where pixel (x, y) is the unit square at (x, y).
pixman_point_fixed_t fixed_point(int x, int y) {
  return {pixman_int_to_fixed(x) + pixman_fixed_1 / 2, pixman_int_to_fixed(y) + pixman_fixed_1 / 2};
}

// A polygon as horizontal trapezoids by the nonzero rule: one band between
// each pair of successive vertex rows, its spans bounded by the edges that
// cross it.
void split(const Quad& q, std::vector<pixman_trapezoid_t>& out) {
  constexpr int n = 4;
  std::array<int, n> ys{};
  for (int i = 0; i < n; ++i) ys[static_cast<std::size_t>(i)] = q.pts[2 * i + 1];
  std::sort(ys.begin(), ys.end());
  struct E {
    int x0, y0, x1, y1, winding;
  };
  std::array<E, n> edges{};
  int ne = 0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    int x0 = q.pts[2 * i], y0 = q.pts[2 * i + 1], x1 = q.pts[2 * j], y1 = q.pts[2 * j + 1];
    if (y0 == y1) continue;
    int wdg = 1;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      wdg = -1;
    }
    edges[static_cast<std::size_t>(ne++)] = {x0, y0, x1, y1, wdg};
  }
  for (int b = 0; b + 1 < n; ++b) {
    const int ya = ys[static_cast<std::size_t>(b)], yb = ys[static_cast<std::size_t>(b + 1)];
    if (ya == yb) continue;
    const double ym = 0.5 * (ya + yb);
    std::array<std::pair<double, const E*>, n> xs{};
    int nx = 0;
    for (int i = 0; i < ne; ++i) {
      const E& e = edges[static_cast<std::size_t>(i)];
      if (e.y0 <= ya && e.y1 >= yb)
        xs[static_cast<std::size_t>(nx++)] = {e.x0 + (e.x1 - e.x0) * (ym - e.y0) / (e.y1 - e.y0), &e};
    }
    for (int i = 1; i < nx; ++i)  // at most four: an insertion sort
      for (int k = i; k > 0 && xs[static_cast<std::size_t>(k)].first < xs[static_cast<std::size_t>(k - 1)].first; --k)
        std::swap(xs[static_cast<std::size_t>(k)], xs[static_cast<std::size_t>(k - 1)]);
    int w = 0;
    for (int i = 0; i + 1 < nx; ++i) {
      w += xs[static_cast<std::size_t>(i)].second->winding;
      if (w == 0) continue;
      const E& l = *xs[static_cast<std::size_t>(i)].second;
      const E& r = *xs[static_cast<std::size_t>(i + 1)].second;
      pixman_trapezoid_t t;
      t.top = fixed_point(0, ya).y;
      t.bottom = fixed_point(0, yb).y;
      t.left = {fixed_point(l.x0, l.y0), fixed_point(l.x1, l.y1)};
      t.right = {fixed_point(r.x0, r.y0), fixed_point(r.x1, r.y1)};
      out.push_back(t);
    }
  }
}

// The palette of the EGA colours as opaque pixman colours (for a 32-bit
// image); in an 8-bit a8 image every wall is written as opaque 0xff.
constexpr std::uint32_t ega[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct Pixman {
  pixman_format_code_t format;
  int bpp;
  std::vector<std::uint32_t> bits;
  pixman_image_t* dst = nullptr;
  std::array<pixman_image_t*, 16> colour{};

  explicit Pixman(pixman_format_code_t f) : format(f), bpp(PIXMAN_FORMAT_BPP(f) / 8) {
    bits.assign(static_cast<std::size_t>(screen_width * screen_height * bpp / 4), 0);
    dst = pixman_image_create_bits(format, screen_width, screen_height, bits.data(), screen_width * bpp);
    for (int c = 0; c < 16; ++c) {
      const std::uint32_t rgb = ega[c];
      const pixman_color_t col{static_cast<std::uint16_t>(((rgb >> 16) & 0xff) * 257),
                               static_cast<std::uint16_t>(((rgb >> 8) & 0xff) * 257),
                               static_cast<std::uint16_t>((rgb & 0xff) * 257), 0xffff};
      colour[static_cast<std::size_t>(c)] = pixman_image_create_solid_fill(&col);
    }
  }
  ~Pixman() {
    for (auto* c : colour) pixman_image_unref(c);
    pixman_image_unref(dst);
  }
  Pixman(const Pixman&) = delete;
  Pixman& operator=(const Pixman&) = delete;

  // Pixels that are not black.
  long set_pixels() const {
    long n = 0;
    const auto* b = reinterpret_cast<const std::uint8_t*>(bits.data());
    for (int i = 0; i < screen_width * screen_height; ++i)
      for (int k = 0; k < bpp; ++k)
        if (b[i * bpp + k] != 0) {
          ++n;
          break;
        }
    return n;
  }
  void clear() { std::fill(bits.begin(), bits.end(), 0u); }
};

struct WallSet {
  std::vector<Quad> quads;
  double fill_area = 0;     // pixels inside the walls, overlaps counted each time
  double outline_px = 0;    // pixels on their outlines, likewise
  std::vector<std::vector<pixman_trapezoid_t>> traps;      // per wall
  std::vector<std::array<pixman_triangle_t, 2>> triangles;  // per wall
  struct Run {
    int colour;
    std::vector<pixman_trapezoid_t> traps;
  };
  std::vector<Run> runs;  // successive walls of one colour
};

WallSet prepare(const bench::Scene& s) {
  WallSet ws;
  ws.quads = walls_of(s);
  for (const Quad& q : ws.quads) {
    const int* v = q.pts;
    ws.fill_area += std::abs(v[4] - v[0]) * 0.5 * (std::abs(v[1] - v[3]) + std::abs(v[7] - v[5]));
    for (int i = 0; i < 4; ++i)
      ws.outline_px += 1 + std::max(std::abs(v[2 * i + 2] - v[2 * i]), std::abs(v[2 * i + 3] - v[2 * i + 1]));
    ws.traps.emplace_back();
    split(q, ws.traps.back());
    const auto p = [&q](int i) { return fixed_point(q.pts[2 * i], q.pts[2 * i + 1]); };
    ws.triangles.push_back({pixman_triangle_t{p(0), p(1), p(2)}, pixman_triangle_t{p(0), p(2), p(3)}});
    if (ws.runs.empty() || ws.runs.back().colour != q.colour) ws.runs.push_back({q.colour, {}});
    ws.runs.back().traps.insert(ws.runs.back().traps.end(), ws.traps.back().begin(), ws.traps.back().end());
  }
  return ws;
}

long set_pixels(const std::uint8_t* px) {
  return std::count_if(px, px + screen_width * screen_height, [](std::uint8_t v) { return v != 0; });
}

void ours(const WallSet& ws, Screen& screen) {
  // As the view paints them: outlined in brown, filled in the wall's colour.
  screen.setcolor(brown);
  for (const Quad& q : ws.quads) {
    screen.setfillstyle(solid_fill, q.colour);
    screen.fillpoly(5, q.pts);
  }
}

void ours_outline(const WallSet& ws, Screen& screen) {
  screen.setcolor(brown);
  for (const Quad& q : ws.quads) screen.drawpoly(5, q.pts);
}

// OVER with an opaque source: each wall replaces what lies under it and
// leaves the rest (SRC would clear the whole image outside the wall).
void pixman_traps(const WallSet& ws, Pixman& p, pixman_format_code_t mask) {
  for (std::size_t i = 0; i < ws.quads.size(); ++i)
    pixman_composite_trapezoids(PIXMAN_OP_OVER, p.colour[static_cast<std::size_t>(ws.quads[i].colour)], p.dst,
                                mask, 0, 0, 0, 0, static_cast<int>(ws.traps[i].size()), ws.traps[i].data());
}

// pixman at its best: the walls of one colour that follow one another in
// the painting order go in one call (one mask, one composite). With an
// opaque source that paints the same pixels as one call a wall.
void pixman_traps_batched(const WallSet& ws, Pixman& p) {
  for (const auto& run : ws.runs)
    pixman_composite_trapezoids(PIXMAN_OP_OVER, p.colour[static_cast<std::size_t>(run.colour)], p.dst,
                                PIXMAN_a1, 0, 0, 0, 0, static_cast<int>(run.traps.size()), run.traps.data());
}

void pixman_split_and_traps(const WallSet& ws, Pixman& p, std::vector<pixman_trapezoid_t>& scratch) {
  for (const Quad& q : ws.quads) {
    scratch.clear();
    split(q, scratch);
    pixman_composite_trapezoids(PIXMAN_OP_OVER, p.colour[static_cast<std::size_t>(q.colour)], p.dst, PIXMAN_a1,
                                0, 0, 0, 0, static_cast<int>(scratch.size()), scratch.data());
  }
}

void pixman_triangles(const WallSet& ws, Pixman& p) {
  for (std::size_t i = 0; i < ws.quads.size(); ++i)
    pixman_composite_triangles(PIXMAN_OP_OVER, p.colour[static_cast<std::size_t>(ws.quads[i].colour)], p.dst,
                               PIXMAN_a1, 0, 0, 0, 0, 2, ws.triangles[i].data());
}

void pixman_raw(const WallSet& ws, Pixman& p) {
  for (const auto& traps : ws.traps)
    for (const auto& t : traps) pixman_rasterize_trapezoid(p.dst, &t, 0, 0);
}

template <typename Paint>
void bench_ours(benchmark::State& state, const WallSet& ws, Paint paint) {
  auto screen = std::make_unique<Screen>();
  for (auto _ : state) {
    paint(ws, *screen);
    benchmark::DoNotOptimize(screen->page_pixels(0).data());
  }
  auto fresh = std::make_unique<Screen>();
  paint(ws, *fresh);
  state.counters["walls"] = static_cast<double>(ws.quads.size());
  state.counters["pixels"] = static_cast<double>(set_pixels(fresh->page_pixels(0).data()));
  state.counters["area"] = ws.fill_area;
  state.counters["outline"] = ws.outline_px;
}

template <typename Paint>
void bench_pixman(benchmark::State& state, const WallSet& ws, Paint paint,
                  pixman_format_code_t format = PIXMAN_a8) {
  Pixman p(format);
  for (auto _ : state) {
    paint(ws, p);
    benchmark::DoNotOptimize(p.bits.data());
  }
  p.clear();
  paint(ws, p);
  state.counters["walls"] = static_cast<double>(ws.quads.size());
  state.counters["pixels"] = static_cast<double>(p.set_pixels());
}

template <typename Fn>
void reg(const std::string& name, Fn fn) {
  benchmark::RegisterBenchmark(name.c_str(), fn)
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.2)
      ->Repetitions(9)
      ->ComputeStatistics("min", bench::fastest)
      ->ReportAggregatesOnly(true);
}

}  // namespace
}  // namespace vesko

int main(int argc, char** argv) {
  using namespace vesko;
  for (const bench::Scene& s : bench::scenes()) {
    if (s.name != "NED_start" && s.name != "NED_busy_vis15" && s.name != "front_2700") continue;
    auto ws = std::make_shared<const WallSet>(prepare(s));
    const std::string at = "/" + s.name;
    reg("paint/ours_fillpoly" + at, [ws](benchmark::State& st) { bench_ours(st, *ws, ours); });
    reg("paint/ours_outline_only" + at, [ws](benchmark::State& st) { bench_ours(st, *ws, ours_outline); });
    reg("paint/pixman_traps_a1" + at, [ws](benchmark::State& st) {
      bench_pixman(st, *ws, [](const WallSet& w, Pixman& p) { pixman_traps(w, p, PIXMAN_a1); });
    });
    reg("paint/pixman_split_traps_a1" + at, [ws](benchmark::State& st) {
      std::vector<pixman_trapezoid_t> scratch;
      bench_pixman(st, *ws, [&scratch](const WallSet& w, Pixman& p) { pixman_split_and_traps(w, p, scratch); });
    });
    reg("paint/pixman_triangles_a1" + at, [ws](benchmark::State& st) { bench_pixman(st, *ws, pixman_triangles); });
    reg("paint/pixman_traps_a1_into_x8r8g8b8" + at, [ws](benchmark::State& st) {
      bench_pixman(
          st, *ws, [](const WallSet& w, Pixman& p) { pixman_traps(w, p, PIXMAN_a1); }, PIXMAN_x8r8g8b8);
    });
    reg("paint/pixman_traps_a1_batched" + at,
        [ws](benchmark::State& st) { bench_pixman(st, *ws, pixman_traps_batched); });
    reg("paint/pixman_traps_a1_batched_into_x8r8g8b8" + at, [ws](benchmark::State& st) {
      bench_pixman(st, *ws, pixman_traps_batched, PIXMAN_x8r8g8b8);
    });
    reg("paint/pixman_traps_a8_antialiased" + at, [ws](benchmark::State& st) {
      bench_pixman(st, *ws, [](const WallSet& w, Pixman& p) { pixman_traps(w, p, PIXMAN_a8); });
    });
    reg("paint/pixman_raw_add_coverage" + at, [ws](benchmark::State& st) { bench_pixman(st, *ws, pixman_raw); });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

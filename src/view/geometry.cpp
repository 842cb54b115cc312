// The geometric half of the outside view: which scenery lines are looked at,
// the view frame, the distance to the nearest shore line, clipping, and the
// columns and rows of every wall.
//
// The panorama is not a perspective: a column is proportional to the
// horizontal angle from the looking direction (3.36667 pixels a degree over
// 180 degrees), and a row to height over distance, with the sea horizon on
// row 114. Each line is a curtain from the sea up to the line, so painting
// the curtains far to near lets the nearer ones hide the farther ones.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "util/same_math.h"
#include "view/view.h"

namespace vesko {
namespace {

constexpr double hd = 0.01;  // km per scenery unit
constexpr double q = 0.01;   // half side of a point object, km

// The old program held scenery units, the boat position, the visibility and
// the distance key in 16 bits, which wrapped beyond 327.67 km (and the key
// beyond a visibility of 115 km). Here they are 32-bit, and a real that does
// not fit saturates instead of being undefined.
int trunc_int(double v) {
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  if (v != v) return 0;
  return static_cast<int>(v);
}

// Rows are carried wide through the row formulas and the heel, and only the
// final clamp brings them into the window: a row far above or below the
// window ends on its edge and never wraps to the other side. Anything beyond
// 2^40 is far outside already, so saturating there changes no pixel.
using Row = std::int64_t;
constexpr double row_limit = 1099511627776.0;  // 2^40

Row trunc_row(double v) {
  if (v >= row_limit) return static_cast<Row>(row_limit);
  if (v <= -row_limit) return -static_cast<Row>(row_limit);
  if (v != v) return 0;
  return static_cast<Row>(v);
}

int clamp_row(Row r) { return r < 8 ? 8 : r > 228 ? 228 : static_cast<int>(r); }

// Per-pass camera values (the locals of the pass besides cc, ss).
struct Camera {
  double xloc, yloc;
  double cc, ss;
  double ccr, ssr;
  std::int64_t lcr, lsr;
  int ivis, ixloc, iyloc;
  double vis, kyk, shor, rad;
  int dein;
  bool stog;
  // Every point of the scenery turned into the view frame, when the pass
  // looks at enough lines to make that pay; else null, and each line turns
  // its own ends. The numbers are the same either way.
  const double* frame_x = nullptr;
  const double* frame_y = nullptr;
};

// A wall end in the view frame: x to the right, y ahead (km), its height (m).
struct End {
  double x, y, h;
};

// The camera of the pass whose view frame sim.vw.cc and ss hold.
Camera camera_of(const Sim& sim) {
  Camera c{};
  c.rad = sim.k.rad;
  c.xloc = sim.boat.xloc;
  c.yloc = sim.boat.yloc;
  c.cc = sim.vw.cc;
  c.ss = sim.vw.ss;
  c.ccr = math::cos(sim.vw.rol / c.rad);
  c.ssr = math::sin(sim.vw.rol / c.rad);
  c.lcr = static_cast<std::int64_t>(c.ccr * 1000);
  c.lsr = static_cast<std::int64_t>(c.ssr * 1000);
  c.vis = sim.sight.vis;
  c.ivis = trunc_int(sim.sight.vis * 100);
  c.ixloc = trunc_int(sim.boat.xloc * 100);
  c.iyloc = trunc_int(sim.boat.yloc * 100);
  c.kyk = sim.k.kyk;
  c.shor = sim.k.shor;
  c.dein = sim.vw.dein;
  c.stog = sim.ctl.stog != 0;
  return c;
}

Camera camera_setup(Sim& sim) {
  sim.vw.cc = math::cos((sim.ctl.view - sim.boat.skoers) / sim.k.rad);
  sim.vw.ss = math::sin((sim.ctl.view - sim.boat.skoers) / sim.k.rad);
  sim.sight.smin = 320.0;
  return camera_of(sim);
}

// The coarse test on scenery integers; 64-bit differences, so that nothing
// wraps however far the boat is from the origin.
bool outside_square(const Camera& c, int px, int py) {
  return std::llabs(static_cast<long long>(px) - c.ixloc) > c.ivis ||
         std::llabs(static_cast<long long>(py) - c.iyloc) > c.ivis;
}

// A point of the world (km relative to the boat) turned into the view frame.
void rotate(const Camera& c, double xw, double yw, double& xr, double& yr) {
  xr = c.cc * xw + c.ss * yw;
  yr = c.cc * yw - c.ss * xw;
}

// Moves P along the segment toward R onto the plane where the coordinate
// selected by member equals v.
void clip_to(End& p, const End& r, double End::*member, double v) {
  double t = (p.*member - v) / (r.*member - p.*member);
  if (member != &End::x) p.x = p.x - (r.x - p.x) * t;
  if (member != &End::y) p.y = p.y - (r.y - p.y) * t;
  p.h = p.h - (r.h - p.h) * t;
  p.*member = v;
}

double curvature_drop(const Camera& c, double s) {
  return s > c.shor ? (s - c.shor) * (s - c.shor) / 12.4 : 0.0;
}

}  // namespace

// Nearest distance from the eye to the segment, in the original's own
// construction: the foot of the perpendicular is judged by its forward
// coordinate only.
double line_distance(double x1w, double y1w, double x2w, double y2w) {
  double s1 = std::sqrt(x1w * x1w + y1w * y1w);
  double s2 = std::sqrt(x2w * x2w + y2w * y2w);
  double delta = x1w - x2w;
  if (delta == 0) {
    if ((y1w > 0 && y2w > 0) || (y1w < 0 && y2w < 0)) return std::fmin(s1, s2);
    return std::fabs(x1w);
  }
  double a = (y1w - y2w) / delta;
  double b = (x1w * y2w - x2w * y1w) / delta;
  double yf = b / (a * a + 1);
  // kept: the foot is judged by its forward coordinate alone. For a segment
  // straight across the looking direction that comparison is left to
  // rounding, and the nearer end may be taken instead of the perpendicular.
  if ((yf < y1w && yf < y2w) || (yf > y1w && yf > y2w)) return std::fmin(s1, s2);
  return std::fabs(yf) * std::sqrt(a * a + 1);
}

// False only when line_distance of the segment is surely no less than s,
// judged with products alone. Whichever way line_distance goes, its result
// is an end's distance or the perpendicular |x1 y2 - x2 y1| / length
// (within a dozen roundings of it, the same cross product as here), so the
// factor 1 + 1e-12, far above those roundings, keeps the test safe; an
// upright segment's perpendicular is |x1|.
bool may_be_nearer(double x1, double y1, double x2, double y2, double s) {
  const double t = s * s * (1 + 1e-12);
  if (x1 * x1 + y1 * y1 <= t || x2 * x2 + y2 * y2 <= t) return true;
  const double dx = x1 - x2, dy = y1 - y2;
  if (dx == 0) return x1 * x1 <= t;
  // A nearly upright segment whose slope squared could leave the range of
  // a double is measured in full.
  if (!(std::fabs(dy) < 1e100 * std::fabs(dx))) return true;
  const double n = x1 * y2 - x2 * y1;
  return n * n <= t * (dx * dx + dy * dy);
}

// Whether height h at distance s is at or below the sea horizon, exactly
// h <= (s - shor)^2 / 12.4 beyond the horizon at shor (h <= 0 before it),
// mostly without the division: the quotient is rounded correctly and h is a
// double, so a square clearly above or below 12.4 h decides it, and only
// one within a part in 10^12 of it is divided.
bool sunk(double shor, double s, double h) {
  if (!(s > shor) || h <= 0) return h <= 0;
  const double d2 = (s - shor) * (s - shor);
  const double lim = h * 12.4;
  if (d2 > lim * (1 + 1e-12)) return true;
  if (d2 < lim * (1 - 1e-12)) return false;
  return h <= d2 / 12.4;
}

namespace {

int column(const Camera& c, const End& e) {
  int col;
  if (e.y > 0.01) {
    // The column keeps only the whole part of the angle, and the C library's
    // atan is within an ulp of ours: unless the value lies next to a whole
    // number the library's decides the same column, at a tenth of the cost
    // (this runs for every end of every line looked at).
    const double q = e.x / e.y;
    const double quick = std::atan(q) * c.rad * 3.36667 + 320;
    col = std::fabs(quick - std::nearbyint(quick)) > 1e-9 ? static_cast<int>(quick)
                                                          : static_cast<int>(math::atan(q) * c.rad * 3.36667 + 320);
  } else
    col = e.x < 0 ? 16 : 623;
  return col < 16 ? 16 : col > 623 ? 623 : col;
}

// A wall end exactly at the eye would divide by zero in the row formulas; it
// gets the rows of an end one metre away instead (both rows then lie far
// outside the window and end on its edges).
constexpr double nearest_row_distance = 0.001;

void rows(const Camera& c, double s, double h, double ho, Row& bottom, Row& top) {
  if (s <= 0) s = nearest_row_distance;
  const double k = c.kyk;
  double b, t;
  if (s < c.shor) {
    b = k - k / s / 100;
    t = k + (h - k) / s / 100;
  } else {
    b = k;
    t = ho + k < h ? k + (h - ho - k) / s / 100 : k;
  }
  bottom = trunc_row((2 * k - b) * 114 / k);
  top = trunc_row((2 * k - t) * 114 / k);
}

Row heel_real(const Camera& c, Row row, int col) {
  return trunc_row((static_cast<double>(row) - 110) * c.ccr -
                   (static_cast<double>(col) - 319) * c.ssr + 110);
}

// Point-object faces are heeled in integers, per mille, the quotient
// truncated toward zero (64-bit products where the old program had 32).
Row heel_int(const Camera& c, Row row, int col) {
  return ((row - 110) * c.lcr - (static_cast<std::int64_t>(col) - 319) * c.lsr) / 1000 + 110;
}

struct Projected {
  int col1, col2;
  Row b1, t1, b2, t2;
};

Projected project(const Camera& c, const End& e1, double s1, double ho1, const End& e2,
                  double s2, double ho2) {
  Projected p{};
  p.col1 = column(c, e1);
  p.col2 = column(c, e2);
  rows(c, s1, e1.h, ho1, p.b1, p.t1);
  rows(c, s2, e2.h, ho2, p.b2, p.t2);
  return p;
}

Wall make_wall(const Projected& p, double s1, double s2, int kleur, bool bare) {
  Wall w;
  w.xx1t = p.col1;
  w.xx2t = p.col2;
  w.yyb1 = clamp_row(p.b1);
  w.yyt1 = clamp_row(p.t1);
  w.yyb2 = clamp_row(p.b2);
  w.yyt2 = clamp_row(p.t2);
  w.key = trunc_int(100 * s1 + 100 * s2);
  w.kleur = kleur;
  w.bare = bare;
  return w;
}

// Every point into the view frame at once: a loop of independent products
// that the compiler turns into vector instructions, cheaper than turning the
// ends of a pass's lines one by one once it looks at more than a few dozen.
void turn_all_points(Camera& c, const Scenery& w) {
  struct Frame {
    std::array<double, max_points> x, y;
  };
  thread_local Frame frame;
  for (std::size_t n = 0; n < static_cast<std::size_t>(max_points); ++n)
    rotate(c, w.x[n] * hd - c.xloc, w.y[n] * hd - c.yloc, frame.x[n], frame.y[n]);
  c.frame_x = frame.x.data();
  c.frame_y = frame.y.data();
}

// An ordinary or bare line that passed the candidate test.
void process_line(Sim& sim, const Camera& c, int ia, int ib, bool bare, DrawTable& table) {
  const Scenery& w = sim.world;
  End e1{}, e2{};
  if (c.frame_x) {
    e1.x = c.frame_x[ia], e1.y = c.frame_y[ia];
    e2.x = c.frame_x[ib], e2.y = c.frame_y[ib];
  } else {
    rotate(c, w.x[ia] * hd - c.xloc, w.y[ia] * hd - c.yloc, e1.x, e1.y);
    rotate(c, w.x[ib] * hd - c.xloc, w.y[ib] * hd - c.yloc, e2.x, e2.y);
  }

  // Measured before any culling: a shore behind the boat is a shore too.
  if (c.stog && may_be_nearer(e1.x, e1.y, e2.x, e2.y, sim.sight.smin)) {
    double d = line_distance(e1.x, e1.y, e2.x, e2.y);
    if (d < sim.sight.smin) sim.sight.smin = d;
  }

  if (e1.y <= 0 && e2.y <= 0) return;
  e1.h = w.h[ia];
  e2.h = w.h[ib];

  // Each skip test below guarantees that the clip after it divides by a
  // non-zero difference.
  if (e1.y < 0) clip_to(e1, e2, &End::y, 0.0);
  else if (e2.y < 0) clip_to(e2, e1, &End::y, 0.0);

  if (e1.y >= c.vis && e2.y >= c.vis) return;
  if (e1.y > c.vis) clip_to(e1, e2, &End::y, c.vis);
  else if (e2.y > c.vis) clip_to(e2, e1, &End::y, c.vis);

  if (e1.x >= c.vis && e2.x >= c.vis) return;
  if (e1.x > c.vis) clip_to(e1, e2, &End::x, c.vis);
  else if (e2.x > c.vis) clip_to(e2, e1, &End::x, c.vis);

  if (e1.x <= -c.vis && e2.x <= -c.vis) return;
  if (e1.x < -c.vis) clip_to(e1, e2, &End::x, -c.vis);
  else if (e2.x < -c.vis) clip_to(e2, e1, &End::x, -c.vis);

  double s1 = std::sqrt(e1.x * e1.x + e1.y * e1.y);
  double s2 = std::sqrt(e2.x * e2.x + e2.y * e2.y);
  // Both ends below the sea horizon; also every shoreline at height 0.
  if (sunk(c.shor, s1, e1.h) && sunk(c.shor, s2, e2.h)) return;
  const double ho1 = curvature_drop(c, s1);
  const double ho2 = curvature_drop(c, s2);

  Projected p = project(c, e1, s1, ho1, e2, s2, ho2);
  if (c.stog) {
    p.b1 = heel_real(c, p.b1, p.col1) + c.dein;
    p.t1 = heel_real(c, p.t1, p.col1) + c.dein;
    p.b2 = heel_real(c, p.b2, p.col2) + c.dein;
    p.t2 = heel_real(c, p.t2, p.col2) + c.dein;
  }
  table.insert(make_wall(p, s1, s2, 2, bare));
}

// A square column of 20 m by 20 m on point n, faces north, east, south,
// west. Not clipped to the visibility and not part of the shore distance.
void process_point_object(Sim& sim, const Camera& c, int n, DrawTable& table) {
  const Scenery& w = sim.world;
  const double mx = w.x[n] * hd - c.xloc;
  const double my = w.y[n] * hd - c.yloc;
  const double hp = w.h[n];
  const double corner[5][2] = {
      {mx - q, my + q}, {mx + q, my + q}, {mx + q, my - q}, {mx - q, my - q}, {mx - q, my + q}};
  for (int f = 0; f < 4; ++f) {
    End e1{}, e2{};
    rotate(c, corner[f][0], corner[f][1], e1.x, e1.y);
    rotate(c, corner[f + 1][0], corner[f + 1][1], e2.x, e2.y);
    // kept: the first face that reaches behind the eye, or sinks below the
    // horizon at either end, ends the whole object, even when a later face
    // would still have shown.
    if (e1.y <= 0 || e2.y <= 0) return;
    e1.h = hp;
    e2.h = hp;
    double s1 = std::sqrt(e1.x * e1.x + e1.y * e1.y);
    double s2 = std::sqrt(e2.x * e2.x + e2.y * e2.y);
    if (sunk(c.shor, s1, hp) || sunk(c.shor, s2, hp)) return;
    const double ho1 = curvature_drop(c, s1);
    const double ho2 = curvature_drop(c, s2);

    Projected p = project(c, e1, s1, ho1, e2, s2, ho2);
    // kept: heel and swell depend on the shore distance reached so far in
    // this pass, so on which lines come earlier in the scenery.
    if (c.stog && sim.sight.smin > 0.1) {
      p.b1 = heel_int(c, p.b1, p.col1) + c.dein;
      p.t1 = heel_int(c, p.t1, p.col1) + c.dein;
      p.b2 = heel_int(c, p.b2, p.col2) + c.dein;
      p.t2 = heel_int(c, p.t2, p.col2) + c.dein;
    }
    table.insert(make_wall(p, s1, s2, 4, false));
    if (table.full()) return;
  }
}

}  // namespace

void DrawTable::insert(const Wall& w) {
  if (full()) return;
  Wall& e = walls[static_cast<std::size_t>(np)];
  e = w;
  if (w.bare) {
    e.yyb1 = -1;
    e.kleur = 14;
  }
  ++np;
}

void DrawTable::order() {
  // Far to near; among equal keys the later entry stands earlier, so it is
  // painted first and ends up behind. That is the reverse of the entries
  // sorted stably by rising key: a radix sort a byte of the key at a time
  // (the key's sign bit turned, so that it sorts as unsigned), leaving out
  // the bytes all keys share.
  const auto n = static_cast<std::size_t>(np);
  std::array<std::uint32_t, max_walls> key_a, key_b;
  std::array<int, max_walls> at_a, at_b;
  std::uint32_t all_or = 0, all_and = ~0u;
  for (std::size_t i = 0; i < n; ++i) {
    key_a[i] = static_cast<std::uint32_t>(walls[i].key) ^ 0x80000000u;
    at_a[i] = static_cast<int>(i);
    all_or |= key_a[i];
    all_and &= key_a[i];
  }
  std::uint32_t* key = key_a.data();
  std::uint32_t* key_to = key_b.data();
  int* at = at_a.data();
  int* at_to = at_b.data();
  for (int shift = 0; shift < 32; shift += 8) {
    if ((((all_or ^ all_and) >> shift) & 0xffu) == 0) continue;  // one value for all
    std::array<std::size_t, 257> start{};
    for (std::size_t i = 0; i < n; ++i) ++start[((key[i] >> shift) & 0xffu) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = start[(key[i] >> shift) & 0xffu]++;
      key_to[to] = key[i];
      at_to[to] = at[i];
    }
    std::swap(key, key_to);
    std::swap(at, at_to);
  }
  for (std::size_t k = 0; k < n; ++k) {
    stab[k] = static_cast<int>(key[n - 1 - k] ^ 0x80000000u);
    nptab[k] = at[n - 1 - k];
  }
}

namespace {

// The first line from i on whose candidate flag is set, or n. Between full
// scans few lines are candidates, so clear flags are passed over eight at
// a time.
int next_candidate(const std::array<int, max_lines>& stat, int i, int n) {
  for (; i + 8 <= n; i += 8) {
    const int* f = &stat[static_cast<std::size_t>(i)];
    if ((f[0] | f[1] | f[2] | f[3] | f[4] | f[5] | f[6] | f[7]) != 0) break;
  }
  while (i < n && stat[static_cast<std::size_t>(i)] == 0) ++i;
  return i;
}

}  // namespace

void build_walls(Sim& sim, DrawTable& table) {
  Camera c = camera_setup(sim);
  const Scenery& w = sim.world;
  const bool full_scan = sim.ctl.ltog != 0;
  const int nlyn = w.nlyn < max_lines ? w.nlyn : max_lines;
  int turned_one_by_one = 0;
  for (int i = full_scan ? 0 : next_candidate(sim.vw.stat, 0, nlyn); i < nlyn;
       i = full_scan ? i + 1 : next_candidate(sim.vw.stat, i + 1, nlyn)) {
    int& stat = sim.vw.stat[static_cast<std::size_t>(i)];
    // kept: a full table ends the loop, so the lines after it keep their
    // candidate flags, and after a full scan they wait for the next one.
    if (table.full()) break;

    const int p1 = w.p1[i], p2 = w.p2[i];
    if (p1 < 0) {
      const int n = p2 < 0 ? -p2 : p2;
      if (outside_square(c, w.x[n], w.y[n])) {
        stat = 0;
        continue;
      }
      if (full_scan) stat = 1;
      process_point_object(sim, c, n, table);
    } else {
      const int pb = p2 < 0 ? -p2 : p2;
      if (outside_square(c, w.x[p1], w.y[p1]) && outside_square(c, w.x[pb], w.y[pb])) {
        stat = 0;
        continue;
      }
      if (full_scan) stat = 1;
      // Past a few dozen lines, turning every point at once is cheaper
      // than going on line by line; the numbers are the same.
      if (!c.frame_x && ++turned_one_by_one > max_points / 32) turn_all_points(c, w);
      process_line(sim, c, p1, pb, p2 < 0, table);
    }
  }
  table.order();
}

namespace {

// Row limits for a sprite's corners: far outside the window, where they
// are clipped, and still well inside an int.
int sprite_row(Row r) { return static_cast<int>(std::clamp<Row>(r, -4096, 4096)); }

// A point of another yacht, x east and y north of the own boat (km) and h
// metres above the water, as a column and a row of the view; false when it
// lies behind the eye.
bool project_point(const Camera& c, double xw, double yw, double h, int& col, int& row) {
  End e{};
  rotate(c, xw, yw, e.x, e.y);
  if (e.y <= 0.01) return false;
  const double s = std::sqrt(e.x * e.x + e.y * e.y);
  col = column(c, e);
  Row bottom = 0, top = 0;
  rows(c, s, h, curvature_drop(c, s), bottom, top);
  if (c.stog) top = heel_real(c, top, col) + c.dein;
  row = sprite_row(top);
  return true;
}

}  // namespace

void yacht_sprites(const Sim& sim, std::vector<YachtSprite>& out) {
  out.clear();
  if (sim.fleet.rivals.empty()) return;
  const Camera c = camera_of(sim);
  for (const Fleet::Rival& r : sim.fleet.rivals) {
    if (!r.afloat) continue;
    const double xw = r.xloc - c.xloc, yw = r.yloc - c.yloc;
    End centre{};
    rotate(c, xw, yw, centre.x, centre.y);
    // Within sight as the coast is: inside the view's square of the
    // visibility, ahead of the eye, its mast top above the sea horizon.
    if (centre.y <= 0.01 || centre.y >= c.vis || std::fabs(centre.x) >= c.vis) continue;
    const double s = std::sqrt(centre.x * centre.x + centre.y * centre.y);
    if (sunk(c.shor, s, r.mh)) continue;

    // The yacht's own directions: ahead along its heading, and its boom
    // from the mast at the mainsail's angle off the stern.
    const double ahead = (90 - r.skoers) / c.rad;
    const double ax = math::cos(ahead) / 1000, ay = math::sin(ahead) / 1000;  // km a metre
    const double boom = (90 - (r.skoers + 180 + r.alfag)) / c.rad;
    const double bx = math::cos(boom) / 1000, by = math::sin(boom) / 1000;
    constexpr double boom_height = 1.5;  // m

    YachtSprite y;
    y.key = trunc_int(200 * s);
    y.colour = r.colour;
    int mast_col = 0, top = 0, foot = 0, boom_col = 0, boom_row = 0;
    int bow_col = 0, bow_row = 0, stern_col = 0, stern_row = 0;
    const double half = r.lw / 2;
    if (!project_point(c, xw, yw, r.mh, mast_col, top) || !project_point(c, xw, yw, boom_height, mast_col, foot) ||
        !project_point(c, xw + r.boom * bx, yw + r.boom * by, boom_height, boom_col, boom_row) ||
        !project_point(c, xw + half * ax, yw + half * ay, 0, bow_col, bow_row) ||
        !project_point(c, xw - half * ax, yw - half * ay, 0, stern_col, stern_row))
      continue;
    // Far off a yacht is a few pixels: never less than a sail of four rows
    // and two columns over a hull of three, so that it stays in sight.
    if (foot - top < 4) top = foot - 4;
    if (std::abs(boom_col - mast_col) < 2) boom_col = mast_col + (boom_col < mast_col ? -2 : 2);
    if (std::abs(bow_col - stern_col) < 3) {
      const int mid = (bow_col + stern_col) / 2, side = bow_col <= stern_col ? 1 : -1;
      bow_col = mid - side;
      stern_col = mid + side;
    }
    y.sail = {mast_col, top, mast_col, foot, boom_col, boom_row};
    y.hull = {bow_col, bow_row, stern_col, stern_row};
    out.push_back(y);
  }
  // Far to near, as the walls are painted; of equal keys the first stays first.
  std::stable_sort(out.begin(), out.end(), [](const YachtSprite& a, const YachtSprite& b) { return a.key > b.key; });
}

}  // namespace vesko

#include "scenery_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

namespace vesko::scenery_tool {
namespace {

using i64 = std::int64_t;

struct Seg {
  i64 x1, y1, x2, y2;
};

i64 cross(i64 ax, i64 ay, i64 bx, i64 by) { return ax * by - ay * bx; }

int orient(i64 ax, i64 ay, i64 bx, i64 by, i64 cx, i64 cy) {
  i64 c = cross(bx - ax, by - ay, cx - ax, cy - ay);
  return (c > 0) - (c < 0);
}

bool within_box(const Seg& s, i64 x, i64 y) {
  return x >= std::min(s.x1, s.x2) && x <= std::max(s.x1, s.x2) && y >= std::min(s.y1, s.y2) &&
         y <= std::max(s.y1, s.y2);
}

// Whether two segments meet anywhere but at an end they share; where.
bool segments_meet(const Seg& p, const Seg& q, double& mx, double& my) {
  bool p1q1 = p.x1 == q.x1 && p.y1 == q.y1, p1q2 = p.x1 == q.x2 && p.y1 == q.y2;
  bool p2q1 = p.x2 == q.x1 && p.y2 == q.y1, p2q2 = p.x2 == q.x2 && p.y2 == q.y2;
  int shared = p1q1 + p1q2 + p2q1 + p2q2;
  if (shared >= 2) {  // the same stretch twice
    mx = 0.5 * static_cast<double>(p.x1 + p.x2);
    my = 0.5 * static_cast<double>(p.y1 + p.y2);
    return true;
  }
  if (shared == 1) {
    // Meeting at a common end is a joint; they meet elsewhere only when they
    // run on along one another from it.
    i64 sx = p1q1 || p1q2 ? p.x1 : p.x2, sy = p1q1 || p1q2 ? p.y1 : p.y2;
    i64 ax = p1q1 || p1q2 ? p.x2 : p.x1, ay = p1q1 || p1q2 ? p.y2 : p.y1;
    i64 bx = p1q1 || p2q1 ? q.x2 : q.x1, by = p1q1 || p2q1 ? q.y2 : q.y1;
    if (cross(ax - sx, ay - sy, bx - sx, by - sy) == 0 && (ax - sx) * (bx - sx) + (ay - sy) * (by - sy) > 0) {
      mx = static_cast<double>(sx);
      my = static_cast<double>(sy);
      return true;
    }
    return false;
  }
  int o1 = orient(p.x1, p.y1, p.x2, p.y2, q.x1, q.y1);
  int o2 = orient(p.x1, p.y1, p.x2, p.y2, q.x2, q.y2);
  int o3 = orient(q.x1, q.y1, q.x2, q.y2, p.x1, p.y1);
  int o4 = orient(q.x1, q.y1, q.x2, q.y2, p.x2, p.y2);
  if (o1 * o2 < 0 && o3 * o4 < 0) {
    double d = static_cast<double>(cross(p.x2 - p.x1, p.y2 - p.y1, q.x2 - q.x1, q.y2 - q.y1));
    double t = static_cast<double>(cross(q.x1 - p.x1, q.y1 - p.y1, q.x2 - q.x1, q.y2 - q.y1)) / d;
    mx = static_cast<double>(p.x1) + t * static_cast<double>(p.x2 - p.x1);
    my = static_cast<double>(p.y1) + t * static_cast<double>(p.y2 - p.y1);
    return true;
  }
  // An end lying on the other segment.
  struct End {
    int o;
    const Seg& on;
    i64 x, y;
  } ends[] = {{o1, p, q.x1, q.y1}, {o2, p, q.x2, q.y2}, {o3, q, p.x1, p.y1}, {o4, q, p.x2, p.y2}};
  for (const End& e : ends)
    if (e.o == 0 && within_box(e.on, e.x, e.y)) {
      mx = static_cast<double>(e.x);
      my = static_cast<double>(e.y);
      return true;
    }
  return false;
}

bool is_wall(const Scenery& w, int i) { return w.p1[i] >= 0; }

Seg wall_segment(const Scenery& w, int i) {
  int a = w.p1[i], b = w.p2[i] < 0 ? -w.p2[i] : w.p2[i];
  return {w.x[a], w.y[a], w.x[b], w.y[b]};
}

std::string km(double units) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", units / 100.0);
  return buf;
}

}  // namespace

std::vector<Crossing> find_crossings(const Scenery& w) {
  // Walls sorted by the left edge of their boxes; each is tested against the
  // later ones whose left edge its box still reaches. Long or repeated walls
  // cannot blow this up: even when every box overlaps every other it is
  // 2700 * 2700 / 2 box tests, a few milliseconds.
  struct Wall {
    int i;
    Seg s;
    i64 xlo, xhi, ylo, yhi;
  };
  std::vector<Wall> walls;
  for (int i = 0; i < w.nlyn; ++i) {
    if (!is_wall(w, i)) continue;
    Seg s = wall_segment(w, i);
    if (s.x1 == s.x2 && s.y1 == s.y2) continue;
    walls.push_back({i, s, std::min(s.x1, s.x2), std::max(s.x1, s.x2), std::min(s.y1, s.y2), std::max(s.y1, s.y2)});
  }
  std::sort(walls.begin(), walls.end(),
            [](const Wall& a, const Wall& b) { return a.xlo != b.xlo ? a.xlo < b.xlo : a.i < b.i; });
  std::vector<Crossing> out;
  for (std::size_t m = 0; m < walls.size(); ++m)
    for (std::size_t n = m + 1; n < walls.size() && walls[n].xlo <= walls[m].xhi; ++n) {
      const Wall* p = &walls[m];
      const Wall* q = &walls[n];
      if (q->ylo > p->yhi || p->ylo > q->yhi) continue;
      if (p->i > q->i) std::swap(p, q);  // the lower-numbered line first, as the pair is reported
      double mx, my;
      if (segments_meet(p->s, q->s, mx, my)) out.push_back({p->i, q->i, mx, my});
    }
  std::sort(out.begin(), out.end(), [](const Crossing& a, const Crossing& b) {
    return a.a != b.a ? a.a < b.a : a.b < b.b;
  });
  return out;
}

std::vector<Finding> check_scenery(const TextScenery& s, double long_line_km) {
  const Scenery& w = *s.world;
  std::vector<Finding> out;
  auto line_src = [&](int i) { return i < static_cast<int>(s.line_source.size()) ? s.line_source[i] : 0; };
  auto point_src = [&](int i) { return i < static_cast<int>(s.point_source.size()) ? s.point_source[i] : 0; };
  auto name = [](int i) { return "line " + std::to_string(i); };

  std::vector<int> used(static_cast<std::size_t>(w.npunt), 0);
  std::vector<int> beacon_of(static_cast<std::size_t>(w.npunt), 0);
  for (int n = 1; n < beacon_slots; ++n)
    if (w.bak[n] != 0 || s.beacon_source[n] != 0) {
      used[w.bak[n]] = 1;
      beacon_of[w.bak[n]] = n;
    }

  std::map<std::pair<int, int>, int> seen_walls, seen_objects;
  for (int i = 0; i < w.nlyn; ++i) {
    int a = w.p1[i], b = w.p2[i] < 0 ? -w.p2[i] : w.p2[i];
    if (a < 0) {
      used[b] = 1;
      auto [it, fresh] = seen_objects.emplace(std::make_pair(b, w.p2[i] < 0 ? 1 : 0), i);
      if (!fresh)
        out.push_back({line_src(i), name(i) + " repeats the object of " + name(it->second) + " on point " +
                                        std::to_string(b)});
      if (w.h[b] <= 0)
        out.push_back({line_src(i), name(i) + ": the object's point " + std::to_string(b) +
                                        " has height " + std::to_string(w.h[b]) + ", it never shows"});
      else if (beacon_of[b])
        out.push_back({line_src(i), name(i) + ": the object stands on beacon " + std::to_string(beacon_of[b]) +
                                        "'s point, whose height is its range in km"});
      continue;
    }
    used[a] = used[b] = 1;
    if (a == b) {
      out.push_back({line_src(i), name(i) + " joins point " + std::to_string(a) + " to itself"});
      continue;
    }
    auto [it, fresh] = seen_walls.emplace(std::minmax(a, b), i);
    if (!fresh)
      out.push_back({line_src(i), name(i) + " repeats " + name(it->second) + " (points " + std::to_string(a) +
                                      " and " + std::to_string(b) + ")"});
    if (w.h[a] == 0 && w.h[b] == 0)
      out.push_back({line_src(i), name(i) + ": both ends are at height 0, it never shows"});
    for (int p : {a, b})
      if (beacon_of[p])
        out.push_back({line_src(i), name(i) + " ends on beacon " + std::to_string(beacon_of[p]) +
                                        "'s point " + std::to_string(p) + ", whose height is its range in km"});
    double dx = w.x[a] - w.x[b], dy = w.y[a] - w.y[b];
    double len = std::sqrt(dx * dx + dy * dy) / 100.0;
    if (len > long_line_km) {
      char buf[160];
      std::snprintf(buf, sizeof buf,
                    " is %.1f km long: near its middle both ends lie outside the view's square at "
                    "%.0f km visibility and it does not show",
                    len, long_line_km / 2);
      out.push_back({line_src(i), name(i) + buf});
    }
  }
  for (const Crossing& c : find_crossings(w)) {
    // A repeated line is reported once, as repeated.
    int a1 = w.p1[c.a], b1 = std::abs(w.p2[c.a]), a2 = w.p1[c.b], b2 = std::abs(w.p2[c.b]);
    if (std::minmax(a1, b1) == std::minmax(a2, b2)) continue;
    out.push_back({line_src(c.b), "lines " + std::to_string(c.a) + " and " + std::to_string(c.b) +
                                      " cross at (" + km(c.x) + ", " + km(c.y) + ") km", true});
  }
  for (int i = 0; i < w.npunt; ++i)
    if (!used[i]) out.push_back({point_src(i), "point " + std::to_string(i) + " is never used"});

  // The view keeps positions and differences of positions in 16 bits: a
  // boat must be able to sail within the visibility of every point, and any
  // two points must lie less than 32768 units apart.
  constexpr int edge = 32767 - 200;
  int xmin = w.x[0], xmax = w.x[0], ymin = w.y[0], ymax = w.y[0];
  for (int i = 0; i < w.npunt; ++i) {
    xmin = std::min(xmin, w.x[i]);
    xmax = std::max(xmax, w.x[i]);
    ymin = std::min(ymin, w.y[i]);
    ymax = std::max(ymax, w.y[i]);
    if (std::abs(w.x[i]) > edge || std::abs(w.y[i]) > edge)
      out.push_back({point_src(i), "point " + std::to_string(i) + " at (" + km(w.x[i]) + ", " + km(w.y[i]) +
                                       ") km lies within 2 km of the +-327.67 km the view can hold"});
  }
  if (xmax - xmin > 32767 || ymax - ymin > 32767)
    out.push_back({0, "the points spread over more than 327.67 km: the view's differences of positions "
                      "do not fit in 16 bits"});
  std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) { return a.source < b.source; });
  return out;
}

}  // namespace vesko::scenery_tool

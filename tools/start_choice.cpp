/*
 * Finds a start on open water by sampling: a grid is laid over a box, the WaterGrid callback says
 * which nodes are wet, and nodes too near a scenery line are dropped. The automatic choice tries
 * the middle of the region, then the whole, and samples again four times finer around the winner.
 * A wished position is kept when it is clear, else replaced by the nearest node that is. The
 * public functions first turn the scenery's lines into segments in km, on which all the geometry
 * works.
 */
#include "start_choice.h"

#include <algorithm>
#include <cmath>

namespace vesko::scenery_tool {
namespace {

constexpr double pi = 3.14159265358979323846;

struct Seg {
  double ax, ay, bx, by;  // km
};

std::vector<Seg> walls_of(const Scenery& w) {
  std::vector<Seg> segs;
  for (int i = 0; i < w.nlyn; ++i) {
    if (w.p1[i] < 0) continue;  // point objects
    // The sign of p2 is not part of the index, so it is stripped before use.
    int a = w.p1[i], b = std::abs(w.p2[i]);
    if (a >= w.npunt || b >= w.npunt) continue;
    segs.push_back({w.x[a] / 100.0, w.y[a] / 100.0, w.x[b] / 100.0, w.y[b] / 100.0});
  }
  return segs;
}

// Projects the point onto the segment's line and clamps t to 0 .. 1, so that past an end the
// distance is to that end. From (6, 0) to the segment (0, 0)-(4, 0), t is 1.5, clamped to 1, and
// the distance 2. A segment of no length is measured as a point.
double seg_km(double px, double py, const Seg& s) {
  double dx = s.bx - s.ax, dy = s.by - s.ay, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? std::clamp(((px - s.ax) * dx + (py - s.ay) * dy) / l2, 0.0, 1.0) : 0;
  return std::hypot(px - (s.ax + t * dx), py - (s.ay + t * dy));
}

// Infinite when there are no walls, so a scenery without lines passes any clearance test.
double clearance(const std::vector<Seg>& segs, double x, double y) {
  double best = INFINITY;
  for (const Seg& s : segs) best = std::min(best, seg_km(x, y, s));
  return best;
}

// Whether the ray from (x, y) along (dx, dy), as far as reach, meets s.
bool ray_meets(double x, double y, double dx, double dy, double reach, const Seg& s) {
  double ex = s.bx - s.ax, ey = s.by - s.ay;
  double denom = dx * ey - dy * ex;
  if (denom == 0) return false;
  double qx = s.ax - x, qy = s.ay - y;
  // With (dx, dy) of unit length, t is km along the ray and u the fraction along the segment. From
  // (0, 0) along (1, 0), the segment (3, -1)-(3, 1) gives t = 3 and u = 0.5.
  double t = (qx * ey - qy * ex) / denom, u = (qx * dy - qy * dx) / denom;
  return t >= 0 && t <= reach && u >= 0 && u <= 1;
}

int rays_meeting(const std::vector<Seg>& segs, double x, double y, double width, double height) {
  int met = 0;
  for (int k = 0; k < ray_count; ++k) {
    double a = 2 * pi * k / ray_count, dx = std::cos(a), dy = std::sin(a);
    // As far as the region's border in that direction.
    double reach = INFINITY;
    // The 1e-12 takes a rounding remainder for zero. At x = 0 a ray due south with a cosine of
    // about -2e-16 would otherwise get a reach of 0 and meet nothing.
    if (dx > 1e-12) reach = std::min(reach, (width - x) / dx);
    if (dx < -1e-12) reach = std::min(reach, -x / dx);
    if (dy > 1e-12) reach = std::min(reach, (height - y) / dy);
    if (dy < -1e-12) reach = std::min(reach, -y / dy);
    for (const Seg& s : segs)
      if (ray_meets(x, y, dx, dy, reach, s)) {
        ++met;
        break;
      }
  }
  return met;
}

double to_unit(double km) { return std::round(km * 100) / 100; }

struct Box {
  double x0, x1, y0, y1;
};

struct Region {
  const std::vector<Seg>& segs;
  double width, height;
  bool inside(double x, double y) const { return x >= 0 && y >= 0 && x <= width && y <= height; }
};

// The open-water nodes of a grid over box, clear of the shore, in the order
// of the grid.
bool clear_water(const Region& r, const Box& box, double step, const WaterGrid& wet, std::vector<Start>& out,
                 std::string& error) {
  // The 1e-9 saves a last node that rounding puts just short: 46.9999999999 steps still count as
  // 47, which makes 48 nodes.
  const int nx = static_cast<int>(std::floor((box.x1 - box.x0) / step + 1e-9)) + 1;
  const int ny = static_cast<int>(std::floor((box.y1 - box.y0) / step + 1e-9)) + 1;
  std::vector<char> is_wet;
  if (!wet(box.x0, box.y0, step, nx, ny, is_wet, error)) return false;
  out.clear();
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // Rounded before the clearance is measured, so that shore_km holds for the very position
      // that is returned.
      double x = to_unit(box.x0 + i * step), y = to_unit(box.y0 + j * step);
      if (!is_wet[static_cast<std::size_t>(j) * nx + i] || !r.inside(x, y)) continue;
      double c = clearance(r.segs, x, y);
      if (c >= least_clearance_km) out.push_back({x, y, c, false});
    }
  return true;
}

// The best of the candidates: enclosed water first, then the farthest from
// the shore up to clear_enough_km, then the nearest to the region's centre.
bool pick(const Region& r, std::vector<Start>& cands, Start& best) {
  if (cands.empty()) return false;
  // Set here and not in clear_water, so starts that never pass through pick keep enclosed false.
  for (Start& c : cands) c.enclosed = rays_meeting(r.segs, c.x, c.y, r.width, r.height) >= enclosed_rays;
  auto better = [&](const Start& a, const Start& b) {
    if (a.enclosed != b.enclosed) return a.enclosed;
    // Capped, 2.5 km and 7 km both count as 2 and the distance to the centre decides between them;
    // 1.2 km loses to either.
    const double ca = std::min(a.shore_km, clear_enough_km), cb = std::min(b.shore_km, clear_enough_km);
    if (ca != cb) return ca > cb;
    return std::hypot(a.x - r.width / 2, a.y - r.height / 2) < std::hypot(b.x - r.width / 2, b.y - r.height / 2);
  };
  best = *std::min_element(cands.begin(), cands.end(), [&](const Start& a, const Start& b) { return better(a, b); });
  return true;
}

}  // namespace

double nearest_wall_km(const Scenery& world, double x_km, double y_km) {
  return clearance(walls_of(world), x_km, y_km);
}

int rays_meeting_walls(const Scenery& world, double x_km, double y_km, double width_km, double height_km) {
  return rays_meeting(walls_of(world), x_km, y_km, width_km, height_km);
}

bool choose_start(const Scenery& world, double width_km, double height_km, const WaterGrid& wet, Start& start,
                  std::string& error) {
  const std::vector<Seg> segs = walls_of(world);
  const Region r{segs, width_km, height_km};
  const Box middle{width_km / 4, width_km * 3 / 4, height_km / 4, height_km * 3 / 4};
  const Box whole{0, width_km, 0, height_km};
  // The whole region is tried only when its middle gives no candidate. A middle 94 km long gets a
  // step of 94 / 47 = 2 km.
  for (const Box& box : {middle, whole}) {
    // About 48 nodes along the longer side.
    const double step = std::max((std::max(box.x1 - box.x0, box.y1 - box.y0)) / 47, 0.01);
    std::vector<Start> cands;
    Start best;
    if (!clear_water(r, box, step, wet, cands, error)) return false;
    if (!pick(r, cands, best)) continue;
    // A finer grid around the best node finds the spot between the nodes.
    const Box around{best.x - step, best.x + step, best.y - step, best.y + step};
    if (!clear_water(r, around, step / 4, wet, cands, error)) return false;
    std::erase_if(cands, [&](const Start& c) { return c.x < box.x0 || c.x > box.x1 || c.y < box.y0 || c.y > box.y1; });
    // pick puts enclosed water first, so without this a finer node nearer the shore could displace
    // the coarse winner.
    std::erase_if(cands, [&](const Start& c) { return std::min(c.shore_km, clear_enough_km) < std::min(best.shore_km, clear_enough_km); });
    // The result can be ignored: with no candidates left pick does not touch best, and the coarse
    // node stands.
    pick(r, cands, best);
    start = best;
    return true;
  }
  error = "the region has no open water " + std::to_string(static_cast<int>(least_clearance_km * 1000)) +
          " m from the shore";
  return false;
}

bool start_near(const Scenery& world, double width_km, double height_km, double wish_x, double wish_y,
                const WaterGrid& wet, Start& start, std::string& error) {
  const std::vector<Seg> segs = walls_of(world);
  const Region r{segs, width_km, height_km};
  const double x = to_unit(wish_x), y = to_unit(wish_y);
  const double c = clearance(segs, x, y);
  // A clear wish is taken without asking wet or testing the region's border; only replacements go
  // through clear_water.
  if (c >= least_clearance_km) {
    start = {x, y, c, false};
    return true;
  }
  constexpr double reach = 2, step = 0.05;
  std::vector<Start> cands;
  if (!clear_water(r, {x - reach, x + reach, y - reach, y + reach}, step, wet, cands, error)) return false;
  // The grid is a square whose corners lie about 2.83 km away; this leaves the circle the error
  // message speaks of.
  std::erase_if(cands, [&](const Start& s) { return std::hypot(s.x - x, s.y - y) > reach; });
  if (cands.empty()) {
    error = "no position within 2 km of the start is on open water " +
            std::to_string(static_cast<int>(least_clearance_km * 1000)) + " m from the shore";
    return false;
  }
  start = *std::min_element(cands.begin(), cands.end(), [&](const Start& a, const Start& b) {
    return std::hypot(a.x - x, a.y - y) < std::hypot(b.x - x, b.y - y);
  });
  return true;
}

}  // namespace vesko::scenery_tool

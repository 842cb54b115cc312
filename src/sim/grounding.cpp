#include <cmath>
#include <cstdlib>

#include "sim/world.h"

namespace vesko {
namespace {

// How far short of the line a stopped boat is put: far enough that the next
// step starts clearly on its own side, near enough not to be seen.
constexpr double stand_off_km = 0.001;

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Distance in km from (px, py) to scenery line i.
double distance_to_line(const Scenery& world, int i, double px, double py) {
  const int a = world.p1[i], b = std::abs(world.p2[i]);
  const double ax = world.x[a] / 100.0, ay = world.y[a] / 100.0;
  const double ex = world.x[b] / 100.0 - ax, ey = world.y[b] / 100.0 - ay;
  const double len2 = ex * ex + ey * ey;
  double t = len2 > 0 ? ((px - ax) * ex + (py - ay) * ey) / len2 : 0;
  t = std::fmin(1.0, std::fmax(0.0, t));
  return std::hypot(px - ax - t * ex, py - ay - t * ey);
}

}  // namespace

double first_crossing(const Scenery& world, double x0, double y0, double x1, double y1, int* line) {
  const double dx = x1 - x0, dy = y1 - y0;
  double first = 2;
  for (int i = 0; i < world.nlyn; ++i) {
    // Ordinary and bare lines are coast; a point object is a column of
    // 20 m that a step of the boat hardly ever meets, and a beacon's
    // height field is its range, not land.
    if (world.p1[i] < 0) continue;
    const int a = world.p1[i], b = std::abs(world.p2[i]);
    if (a >= world.npunt || b >= world.npunt) continue;
    if (world.h[a] <= 0 && world.h[b] <= 0) continue;  // a line at sea level is no land
    const double ax = world.x[a] / 100.0, ay = world.y[a] / 100.0;
    const double ex = world.x[b] / 100.0 - ax, ey = world.y[b] / 100.0 - ay;
    const double denom = cross(dx, dy, ex, ey);
    if (denom == 0) continue;  // along the line: it never crosses it
    const double t = cross(ax - x0, ay - y0, ex, ey) / denom;
    const double u = cross(ax - x0, ay - y0, dx, dy) / denom;
    // A boat that starts exactly on a line may leave it.
    if (t > 0 && t <= 1 && u >= 0 && u <= 1 && t < first) {
      first = t;
      if (line) *line = i;
    }
  }
  return first;
}

void run_aground(const Scenery& world, Motion& b, double x0, double y0) {
  const double dx = b.xloc - x0, dy = b.yloc - y0;
  const double length = std::hypot(dx, dy);
  if (!(length > 0)) return;  // no way made: aground or not, as before
  int line = -1;
  const double t = first_crossing(world, x0, y0, b.xloc, b.yloc, &line);
  if (t > 1) {
    // Clear once a step takes the boat away from the line it ran onto: a
    // push towards it that stops short of it leaves the boat aground.
    const int on = b.aground_line;
    if (on < 0 || on >= world.nlyn ||
        distance_to_line(world, on, b.xloc, b.yloc) > distance_to_line(world, on, x0, y0)) {
      b.aground = false;
      b.aground_line = -1;
    }
    return;
  }
  const double stop = std::fmax(0.0, t - stand_off_km / length);
  b.xloc = x0 + stop * dx;
  b.yloc = y0 + stop * dy;
  b.vl = 0;
  b.vd = 0;
  b.vx = 0;
  b.vy = 0;
  b.omega = 0;
  b.aground = true;
  b.aground_line = line;
}

}  // namespace vesko

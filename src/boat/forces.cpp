#include "boat/forces.h"
#include "util/same_math.h"

#include <cmath>

namespace vesko {

double wind_pressure(double wind, int r) {
  const double w = (r % 5) + wind - 2;
  return w * w / 16;
}

double relative_wind(double wkoers, double skoers) {
  double r = wkoers - skoers;
  if (r < -180) r += 360;
  if (r > 180) r -= 360;
  return r;
}

double sail_angle(double a, double m, double r) {
  const double s = a < 0 ? -1 : 1;
  if (-m <= r && r <= m) return r;      // along the wind
  if (0 < r && r <= 180 - m) return m;  // eased to the limit, wind from starboard
  if (m - 180 <= r && r < 0) return -m;
  // Within m degrees of dead astern the sail stays on its side until the
  // wind has gone m degrees past.
  return s * m;
}

SailForce sail_force(double a_before, double m, double area, double set, double q,
                     double wkoers, double skoers, double rad) {
  SailForce f{};
  f.r = relative_wind(wkoers, skoers);
  f.a = sail_angle(a_before, m, f.r);
  f.z = skoers + f.a;
  if (f.z < 0) f.z += 360;
  // kept: the test is against 359, so 359.5 becomes -0.5; the incidence
  // then differs by 360, which its sine does not notice.
  if (f.z > 359) f.z -= 360;
  f.i = wkoers - f.z;
  f.N = 0.7 * q * area * set * math::sin(f.i / rad);
  f.D = 0.02 * q * area * set;
  f.L = f.N * math::sin(f.a / rad) - f.D * math::cos(f.r / rad);
  f.T = f.N * math::cos(f.a / rad) - f.D * math::sin(f.r / rad);
  return f;
}

void calc1(const World& world, Yacht& yacht) {
  calc1_with_rudder(world, yacht, world.weather.gust, yacht.ctl.rud);
}

void calc1(Sim& sim, int r) { calc1_with_rudder(sim, sim, r, sim.ctl.rud); }

void calc1_with_rudder(const World& world, Yacht& yacht, int r, double roer) {
  const Ship& ship = yacht.ship;
  Motion& b = yacht.boat;
  const Controls& ctl = yacht.ctl;
  const double rad = world.k.rad;
  const double lw = ship.lw;

  const double q = wind_pressure(world.weather.wind, r);
  const double wkoers = world.weather.wkoers;

  // Mainsail: its centre of effort lies gx along the boom from the mast.
  const SailForce g = sail_force(b.alfag, ctl.alfmaxg, ship.fg, ctl.fgc, q, wkoers, b.skoers, rad);
  b.alfag = g.a;
  b.zkoers = g.z;
  b.inval = g.i;
  b.langs = g.L;
  b.dwars = g.T;
  b.momh = g.L * ship.gx * math::sin(g.a / rad) +
           g.T * (ship.gx * math::cos(g.a / rad) + ship.my - lw / 2);
  b.momv = -g.T * ship.gy;

  // Jib: its centre of effort lies fx aft of the bow.
  const SailForce f = sail_force(b.alfaf, ctl.alfmaxf, ship.ff, ctl.ffc, q, wkoers, b.skoers, rad);
  b.alfaf = f.a;
  b.zkoers = f.z;
  b.inval = f.i;
  b.langs += f.L;
  b.dwars += f.T;
  b.momh += f.L * ship.fx * math::sin(f.a / rad) + f.T * (ship.fx * math::cos(f.a / rad) - lw / 2);
  b.momv -= f.T * ship.fy;

  // Rudder and engine: the propeller sits at the rudder, so its thrust is
  // turned with it.
  b.roer = roer;
  const double delta = b.roer / rad;
  double P = 0;
  if (ctl.rpm != 0) P = lw * lw * ctl.mot * (0.8 * ctl.mtog + 0.2);
  const double vl = b.vl;
  const double F = 2 * lw * vl * std::fabs(vl) * math::sin(delta);
  const double L = P * math::cos(delta) - F * math::sin(delta) / 2;
  b.langs += L;
  const double T = -P * math::sin(delta) - F * math::cos(delta);
  b.dwars += T;
  // The rudder sits lw / 2 aft of the midship point.
  b.momh -= T * lw / 2;

  // Hull resistance, against the motion and with the square of the speed.
  b.langs += -0.03 * ship.wt * vl * std::fabs(vl) / lw;

  // Only the sails heel the boat.
  b.helling = b.momv / ship.mo;
}

void calc1(Sim& sim, Rng& rng) { calc1(sim, rng.next()); }

}  // namespace vesko

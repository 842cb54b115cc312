#include <cmath>

#include "boat/forces.h"
#include "driver/driver.h"

namespace vesko {

void world_update(Sim& sim, Host& host, Rng& rng) {
  sim.clock.iter = sim.clock.iter + 1;

  // Kept: the offset runs from -11 to +9 (mean -1), and the result is not
  // brought back into 0 .. 360; it lasts for this pass only.
  sim.drv.wres = sim.weather.wkoers;
  sim.weather.wkoers = sim.weather.wkoers + (rng.next() % 21) - 11;

  calc1(sim, rng);
  move_boat(sim, host, rng);
}

void move_boat(Sim& sim, Host& host, Rng& rng) {
  Motion& b = sim.boat;
  Controls& c = sim.ctl;
  Weather& w = sim.weather;
  Driver& d = sim.drv;
  const Ship& ship = sim.ship;
  const double rad = sim.k.rad;

  if (c.rpm != 0 && d.geluid == 1) {
    sim.sound.sounds.store(1);
    sim.sound.rrpm.store(c.rpm / 2);
  } else {
    sim.sound.sounds.store(0);
    host.nosound();
  }

  const double vmax = std::sqrt(2.5 * ship.lw);
  sim.ship.vmax = vmax;

  // Braking and going astern are weaker than driving ahead.
  double acc = b.langs > 0 ? 10 * b.langs / ship.wt : 7 * b.langs / ship.wt;

  // The step is shortened so that one step changes the speed by at most
  // about 1 m/s and the turn rate by at most about 10 degrees/s.
  int j;
  if (std::fabs(1000 * acc) > 1)
    j = static_cast<int>(std::fabs(1 / acc));
  else
    j = 1000;
  if (c.dt > j) c.dt = j;
  if (c.dt < 1) c.dt = 1;

  double qacc = 20 * b.momh / ship.mt - 0.2 * b.omega;
  double fac = c.dt * qacc;
  if (std::fabs(1000 * fac) > 1)
    j = static_cast<int>(std::fabs(10 / fac));
  else
    j = 1000;
  if (c.dt > j) c.dt = j;
  if (c.dt < 1) c.dt = 1;

  b.vl = b.vl + c.dt * acc;

  b.vd = std::sqrt(std::fabs(b.dwars) / ship.fdwars / 50);
  if (b.dwars < 0) b.vd = -b.vd;

  fac = c.dt * qacc;
  if (std::fabs(fac) > 10) fac = fac > 0 ? 10 : -10;
  b.omega = b.omega + fac;

  b.skoers = b.skoers + c.dt * b.omega;

  // Kept: the wander leans to starboard, +1 with probability 20000/32768.
  if (c.kvtog == 1 && b.vl > 0) {
    if (rng.next() < 4000) b.skoers += rng.next() < 20000 ? 1 : -1;
  }

  if (b.skoers < 0) b.skoers = b.skoers + 360;
  if (b.skoers > 360) b.skoers = b.skoers - 360;
  // A steady turn puts no limit on dt, so a long step can turn the boat
  // more than once round; one correction then leaves the heading outside
  // 0 .. 360, where the sail and view formulas expect it. Only then is the
  // rest of the way taken by a modulo.
  if (b.skoers < 0 || b.skoers > 360) {
    b.skoers = std::fmod(b.skoers, 360.0);
    if (b.skoers < 0) b.skoers += 360;
  }

  if (acc > 0 && b.vl > vmax) b.vl = vmax;
  if (acc < 0 && b.vl < -vmax) b.vl = -vmax;

  b.thet = (90 - b.skoers) / rad;
  b.vx = b.vl * std::cos(b.thet) - b.vd * std::sin(b.thet);
  b.vy = b.vl * std::sin(b.thet) + b.vd * std::cos(b.thet);

  // The current weakens linearly within 1 km of the shore.
  double xcor = 0, ycor = 0;
  if (c.stog != 0) {
    double f = sim.vw.smin > 1 ? 1 : sim.vw.smin;
    xcor = f * w.ux;
    ycor = f * w.uy;
  }
  d.xcor = xcor;
  d.ycor = ycor;

  b.xloc = b.xloc + (b.vx + xcor) * c.dt / 1000;
  b.yloc = b.yloc + (b.vy + ycor) * c.dt / 1000;

  if (d.lltog == 1) {
    double dx = b.xloc - d.xoud, dy = b.yloc - d.youd;
    if (dx * dx + dy * dy > 1) {
      c.ltog = 1;
      d.xoud = b.xloc;
      d.youd = b.yloc;
    }
  }

  // The visibility moves towards its target by the fraction (metres sailed
  // in this step) / 2000.
  if (c.vtog == 1) {
    if (rng.next() < 2000) w.tvis = rng.next() / 6000.0 + 0.1;
    double dvis = (w.tvis - w.vis) * b.vl * c.dt / 2000;
    w.vis = w.vis + dvis;
    if (w.vis < 0.1) w.vis = 0.1;
  }

  sim.clock.tod = sim.clock.tod + c.dt;
  sim.clock.sw = sim.clock.sw + c.dt;

  ViewState& v = sim.vw;
  if (c.stog == 1) {
    // The swell: a nine-step pitching cycle, strongest with the current
    // ahead or astern, none within 0.1 km of the shore.
    double alfa = (w.ua - 90 + b.skoers) / rad;
    double a = std::trunc(sim.k.dmax * (10 * v.smin - 1) / 10);
    if (a > sim.k.dmax) a = sim.k.dmax;
    if (a < 0) a = 0;
    v.dein = static_cast<int>(std::sin(40.0 * static_cast<double>(sim.clock.iter % 9) / rad) * a *
                              std::cos(alfa));
  } else {
    v.dein = 0;
    v.rol = 0;
  }
  v.rol = (b.helling / rad * sim.k.rmax + v.rol) / 2;
}

}  // namespace vesko

#include <cmath>

#include "boat/forces.h"
#include "sim/world.h"
#include "util/same_math.h"

namespace vesko {

void world_update(Sim& sim, Rng& rng) {
  sim.clock.iter = sim.clock.iter + 1;

  // Kept: the offset runs from -11 to +9 (mean -1), and the result is not
  // brought back into 0 .. 360; it lasts for this pass only.
  sim.drv.wres = sim.weather.wkoers;
  sim.weather.wkoers = sim.weather.wkoers + (rng.next() % 21) - 11;

  calc1(sim, rng);
  const double x0 = sim.boat.xloc, y0 = sim.boat.yloc;
  move_boat(sim, rng);
  if (sim.drv.grounding) run_aground(sim, x0, y0);
}

namespace {

void engine_sound_flags(Sim& sim) {
  if (sim.ctl.rpm != 0 && sim.drv.geluid == 1) {
    sim.sound.sounds.store(1);
    sim.sound.rrpm.store(sim.ctl.rpm / 2);
  } else {
    sim.sound.sounds.store(0);
  }
}

// One rule for both step limits: dt is held to at most |most / rate| whole
// seconds, and to at least 1; a rate with |1000 rate| <= 1 allows 1000 s.
void limit_step(int& dt, double rate, double most) {
  int j;
  if (std::fabs(1000 * rate) > 1)
    j = static_cast<int>(std::fabs(most / rate));
  else
    j = 1000;
  if (dt > j) dt = j;
  if (dt < 1) dt = 1;
}

// Speed, leeway, turn rate and heading over one step, the heading's random
// wander, and the hull speed; then the velocity through the water.
void integrate(Sim& sim, Rng& rng, double acc, double qacc) {
  Motion& b = sim.boat;
  Controls& c = sim.ctl;
  const Ship& ship = sim.ship;
  // The hull speed from the waterline length, as the boat model derives it.
  const double vmax = std::sqrt(2.5 * ship.lw);

  b.vl = b.vl + c.dt * acc;

  b.vd = std::sqrt(std::fabs(b.dwars) / ship.fdwars / 50);
  if (b.dwars < 0) b.vd = -b.vd;

  double fac = c.dt * qacc;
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

  b.thet = (90 - b.skoers) / sim.k.rad;
  b.vx = b.vl * math::cos(b.thet) - b.vd * math::sin(b.thet);
  b.vy = b.vl * math::sin(b.thet) + b.vd * math::cos(b.thet);
}

// The boat moves with its velocity and the current, which weakens linearly
// within 1 km of the shore.
void drift_with_current(Sim& sim) {
  Motion& b = sim.boat;
  const Controls& c = sim.ctl;
  double xcor = 0, ycor = 0;
  if (c.stog != 0) {
    double f = sim.vw.smin > 1 ? 1 : sim.vw.smin;
    xcor = f * sim.weather.ux;
    ycor = f * sim.weather.uy;
  }
  sim.drv.xcor = xcor;
  sim.drv.ycor = ycor;
  b.xloc = b.xloc + (b.vx + xcor) * c.dt / 1000;
  b.yloc = b.yloc + (b.vy + ycor) * c.dt / 1000;
}

// With the automatic rescan on, more than 1 km from the last full scan asks
// the view for a new one.
void request_rescan(Sim& sim) {
  Driver& d = sim.drv;
  if (d.lltog != 1) return;
  double dx = sim.boat.xloc - d.xoud, dy = sim.boat.yloc - d.youd;
  if (dx * dx + dy * dy > 1) {
    sim.ctl.ltog = 1;
    d.xoud = sim.boat.xloc;
    d.youd = sim.boat.yloc;
  }
}

// The visibility moves towards its target by the fraction (metres sailed
// in this step) / 2000.
void drift_visibility(Sim& sim, Rng& rng) {
  Weather& w = sim.weather;
  if (sim.ctl.vtog != 1) return;
  if (rng.next() < 2000) w.tvis = rng.next() / 6000.0 + 0.1;
  double dvis = (w.tvis - w.vis) * sim.boat.vl * sim.ctl.dt / 2000;
  w.vis = w.vis + dvis;
  if (w.vis < 0.1) w.vis = 0.1;
}

void advance_clocks(Sim& sim) {
  sim.clock.tod = sim.clock.tod + sim.ctl.dt;
  sim.clock.sw = sim.clock.sw + sim.ctl.dt;
}

void swell_and_roll(Sim& sim) {
  ViewState& v = sim.vw;
  const double rad = sim.k.rad;
  if (sim.ctl.stog == 1) {
    // The swell: a nine-step pitching cycle, strongest with the current
    // ahead or astern, none within 0.1 km of the shore.
    double alfa = (sim.weather.ua - 90 + sim.boat.skoers) / rad;
    double a = std::trunc(sim.k.dmax * (10 * v.smin - 1) / 10);
    if (a > sim.k.dmax) a = sim.k.dmax;
    if (a < 0) a = 0;
    v.dein = static_cast<int>(math::sin(40.0 * static_cast<double>(sim.clock.iter % 9) / rad) * a *
                              math::cos(alfa));
  } else {
    v.dein = 0;
    v.rol = 0;
  }
  v.rol = (sim.boat.helling / rad * sim.k.rmax + v.rol) / 2;
}

}  // namespace

void move_boat(Sim& sim, Rng& rng) {
  const Motion& b = sim.boat;
  const Ship& ship = sim.ship;
  engine_sound_flags(sim);

  // Braking and going astern are weaker than driving ahead.
  const double acc = b.langs > 0 ? 10 * b.langs / ship.wt : 7 * b.langs / ship.wt;
  const double qacc = 20 * b.momh / ship.mt - 0.2 * b.omega;
  // One step changes the speed by at most about 1 m/s and the turn rate by
  // at most about 10 degrees/s. Kept: the turn rule's rate is the change of
  // the turn rate over the step as the speed rule left it (dt * qacc).
  limit_step(sim.ctl.dt, acc, 1);
  limit_step(sim.ctl.dt, sim.ctl.dt * qacc, 10);

  integrate(sim, rng, acc, qacc);
  drift_with_current(sim);
  request_rescan(sim);
  drift_visibility(sim, rng);
  advance_clocks(sim);
  swell_and_roll(sim);
}

}  // namespace vesko

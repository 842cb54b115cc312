#include <cmath>

#include "boat/forces.h"
#include "sim/world.h"
#include "util/same_math.h"

namespace vesko {

void begin_pass(World& world, Rng& rng) {
  world.clock.iter = world.clock.iter + 1;

  // Kept: the offset runs from -11 to +9 (mean -1), and the result is not
  // brought back into 0 .. 360; it lasts for this pass only.
  Weather& w = world.weather;
  w.wres = w.wkoers;
  w.wkoers = w.wkoers + (rng.next() % 21) - 11;
  w.gust = rng.next();
}

void end_pass(World& world, int dt) {
  world.clock.tod = world.clock.tod + dt;
  world.clock.sw = world.clock.sw + dt;
}

void sail(const World& world, Yacht& yacht, Rng& rng) {
  calc1(world, yacht);
  const double x0 = yacht.boat.xloc, y0 = yacht.boat.yloc;
  move_yacht(world, yacht, rng);
  if (world.k.grounding) run_aground(world.world, yacht.boat, x0, y0);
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
void integrate(const World& world, Yacht& yacht, Rng& rng, double acc, double qacc) {
  Motion& b = yacht.boat;
  Controls& c = yacht.ctl;
  const Ship& ship = yacht.ship;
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

  b.thet = (90 - b.skoers) / world.k.rad;
  b.vx = b.vl * math::cos(b.thet) - b.vd * math::sin(b.thet);
  b.vy = b.vl * math::sin(b.thet) + b.vd * math::cos(b.thet);
}

// The boat moves with its velocity and the current, which weakens linearly
// within 1 km of the shore.
void drift_with_current(const World& world, Yacht& yacht) {
  Motion& b = yacht.boat;
  const Controls& c = yacht.ctl;
  double xcor = 0, ycor = 0;
  if (c.stog != 0) {
    double f = yacht.sight.smin > 1 ? 1 : yacht.sight.smin;
    xcor = f * world.weather.ux;
    ycor = f * world.weather.uy;
  }
  b.xcor = xcor;
  b.ycor = ycor;
  b.xloc = b.xloc + (b.vx + xcor) * c.dt / 1000;
  b.yloc = b.yloc + (b.vy + ycor) * c.dt / 1000;
}

// With the automatic rescan on, more than 1 km from the last full scan asks
// the view for a new one.
void request_rescan(Yacht& yacht) {
  Sight& s = yacht.sight;
  if (yacht.ctl.lltog != 1) return;
  double dx = yacht.boat.xloc - s.xoud, dy = yacht.boat.yloc - s.youd;
  if (dx * dx + dy * dy > 1) {
    yacht.ctl.ltog = 1;
    s.xoud = yacht.boat.xloc;
    s.youd = yacht.boat.yloc;
  }
}

// The visibility moves towards its target by the fraction (metres sailed
// in this step) / 2000.
void drift_visibility(Yacht& yacht, Rng& rng) {
  Sight& w = yacht.sight;
  if (yacht.ctl.vtog != 1) return;
  if (rng.next() < 2000) w.tvis = rng.next() / 6000.0 + 0.1;
  double dvis = (w.tvis - w.vis) * yacht.boat.vl * yacht.ctl.dt / 2000;
  w.vis = w.vis + dvis;
  if (w.vis < 0.1) w.vis = 0.1;
}

// The picture's swell and roll, from the own boat's heading, heel and shore
// distance; no motion depends on them.
void swell_and_roll(Sim& sim) {
  ViewState& v = sim.vw;
  const double rad = sim.k.rad;
  if (sim.ctl.stog == 1) {
    // The swell: a nine-step pitching cycle, strongest with the current
    // ahead or astern, none within 0.1 km of the shore.
    double alfa = (sim.weather.ua - 90 + sim.boat.skoers) / rad;
    double a = std::trunc(sim.k.dmax * (10 * sim.sight.smin - 1) / 10);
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

void move_yacht(const World& world, Yacht& yacht, Rng& rng) {
  const Motion& b = yacht.boat;
  const Ship& ship = yacht.ship;

  // Braking and going astern are weaker than driving ahead.
  const double acc = b.langs > 0 ? 10 * b.langs / ship.wt : 7 * b.langs / ship.wt;
  const double qacc = 20 * b.momh / ship.mt - 0.2 * b.omega;
  // One step changes the speed by at most about 1 m/s and the turn rate by
  // at most about 10 degrees/s. Kept: the turn rule's rate is the change of
  // the turn rate over the step as the speed rule left it (dt * qacc).
  limit_step(yacht.ctl.dt, acc, 1);
  limit_step(yacht.ctl.dt, yacht.ctl.dt * qacc, 10);

  integrate(world, yacht, rng, acc, qacc);
  drift_with_current(world, yacht);
  request_rescan(yacht);
  drift_visibility(yacht, rng);
}

void move_boat(Sim& sim, Rng& rng) {
  engine_sound_flags(sim);
  move_yacht(sim, sim, rng);
  end_pass(sim, sim.ctl.dt);
  swell_and_roll(sim);
}

void world_update(Sim& sim, Rng& rng) {
  begin_pass(sim, rng);
  engine_sound_flags(sim);
  sail(sim, sim, rng);
  end_pass(sim, sim.ctl.dt);
  swell_and_roll(sim);
}

}  // namespace vesko

#include "sim/autopilot.h"

#include <cmath>

namespace vesko {
namespace {

// The helmsman's habits, in degrees of rudder: per degree off the heading,
// per degree a second of turn (he eases the helm before the heading is
// reached, or the boat swings past it), and the most he gives. His memory
// of a standing error (the weather helm of the sails) grows by integral_gain
// a degree and a second, up to integral_limit.
constexpr double error_gain = 1.0;
constexpr double turn_gain = 4.0;
constexpr double rudder_limit = 30;
constexpr double integral_gain = 0.05;
constexpr double integral_limit = 20;
// Off the route, he heads back to it: this many degrees a nautical mile of
// cross-track error, at most cross_track_limit.
constexpr double cross_track_gain = 200;
constexpr double cross_track_limit = 30;

// The difference a - b of two compass directions, -180 .. 180.
double turn_from(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

double compass(double a) {
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360 : a;
}

void notify(Autopilot& a, Autopilot::Notice n) {
  a.notice = n;
  a.notice_passes = notice_pass_count;
}

void engage(Sim& sim, Autopilot::Mode mode) {
  Autopilot& a = sim.helm;
  a.mode = mode;
  a.used = true;
  // He takes the helm as it is held: the rudder of the moment stands for
  // what the boat needs to go straight.
  a.integral = sim.ctl.rud;
  if (a.integral > integral_limit) a.integral = integral_limit;
  if (a.integral < -integral_limit) a.integral = -integral_limit;
  a.notice = Autopilot::none;
  a.notice_passes = 0;
}

// One rudder key towards the rudder wanted: 5 degrees while that far off,
// else 1, as a person at the keys steers.
void move_rudder(Controls& c, double wanted) {
  const double off = wanted - c.rud;
  int step = 0;
  if (std::fabs(off) >= 5)
    step = off > 0 ? 5 : -5;
  else if (std::fabs(off) >= 1)
    step = off > 0 ? 1 : -1;
  int r = c.rud + step;
  c.rud = r < -80 ? -80 : (r > 80 ? 80 : r);
}

}  // namespace

bool toggle_route(Sim& sim) {
  Autopilot& a = sim.helm;
  if (a.mode == Autopilot::route) {
    a.mode = Autopilot::off;
    return true;
  }
  if (!a.route_known || !a.has_bearing) {
    notify(a, Autopilot::no_route);
    return false;
  }
  engage(sim, Autopilot::route);
  return true;
}

void toggle_heading(Sim& sim) {
  Autopilot& a = sim.helm;
  if (a.mode == Autopilot::heading) {
    a.mode = Autopilot::off;
    return;
  }
  engage(sim, Autopilot::heading);
  a.target = compass(sim.boat.skoers);
}

void hand_over(Sim& sim) { sim.helm.mode = Autopilot::off; }

void take_route(Sim& sim, const RouteFix& fix) {
  Autopilot& a = sim.helm;
  if (!a.route_known) {
    // A new route: nothing of an old one carries over.
    a.has_bearing = false;
    a.xte_nm = 0;
    a.range_nm = -1;
    a.arrival = false;
  }
  a.route_known = true;
  if (fix.has_bearing) {
    a.has_bearing = true;
    a.bearing = compass(fix.bearing);
    a.arrival = fix.arrival;
  }
  if (fix.has_xte) a.xte_nm = fix.xte_nm;
  if (fix.has_range) a.range_nm = fix.range_nm;
}

void route_lost(Sim& sim) {
  Autopilot& a = sim.helm;
  a.route_known = false;
  if (a.mode == Autopilot::route) {
    a.mode = Autopilot::off;
    notify(a, Autopilot::route_lost);
  }
}

void helm_pass(Sim& sim) {
  Autopilot& a = sim.helm;
  if (a.notice_passes > 0 && --a.notice_passes == 0) a.notice = Autopilot::none;
  if (a.mode == Autopilot::off) return;
  if (a.mode == Autopilot::route) {
    if (a.arrival || (a.range_nm >= 0 && a.range_nm < arrival_range_nm)) {
      // There: the course of the last leg is held, as a person would,
      // rather than circling the mark.
      a.mode = Autopilot::heading;
      a.target = compass(sim.boat.skoers);
      notify(a, Autopilot::arrived);
    } else {
      double back = cross_track_gain * a.xte_nm;
      if (back > cross_track_limit) back = cross_track_limit;
      if (back < -cross_track_limit) back = -cross_track_limit;
      a.target = compass(a.bearing + back);
    }
  }
  const Motion& b = sim.boat;
  const double error = turn_from(a.target, b.skoers);
  const double dt = sim.ctl.dt;
  a.integral += integral_gain * error * dt;
  if (a.integral > integral_limit) a.integral = integral_limit;
  if (a.integral < -integral_limit) a.integral = -integral_limit;
  double wanted = error_gain * error - turn_gain * b.omega + a.integral;
  if (wanted > rudder_limit) wanted = rudder_limit;
  if (wanted < -rudder_limit) wanted = -rudder_limit;
  // Sailing astern the rudder turns the boat the other way.
  if (b.vl < 0) wanted = -wanted;
  move_rudder(sim.ctl, wanted);
}

}  // namespace vesko

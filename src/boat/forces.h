#pragma once
// The force model of one pass: gust, both sails, rudder and engine, hull
// resistance, heel.

#include "pc/rng.h"
#include "state/sim.h"

namespace vesko {

// Computes the forces of this pass on the yacht into yacht.boat (langs,
// dwars, momh, momv, helling, roer, the sail angles, zkoers, inval), in the
// world's wind of this pass and its gust (weather.gust).
void calc1(const World& world, Yacht& yacht);

// The same with the gust r (0 .. 32767) given: drawn from rng, or as is.
void calc1(Sim& sim, Rng& rng);
void calc1(Sim& sim, int r);

// The same with the rudder held at roer degrees instead of the keys' whole
// degrees in ctl.rud: for finding the angle that balances a yaw moment
// exactly. calc1(sim, r) is calc1_with_rudder(sim, sim, r, sim.ctl.rud).
void calc1_with_rudder(const World& world, Yacht& yacht, int r, double roer);

// The wind pressure of this pass, q = w^2 / 16 with w = (r mod 5) + wind - 2.
double wind_pressure(double wind, int r);

// The wind's direction relative to the heading, brought into -180 .. 180 by
// one correction each way; positive from starboard.
double relative_wind(double wkoers, double skoers);

// The angle a sail takes with the sheet limit m, given the relative wind r
// and its angle a of the previous pass (only the side of which matters).
double sail_angle(double a, double m, double r);

// One sail worked out: its new angle, direction, incidence, normal force,
// drag and the forward and lateral components.
struct SailForce {
  double r, a, z, i, N, D, L, T;
};
SailForce sail_force(double a_before, double m, double area, double set, double q,
                     double wkoers, double skoers, double rad);

}  // namespace vesko

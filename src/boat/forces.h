#pragma once
// The force model of one pass: gust, both sails, rudder and engine, hull
// resistance, heel.

#include "platform/rng.h"
#include "state/sim.h"

namespace vesko {

// Computes the forces of this pass into sim.boat (langs, dwars, momh, momv,
// helling, roer, the sail angles, zkoers, inval). Draws one random number.
void calc1(Sim& sim, Rng& rng);

// The wind pressure of this pass, q = w^2 / 16 with w = (r mod 5) + wind - 2.
double wind_pressure(double wind, int r);

}  // namespace vesko

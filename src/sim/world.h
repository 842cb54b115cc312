#pragma once
// The simulation of one pass: the wind's disturbance, the force model, the
// boat's motion, the current and the clocks, and running aground. It needs
// nothing from outside the state and the random generator: no screen, no
// host. The engine tone's flags it sets (EngineSound) are for the caller to
// act on.

#include "pc/rng.h"
#include "state/sim.h"

namespace vesko {

// One simulated step of dt seconds (everything between the key command and
// the outside view).
void world_update(Sim& sim, Rng& rng);
// The part of the step after the force model, in this order: engine-sound
// flags, step limits, integration, current, rescan request, visibility
// drift, clocks, swell and roll. Reads the forces calc1 left in sim.boat;
// its random draws are the heading wander's, then the visibility's.
void move_boat(Sim& sim, Rng& rng);

// Running aground (--grounding), a step of its own after move_boat: when
// the step from (x0, y0) km crosses a scenery line of height > 0 the boat
// stops just short of the first such line, with speed and turn rate 0, and
// sim.drv.aground is set; a step that takes the boat away from that line
// without crossing another clears it.
void run_aground(Sim& sim, double x0, double y0);
// Where along the step (x0, y0) -> (x1, y1) km it first crosses such a line,
// as a fraction 0 < t <= 1, and which line (when line is given); above 1
// when it crosses none.
double first_crossing(const Scenery& world, double x0, double y0, double x1, double y1, int* line = nullptr);
}  // namespace vesko

#pragma once
// The simulation of one pass: the wind's disturbance, the force model, the
// boat's motion, the current and the clocks, and running aground. It needs
// nothing from outside the state and the random generator: no screen, no
// host. The engine tone's flags it sets (EngineSound) are for the caller to
// act on.

#include "pc/rng.h"
#include "state/sim.h"

namespace vesko {

// A pass is a world part, the boat part of every yacht in that world, and a
// world part after them. Each yacht draws from the generator it is given,
// in this order: the world's two draws (the wind's disturbance, the gust),
// then the boat's own (the heading wander, the visibility target).

// The world part before the boats: the pass counted, the wind direction of
// this pass disturbed (the undisturbed one kept in weather.wres, for the
// caller to put back when the pass is over) and its gust drawn.
void begin_pass(World& world, Rng& rng);
// The boat part of a pass: the force model in this pass's wind, then
// move_yacht, then running aground when the run's rules say so.
void sail(const World& world, Yacht& yacht, Rng& rng);
// The part of the boat's step after the force model, in this order: step
// limits, integration, current, rescan request, visibility drift. Reads the
// forces calc1 left in yacht.boat; its random draws are the heading
// wander's, then the visibility's.
void move_yacht(const World& world, Yacht& yacht, Rng& rng);
// The world part after the boats: the clocks advance by the pass's step of
// dt seconds.
void end_pass(World& world, int dt);

// One simulated step of dt seconds of the own yacht (everything between the
// key command and the outside view): begin_pass, the engine-sound flags,
// sail, end_pass, and the swell and roll of the picture.
void world_update(Sim& sim, Rng& rng);
// The step after the force model: the engine-sound flags, move_yacht, the
// clocks, the swell and roll.
void move_boat(Sim& sim, Rng& rng);

// Running aground (--grounding), a step of its own after move_yacht: when
// the step from (x0, y0) km crosses a scenery line of height > 0 the boat
// stops just short of the first such line, with speed and turn rate 0, and
// boat.aground is set; a step that takes the boat away from that line
// without crossing another clears it.
void run_aground(const Scenery& world, Motion& boat, double x0, double y0);
// Where along the step (x0, y0) -> (x1, y1) km it first crosses such a line,
// as a fraction 0 < t <= 1, and which line (when line is given); above 1
// when it crosses none.
double first_crossing(const Scenery& world, double x0, double y0, double x1, double y1, int* line = nullptr);
}  // namespace vesko

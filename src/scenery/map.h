#pragma once
// The map view: a plan of the scenery in the view window, with zoom, pan,
// overview, back to the boat, and moving the boat to the centre.

#include "platform/host.h"
#include "platform/screen.h"
#include "state/sim.h"

namespace vesko {

// Draws one map picture of the current map window (lines, point objects,
// boat) into window 1 of the active page, in the current colour.
void draw_map(const Sim& sim, Screen& screen);

// Holds control until the user leaves the map (space or "."); every key
// redraws. Returns with viewport 0 selected.
void mapper(Sim& sim, Screen& screen, Host& host);

}  // namespace vesko

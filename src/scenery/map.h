#pragma once
// The map view: a plan of the scenery in the view window, with zoom, pan,
// overview, back to the boat, and moving the boat to the centre.

#include "pc/host.h"
#include "pc/screen.h"
#include "state/sim.h"

namespace vesko {

// Draws one map picture of the current map window (lines, point objects,
// boat) into window 1 of the active page, in the current colour. Needs no
// host, so the scenery tool draws whole sceneries with it too. Returns with
// viewport 0 selected.
void draw_map(const Sim& sim, Screen& screen);

// Holds control until the user leaves the map (space or "."); every key
// redraws. Returns with viewport 0 selected.
void mapper(Sim& sim, Screen& screen, Host& host);

// What one map key does to the map window and the boat; true when the key
// leaves the map. wx, xm and ym saturate at the int range instead of
// wrapping however far the user pans.
bool map_key(Sim& sim, int key);

// A segment's two ends as offsets from the map centre, in scenery units.
// 64-bit, so no map centre and no scenery point can make them wrap.
struct MapSegment {
  long long dx1, dy1, dx2, dy2;
};

// Cuts a segment to the map window of half-width wx and half-height wy
// (borders included) by the map's integer steps. False when nothing of it is
// drawn: neither end inside (even when it crosses the window), or what is
// left lies on or beyond one border.
bool cut_segment(MapSegment& s, int wx, int wy);

struct MapPixel {
  int x, y;
};

// Screen pixel of an offset inside the window of half-width wx: dx -wx .. wx
// fills x 20 .. 620, dy -wx/2 .. wx/2 fills y 227 .. 11.
MapPixel map_pixel(long long dx, long long dy, int wx);

}  // namespace vesko

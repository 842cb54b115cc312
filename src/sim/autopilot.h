#pragma once
// The autopilot's helmsman: he steers by the compass and the plotter's
// route as a person at the keys would, one rudder key a pass (5 degrees or
// 1), so a voyage under the autopilot is one a person could have sailed.
// What the plotter says comes checked from the chart side as a RouteFix;
// nothing here reads a socket.

#include "state/sim.h"

namespace vesko {

// What one route sentence (APB, RMB or XTE) says; a field it leaves out is
// not known from it.
struct RouteFix {
  bool has_bearing = false;
  double bearing = 0;  // to the destination from the boat, compass degrees
  bool has_xte = false;
  double xte_nm = 0;   // > 0: the route lies to starboard (steer right)
  bool has_range = false;
  double range_nm = 0;
  bool arrival = false;  // the arrival circle is entered
};

// Nearer than this to the destination the route counts as sailed.
constexpr double arrival_range_nm = 0.05;
// The passes a notice stays in the view.
constexpr int notice_pass_count = 10;

// Key A: on the plotter's route when one is known (false, with a notice,
// when none is); off again when already on it.
bool toggle_route(Sim& sim);
// Key H: hold the present heading; off again when already holding one.
void toggle_heading(Sim& sim);
// A rudder key: the hand on the helm takes over.
void hand_over(Sim& sim);

// A route sentence came from the plotter.
void take_route(Sim& sim, const RouteFix& fix);
// No route sentence for too long: the route is gone, and so is the
// autopilot on it (with a notice).
void route_lost(Sim& sim);

// Once a pass that runs the world update, before it: the notice counts
// down, and when engaged the helmsman moves the rudder.
void helm_pass(Sim& sim);

}  // namespace vesko

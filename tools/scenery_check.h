#pragma once
// What a scenery author needs to hear about a scenery the program can load:
// lines that never show, degenerate and duplicate lines, unused points,
// crossings, lines too long for the view's candidate test, and points beyond
// what the view's 16-bit arithmetic holds.

#include <string>
#include <utility>
#include <vector>

#include "scenery/scenery_text.h"

namespace vesko::scenery_tool {

struct Finding {
  int source = 0;  // text line of the record concerned, 0 when not known
  std::string message;
  bool crossing = false;
};

// A pair of walls (ordinary or bare lines) that cross or touch somewhere
// other than at a shared end, with one point where they meet (scenery units).
struct Crossing {
  int a, b;
  double x, y;
};

// All crossings among the walls of world, each pair once, a < b, sorted.
// Lines of zero length take no part.
std::vector<Crossing> find_crossings(const Scenery& world);

// The warnings for s, in line order. The longest line that the candidate
// test still shows from its middle at the default visibility is 4 km.
std::vector<Finding> check_scenery(const TextScenery& s, double long_line_km = 4.0);

}  // namespace vesko::scenery_tool

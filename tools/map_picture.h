#pragma once
// A picture of a whole scenery as the map view draws it (ordinary lines,
// point objects as 3 x 3 marks; bare lines and hidden objects left off), in
// square pixels and at any width, with a 10 km grid, the beacons, and
// optionally a start position, a race course and the tracks of runs.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scenery/scenery.h"
#include "sim/course.h"

namespace vesko::scenery_tool {

struct MapOptions {
  int width = 1280;  // pixels; the height follows the scenery's shape
  bool start = false;
  double start_x = 0, start_y = 0;                 // km
  // Tracks of runs, km, each in a colour of its own: the first in light
  // magenta, then track_colours in turn.
  std::vector<std::vector<std::pair<double, double>>> tracks;
  // Frame the picture on the tracks (and the course, when drawn) with a
  // margin instead of the whole scenery; what lies outside is cut off at the
  // picture's edge.
  bool fit_track = false;
  // A course: its start and finish lines in white, the legs between them
  // dotted, every mark numbered in red (left to port) or green (to
  // starboard) with its rounding line, the side a boat goes round it.
  const Course* course = nullptr;
};

// The tracks' colours, in the order the tracks come: none of the marks'
// red and green, the beacons' yellow or the lines' white.
inline constexpr int track_colours[] = {13, 11, 9, 7, 5, 6, 4, 2};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour numbers of the 16-colour palette
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture draw_scenery_map(const Scenery& world, const MapOptions& options);

}  // namespace vesko::scenery_tool

#pragma once
// A picture of a whole scenery as the map view draws it (ordinary lines,
// point objects as 3 x 3 marks; bare lines and hidden objects left off), in
// square pixels and at any width, with a 10 km grid, the beacons, and
// optionally a start position and the track of a run.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scenery/scenery.h"

namespace vesko::scenery_tool {

struct MapOptions {
  int width = 1280;  // pixels; the height follows the scenery's shape
  bool start = false;
  double start_x = 0, start_y = 0;                 // km
  std::vector<std::pair<double, double>> track;    // km
  // Frame the picture on the track (with a margin) instead of the whole
  // scenery; what lies outside is cut off at the picture's edge.
  bool fit_track = false;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour numbers of the 16-colour palette
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture draw_scenery_map(const Scenery& world, const MapOptions& options);

}  // namespace vesko::scenery_tool

#pragma once
// Where a voyage in a new scenery starts. Without a wish: the point of open
// water farthest from every shore within the middle of the region (its
// middle half each way), preferring water that the coast encloses, so that a
// region holding a fjord, a harbour or a lake between islands starts there
// and not on the open sea outside the coast. Farther than clear_enough_km
// counts as no farther, so that a wide lake starts with its shore in sight,
// nearest the region's centre. With a wish: that point, or the nearest one
// clear of the shore.

#include <functional>
#include <string>
#include <vector>

#include "state/sim.h"

namespace vesko::scenery_tool {

// Which of a grid of nx by ny positions lie on open water: the positions are
// (x0 + i * step, y0 + j * step) km, listed row by row from the south (j),
// each row from the west (i). False with a reason when it cannot tell.
using WaterGrid =
    std::function<bool(double x0, double y0, double step, int nx, int ny, std::vector<char>& wet, std::string& error)>;

// The least distance from the shore of any start, km, and the most that
// counts: the visibility a voyage starts with.
constexpr double least_clearance_km = 0.15;
constexpr double clear_enough_km = 2;

// A start of the automatic rule prefers water enclosed by the coast: water
// from which rays in at least enclosed_rays of ray_count directions meet a
// wall before they leave the region.
constexpr int ray_count = 16;
constexpr int enclosed_rays = 12;

struct Start {
  double x = 0, y = 0;  // km, to the scenery unit of 10 m
  double shore_km = 0;  // to the nearest wall
  bool enclosed = false;
};

// The automatic start in the region (0 .. width_km, 0 .. height_km). False
// when no open water of the region lies least_clearance_km from the shore.
bool choose_start(const Scenery& world, double width_km, double height_km, const WaterGrid& wet, Start& start,
                  std::string& error);

// The wished position (to the scenery unit) when it lies clear of the shore,
// else the nearest position on open water within 2 km that does. Whether the
// wish itself is on open water its caller asks, for a message of its own.
bool start_near(const Scenery& world, double width_km, double height_km, double wish_x, double wish_y,
                const WaterGrid& wet, Start& start, std::string& error);

// The distance in km from (x_km, y_km) to the nearest scenery line (any but
// a point object, whatever its height).
double nearest_wall_km(const Scenery& world, double x_km, double y_km);

// How many of ray_count rays from (x_km, y_km) meet a line before they leave
// the box (0 .. width_km, 0 .. height_km).
int rays_meeting_walls(const Scenery& world, double x_km, double y_km, double width_km, double height_km);

}  // namespace vesko::scenery_tool

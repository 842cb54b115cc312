#pragma once
// The heights of a made scenery's coast: by the kind of coast where nothing
// better is known, or from elevation data, as a sailor sees the shore from
// the water.

#include <cstddef>
#include <functional>
#include <vector>

#include "coast_import.h"

namespace vesko::scenery_tool {

// Default heights of a coast by its kind, in metres, where no zones file or
// relief gives them: a mainland coast is a dune or dike row seen from the
// water, an island lower, a lake shore a low bank.
constexpr int mainland_height = 15;
constexpr int island_height = 10;
constexpr int lake_shore_height = 5;

// One coast chain of an imported scenery: its points in order along the
// shore, whether it closes on itself (its last point is then its first),
// and the GSHHG level of its shore (1 the sea's, 2 a lake's, 3 an island's
// in a lake, 4 a pond's).
struct CoastChain {
  std::vector<int> points;
  bool ring = false;
  int level = 1;
};

// The chains of s as the import noted them above each chain's first line;
// each chain's level is that of the input piece nearest to its first point.
std::vector<CoastChain> coast_chains(const TextScenery& s, std::size_t coast_points,
                                     const std::vector<std::vector<LonLat>>& pieces, const std::vector<int>& levels);

// Every coast point gets the default height of its chain's kind.
void heights_by_kind(Scenery& world, const std::vector<CoastChain>& chains);

// Ground heights in metres at positions; NaN where none is known.
using Ground = std::function<std::vector<double>(const std::vector<LatLon>&)>;

// How far inland the ground counts for a shore's height: what rises within
// it stands over the water as seen from a boat off the shore; a mountain
// farther back is a skyline the view has no place for.
constexpr double relief_reach_m = 300;

struct ReliefReport {
  int points = 0;   // coast points given a height from the relief
  int without = 0;  // coast points the relief does not cover (their height by kind stays)
  int highest = 0;  // m
};

// Gives each coast point the height of the highest ground within
// relief_reach_m inland of it, above the water beside it: the sea is at 0 m,
// a lake at the level the relief shows on its side of the shore. The land
// lies left of each chain, as GSHHG draws every shore (islands anticlockwise,
// lakes clockwise). Inland is a fan of rays from the point; a ray counts the
// ground from where it first rises above the water (within 60 m) to where it
// comes down to water again, so that a strait does not lend a shore the
// heights of the far side. At least 1 m, so that every wall stands; points
// beyond the relief keep the heights they had. Lights, objects and dams are
// not coast points and keep theirs.
void heights_from_relief(TextScenery& s, const std::vector<CoastChain>& chains, const Ground& ground,
                         ReliefReport& report);

}  // namespace vesko::scenery_tool

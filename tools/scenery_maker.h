#pragma once
// A scenery of any region in one step: the coast from Debian's gmt (GSHHG),
// an origin and reference latitude chosen from the region, the import to a
// point budget, heights by the kind of coast, a check, and a start on open
// water. Nothing is written unless everything succeeded.

#include <string>
#include <vector>

#include "coast_import.h"
#include "scenery/georef.h"

namespace vesko::scenery_tool {

// Default heights of a coast by its kind, in metres, where no zones file
// gives them: a mainland coast is a dune or dike row seen from the water,
// an island lower, a lake shore a low bank.
constexpr int mainland_height = 15;
constexpr int island_height = 10;
constexpr int lake_shore_height = 5;

struct Region {
  double west = 0, east = 0, south = 0, north = 0;
};

// The projection of a new scenery: origin at the region's south-west corner,
// so that every position is positive, and the reference latitude at its
// middle, where east-west distances are true. False with the reason when the
// region is not a region or does not fit the scenery's 16-bit units of 10 m
// (327.67 km each way from the origin).
bool reference_for(const Region& r, GeoReference& g, std::string& error);

struct MakeOptions {
  std::string out;   // path of the binary scenery; the text form, sidecar and map go beside it
  std::string name;  // the scenery's name in its text form
  Region region;
  bool start_given = false;
  LatLon start;
  bool lakes = false;
  std::string zones_file, features_file;
  int points = max_points;  // most points of the scenery in all
  std::string gmt = "gmt";  // the program, found on PATH unless a path is given
};

struct MakeResult {
  GeoReference geo;
  char resolution = 'f';      // gmt's -D resolution that was used
  int start_x = 0, start_y = 0;  // km, whole
  double shore_km = 0;        // from the start to the nearest wall
  int npunt = 0, nlyn = 0, beacons = 0;
  std::vector<std::string> warnings;  // the check's findings
  std::vector<std::string> files;     // written, in order
};

// The whole of `vesko-scenery make`. On failure false with one line, and no
// file written.
bool make_scenery(const MakeOptions& o, MakeResult& result, std::string& error);

// The distance in km from (x_km, y_km) to the nearest scenery line (any but
// a point object, whatever its height).
double nearest_wall_km(const Scenery& world, double x_km, double y_km);

}  // namespace vesko::scenery_tool

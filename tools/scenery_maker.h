#pragma once
// A scenery of any region in one step: the coast from Debian's gmt (GSHHG),
// an origin and reference latitude chosen from the region, the import to a
// point budget, heights by the kind of coast or from elevation data, a check,
// and a start on open water, stored with the scenery. Nothing is written
// unless everything succeeded.

#include <string>
#include <vector>

#include "coast_heights.h"
#include "coast_import.h"
#include "scenery/georef.h"

namespace vesko::scenery_tool {

// A region in degrees; east may pass 180 for a region across the date line.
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
  std::vector<std::string> relief_files;  // elevation rasters, as one mosaic
  int points = max_points;  // most points of the scenery in all
  double tolerance_m = 0;   // stop simplifying once every point lies this close
  double min_island_m = 0;  // islands smaller across than this are left out
  std::string gmt = "gmt";  // the program, found on PATH unless a path is given
};

enum class Heights { by_kind, zones, relief };

struct MakeResult {
  GeoReference geo;
  char resolution = 'f';  // gmt's -D resolution that was used
  int coast_points = 0, dropped_islands = 0;
  double largest_deviation_m = 0;
  Heights heights = Heights::by_kind;
  ReliefReport relief;
  std::vector<std::string> relief_notes;  // files that do not reach the region
  double start_x = 0, start_y = 0;        // km, to the scenery unit
  double shore_km = 0;                    // from the start to the nearest wall
  double start_moved_km = 0;              // from the wished start, to clear the shore
  bool start_enclosed = false;            // in water the coast encloses
  int npunt = 0, nlyn = 0, beacons = 0;
  std::vector<std::string> warnings;  // the check's findings
  std::vector<std::string> files;     // written, in order
};

// The whole of `vesko-scenery make`. On failure false with one line, and no
// file written.
bool make_scenery(const MakeOptions& o, MakeResult& result, std::string& error);

}  // namespace vesko::scenery_tool

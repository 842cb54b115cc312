#pragma once
// Turning real coastlines into a scenery: polylines in longitude and latitude
// (as `gmt coast -W -M` prints them from the GSHHG shorelines) are joined
// where GSHHG cut them at its tile borders, cleared of the stretches that run
// along the region's border, projected, simplified to a point budget, rounded
// to scenery units and checked for crossings; heights come from zones, and
// works (dams) and lighthouses are added on top.

#include <string>
#include <string_view>
#include <vector>

#include "scenery_check.h"
#include "scenery/scenery_text.h"

namespace vesko::scenery_tool {

struct LonLat {
  double lon, lat;
};

struct ImportOptions {
  std::string name;
  double west = 0, east = 0, south = 0, north = 0;  // the region gmt was asked for
  GeoReference geo;                                  // projection and origin
  int points = max_points;    // most coast points to keep
  double tolerance_m = 0;     // stop earlier once every point lies this close
  double max_line_km = 2.0;   // no coast line longer than this
  double min_island_m = 0;    // closed rings smaller than this across are dropped
  // Where the voyage starts (the region's middle when not known): of two
  // islands alike in size, the one farther from it is dropped first.
  bool focus_given = false;
  LonLat focus{0, 0};
};

// Heights by zone: later zones paint over earlier ones.
struct Zone {
  std::vector<LonLat> polygon;  // a box is stored as its four corners
  int height = 0;
  std::string name;
};
struct Zones {
  int default_height = 5;
  std::vector<Zone> zones;
  int height_at(LonLat p) const;
};

// What GSHHG lacks: dams joining two coast points through waypoints, point
// objects, and lighthouses (a point object plus a beacon).
struct Feature {
  enum Kind { dam, object, light } kind;
  std::string name;
  std::vector<LonLat> path;  // dam: two or more positions; otherwise one
  double height = 0;         // m (rounded to whole metres in the scenery)
  int range_km = 0;          // light
  int slot = 0;              // light: beacon slot 1 .. 9
  bool hidden = false;       // object: off the map
  std::string file;          // the features file it was read from
  int source = 0;            // its line there
};

// The longitude lon moved by whole turns to lie within 180 degrees of
// centre, so that a region across 180 degrees has one run of longitudes.
double unwrapped(double lon, double centre);

// The largest coast (gmt's full resolution over a whole scenery is some
// tens of MB) and zones or features file read; a larger one is refused.
inline constexpr std::size_t max_coast_bytes = std::size_t{256} << 20;
inline constexpr std::size_t max_table_bytes = std::size_t{1} << 20;

// Readers; false with "file:line: problem".
bool read_coast(std::string_view text, const std::string& file, std::vector<std::vector<LonLat>>& pieces,
                std::string& error);
bool read_zones(std::string_view text, const std::string& file, Zones& zones, std::string& error);
bool read_features(std::string_view text, const std::string& file, std::vector<Feature>& features,
                   std::string& error);

// What the import did, for its report and for tests.
struct ImportReport {
  int input_points = 0, input_pieces = 0;
  int joins = 0;                 // piece ends joined to another piece
  int border_segments = 0;       // segments removed along the region's border
  int chains = 0, rings = 0;     // after joining and removal
  int dropped_small = 0;         // rings under min_island_m
  int dropped_to_fit = 0;        // the smallest islands, left out to fit the budget
  int coast_points = 0;          // kept
  double largest_deviation_m = 0;  // of the kept coast from the original
  int crossings_mended = 0;      // spans split to undo a crossing
  std::vector<Crossing> crossings;  // left after everything (should be none)
  std::vector<std::string> notes;   // one line per feature
};

// The whole import. On failure false with a one-line error; a scenery with
// crossings left is still produced (the report lists them).
bool import_coast(const std::vector<std::vector<LonLat>>& pieces, const ImportOptions& options,
                  const Zones& zones, const std::vector<Feature>& features, TextScenery& out,
                  ImportReport& report, std::string& error);

}  // namespace vesko::scenery_tool

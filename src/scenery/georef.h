#pragma once
// Where a scenery lies on the earth. The scenery's own geometry is flat: a
// plate carree scaled at one reference latitude, so that distances are true
// north-south everywhere and east-west at the reference latitude:
//
//   x_km = (lon - lon0) * cos(lat_ref) * km_per_degree
//   y_km = (lat - lat0) * km_per_degree
//
// (the scenery file holds units of 10 m, 100 to the km). The binary scenery
// has no room for this, so it travels beside it in a small text file NAME.geo
// holding the same two records as the text form's header:
//
//   # any comment
//   reference-latitude DEG
//   origin LON LAT
//   start X Y          optional: where a voyage in it starts when none is
//                      given, km from the origin

#include <string>
#include <string_view>

namespace vesko {

struct GeoReference {
  bool present = false;
  double lat_ref = 0, lon0 = 0, lat0 = 0;
  // The scenery's own start, km (its start record).
  bool has_start = false;
  double start_x = 0, start_y = 0;
};

// How far from the origin a start may lie, km: far outside any scenery
// (whose coordinates reach 327.67 km), and inside the integers for every
// later conversion to scenery units. The command line bounds starts alike.
constexpr double start_limit_km = 100000;

// Reads the fields of a start record (X Y in km); false with a reason.
bool read_start(std::string_view x, std::string_view y, double& start_x, double& start_y, std::string& problem);

// A start as the scenery lists write it: "158.7 214.51".
std::string format_start(double x_km, double y_km);

// Kilometres per degree of latitude (and of longitude at the equator) on the
// sphere the projection uses.
constexpr double km_per_degree = 111.32;

struct LatLon {
  double lat = 0, lon = 0;
};

// Kilometres per degree of longitude at the reference latitude: the one
// scale of the projection east-west (the scenery maker projects with it too).
double east_km_per_degree(const GeoReference& g);

// The inverse projection: the latitude and longitude of scenery point
// (x_km, y_km), the longitude in -180 .. 180. g must be present.
LatLon to_latlon(const GeoReference& g, double x_km, double y_km);
// The forward projection, in km; the longitude counts the short way round
// from the origin's, so that a scenery across 180 degrees takes both signs.
void to_km(const GeoReference& g, LatLon p, double& x_km, double& y_km);

// The sidecar of the scenery at scenery_path: scenery_path + ".geo".
std::string georef_path(const std::string& scenery_path);

// Reads the sidecar of the scenery at scenery_path. A missing sidecar is no
// error (g.present = false, returns true); a damaged or unreadable one is:
// false with one line "file:line: problem" in error, and g left as it was.
bool read_georef(const std::string& scenery_path, GeoReference& g, std::string& error);

// Reads the text of a sidecar: both records once each, comments and blank
// lines anywhere. On failure false with "line N: problem" in error.
bool parse_georef(std::string_view text, GeoReference& g, std::string& error);

// The text of the sidecar for g (present), with a comment naming the scenery.
// The degrees are written in the shortest form that reads back the same.
std::string format_georef(const GeoReference& g, const std::string& scenery_name);

}  // namespace vesko

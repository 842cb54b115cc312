#include "scenery/georef.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "util/files.h"
#include "util/number_text.h"
#include "scenery/text_reader.h"

namespace vesko {
namespace {

constexpr double pi = 3.14159265358979323846;

// A scenery across 180 degrees runs on past it, but every longitude it gives
// out lies in -180 .. 180, and every one it takes counts the short way round
// from its origin.
double within_half_turn(double degrees) { return degrees - 360 * std::floor((degrees + 180) / 360); }

std::string shortest(double v) {
  char buf[40];
  auto [end, ec] = shortest_to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// The parse, with each problem prefixed by where (for a file "file:N: ",
// for bare text "line N: ").
bool parse_named(std::string_view text, const std::string& file, GeoReference& g, std::string& error) {
  GeoReference fresh;
  bool seen_ref = false, seen_origin = false;
  int number = 0;
  std::string problem;
  auto fail = [&](const std::string& problem) {
    error = file.empty() ? "line " + std::to_string(number) + ": " + problem : at_line(file, number, problem);
    return false;
  };
  bool ok = each_line(text, [&](std::string_view line, int n) {
    number = n;
    auto f = split_fields(line);
    if (f.empty()) return true;
    if (f[0] == "reference-latitude") {
      double v;
      if (f.size() != 2 || !read_number(f[1], v) || v <= -90 || v >= 90)
        return fail("reference-latitude takes one latitude in degrees, -90 .. 90");
      if (seen_ref) return fail("second reference-latitude record");
      seen_ref = true;
      fresh.lat_ref = v;
      return true;
    }
    if (f[0] == "origin") {
      double lon, lat;
      if (f.size() != 3 || !read_number(f[1], lon) || !read_number(f[2], lat) || lat < -90 || lat > 90 ||
          lon < -360 || lon > 360)
        return fail("origin takes a longitude and a latitude in degrees");
      if (seen_origin) return fail("second origin record");
      seen_origin = true;
      fresh.lon0 = lon;
      fresh.lat0 = lat;
      return true;
    }
    if (f[0] == "start") {
      if (f.size() != 3 || !read_start(f[1], f[2], fresh.start_x, fresh.start_y, problem))
        return fail(f.size() != 3 ? "start takes x and y in km" : problem);
      if (fresh.has_start) return fail("second start record");
      fresh.has_start = true;
      return true;
    }
    // The record is not named: a sidecar's content stays out of messages.
    return fail("unknown record");
  });
  if (!ok) return false;
  if (!seen_ref || !seen_origin)
    return fail(std::string("no ") + (seen_ref ? "origin" : "reference-latitude") + " record");
  fresh.present = true;
  g = fresh;
  return true;
}

}  // namespace

double east_km_per_degree(const GeoReference& g) { return std::cos(g.lat_ref * pi / 180) * km_per_degree; }

LatLon to_latlon(const GeoReference& g, double x_km, double y_km) {
  return {g.lat0 + y_km / km_per_degree, within_half_turn(g.lon0 + x_km / east_km_per_degree(g))};
}

void to_km(const GeoReference& g, LatLon p, double& x_km, double& y_km) {
  x_km = within_half_turn(p.lon - g.lon0) * east_km_per_degree(g);
  y_km = (p.lat - g.lat0) * km_per_degree;
}

std::string georef_path(const std::string& scenery_path) { return scenery_path + ".geo"; }

bool read_georef(const std::string& scenery_path, GeoReference& g, std::string& error) {
  std::string path = georef_path(scenery_path);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    g = GeoReference{};
    return true;
  }
  std::string text;
  if (!read_small_file(path, text, error, 64 * 1024, "a scenery's .geo")) return false;
  return parse_named(text, path, g, error);
}

bool parse_georef(std::string_view text, GeoReference& g, std::string& error) {
  return parse_named(text, "", g, error);
}

std::string format_georef(const GeoReference& g, const std::string& scenery_name) {
  std::string out = "# " + (scenery_name.empty() ? std::string("this scenery") : scenery_name) +
                    ": where it lies on the earth; the origin is scenery point (0, 0)\n";
  out += "reference-latitude " + shortest(g.lat_ref) + "\n";
  out += "origin " + shortest(g.lon0) + " " + shortest(g.lat0) + "\n";
  if (g.has_start) out += "start " + format_start(g.start_x, g.start_y) + "\n";
  return out;
}

bool read_start(std::string_view x, std::string_view y, double& start_x, double& start_y, std::string& problem) {
  double vx, vy;
  if (!read_number(x, vx) || !read_number(y, vy) || std::fabs(vx) > start_limit_km ||
      std::fabs(vy) > start_limit_km) {
    problem = "start takes x and y in km, each within " + std::to_string(static_cast<long>(start_limit_km));
    return false;
  }
  start_x = vx;
  start_y = vy;
  return true;
}

std::string format_start(double x_km, double y_km) { return shortest(x_km) + " " + shortest(y_km); }

}  // namespace vesko

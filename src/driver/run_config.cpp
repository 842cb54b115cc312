#include <cmath>
#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "scenery/georef.h"

namespace vesko {

namespace {

// Degrees and decimal minutes, with the Dutch letters of the quarters.
std::string degrees_minutes(double v, char positive, char negative) {
  const char quarter = v < 0 ? negative : positive;
  v = std::fabs(v);
  int degrees = static_cast<int>(v);
  double minutes = (v - degrees) * 60;
  if (minutes >= 59.995) {
    ++degrees;
    minutes = 0;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d %06.3f' %c", degrees, minutes, quarter);
  std::string out = buf;
  for (char& ch : out)
    if (ch == '.') ch = ',';
  return out;
}

}  // namespace

RunConfig run_config(const CommandLine& cl, const GeoReference& geo) {
  RunConfig config;
  config.seed = cl.seed;
  config.seed_given = cl.seed_given;
  config.show_title = !cl.no_title;
  config.start_x = cl.start_x;
  config.start_y = cl.start_y;
  config.grounding = cl.grounding;
  if (geo.present)
    config.latlon = [geo](double x_km, double y_km, LatLonText& out) {
      const LatLon p = to_latlon(geo, x_km, y_km);
      out.latitude = degrees_minutes(p.lat, 'N', 'Z');
      out.longitude = degrees_minutes(p.lon, 'O', 'W');
      return true;
    };
  return config;
}

}  // namespace vesko

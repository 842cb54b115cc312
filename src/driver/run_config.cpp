/*
 * Turns the parsed command line and the scenery's geographic reference into the settings of the
 * loop and of the NMEA link. run_config makes the base, to which the caller adds the race and the
 * result of run_utc. connect_nmea comes after that, since it reads the start time from the config.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "chart/nmea_link.h"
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
  // Carries into the next degree, so that 51.999995 gives 52 00,000' and not 51 60,000'.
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

std::optional<std::int64_t> run_utc(const CommandLine& cl, Host& host) {
  // An NMEA input alone sets no start time; an output or --utc does.
  if (!cl.utc_given && cl.nmea.empty()) return std::nullopt;
  return cl.utc_given ? cl.utc : cl.headless ? headless_start_utc : host.calendar_seconds();
}

NmeaLinkOptions nmea_options(const CommandLine& cl, const GeoReference& geo) {
  NmeaLinkOptions o;
  std::string problem;
  for (const std::string& url : cl.nmea) parse_nmea_url(url, o.outputs.emplace_back(), problem);
  if (!cl.nmea_in.empty()) o.has_input = parse_nmea_url(cl.nmea_in, o.input, problem);
  o.mode = cl.nmea_real ? NmeaMode::real : NmeaMode::simulated;
  o.geo = geo;
  return o;
}

void connect_nmea(NmeaLink& link, RunConfig& config) {
  if (config.utc) link.set_start_utc(*config.utc);
  // Both hooks hold the link by reference, so it must outlive every pass run with this config.
  config.after_pass = [&link](const Sim& s) { link.after_pass(s); };
  config.before_command = [&link](Sim& s) { link.before_command(s); };
}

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

#include "chart/nmea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/number_text.h"
#include "util/utc.h"

namespace vesko {
namespace {

constexpr double knots_per_ms = 3600.0 / 1852.0;
constexpr double kmh_per_ms = 3.6;
constexpr double deg = 180 / 3.14159265358979323846;

// Into 0 .. 360, as a plotter wants a direction, from any angle.
double compass(double a) {
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360 : a;
}

// The compass direction a wind with velocity (east, north) comes from.
double wind_from(double east, double north) {
  return east == 0 && north == 0 ? 0 : compass(std::atan2(-east, -north) * deg);
}

// An angle with one decimal, never "360.0" (359.96 rounds to 0.0).
std::string angle(double a) {
  double r = std::round(compass(a) * 10) / 10;
  if (r >= 360) r -= 360;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", r);
  return buf;
}

std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  // No "-0.00": a plotter's parser may read the sign as a direction.
  std::string s = buf;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string degrees_minutes(double v, int degree_digits, char positive, char negative) {
  // Minutes to 1e-4 as one whole number, so that 59.99995 carries into the
  // degrees instead of printing as 60.0000.
  long long units = std::llround(std::fabs(v) * 600000);
  long long d = units / 600000, rest = units % 600000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld%02lld.%04lld,%c", degree_digits, d, rest / 10000, rest % 10000,
                v < 0 && units != 0 ? negative : positive);
  return buf;
}

}  // namespace

bool parse_nmea_url(const std::string& url, NmeaAddress& address, std::string& problem) {
  NmeaAddress a;
  std::string_view rest = url;
  if (rest.substr(0, 6) == "udp://") {
    a.kind = NmeaAddress::udp;
  } else if (rest.substr(0, 6) == "tcp://") {
    a.kind = NmeaAddress::tcp;
  } else {
    problem = "'" + url + "' is not udp://HOST:PORT or tcp://HOST:PORT";
    return false;
  }
  rest.remove_prefix(6);
  a.port = a.kind == NmeaAddress::tcp ? nmea_default_tcp_port : nmea_default_port;
  std::string_view port;
  bool has_port = false;
  if (!rest.empty() && rest[0] == '[') {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1 || (close + 1 < rest.size() && rest[close + 1] != ':')) {
      problem = "'" + url + "': an IPv6 address goes in brackets, [::1]:PORT";
      return false;
    }
    a.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    has_port = !rest.empty();
    if (has_port) port = rest.substr(1);
  } else {
    std::size_t colon = rest.find(':');
    a.host = std::string(rest.substr(0, colon));
    has_port = colon != std::string_view::npos;
    if (has_port) port = rest.substr(colon + 1);
    if (port.find(':') != std::string_view::npos) {
      problem = "'" + url + "': an IPv6 address goes in brackets, [::1]:PORT";
      return false;
    }
  }
  // A bracket left inside the host (tcp://[[]) or a control byte names no
  // address any resolver takes.
  const bool control = std::any_of(a.host.begin(), a.host.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (a.host.empty() || a.host.find_first_of("/?#@ []") != std::string::npos || control) {
    problem = "'" + url + "' names no host";
    return false;
  }
  if (has_port && port.empty()) {
    problem = "'" + url + "': the port is missing after ':'";
    return false;
  }
  if (!port.empty()) {
    int p = 0;
    if (port.size() > 5 || !read_digits(port, p) || p < 1 || p > 65535) {
      problem = "'" + url + "': port '" + std::string(port) + "' is not 1 .. 65535";
      return false;
    }
    a.port = p;
  }
  address = a;
  return true;
}

std::string nmea_url(const NmeaAddress& a) {
  std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  return std::string(a.kind == NmeaAddress::udp ? "udp://" : "tcp://") + host + ":" + std::to_string(a.port);
}

std::string nmea_sentence(std::string_view body) {
  unsigned sum = 0;
  for (unsigned char c : body) sum ^= c;
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum & 0xff);
  return "$" + std::string(body) + tail;
}

std::string nmea_latitude(double lat) {
  if (lat > 90) lat = 90;
  if (lat < -90) lat = -90;
  return degrees_minutes(lat, 2, 'N', 'S');
}

std::string nmea_longitude(double lon) {
  lon = std::fmod(lon, 360.0);
  if (lon > 180) lon -= 360;
  if (lon <= -180) lon += 360;
  return degrees_minutes(lon, 3, 'E', 'W');
}

NmeaFix nmea_fix(const Sim& sim, const GeoReference& g, std::int64_t start_utc) {
  const Motion& b = sim.boat;
  NmeaFix f;
  f.position = to_latlon(g, b.xloc, b.yloc);
  f.utc = start_utc + sim.clock.tod;
  f.heading = compass(b.skoers);
  f.speed_water = b.vl;
  // vd > 0 carries the boat to port of its heading.
  f.leeway_water = -b.vd;

  // Over the ground: the motion through the water (vx, vy: along the heading
  // and the leeway) plus the current the step applied.
  const double gx = b.vx + sim.boat.xcor, gy = b.vy + sim.boat.ycor;
  f.speed_ground = std::hypot(gx, gy);
  f.course_ground = f.speed_ground > 0 ? compass(std::atan2(gx, gy) * deg) : f.heading;
  const double h = b.skoers / deg;
  f.along_ground = gx * std::sin(h) + gy * std::cos(h);
  f.across_ground = gx * std::cos(h) - gy * std::sin(h);

  // The wind blows over the ground from wkoers (this pass's direction) at the
  // mean speed; the water moves under it with the current, the boat through
  // the water. NMEA angles say where the wind comes from, clockwise from the
  // bow (relative) or from north.
  const double w = sim.weather.wind, from = sim.weather.wkoers / deg;
  const double wx = -w * std::sin(from), wy = -w * std::cos(from);
  const double tx = wx - sim.boat.xcor, ty = wy - sim.boat.ycor;  // over the water
  const double ax = tx - b.vx, ay = ty - b.vy;                  // as the boat feels it
  f.ground_wind_speed = w;
  f.true_speed = std::hypot(tx, ty);
  f.true_direction = wind_from(tx, ty);
  f.true_angle = compass(f.true_direction - b.skoers);
  f.apparent_speed = std::hypot(ax, ay);
  f.apparent_angle = compass(wind_from(ax, ay) - b.skoers);
  // rud > 0 turns the boat to larger headings, to starboard.
  f.rudder = sim.ctl.rud;
  f.rpm = sim.ctl.rpm;
  f.gear = sim.ctl.mot > 0 ? 1 : sim.ctl.mot < 0 ? -1 : 0;
  f.rate_of_turn = b.omega * 60;
  // helling < 0 with the wind from starboard: the boat lies over to port.
  f.roll = b.helling;
  return f;
}

std::string nmea_burst(const NmeaFix& f, NmeaMode mode) {
  const UtcTime t = utc_time(f.utc);
  char time[64], date[64];
  std::snprintf(time, sizeof time, "%02d%02d%02d.00", t.hour, t.minute, t.second);
  std::snprintf(date, sizeof date, "%02d%02d%02d", t.day, t.month, t.year % 100);
  const std::string lat = nmea_latitude(f.position.lat), lon = nmea_longitude(f.position.lon);
  const std::string cog = angle(f.course_ground), hdg = angle(f.heading);
  const std::string sog = fixed(f.speed_ground * knots_per_ms, 2);
  const bool simulated = mode == NmeaMode::simulated;
  const std::string fix_mode = simulated ? "S" : "A";
  auto kn = [](double ms) { return fixed(ms * knots_per_ms, 2); };

  std::string out;
  // GGA before RMC: a reader that takes the position of a cycle from its
  // first sentence (gpsbabel) then puts each fix at its own time.
  out += nmea_sentence(std::string("GPGGA,") + time + "," + lat + "," + lon + (simulated ? ",8" : ",1") +
                       ",08,1.0,0.0,M,0.0,M,,");
  out += nmea_sentence(std::string("GPRMC,") + time + ",A," + lat + "," + lon + "," + sog + "," + cog + "," + date +
                       ",,," + fix_mode);
  out += nmea_sentence("GPVTG," + cog + ",T,,M," + sog + ",N," + fixed(f.speed_ground * kmh_per_ms, 2) + ",K," +
                       fix_mode);
  out += nmea_sentence("IIHDT," + hdg + ",T");
  // The world of the simulator has no magnetic variation: its compass
  // reads the true heading.
  out += nmea_sentence("IIHDG," + hdg + ",,,0.0,E");
  // A speed through the water has no sign in VHW; VBW says which way.
  out += nmea_sentence("IIVHW," + hdg + ",T,,M," + fixed(std::fabs(f.speed_water) * knots_per_ms, 2) + ",N," +
                       fixed(std::fabs(f.speed_water) * kmh_per_ms, 2) + ",K");
  out += nmea_sentence("IIVBW," + kn(f.speed_water) + "," + kn(f.leeway_water) + ",A," + kn(f.along_ground) + "," +
                       kn(f.across_ground) + ",A");
  const std::string log = fixed(f.log_m / 1852, 3);
  out += nmea_sentence("IIVLW," + log + ",N," + log + ",N");
  out += nmea_sentence("IIROT," + fixed(f.rate_of_turn, 1) + ",A");
  out += nmea_sentence("IIXDR,A," + fixed(f.roll, 1) + ",D,ROLL");
  out += nmea_sentence("WIMWV," + angle(f.apparent_angle) + ",R," + kn(f.apparent_speed) + ",N,A");
  out += nmea_sentence("WIMWV," + angle(f.true_angle) + ",T," + kn(f.true_speed) + ",N,A");
  // The true wind from north, over the water like MWV's: a reader that
  // takes the speed of both (Signal K's speedTrue) gets one meaning.
  out += nmea_sentence("WIMWD," + angle(f.true_direction) + ",T,,M," + kn(f.true_speed) + ",N," +
                       fixed(f.true_speed, 2) + ",M");
  // The wind over the ground only by its speed, where readers keep it apart
  // (Signal K's speedOverGround); its direction would be taken for the true
  // wind's.
  out += nmea_sentence("WIMDA,,I,,B,,C,,C,,,,C,,T,,M," + kn(f.ground_wind_speed) + ",N," +
                       fixed(f.ground_wind_speed, 2) + ",M");
  out += nmea_sentence("IIRSA," + fixed(f.rudder, 1) + ",A,,V");
  // A single engine is engine 0; the pitch's sign gives the gear.
  out += nmea_sentence("IIRPM,E,0," + fixed(f.rpm, 1) + "," + std::to_string(f.rpm != 0 ? 100 * f.gear : 0) + ",A");
  out += nmea_sentence("IIXDR,G," + std::to_string(f.gear) + ",,GEAR#0");
  return out;
}

}  // namespace vesko

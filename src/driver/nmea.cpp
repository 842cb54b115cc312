/*
 * Prepares the simulator's motion for chart plotters as NMEA 0183 text and reads the two settings
 * this needs: where to send it and the UTC moment the voyage starts. A Sim goes through nmea_fix,
 * which works out positions, speeds in m/s and angles in degrees, and the resulting NmeaFix goes
 * through nmea_burst, which converts units and joins ten sentences into one string. Rounding,
 * wrapping and signs are settled in the small text helpers at the top, so both steps can pass raw
 * values on. Nothing is kept between calls.
 */
#include "driver/nmea.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vesko {
namespace {

// A knot is 1852 m in 3600 s, so 1 m/s is about 1.94 knots.
constexpr double knots_per_ms = 3600.0 / 1852.0;
constexpr double kmh_per_ms = 3.6;
// Multiplying by it turns radians into degrees; nmea_fix divides by it to go back.
constexpr double deg = 180 / 3.14159265358979323846;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from 1 March, so January and February belong to the year before and a leap
  // day comes last, where it shifts no other month.
  y -= m <= 2;
  // Rounded down for negative years too, where plain division would round towards zero.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of that year, 0 on 1 March: 1 April has month index 1, and (153 + 2) / 5 = 31. The -3
  // wraps as unsigned, but the sum comes out right.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, which
  // therefore gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365; without that the last days of a long stretch
  // would land in the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March: 0 to 9 are March to December, 10 and 11 January and February, for which
  // the next line adds the year back.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Refuses signs and spaces as well as an empty string. The conversion's own result is not looked
// at, so callers keep s short enough for an int: five digits at most here.
bool digits(std::string_view s, int& v) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return true;
}

// Into 0 .. 360, as a plotter wants a direction, from any angle.
double compass(double a) {
  // fmod keeps the sign of a: -30 stays -30 and becomes 330 below.
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360 : a;
}

// The compass direction a wind with velocity (east, north) comes from.
double wind_from(double east, double north) {
  // The velocity is turned round to point where the wind comes from, and east goes first so that
  // angles run clockwise from north: a wind moving east gives -90, so 270. Calm gives 0.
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
  // -0.004 at two decimals would print as "-0.00" and loses its sign; "-0.05" holds a 5 and keeps
  // it.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string degrees_minutes(double v, int degree_digits, char positive, char negative) {
  // Minutes to 1e-4 as one whole number, so that 59.99995 carries into the
  // degrees instead of printing as 60.0000.
  long long units = std::llround(std::fabs(v) * 600000);
  // 52.5 degrees is 31500000 units: 52 degrees and a rest of 300000, printed as 5230.0000.
  long long d = units / 600000, rest = units % 600000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld%02lld.%04lld,%c", degree_digits, d, rest / 10000, rest % 10000,
                v < 0 && units != 0 ? negative : positive);
  return buf;
}

}  // namespace

// Works on a local copy: address is written only on success and problem only on failure. Without a
// port, the one NmeaAddress starts with stays.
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
  std::string_view port;
  bool has_port = false;
  if (!rest.empty() && rest[0] == '[') {
    std::size_t close = rest.find(']');
    // Refuses a missing bracket, empty brackets, and anything but a colon after the closing one.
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
    // A second colon means a bare IPv6 address. This comes before the host test, since "::1" would
    // otherwise be reported as having no host.
    if (port.find(':') != std::string_view::npos) {
      problem = "'" + url + "': an IPv6 address goes in brackets, [::1]:PORT";
      return false;
    }
  }
  if (a.host.empty() || a.host.find_first_of("/?#@ ") != std::string::npos) {
    problem = "'" + url + "' names no host";
    return false;
  }
  if (has_port && port.empty()) {
    problem = "'" + url + "': the port is missing after ':'";
    return false;
  }
  if (!port.empty()) {
    int p = 0;
    // The length is tested first, so digits never gets a number too large for an int.
    if (port.size() > 5 || !digits(port, p) || p < 1 || p > 65535) {
      problem = "'" + url + "': port '" + std::string(port) + "' is not 1 .. 65535";
      return false;
    }
    a.port = p;
  }
  address = a;
  return true;
}

bool parse_utc(const std::string& t, std::int64_t& seconds) {
  // Exactly YYYY-MM-DDTHH:MM:SSZ: a plotter shows this date, so nothing is guessed.
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
    return false;
  int y, mo, d, h, mi, s;
  std::string_view v = t;
  if (!digits(v.substr(0, 4), y) || !digits(v.substr(5, 2), mo) || !digits(v.substr(8, 2), d) ||
      !digits(v.substr(11, 2), h) || !digits(v.substr(14, 2), mi) || !digits(v.substr(17, 2), s))
    return false;
  // February has 29 here; the test below refuses the 29th in other years.
  static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month's range is tested before it indexes month_days. Negative parts cannot occur, as
  // digits takes no sign.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > month_days[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 ||
      mi > 59 || s > 59)
    return false;
  seconds = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
  return true;
}

// The checksum is the XOR of the bytes between "$" and "*", as two hex digits, so body comes
// without either mark.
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
  // After fmod the angle lies between -360 and 360; these two lines bring it above -180 and up to
  // 180. 190 becomes -170, printed as 170 W, and -180 becomes 180 E.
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

  // Over the ground: the motion through the water (vx, vy: along the heading
  // and the leeway) plus the current the step applied.
  const double gx = b.vx + sim.drv.xcor, gy = b.vy + sim.drv.ycor;
  f.speed_ground = std::hypot(gx, gy);
  // East goes first for a compass angle. At a standstill there is no direction, and the heading is
  // given instead of a false north.
  f.course_ground = f.speed_ground > 0 ? compass(std::atan2(gx, gy) * deg) : f.heading;

  // The wind blows over the ground from wkoers (this pass's direction) at the
  // mean speed; the water moves under it with the current, the boat through
  // the water. NMEA angles say where the wind comes from, clockwise from the
  // bow (relative) or from north.
  const double w = sim.weather.wind, from = sim.weather.wkoers / deg;
  // Minus, because wkoers is where the wind comes from: from north, 0 degrees, it blows south and
  // wy is -w.
  const double wx = -w * std::sin(from), wy = -w * std::cos(from);
  const double tx = wx - sim.drv.xcor, ty = wy - sim.drv.ycor;  // over the water
  // The current is already off, so with this the boat's whole motion over the ground is. Sailing
  // north at 5 into a north wind of 10 makes ay -15 in still water.
  const double ax = tx - b.vx, ay = ty - b.vy;                  // as the boat feels it
  f.wind_direction = compass(sim.weather.wkoers);
  f.wind_speed = w;
  f.true_speed = std::hypot(tx, ty);
  // Wind from 10 with heading 350 gives -340, which wraps to 20, to starboard of the bow.
  f.true_angle = compass(wind_from(tx, ty) - b.skoers);
  f.apparent_speed = std::hypot(ax, ay);
  f.apparent_angle = compass(wind_from(ax, ay) - b.skoers);
  // rud > 0 turns the boat to larger headings, to starboard.
  f.rudder = sim.ctl.rud;
  f.rpm = sim.ctl.rpm;
  return f;
}

std::string nmea_burst(const NmeaFix& f) {
  // Rounded down, so a time before 1970 keeps a positive time of day: -1 is day -1 at 23:59:59.
  std::int64_t day = f.utc >= 0 ? f.utc / 86400 : (f.utc - 86399) / 86400;
  long secs = static_cast<long>(f.utc - day * 86400);
  int y, m, d;
  civil_from_days(day, y, m, d);
  char time[64], date[64];
  std::snprintf(time, sizeof time, "%02ld%02ld%02ld.00", secs / 3600, secs / 60 % 60, secs % 60);
  std::snprintf(date, sizeof date, "%02d%02d%02d", d, m, y % 100);
  const std::string lat = nmea_latitude(f.position.lat), lon = nmea_longitude(f.position.lon);
  const std::string cog = angle(f.course_ground), hdg = angle(f.heading);
  const std::string sog = fixed(f.speed_ground * knots_per_ms, 2);

  std::string out;
  out += nmea_sentence(std::string("GPRMC,") + time + ",A," + lat + "," + lon + "," + sog + "," + cog + "," + date +
                       ",,,A");
  // Fix quality, satellites, dilution and heights are constants, not taken from the fix.
  out += nmea_sentence(std::string("GPGGA,") + time + "," + lat + "," + lon + ",1,08,1.0,0.0,M,0.0,M,,");
  out += nmea_sentence("GPVTG," + cog + ",T,,M," + sog + ",N," + fixed(f.speed_ground * kmh_per_ms, 2) + ",K,A");
  out += nmea_sentence("IIHDT," + hdg + ",T");
  out += nmea_sentence("IIVHW," + hdg + ",T,,M," + fixed(f.speed_water * knots_per_ms, 2) + ",N," +
                       fixed(f.speed_water * kmh_per_ms, 2) + ",K");
  // The same sentence goes out twice; R marks the wind as felt on board, T the wind over the
  // water.
  out += nmea_sentence("WIMWV," + angle(f.apparent_angle) + ",R," + fixed(f.apparent_speed * knots_per_ms, 2) + ",N,A");
  out += nmea_sentence("WIMWV," + angle(f.true_angle) + ",T," + fixed(f.true_speed * knots_per_ms, 2) + ",N,A");
  // Over the ground, unlike the T sentence above, so the two differ where a current runs. The
  // second speed is in m/s and needs no factor.
  out += nmea_sentence("WIMWD," + angle(f.wind_direction) + ",T,,M," + fixed(f.wind_speed * knots_per_ms, 2) + ",N," +
                       fixed(f.wind_speed, 2) + ",M");
  out += nmea_sentence("IIRSA," + fixed(f.rudder, 1) + ",A,,V");
  out += nmea_sentence("IIRPM,E,1," + fixed(f.rpm, 1) + ",,A");
  return out;
}

}  // namespace vesko

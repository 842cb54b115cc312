#pragma once
// NMEA 0183 out: the yacht as a chart plotter sees it. After every pass that
// ran the world update the driver formats one burst of sentences from the
// state and hands it to an output that sends it to (UDP) or serves it at
// (TCP) one address. Nothing here changes the simulation.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/utc.h"
#include "scenery/georef.h"
#include "state/sim.h"

namespace vesko {

constexpr int nmea_default_port = 10110;

// udp://HOST[:PORT] or tcp://HOST[:PORT]; HOST may be a name, an IPv4
// address or an IPv6 address in brackets.
struct NmeaAddress {
  enum Kind { udp, tcp } kind = udp;
  std::string host;
  int port = nmea_default_port;
};
bool parse_nmea_url(const std::string& url, NmeaAddress& address, std::string& problem);

// The headless runs' start, so that their sentences repeat: 2000-01-01T00:00:00Z.
constexpr std::int64_t headless_start_utc = 946684800;

// "$" body "*HH" CRLF, HH the XOR of the body's bytes in upper-case hex.
std::string nmea_sentence(std::string_view body);

// Latitude "ddmm.mmmm,N" and longitude "dddmm.mmmm,E": degrees zero-padded,
// minutes rounded to 1e-4 with a minute that rounds to 60 carried into the
// degrees, the hemisphere of the rounded value (no "0000.0000,S").
std::string nmea_latitude(double lat);
std::string nmea_longitude(double lon);

// What the sentences say, worked out from the state of the pass just run.
struct NmeaFix {
  LatLon position;
  std::int64_t utc = 0;                     // seconds since 1970
  double heading = 0;                       // true heading, degrees
  double speed_water = 0;                   // along the heading through the water, m/s
  double course_ground = 0, speed_ground = 0;  // degrees, m/s
  double apparent_angle = 0, apparent_speed = 0;  // from the bow clockwise, m/s
  double true_angle = 0, true_speed = 0;          // wind over the water, from the bow
  double wind_direction = 0, wind_speed = 0;      // wind over the ground, from north
  double rudder = 0;                              // degrees, starboard positive
  double rpm = 0;
};
NmeaFix nmea_fix(const Sim& sim, const GeoReference& g, std::int64_t start_utc);

// The burst of one pass: RMC, GGA, VTG, HDT, VHW, MWV relative, MWV true,
// MWD, RSA, RPM.
std::string nmea_burst(const NmeaFix& fix);

// Where the bursts go. send never blocks and never fails the run: a datagram
// nobody takes is lost, a client that cannot keep up is dropped.
class NmeaOutput {
 public:
  virtual ~NmeaOutput() = default;
  virtual void send(std::string_view burst) = 0;
  // Opens the socket of address (a TCP one listening). On failure returns
  // null with one line in error.
  static std::unique_ptr<NmeaOutput> open(const NmeaAddress& address, std::string& error);
};

}  // namespace vesko

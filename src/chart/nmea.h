#pragma once
// NMEA 0183 out: the yacht as a chart plotter sees it. After every pass that
// ran the world update the driver formats one burst of sentences from the
// state and hands it to outputs that send it to (UDP) or serve it at (TCP)
// an address. Nothing here changes the simulation.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/nmea_in.h"
#include "util/utc.h"
#include "scenery/georef.h"
#include "state/sim.h"

namespace vesko {

// The port of NMEA 0183 over UDP. Over TCP the default is one higher, so
// that vesko serves beside a Signal K server, which takes 10110 for its own
// NMEA 0183 over TCP.
constexpr int nmea_default_port = 10110;
constexpr int nmea_default_tcp_port = 10111;

// udp://HOST[:PORT] or tcp://HOST[:PORT]; HOST may be a name, an IPv4
// address or an IPv6 address in brackets.
struct NmeaAddress {
  enum Kind { udp, tcp } kind = udp;
  std::string host;
  int port = nmea_default_port;
};
bool parse_nmea_url(const std::string& url, NmeaAddress& address, std::string& problem);
// The address as a URL, with its port.
std::string nmea_url(const NmeaAddress& address);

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
  double speed_water = 0;                   // along the heading through the water, m/s (negative astern)
  double leeway_water = 0;                  // across the heading through the water, m/s, starboard positive
  double course_ground = 0, speed_ground = 0;     // degrees, m/s
  double along_ground = 0, across_ground = 0;     // the ground velocity along and across the heading
  double apparent_angle = 0, apparent_speed = 0;  // from the bow clockwise, m/s
  double true_angle = 0, true_speed = 0;          // wind over the water, from the bow
  double true_direction = 0;                      // wind over the water, from north
  double ground_wind_speed = 0;                   // wind over the ground, m/s
  double rudder = 0;                              // degrees, starboard positive
  double rpm = 0;
  int gear = 0;                                   // 1 ahead, -1 astern, 0 neutral
  double rate_of_turn = 0;                        // degrees a minute, starboard positive
  double roll = 0;                                // heel, degrees, starboard down positive
  double log_m = 0;                               // distance through the water since the start
};
NmeaFix nmea_fix(const Sim& sim, const GeoReference& g, std::int64_t start_utc);

// How a fix calls itself: simulated (RMC and VTG mode S, GGA quality 8), as
// the sentence definitions have it for a simulator, or real (mode A,
// quality 1) for plotters that refuse a simulator's fix.
enum class NmeaMode { simulated, real };

// The burst of one pass: GGA, RMC, VTG, HDT, HDG, VHW, VBW, VLW, ROT, XDR
// (roll), MWV relative, MWV true, MWD, MDA, RSA, RPM, XDR (gear).
std::string nmea_burst(const NmeaFix& fix, NmeaMode mode = NmeaMode::simulated);

// Where the bursts go. send never blocks and never fails the run: a datagram
// nobody takes is lost, a client that cannot keep up is dropped.
class NmeaOutput {
 public:
  virtual ~NmeaOutput() = default;
  virtual void send(std::string_view burst) = 0;
  // The whole lines the output's clients sent back since the last call (a
  // plotter connected over TCP may send its route), a bounded amount each
  // call; never waits. A UDP output takes nothing back.
  virtual void receive(std::vector<std::string>& lines, NmeaInputCounts& counts) {
    (void)lines;
    (void)counts;
  }
  // Opens the socket of address (a TCP one listening). On failure returns
  // null with one line in error.
  static std::unique_ptr<NmeaOutput> open(const NmeaAddress& address, std::string& error);
};

// A UDP socket that takes the datagrams sent to an address (--nmea-in).
class NmeaInput {
 public:
  virtual ~NmeaInput() = default;
  // The lines of the datagrams that came since the last call, a bounded
  // number each call; never waits.
  virtual void receive(std::vector<std::string>& lines, NmeaInputCounts& counts) = 0;
  // Binds the address. On failure returns null with one line in error.
  static std::unique_ptr<NmeaInput> open(const NmeaAddress& address, std::string& error);
};

}  // namespace vesko

#include "chart/nmea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../e2e/nmea_check.h"

namespace vesko {
namespace {

const GeoReference ned{true, 52.45, 2.4158, 51.052};

TEST(NmeaFormat, PositionsArePaddedRoundedAndCarried) {
  LatLon start = to_latlon(ned, 158.7, 214.51);
  struct Case {
    double lat, lon;
    const char *want_lat, *want_lon;
  } cases[] = {
      // The NED start: 52 deg 58.7380' N, 4 deg 45.2986' E.
      {start.lat, start.lon, "5258.7380,N", "00445.2986,E"},
      {5.0 + 3.5 / 60, 7.0 + 0.25 / 60, "0503.5000,N", "00700.2500,E"},  // below 10
      {-33.5, -70.125, "3330.0000,S", "07007.5000,W"},                 // south, west
      {-0.5 / 60, -1.0 / 60, "0000.5000,S", "00001.0000,W"},           // just south-west of 0, 0
      {52.9999999, 4.99999995, "5300.0000,N", "00500.0000,E"},        // minutes that round to 60
      {-9.99999999, -179.9999999, "1000.0000,S", "18000.0000,W"},
      {-1e-9, -1e-9, "0000.0000,N", "00000.0000,E"},                    // no southern zero
      {12.0 + 59.99994 / 60, 181.5, "1259.9999,N", "17830.0000,W"},    // past 180 E is west
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nmea_latitude(c.lat), c.want_lat) << c.lat;
    EXPECT_EQ(nmea_longitude(c.lon), c.want_lon) << c.lon;
    // The whole burst of a boat at that position (the scenery's origin)
    // passes the strict check, with the position in RMC and GGA alike.
    Sim sim;
    sim.boat.xloc = sim.boat.yloc = 0;
    std::string burst = nmea_burst(nmea_fix(sim, {true, c.lat, c.lon, c.lat}, headless_start_utc));
    auto lines = nmea_check::split(burst);
    ASSERT_EQ(lines.size(), 17u);
    for (const std::string& l : lines) EXPECT_EQ(nmea_check::problem(l), "") << l;
    const std::string want = std::string(c.want_lat) + "," + c.want_lon;
    EXPECT_NE(lines[0].find("," + want + ","), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("," + want + ","), std::string::npos) << lines[1];
  }
}

TEST(NmeaFormat, ChecksumIsTheUpperCaseXorOfTheBody) {
  // A sentence as a log instrument sends it.
  EXPECT_EQ(nmea_sentence("IIVHW,,T,,M,06.14,N,11.37,K"), "$IIVHW,,T,,M,06.14,N,11.37,K*52\r\n");
  EXPECT_EQ(nmea_sentence("IIHDT,270.0,T"), "$IIHDT,270.0,T*27\r\n");
  std::string s = nmea_sentence("GPVTG,,T,,M,,N,,K,N");  // XOR 0x2C..: upper-case hex digits
  EXPECT_EQ(nmea_check::problem(s), "") << s;
}

// A sim sailing the NED start with the given motion; nothing else runs.
std::unique_ptr<Sim> sailing(double skoers, double vx, double vy, double xcor, double ycor, double wkoers) {
  auto sim = std::make_unique<Sim>();
  sim->boat.xloc = 158.7;
  sim->boat.yloc = 214.51;
  sim->boat.skoers = skoers;
  sim->boat.vx = vx;
  sim->boat.vy = vy;
  sim->boat.xcor = xcor;
  sim->boat.ycor = ycor;
  sim->weather.wind = 10;
  sim->weather.wkoers = wkoers;
  return sim;
}

TEST(NmeaFix, WindAnglesSayWhereTheWindComesFrom) {
  struct Case {
    const char* what;
    double skoers, vx, vy, xcor, ycor, wkoers;
    double apparent, apparent_speed, true_angle, true_speed, direction, cog, sog;
  } cases[] = {
      // Still water, boat at rest: all three winds are the wind, from starboard.
      {"at rest", 0, 0, 0, 0, 0, 90, 90, 10, 90, 10, 90, 0, 0},
      // Sailing north at 5 m/s: the apparent wind draws forward and freshens.
      {"sailing", 0, 0, 5, 0, 0, 90, 63.435, std::hypot(10, 5), 90, 10, 90, 0, 5},
      // A current to the north moves the water under the wind: the true wind
      // over the water comes from further ahead; the ground speed adds it.
      {"current", 0, 0, 5, 0, 1, 90, 59.036, std::hypot(10, 6), 84.289, std::hypot(10, 1), 90, 0, 6},
      // Heading east with the wind from the north-west, abaft the port beam;
      // leeway to port carries the boat north of east.
      {"port quarter", 90, 4, 1, 0, 0, 315, 249.168, 8.6356, 225, 10, 315, 75.964, std::hypot(4, 1)},
      // A disturbed direction beyond 360 is still a compass direction.
      {"wrapped", 350, 0, 0, 0, 0, 365, 15, 10, 15, 10, 5, 350, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sim = sailing(c.skoers, c.vx, c.vy, c.xcor, c.ycor, c.wkoers);
    NmeaFix f = nmea_fix(*sim, ned, headless_start_utc);
    EXPECT_NEAR(f.apparent_angle, c.apparent, 1e-3);
    EXPECT_NEAR(f.apparent_speed, c.apparent_speed, 1e-3);
    EXPECT_NEAR(f.true_angle, c.true_angle, 1e-3);
    EXPECT_NEAR(f.true_speed, c.true_speed, 1e-3);
    // The true wind from north is the one over the water, as MWV's.
    EXPECT_NEAR(std::remainder(f.true_direction - (c.true_angle + c.skoers), 360.0), 0, 1e-3);
    if (c.ycor == 0) {
      EXPECT_NEAR(f.true_direction, c.direction, 1e-9);
    }
    EXPECT_EQ(f.ground_wind_speed, 10);
    EXPECT_NEAR(f.course_ground, c.cog, 1e-3);
    EXPECT_NEAR(f.speed_ground, c.sog, 1e-9);
  }
}

TEST(NmeaBurst, SeventeenSoundSentencesInOrderWithTheValuesOfThePass) {
  auto sim = sailing(359.96, 0, 5, 0, 0, 90);
  sim->boat.vl = -1.5;  // astern: the log reads positive, VBW negative
  sim->boat.vd = 0.25;  // to port
  sim->boat.omega = -0.5;
  sim->boat.helling = -12.34;  // over to port
  sim->ctl.rud = -25;   // to port
  sim->ctl.rpm = 1200;
  sim->ctl.mot = -1;
  sim->clock.tod = 86400 + 3661;  // a day, an hour, a minute and a second in
  NmeaFix fix = nmea_fix(*sim, ned, headless_start_utc);
  fix.log_m = 1852 * 2.5;
  for (NmeaMode mode : {NmeaMode::simulated, NmeaMode::real}) {
    const bool simulated = mode == NmeaMode::simulated;
    auto lines = nmea_check::split(nmea_burst(fix, mode));
    const char* order[] = {"GPGGA", "GPRMC", "GPVTG", "IIHDT", "IIHDG", "IIVHW", "IIVBW", "IIVLW", "IIROT",
                           "IIXDR", "WIMWV", "WIMWV", "WIMWD", "WIMDA", "IIRSA", "IIRPM", "IIXDR"};
    ASSERT_EQ(lines.size(), std::size(order));
    std::vector<std::vector<std::string>> f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(nmea_check::problem(lines[i]), "") << lines[i];
      f.push_back(nmea_check::fields(lines[i]));
      EXPECT_EQ(f[i][0], order[i]);
    }
    EXPECT_EQ(f[0][6], simulated ? "8" : "1") << "GGA fix quality";
    auto& rmc = f[1];
    EXPECT_EQ(rmc[1], "010101.00");
    EXPECT_EQ(rmc[2], "A");
    EXPECT_EQ(rmc[3] + "," + rmc[4] + "," + rmc[5] + "," + rmc[6], "5258.7380,N,00445.2986,E");
    EXPECT_EQ(rmc[7], "9.72");  // 5 m/s in knots
    EXPECT_EQ(rmc[8], "0.0");
    EXPECT_EQ(rmc[9], "020100");
    EXPECT_EQ(rmc[10], "") << "the magnetic variation of RMC is left as it was";
    EXPECT_EQ(rmc[12], simulated ? "S" : "A");
    EXPECT_EQ(f[2][9], simulated ? "S" : "A") << "VTG mode";
    EXPECT_EQ(f[3][1], "0.0") << "359.96 rounds to 0.0, never 360.0";
    EXPECT_EQ(lines[4], nmea_sentence("IIHDG,0.0,,,0.0,E"));
    EXPECT_EQ(f[5][5], "2.92") << "VHW has no sign";
    EXPECT_EQ(lines[6], nmea_sentence("IIVBW,-2.92,-0.49,A,9.72,0.01,A")) << "ahead and across (starboard +)";
    EXPECT_EQ(lines[7], nmea_sentence("IIVLW,2.500,N,2.500,N"));
    EXPECT_EQ(lines[8], nmea_sentence("IIROT,-30.0,A")) << "degrees a minute, to port negative";
    EXPECT_EQ(lines[9], nmea_sentence("IIXDR,A,-12.3,D,ROLL"));
    EXPECT_EQ(f[10][2], "R");
    EXPECT_EQ(f[11][2], "T");
    EXPECT_EQ(f[12][5], f[11][3]) << "MWD's speed is MWV true's";
    EXPECT_EQ(f[13][13] + "," + f[13][17] + "," + f[13][19], ",19.44,10.00") << "MDA: the ground wind's speed only";
    EXPECT_EQ(f[14][1], "-25.0");
    EXPECT_EQ(lines[15], nmea_sentence("IIRPM,E,0,1200.0,-100,A")) << "engine 0, astern";
    EXPECT_EQ(lines[16], nmea_sentence("IIXDR,G,-1,,GEAR#0"));
  }
}

TEST(NmeaOptions, UtcTimesAndAddresses) {
  std::int64_t t = 0;
  EXPECT_TRUE(parse_utc("2000-01-01T00:00:00Z", t));
  EXPECT_EQ(t, headless_start_utc);
  EXPECT_TRUE(parse_utc("2024-02-29T23:59:59Z", t));
  EXPECT_EQ(t, 1709251199);
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z",
                          "2024-01-01 00:00:00Z", "2024-01-01T00:00:00", "1969-12-31T23:59:59Z",
                          "2024-1-01T00:00:00Z", "+024-01-01T00:00:00Z", "2024-04-31T00:00:00Z"})
    EXPECT_FALSE(parse_utc(bad, t)) << bad;

  struct Case {
    const char* url;
    bool ok;
    NmeaAddress::Kind kind;
    const char* host;
    int port;
  } cases[] = {
      {"udp://127.0.0.1:10110", true, NmeaAddress::udp, "127.0.0.1", 10110},
      {"tcp://localhost", true, NmeaAddress::tcp, "localhost", 10111},  // beside a Signal K server
      {"tcp://[::1]:2000", true, NmeaAddress::tcp, "::1", 2000},
      {"udp://[::1]", true, NmeaAddress::udp, "::1", 10110},
      {"http://127.0.0.1:80", false, {}, "", 0},
      {"udp://:10110", false, {}, "", 0},
      {"udp://127.0.0.1:", false, {}, "", 0},
      {"udp://127.0.0.1:0", false, {}, "", 0},
      {"udp://127.0.0.1:65536", false, {}, "", 0},
      {"udp://127.0.0.1:12x", false, {}, "", 0},
      {"tcp://::1:2000", false, {}, "", 0},
      {"tcp://[::1]2000", false, {}, "", 0},
      {"udp://host/path", false, {}, "", 0},
  };
  for (const Case& c : cases) {
    NmeaAddress a;
    std::string problem;
    EXPECT_EQ(parse_nmea_url(c.url, a, problem), c.ok) << c.url << ": " << problem;
    if (!c.ok) {
      EXPECT_NE(problem.find(c.url), std::string::npos) << problem;
      continue;
    }
    EXPECT_EQ(a.kind, c.kind) << c.url;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
  }
}

}  // namespace
}  // namespace vesko

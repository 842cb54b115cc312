// The AIS sentences as real clients that no one here wrote read them: gpsd
// (through gpspipe, as a Linux plotter takes its targets) and Signal K's
// NMEA 0183 parser (what boat servers and phone apps run), on loopback.
// The sentences go out through the NMEA output's own UDP socket, as the
// program sends them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../e2e/child_process.h"
#include "chart/ais.h"
#include "test_files.h"
#include "chart/nmea.h"

namespace vesko {
namespace {

using chart_test::fresh_dir;
using chart_test::slurp;

using e2e::Child;

constexpr double knot = 1852.0 / 3600;
constexpr double pi = 3.14159265358979323846;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
  return out;
}

// A fleet as a race's AIS shows it: yachts in the Marsdiep, one far south
// and west, one at a stop heading north, names of every kind.
std::vector<AisTarget> fleet(int pass) {
  struct Yacht {
    const char* id;
    const char* name;
    double lat, lon, sog, cog, heading;
  } yachts[] = {
      {"a3f9", "Zeemeeuw", 52.96123, 4.75212, 3.2, 271.4, 268},
      {"b0", "De Vliegende Hollander III", 52.98, 4.7, 6.5, 45, 47},
      {"c-1", "bl\xc3\xa5 {x}", -33.45, -70.66, 0.0, 0, 0},
      {"d_2", "Snelle", 53.0012, 4.80, 12.0, 359.95, 359.6},
  };
  std::vector<AisTarget> out;
  for (const Yacht& y : yachts) {
    AisTarget t;
    t.mmsi = ais_mmsi("R1", y.id);
    t.name = y.name;
    // Each pass a little on along its course.
    const double run = y.sog * pass / 1852 / 60;  // degrees of latitude
    t.position = {y.lat + run * std::cos(y.cog * pi / 180), y.lon + run * std::sin(y.cog * pi / 180)};
    t.sog = y.sog;
    t.cog = y.cog;
    t.heading = y.heading;
    t.second = pass % 60;
    out.push_back(t);
  }
  return out;
}

// Every target of every pass: what the reports must say.
std::map<std::uint32_t, std::vector<AisTarget>> sent_of(int passes) {
  std::map<std::uint32_t, std::vector<AisTarget>> out;
  for (int k = 0; k < passes; ++k)
    for (const AisTarget& t : fleet(k)) out[t.mmsi].push_back(t);
  return out;
}

std::string expected_name(const std::string& name) { return ais_text(name.substr(0, 20)); }

TEST(AisClients, GpsdReportsEveryYachtsPositionCourseSpeedAndName) {
  const std::string dir = fresh_dir("ais-gpsd");
  const int udp = e2e::free_port(SOCK_DGRAM), tcp = e2e::free_port(SOCK_STREAM);
  const std::string gpsd_exe = access("/usr/sbin/gpsd", X_OK) == 0 ? "/usr/sbin/gpsd" : "gpsd";
  Child gpsd({gpsd_exe, "-N", "-n", "-S", std::to_string(tcp), "-F", dir + "/gpsd.sock",
              "udp://127.0.0.1:" + std::to_string(udp)},
             dir + "/gpsd.log");
  const int probe = e2e::connect_loopback(tcp, 10);
  ASSERT_GE(probe, 0) << "gpsd does not answer: " << slurp(dir + "/gpsd.log");
  close(probe);
  Child pipe({"gpspipe", "-w", "127.0.0.1:" + std::to_string(tcp)}, dir + "/reports.jsonl");
  // Sentences sent before gpspipe's watch is in place are lost to it.
  for (int i = 0; i < 1000 && slurp(dir + "/reports.jsonl").find("\"class\":\"WATCH\"") == std::string::npos; ++i)
    usleep(10000);
  ASSERT_NE(slurp(dir + "/reports.jsonl").find("\"class\":\"WATCH\""), std::string::npos);

  NmeaAddress address;
  std::string error;
  ASSERT_TRUE(parse_nmea_url("udp://127.0.0.1:" + std::to_string(udp), address, error)) << error;
  auto out = NmeaOutput::open(address, error);
  ASSERT_TRUE(out) << error;
  AisReporter reporter;
  constexpr int passes = 5;
  const auto sent = sent_of(passes);
  auto reports_of = [&](const char* type) {
    std::size_t n = 0;
    for (const std::string& l : lines_of(slurp(dir + "/reports.jsonl")))
      n += l.find(std::string("\"type\":") + type + ",") != std::string::npos;
    return n;
  };
  for (int k = 0; k < passes; ++k) {
    out->send(reporter.report(fleet(k), 1717243200 + k));
    // The pass's reports taken before the next goes: nothing overflows.
    for (int i = 0; i < 500 && reports_of("18") < sent.size() * (k + 1); ++i) usleep(10000);
  }
  pipe.stop();
  gpsd.stop();

  std::map<std::uint32_t, std::size_t> positions;
  std::map<std::uint32_t, std::string> names;
  for (const std::string& l : lines_of(slurp(dir + "/reports.jsonl"))) {
    if (l.find("\"class\":\"AIS\"") == std::string::npos) continue;
    const auto mmsi = static_cast<std::uint32_t>(e2e::json_number(l, "mmsi"));
    auto it = sent.find(mmsi);
    ASSERT_NE(it, sent.end()) << "a report of no yacht: " << l;
    if (l.find("\"type\":24,") != std::string::npos) {
      // gpsd pairs part A with part B and reports them as one.
      EXPECT_EQ(e2e::json_number(l, "shiptype"), 36) << l;
      EXPECT_EQ(e2e::json_number(l, "mothership_mmsi"), 0) << l;
      names[mmsi] = e2e::json_text(l, "shipname");
      continue;
    }
    ASSERT_NE(l.find("\"type\":18,"), std::string::npos) << l;
    ASSERT_LT(positions[mmsi], it->second.size()) << l;
    const AisTarget& t = it->second[positions[mmsi]++];
    // gpsd leaves them in the message's own units: 1/10000 minute, 0.1
    // knot, 0.1 degree, degrees.
    EXPECT_EQ(e2e::json_number(l, "lat"), std::llround(t.position.lat * 600000)) << l;
    EXPECT_EQ(e2e::json_number(l, "lon"), std::llround(t.position.lon * 600000)) << l;
    EXPECT_EQ(e2e::json_number(l, "speed"), std::llround(t.sog / knot * 10)) << l;
    EXPECT_EQ(e2e::json_number(l, "course"), std::llround(t.cog * 10) % 3600) << l;
    EXPECT_EQ(e2e::json_number(l, "heading"), std::llround(t.heading) % 360) << l;
    EXPECT_EQ(e2e::json_number(l, "second"), t.second) << l;
    EXPECT_NE(l.find("\"cs\":true"), std::string::npos) << l;
  }
  for (const auto& [mmsi, targets] : sent) {
    EXPECT_EQ(positions[mmsi], targets.size()) << "position reports of " << mmsi;
    EXPECT_EQ(names[mmsi], expected_name(targets[0].name)) << mmsi;
  }
}

TEST(AisClients, SignalKGivesTheSameVessels) {
  const std::string dir = fresh_dir("ais-signalk");
  AisReporter reporter;
  constexpr int passes = 3;
  std::string all;
  for (int k = 0; k < passes; ++k) all += reporter.report(fleet(k), 1717243200 + k);
  {
    std::FILE* f = std::fopen((dir + "/sentences.txt").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
  }
  Child node({"node", std::string(VESKO_NODE_DIR) + "/decode_nmea.js", dir + "/sentences.txt"},
             dir + "/decoded.jsonl", VESKO_NODE_DIR);
  ASSERT_EQ(node.wait(), 0) << slurp(dir + "/decoded.jsonl");
  const auto decoded = lines_of(slurp(dir + "/decoded.jsonl"));
  const auto sentences = lines_of(all);
  ASSERT_EQ(decoded.size(), sentences.size());

  const auto sent = sent_of(passes);
  std::map<std::uint32_t, std::size_t> positions;
  std::map<std::uint32_t, std::string> names;
  std::map<std::uint32_t, int> types;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const std::string& l = decoded[i];
    ASSERT_EQ(l.find("\"error\""), std::string::npos) << sentences[i] << " -> " << l;
    const std::string context = e2e::json_text(l, "context");
    ASSERT_TRUE(context.starts_with("vessels.urn:mrn:imo:mmsi:")) << l;
    const auto mmsi = static_cast<std::uint32_t>(std::stoul(context.substr(25)));
    auto it = sent.find(mmsi);
    ASSERT_NE(it, sent.end()) << l;
    if (l.find("\"navigation.position\"") == std::string::npos) {
      // Part B names the kind of craft ("Sailing"), part A the yacht.
      if (l.find("\"design.aisShipType\"") != std::string::npos)
        types[mmsi] = static_cast<int>(e2e::json_number(l, "id"));
      else if (l.find("\"name\":") != std::string::npos)
        names[mmsi] = e2e::json_text(l, "name");
      continue;
    }
    ASSERT_LT(positions[mmsi], it->second.size()) << l;
    const AisTarget& t = it->second[positions[mmsi]++];
    EXPECT_NE(l.find("\"sensors.ais.class\":\"B\""), std::string::npos) << l;
    // To the message's 1/10000 minute, 0.1 knot and 0.1 degree.
    EXPECT_NEAR(e2e::json_number(l, "latitude"), t.position.lat, 0.5 / 600000 + 1e-12) << l;
    EXPECT_NEAR(e2e::json_number(l, "longitude"), t.position.lon, 0.5 / 600000 + 1e-12) << l;
    EXPECT_NEAR(e2e::json_number(l, "navigation.speedOverGround"), t.sog, 0.05 * knot + 1e-9) << l;
    const double cog = e2e::json_number(l, "navigation.courseOverGroundTrue") * 180 / pi;
    EXPECT_NEAR(std::remainder(cog - t.cog, 360.0), 0, 0.05 + 1e-9) << l;
    const double heading = e2e::json_number(l, "navigation.headingTrue") * 180 / pi;
    EXPECT_NEAR(std::remainder(heading - t.heading, 360.0), 0, 0.5 + 1e-9) << l;
  }
  for (const auto& [mmsi, targets] : sent) {
    EXPECT_EQ(positions[mmsi], targets.size()) << mmsi;
    EXPECT_EQ(names[mmsi], expected_name(targets[0].name)) << mmsi;
    EXPECT_EQ(types[mmsi], 36) << mmsi;
  }
}

}  // namespace
}  // namespace vesko

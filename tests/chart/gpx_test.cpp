#include "chart/gpx.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::scenery_tool {
namespace {

// Two beacons, one on a named point, and a name that XML must escape.
const char* bay =
    "scenery Bay&Co\n"
    "reference-latitude 60\n"
    "origin 10 60\n"
    "point 0 0 0 5\n"
    "point 1 11132 0 5 Old_Light-beacon\n"
    "point 2 0 11132 5\n"
    "line 0 1\n"
    "beacon 1 Old_Light-beacon\n"
    "beacon 2 2\n";

const char* trace =
    "{\"event\": \"start\", \"seed\": 3, \"xloc\": 0, \"yloc\": 0}\n"
    "{\"event\": \"pass\", \"iter\": 1, \"kk\": 0, \"tod\": 1, \"xloc\": 0, \"yloc\": 0}\n"
    "{\"event\": \"pass\", \"iter\": 2, \"kk\": 0, \"tod\": 11, \"xloc\": 55.66, \"yloc\": 111.32}\n"
    "{\"event\": \"pass\", \"iter\": 3, \"kk\": 0, \"tod\": 86411, \"xloc\": -55.66, \"yloc\": -111.32}\n"
    "{\"event\": \"end\", \"passes\": 3}\n";

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(VoyageGpx, OnePointAPassAtItsTimeAndTheBeaconsByName) {
  TextScenery s;
  std::string error, gpx;
  ASSERT_TRUE(parse_scenery_text(bay, "bay.txt", s, error)) << error;
  ASSERT_TRUE(voyage_gpx(s, s.geo, trace, "t.jsonl", 946684800, gpx, error)) << error;
  EXPECT_EQ(count(gpx, "<trkpt "), 3u);
  EXPECT_EQ(count(gpx, "<wpt "), 2u);
  // At 60 N a degree east is half of 111.32 km.
  EXPECT_NE(gpx.find("<trkpt lat=\"60.0000000\" lon=\"10.0000000\"><time>2000-01-01T00:00:01Z</time>"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<trkpt lat=\"61.0000000\" lon=\"11.0000000\"><time>2000-01-01T00:00:11Z</time>"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<trkpt lat=\"59.0000000\" lon=\"9.0000000\"><time>2000-01-02T00:00:11Z</time>"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<wpt lat=\"60.0000000\" lon=\"12.0000000\"><name>Old Light</name>"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<wpt lat=\"61.0000000\" lon=\"10.0000000\"><name>beacon 2</name>"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<name>Bay&amp;Co</name>"), std::string::npos);
  EXPECT_EQ(gpx.find("Bay&Co"), std::string::npos);
  // Waypoints before the track, as GPX 1.1 orders them.
  EXPECT_LT(gpx.find("<wpt "), gpx.find("<trk>"));
}

TEST(VoyageGpx, RefusesATraceWithoutPassesOrWithADamagedOne) {
  TextScenery s;
  std::string error, gpx;
  ASSERT_TRUE(parse_scenery_text(bay, "bay.txt", s, error)) << error;
  struct Case {
    const char* trace;
    const char* error;
  } cases[] = {
      {"", "t.jsonl: no passes in it (a --trace file of vesko?)"},
      {"{\"event\": \"start\", \"xloc\": 0, \"yloc\": 0}\n", "t.jsonl: no passes in it (a --trace file of vesko?)"},
      {"{\"event\": \"start\"}\n{\"event\": \"pass\", \"tod\": 1, \"xloc\": null, \"yloc\": 0}\n",
       "t.jsonl:2: a pass without numbers for xloc, yloc and tod"},
      {"{\"event\": \"pass\", \"xloc\": 1, \"yloc\": 0}\n", "t.jsonl:1: a pass without numbers for xloc, yloc and tod"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(voyage_gpx(s, s.geo, c.trace, "t.jsonl", 0, gpx, error)) << c.trace;
    EXPECT_EQ(error, c.error);
  }
}

// Names from a file may hold any bytes: valid UTF-8 stays as it is, every
// byte that is not is replaced by U+FFFD, so that the GPX is always
// well-formed XML.
TEST(VoyageGpx, NamesAreValidUtf8WhateverTheFileHeld) {
  const char* pass = "{\"event\": \"pass\", \"tod\": 1, \"xloc\": 0, \"yloc\": 0}\n";
  const struct {
    std::string name, shown;
  } cases[] = {
      {"R\xc3\xb8nne", "R\xc3\xb8nne"},
      {"\xe2\x9a\x93\xf0\x9f\x8c\x8a", "\xe2\x9a\x93\xf0\x9f\x8c\x8a"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"cut\xc3", "cut\xef\xbf\xbd"},
      {"over\xc0\xaflong", "over\xef\xbf\xbd\xef\xbf\xbdlong"},
      {"sur\xed\xa0\x80", "sur\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"non\xef\xbf\xbf", "non\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"far\xf4\x90\x80\x80", "far\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TextScenery s;
    std::string error, gpx;
    const std::string text = "scenery " + c.name + "\nreference-latitude 60\norigin 10 60\npoint 0 0 0 5\n"
                             "point 1 100 0 5 " + c.name + "-beacon\nbeacon 1 1\n";
    ASSERT_TRUE(parse_scenery_text(text, "n.txt", s, error)) << error;
    ASSERT_TRUE(voyage_gpx(s, s.geo, pass, "t.jsonl", 0, gpx, error)) << error;
    EXPECT_NE(gpx.find("<metadata><name>" + c.shown + "</name>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<name>" + c.shown + "</name><sym>Light</sym>"), std::string::npos) << gpx;
  }
}

// Positions far off the scenery still lie on the earth: a longitude goes
// round into -180 .. 180, a pass beyond a pole (where the flat scenery has
// no place) is left out.
TEST(VoyageGpx, PositionsAreInRange) {
  TextScenery s;
  std::string error, gpx;
  ASSERT_TRUE(parse_scenery_text(bay, "bay.txt", s, error)) << error;
  // At 60 N a degree east is 55.66 km: 380 degrees east is 20 E, 200 west
  // is 170 E, 170 east is exactly 180, which GPX writes as -180.
  auto pass = [](double x, double y) {
    return "{\"event\": \"pass\", \"tod\": 1, \"xloc\": " + std::to_string(x) + ", \"yloc\": " +
           std::to_string(y) + "}\n";
  };
  const std::string trace = pass(370 * 55.66, 0) + pass(-200 * 55.66, 0) + pass(170 * 55.66, 0) +
                            pass(0, 31 * 111.32) + pass(0, -151 * 111.32) + pass(0, 29 * 111.32);
  ASSERT_TRUE(voyage_gpx(s, s.geo, trace, "t.jsonl", 0, gpx, error)) << error;
  EXPECT_NE(gpx.find("<trkpt lat=\"60.0000000\" lon=\"20.0000000\">"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<trkpt lat=\"60.0000000\" lon=\"170.0000000\">"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<trkpt lat=\"60.0000000\" lon=\"-180.0000000\">"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<trkpt lat=\"89.0000000\" lon=\"10.0000000\">"), std::string::npos) << gpx;
  EXPECT_EQ(count(gpx, "<trkpt "), 4u) << gpx;
  EXPECT_FALSE(voyage_gpx(s, s.geo, pass(0, 31 * 111.32), "t.jsonl", 0, gpx, error));
  EXPECT_EQ(error, "t.jsonl: every pass lies beyond a pole of the scenery's projection");
}

}  // namespace
}  // namespace vesko::scenery_tool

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

}  // namespace
}  // namespace vesko::scenery_tool

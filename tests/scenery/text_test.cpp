#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenery/scenery_text.h"

namespace vesko::scenery_tool {
namespace {

std::vector<std::uint8_t> compile(const std::string& text) {
  TextScenery s;
  std::string error;
  EXPECT_TRUE(parse_scenery_text(text, "t.txt", s, error)) << error;
  return serialise_scenery(*s.world);
}

std::vector<std::uint8_t> round_trip(const std::vector<std::uint8_t>& bytes) {
  TextScenery s;
  std::string error;
  EXPECT_TRUE(parse_scenery(bytes.data(), bytes.size(), *s.world, error)) << error;
  return compile(scenery_to_text(s));
}

TEST(SceneryText, EveryKindOfRecordReadsAsWritten) {
  const std::string text =
      "# a small harbour\n"
      "scenery TEST\n"
      "reference-latitude 52.5\n"
      "origin 4.25 51.75\n"
      "point 0 -32768 32767 8\n"
      "point 1 100 -200 0 Mole\n"
      "point 2 300 400 30 Tower\n"
      "point 3 310 400 25   # the tower's beacon: range 25 km\n"
      "line 0 Mole 2 0\n"
      "bare 2 1\n"
      "object Tower\n"
      "object 1 hidden p1=-7\n"
      "beacon 4 3\n";
  TextScenery s;
  std::string error;
  ASSERT_TRUE(parse_scenery_text(text, "t.txt", s, error)) << error;
  const Scenery& w = *s.world;
  EXPECT_EQ(w.npunt, 4);
  EXPECT_EQ(w.nlyn, 6);
  std::vector<std::pair<int, int>> lines;
  for (int i = 0; i < w.nlyn; ++i) lines.push_back({w.p1[i], w.p2[i]});
  EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 0}, {2, -1}, {-1, 2}, {-7, -1}}));
  EXPECT_EQ(w.x[0], -32768);
  EXPECT_EQ(w.y[0], 32767);
  EXPECT_EQ(w.bak[4], 3);
  EXPECT_EQ(s.point_names[2], "Tower");
  EXPECT_EQ(s.line_source[5], 12);
  EXPECT_DOUBLE_EQ(s.geo.lon0, 4.25);
  // Written out and read again, the scenery is the same, names and all.
  TextScenery again;
  ASSERT_TRUE(parse_scenery_text(scenery_to_text(s), "u.txt", again, error)) << error;
  EXPECT_EQ(serialise_scenery(*again.world), serialise_scenery(w));
  EXPECT_EQ(again.point_names, s.point_names);
  EXPECT_DOUBLE_EQ(again.geo.lat_ref, 52.5);
}

TEST(SceneryText, BinaryToTextToBinaryGivesTheSameBytes) {
  // Odd but loadable values: a point object with p1 -32768, a chain broken
  // by a bare line, beacon slot 0 set (never read, still kept), a beacon on
  // point 0 in slot 9.
  Scenery w;
  w.npunt = 5;
  int xs[] = {0, 1, -1, 32767, -32768}, ys[] = {5, -5, 7, 0, 1}, hs[] = {0, -3, 32767, 12, 40};
  for (int i = 0; i < 5; ++i) w.x[i] = xs[i], w.y[i] = ys[i], w.h[i] = hs[i];
  int p1[] = {0, 1, 2, 2, 3, -32768, -1, 4, 4}, p2[] = {1, 2, -3, 3, 4, -4, 0, 0, 4};
  w.nlyn = 9;
  for (int i = 0; i < 9; ++i) w.p1[i] = p1[i], w.p2[i] = p2[i];
  w.bak[0] = 4, w.bak[1] = 2, w.bak[9] = 0;
  auto bytes = serialise_scenery(w);
  EXPECT_EQ(round_trip(bytes), bytes);
}

TEST(SceneryText, BundledSceneriesRoundTripAndMatchTheirSources) {
  for (std::string name : {"NED", "FJORD", "EILAND"}) {
    SCOPED_TRACE(name);
    std::string bin, text, error;
    std::string dir = std::string(VESKO_SOURCE_DIR) + "/sceneries/";
    ASSERT_TRUE(read_file(dir + name, bin, error)) << error;
    ASSERT_TRUE(read_file(dir + name + ".txt", text, error)) << error;
    std::vector<std::uint8_t> bytes(bin.begin(), bin.end());
    EXPECT_EQ(round_trip(bytes), bytes);
    EXPECT_EQ(compile(text), bytes);
  }
}

TEST(SceneryText, TellsTextFromBinary) {
  EXPECT_TRUE(looks_like_text("point 0 1 2 3\r\n\tline 0 0\n"));
  Scenery w;
  w.npunt = 1;
  auto bytes = serialise_scenery(w);
  EXPECT_FALSE(looks_like_text(std::string(bytes.begin(), bytes.end())));
}

}  // namespace
}  // namespace vesko::scenery_tool

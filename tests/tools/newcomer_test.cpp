// vesko-scenery as a newcomer meets it: names found as vesko finds them,
// --version, errors that say who speaks, and a map framed on a voyage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "map_picture.h"
#include "pc/screen.h"

namespace vesko::scenery_tool {
namespace {

struct ToolRun {
  int status;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// vesko-scenery with args in a fresh directory of its own, with no scenery
// path of the caller's.
ToolRun scenery_tool(const std::string& args) {
  const std::string dir = testing::TempDir() + "/vesko-tool-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string cmd = "cd " + dir + " && VESKO_SCENERY_PATH= " + VESKO_SCENERY_EXE + " " + args + " >" + dir +
                          "/out 2>" + dir + "/err";
  const int ws = std::system(cmd.c_str());
  return {WIFEXITED(ws) ? WEXITSTATUS(ws) : -1, slurp(dir + "/out"), slurp(dir + "/err")};
}

TEST(SceneryToolCommandLine, FindsSceneriesByNameAsVeskoDoes) {
  ToolRun r = scenery_tool("check fjord");  // not in the directory, and not in capitals
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("601 points, 598 lines"), std::string::npos) << r.out;
  r = scenery_tool("decompile EILAND eiland.txt");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(SceneryToolCommandLine, VersionAndErrorsNameTheProgram) {
  ToolRun v = scenery_tool("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("vesko-scenery ", 0), 0u) << v.out;
  ToolRun missing = scenery_tool("decompile NOWHERE out.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("vesko-scenery: NOWHERE: ", 0), 0u) << missing.err;
  ToolRun fit = scenery_tool("map NED out.png --fit-track");
  EXPECT_EQ(fit.status, 2);
  EXPECT_NE(fit.err.find("--fit-track needs --track"), std::string::npos) << fit.err;
}

// The columns that hold a colour, first and last; -1 when none.
std::pair<int, int> columns_of(const Picture& p, int colour) {
  int first = -1, last = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) == colour) {
        first = first < 0 ? x : std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last};
}

// A coast 100 km long from west to east, 2 km north of the origin.
Scenery long_coast() {
  Scenery w;
  w.npunt = 2;
  w.nlyn = 1;
  w.x[0] = -5000;
  w.x[1] = 5000;
  w.y[0] = w.y[1] = 200;
  w.h[0] = w.h[1] = 10;
  w.p2[0] = 1;
  return w;
}

TEST(MapPicture, FitTrackFramesTheVoyageAndCutsTheCoastAtTheEdge) {
  // The coast and a voyage of 6 km beside it.
  const Scenery w = long_coast();
  MapOptions o;
  o.width = 400;
  o.tracks = {{{-3, 1}, {0, 1.5}, {3, 1}}};

  const Picture whole = draw_scenery_map(w, o);
  const auto [wf, wl] = columns_of(whole, light_magenta);
  EXPECT_LT(wl - wf, 400 / 10) << "the whole scenery: the track is a speck";

  o.fit_track = true;
  const Picture framed = draw_scenery_map(w, o);
  const auto [ff, fl] = columns_of(framed, light_magenta);
  EXPECT_GT(fl - ff, 400 * 6 / 10) << "framed: the track fills most of the width";
  EXPECT_GT(ff, 0);  // with a margin
  EXPECT_LT(fl, 399);
  // The coast, both of whose ends lie far outside, crosses the picture.
  const auto [cf, cl] = columns_of(framed, cyan);
  EXPECT_LE(cf, 20);
  EXPECT_GE(cl, 380);
}

// A course and two tracks on one map: each track in its own colour, the
// marks in the colour of their side, the course framed with the tracks.
TEST(MapPicture, ACourseAndSeveralTracksInTheirColours) {
  const Scenery w = long_coast();
  Course c;
  std::string error;
  ASSERT_TRUE(parse_course("scenery T\nstart -1 0 1 0\nmark 0 5 port\nmark 3 5 starboard\nfinish 4 1 2 1\n", "t",
                           w, c, error))
      << error;
  MapOptions o;
  o.width = 400;
  o.course = &c;
  o.tracks = {{{0, -1}, {0, 6}, {-1, 6}}, {{0.2, -1}, {0.2, 4}, {3, 4}}};
  o.fit_track = true;
  const Picture p = draw_scenery_map(w, o);
  const auto [mf, ml] = columns_of(p, track_colours[0]);
  const auto [gf, gl] = columns_of(p, track_colours[1]);
  EXPECT_GE(mf, 0) << "the first track";
  EXPECT_GT(gl, ml) << "the second, east of it";
  const auto [pf, pl] = columns_of(p, light_red);
  const auto [sf, sl] = columns_of(p, light_green);
  ASSERT_GE(pf, 0) << "the port mark";
  ASSERT_GE(sf, 0) << "the starboard mark";
  EXPECT_LT(pl, sf) << "the port mark at x 0 lies west of the starboard one at x 3";
  // The finish line's east end (x 4) is in the picture, though no track
  // goes there.
  const auto [wf, wl] = columns_of(p, white);
  EXPECT_GT(wl, gl);
  EXPECT_LT(wl, 399);
}

}  // namespace
}  // namespace vesko::scenery_tool

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "coast_import.h"

namespace vesko::scenery_tool {
namespace {

// A hand-made coast as gmt prints it: an island that the tile border at
// 0.5 E cuts into two pieces, a coast that runs along the region's south
// border for two segments, and a wavy coast of 201 points. On the equator
// one degree is 11132 scenery units both ways.
const char* coast =
    "> Shore Bin # 1, Level 1\n"
    "0.5\t0.4\n0.6\t0.45\n0.6\t0.55\n0.5\t0.6\n"
    "> Shore Bin # 2, Level 1\n"
    "0.5\t0.6\n0.4\t0.55\n0.4\t0.45\n0.5\t0.4\n"
    "> Shore Bin # 3, Level 1\n"
    "0.2 0\n0.3 0\n0.4 0\n0.45 0.05\n0.5 0.1\n";

std::string wavy() {
  std::string s = "> wavy\n";
  for (int i = 0; i <= 200; ++i) {
    double lon = 0.1 + i * 0.004;
    s += std::to_string(lon) + " " + std::to_string(0.8 + 0.01 * std::sin(i * 0.3)) + "\n";
  }
  return s;
}

ImportOptions options(int points) {
  ImportOptions o;
  o.west = 0, o.east = 1, o.south = 0, o.north = 1;
  o.geo = {true, 0, 0, 0};
  o.points = points;
  o.max_line_km = 100;
  return o;
}

struct Result {
  TextScenery s;
  ImportReport r;
};

Result run(const std::string& text, const ImportOptions& o, const Zones& zones = {},
           const std::vector<Feature>& features = {}) {
  Result res;
  std::vector<std::vector<LonLat>> pieces;
  std::string error;
  EXPECT_TRUE(read_coast(text, "c.gmt", pieces, error)) << error;
  EXPECT_TRUE(import_coast(pieces, o, zones, features, res.s, res.r, error)) << error;
  return res;
}

TEST(CoastImport, JoinsTilePiecesAndDropsTheBorder) {
  Result res = run(coast, options(100));
  const Scenery& w = *res.s.world;
  EXPECT_EQ(res.r.joins, 1);
  EXPECT_EQ(res.r.rings, 1);
  EXPECT_EQ(res.r.border_segments, 2);
  // The island: six points, six lines, closed; the coast: three points.
  EXPECT_EQ(w.npunt, 9);
  EXPECT_EQ(w.nlyn, 8);
  std::vector<int> uses(w.npunt, 0);
  for (int i = 0; i < w.nlyn; ++i) {
    ++uses[w.p1[i]], ++uses[w.p2[i]];
    EXPECT_FALSE(w.y[w.p1[i]] == 0 && w.y[w.p2[i]] == 0) << "line " << i << " runs along the border";
  }
  int ends = 0;
  for (int u : uses) ends += u == 1;
  EXPECT_EQ(ends, 2);  // only the open coast has ends
  // Rounded to 10 m units: 0.6 E is 6679.2 units.
  EXPECT_EQ(w.x[1], 6679);
}

TEST(CoastImport, SimplifiesToThePointBudget) {
  Result coarse = run(wavy(), options(20)), fine = run(wavy(), options(60));
  EXPECT_EQ(coarse.r.coast_points, 20);
  EXPECT_EQ(fine.r.coast_points, 60);
  EXPECT_LT(fine.r.largest_deviation_m, coarse.r.largest_deviation_m);
  // A tolerance stops earlier than the budget.
  ImportOptions o = options(200);
  o.tolerance_m = 50;
  Result tol = run(wavy(), o);
  EXPECT_LT(tol.r.coast_points, 200);
  EXPECT_LE(tol.r.largest_deviation_m, 50 + 8);  // plus the rounding to 10 m
  // Long straight stretches are cut to the longest line allowed.
  o = options(200);
  o.max_line_km = 2;
  Result cut = run("> straight\n0.1 0.1\n0.3 0.1\n", o);
  EXPECT_EQ(cut.s.world->nlyn, 12);  // 22.3 km in 12 lines of 1.86 km
}

// A square island of side degrees from (lon, lat), anticlockwise.
std::string island(double lon, double lat, double side, int per_side) {
  std::string s = "> island\n";
  const double corner[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < per_side; ++k) {
      double t = static_cast<double>(k) / per_side;
      double x = corner[c][0] + (corner[c + 1][0] - corner[c][0]) * t, y = corner[c][1] + (corner[c + 1][1] - corner[c][1]) * t;
      s += std::to_string(lon + x * side) + " " + std::to_string(lat + y * side) + "\n";
    }
  return s + std::to_string(lon) + " " + std::to_string(lat) + "\n";
}

TEST(CoastImport, AnArchipelagoOverTheBudgetGivesUpItsSmallestIslandsFarthestFirst) {
  // A straight coast, ten islets of 110 m alike in a row eastwards from the
  // start, three islands of 1.1 km and one of 5.5 km: 44 points before any
  // detail, and a budget of 40.
  std::string text = "> coast\n0.1 0.9\n0.9 0.9\n";
  for (int k = 0; k < 10; ++k) text += island(0.15 + k * 0.05, 0.3, 0.001, 1);
  for (int k = 0; k < 3; ++k) text += island(0.2 + k * 0.2, 0.5, 0.01, 8);
  text += island(0.4, 0.1, 0.05, 20);
  ImportOptions o = options(40);
  o.focus_given = true;
  o.focus = {0.1, 0.3};
  Result res = run(text, o);
  EXPECT_GE(res.r.dropped_to_fit, 2);
  EXPECT_LE(res.s.world->npunt, 40);
  EXPECT_EQ(res.r.rings, 14 - res.r.dropped_to_fit);
  // What is left: the large islands, and the islets nearest the start.
  std::vector<double> islets;
  int large = 0;
  for (const auto& [line, note] : res.s.line_comments) {
    double lon = 0, lat = 0;
    if (std::sscanf(note.c_str(), "island or closed coast from %lf E %lf N", &lon, &lat) != 2) continue;
    if (std::fabs(lat - 0.3) < 1e-6) {
      islets.push_back(lon);
    } else {
      ++large;
    }
  }
  EXPECT_EQ(large, 4);
  ASSERT_EQ(static_cast<int>(islets.size()), 10 - res.r.dropped_to_fit);
  for (std::size_t k = 0; k < islets.size(); ++k) EXPECT_NEAR(islets[k], 0.15 + k * 0.05, 1e-4);
  // Islets go only while one of them is smaller than what the budget leaves
  // wrong elsewhere: the large islands keep their corners.
  EXPECT_LE(res.r.largest_deviation_m, 157);
  EXPECT_GE(res.s.world->npunt, 36);
}

TEST(CoastImport, ReportsCrossingsItCannotMend) {
  Result res = run("> a\n0.1 0.1\n0.3 0.3\n> b\n0.1 0.3\n0.3 0.1\n", options(100));
  ASSERT_EQ(res.r.crossings.size(), 1u);
  EXPECT_NEAR(res.r.crossings[0].x, 0.2 * 11132, 1);
}

TEST(CoastImport, HeightsFromZonesAndTheFeatures) {
  Zones zones;
  std::string error;
  ASSERT_TRUE(read_zones("default 4\nbox 0.55 0.7 0.3 0.7 20 east\n", "z", zones, error)) << error;
  std::vector<Feature> features;
  ASSERT_TRUE(read_features("dam Dam 7  0.5 0.4  0.5 0.1\n"
                            "light Light 0.595 0.5 30 25 3   # just in the water\n",
                            "f", features, error))
      << error;
  ImportOptions o = options(100);
  o.max_line_km = 2;
  Result res = run(coast, o, zones, features);
  const Scenery& w = *res.s.world;
  auto height_at = [&](int x, int y) {
    for (int i = 0; i < w.npunt; ++i)
      if (w.x[i] == x && w.y[i] == y) return w.h[i];
    return -1;
  };
  EXPECT_EQ(height_at(6679, 5009), 20);  // 0.6 E 0.45 N lies in the box
  EXPECT_EQ(height_at(4453, 5009), 4);   // 0.4 E 0.45 N does not
  // The dam joins the island's south point to the coast's end, 33 km in
  // lines of at most 2 km, each new point at the dam's height.
  int dam_lines = 0;
  for (int i = 0; i < w.nlyn; ++i)
    if (w.p1[i] >= 0 && w.h[w.p1[i]] == 7) ++dam_lines;
  EXPECT_EQ(dam_lines, 16);
  // The tower moved onto the island; its beacon sits on it with the range.
  int tower = w.bak[3] - 1;
  EXPECT_EQ(res.s.point_names[tower], "Light");
  EXPECT_EQ(w.h[tower], 30);
  EXPECT_EQ(w.h[w.bak[3]], 25);
  EXPECT_LT(w.x[tower], 6679);
  EXPECT_EQ(w.p1[w.nlyn - 1], -1);
  EXPECT_EQ(w.p2[w.nlyn - 1], tower);
  EXPECT_TRUE(res.r.crossings.empty());
}

TEST(CoastImport, InputFaultsNameTheirLine) {
  std::vector<std::vector<LonLat>> pieces;
  Zones zones;
  std::vector<Feature> features;
  std::string error;
  EXPECT_FALSE(read_coast("> a\n4.5 52.1\n4.6 north\n", "c.gmt", pieces, error));
  EXPECT_EQ(error, "c.gmt:3: expected a longitude and a latitude in degrees");
  EXPECT_FALSE(read_zones("polygon 5 lake\n 4 52\n 5 52\n", "z", zones, error));
  EXPECT_EQ(error, "z:1: polygon without end");
  EXPECT_FALSE(read_zones("box 5 4 52 53 8\n", "z", zones, error));
  EXPECT_EQ(error.substr(0, 17), "z:1: box takes we");
  EXPECT_FALSE(read_features("light A 4 52 30 25 3\nlight B 4 52 30 25 3\n", "f", features, error));
  EXPECT_EQ(error, "f:2: light B: beacon slot 3 is taken");
  EXPECT_FALSE(read_features("dam D 7 4 52\n", "f", features, error));
  EXPECT_EQ(error, "f:1: dam takes a name, a height and two or more positions (longitude latitude)");
}

// A feature the import cannot place is reported at its line of the features
// file, under that file's own name.
TEST(CoastImport, FeatureFaultsNameTheFeaturesFile) {
  std::vector<std::vector<LonLat>> pieces;
  std::string error;
  ASSERT_TRUE(read_coast(coast, "c.gmt", pieces, error)) << error;
  std::vector<Feature> features;
  ASSERT_TRUE(read_features("# works\ndam Far 3  0.9 0.9  0.95 0.95\n", "works/dams.txt", features, error))
      << error;
  TextScenery s;
  ImportReport r;
  EXPECT_FALSE(import_coast(pieces, options(100), {}, features, s, r, error));
  EXPECT_EQ(error, "works/dams.txt:2: dam Far: no coast point within 2 km of 0.9000 E 0.9000 N");
}

}  // namespace
}  // namespace vesko::scenery_tool

namespace vesko::scenery_tool {
namespace {

// The simulator turns scenery positions back into latitude and longitude
// with the scenery library's projection; the import must have placed every
// point by that same projection, or a chart plotter shows the yacht beside
// the coast the simulator draws.
TEST(CoastImport, PlacesEveryPointByTheSimulatorsProjection) {
  ImportOptions o = options(100);
  o.geo = {true, 60, 0.3, 0.1};
  Result res = run(coast, o);
  const Scenery& w = *res.s.world;
  std::vector<std::vector<LonLat>> pieces;
  std::string error;
  ASSERT_TRUE(read_coast(coast, "c.gmt", pieces, error)) << error;
  ASSERT_GT(w.npunt, 0);
  for (int i = 0; i < w.npunt; ++i) {
    bool found = false;
    for (auto& piece : pieces)
      for (LonLat p : piece) {
        double x, y;
        to_km(o.geo, {p.lat, p.lon}, x, y);
        found |= std::lround(x * 100) == w.x[i] && std::lround(y * 100) == w.y[i];
      }
    EXPECT_TRUE(found) << "point " << i << " at " << w.x[i] << ' ' << w.y[i];
  }
  // 0.6 E at 60 N, 0.3 east of the origin: half of 3339.6 units.
  EXPECT_EQ(w.x[1], 1670);
}

}  // namespace
}  // namespace vesko::scenery_tool

// Heights of a made coast from a relief, on hand-made shores at the equator
// (one degree 11132 scenery units both ways) and grounds given as functions
// of the scenery position: which side is land, how far inland counts, a
// strait, a lake's own level, no data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "coast_heights.h"

namespace vesko::scenery_tool {
namespace {

constexpr double units_per_degree = 11132;

// A rectangular ring from (x0, y0), wide by high units, a point every 10
// units (100 m), anticlockwise (an island: land on the left) or clockwise (a
// lake), its points at height h.
void add_ring(TextScenery& s, int x0, int y0, int wide, int high, bool clockwise, int h) {
  Scenery& w = *s.world;
  std::vector<std::pair<int, int>> corners{{x0, y0}, {x0 + wide, y0}, {x0 + wide, y0 + high}, {x0, y0 + high}};
  if (clockwise) std::swap(corners[1], corners[3]);
  const int first_point = w.npunt;
  s.line_comments.push_back({w.nlyn, "island or closed coast"});
  for (int c = 0; c < 4; ++c) {
    auto [ax, ay] = corners[c];
    auto [bx, by] = corners[(c + 1) % 4];
    const int steps = std::max(std::abs(bx - ax), std::abs(by - ay)) / 10;
    for (int k = 0; k < steps; ++k) {
      w.x[w.npunt] = ax + (bx - ax) * k / steps;
      w.y[w.npunt] = ay + (by - ay) * k / steps;
      w.h[w.npunt] = h;
      if (w.npunt > first_point) {
        w.p1[w.nlyn] = w.npunt - 1;
        w.p2[w.nlyn++] = w.npunt;
      }
      ++w.npunt;
    }
  }
  w.p1[w.nlyn] = w.npunt - 1;
  w.p2[w.nlyn++] = first_point;
}

TextScenery fresh() {
  TextScenery s;
  s.geo = {true, 0, 0, 0};
  return s;
}

// The ground as a function of the scenery position in units.
Ground ground_of(std::function<double(double x, double y)> f) {
  return [f](const std::vector<LatLon>& at) {
    std::vector<double> h;
    for (const LatLon& p : at) h.push_back(f(p.lon * units_per_degree, p.lat * units_per_degree));
    return h;
  };
}

bool inside(double x, double y, double x0, double y0, double side) {
  return x > x0 && x < x0 + side && y > y0 && y < y0 + side;
}

std::vector<CoastChain> chains_of(const TextScenery& s, int level) {
  std::vector<CoastChain> chains = coast_chains(s, s.world->npunt, {}, {});
  for (CoastChain& c : chains) c.level = level;
  return chains;
}

TEST(CoastHeights, CliffsStandOnTheirSideAndBeachesStayLow) {
  // A 2 km island: its western half a plateau 80 m high, its eastern half a
  // beach 2 m high; the sea around at 0.
  TextScenery s = fresh();
  add_ring(s, 1000, 1000, 200, 200, false, 10);
  auto ground = ground_of([](double x, double y) {
    if (!inside(x, y, 1000, 1000, 200)) return 0.0;
    return x < 1100 ? 80.0 : 2.0;
  });
  ReliefReport r;
  heights_from_relief(s, chains_of(s, 1), ground, r);
  const Scenery& w = *s.world;
  EXPECT_EQ(r.points, w.npunt);
  EXPECT_EQ(r.without, 0);
  EXPECT_EQ(r.highest, 80);
  for (int i = 0; i < w.npunt; ++i) {
    SCOPED_TRACE("point at " + std::to_string(w.x[i]) + " " + std::to_string(w.y[i]));
    // 300 m inland reaches 30 units, also sideways along the shore.
    if (w.x[i] <= 1060) {
      EXPECT_EQ(w.h[i], 80);
    } else if (w.x[i] >= 1140) {
      EXPECT_EQ(w.h[i], 2);
    }
  }
}

TEST(CoastHeights, AStraitLendsNoHeightFromItsFarSide) {
  // A low island 200 m wide, and 100 m across a strait a high one.
  TextScenery s = fresh();
  add_ring(s, 1000, 1000, 20, 200, false, 10);
  auto ground = ground_of([](double x, double y) {
    if (x > 1000 && x < 1020 && y > 1000 && y < 1200) return 3.0;  // the low island's land
    if (x > 1030 && x < 1200 && y > 1000 && y < 1200) return 300.0;
    return 0.0;
  });
  ReliefReport r;
  heights_from_relief(s, chains_of(s, 1), ground, r);
  const Scenery& w = *s.world;
  for (int i = 0; i < w.npunt; ++i) {
    if (w.y[i] > 1040 && w.y[i] < 1160) {
      EXPECT_EQ(w.h[i], 3) << w.x[i] << " " << w.y[i];
    }
  }
}

TEST(CoastHeights, ALakeShoreStandsAboveTheLakesLevel) {
  // A lake 2 km across at 395 m, its banks rising to 420 m.
  TextScenery s = fresh();
  add_ring(s, 1000, 1000, 200, 200, true, 5);
  auto ground = ground_of([](double x, double y) { return inside(x, y, 1000, 1000, 200) ? 395.0 : 420.0; });
  ReliefReport r;
  heights_from_relief(s, chains_of(s, 2), ground, r);
  const Scenery& w = *s.world;
  for (int i = 0; i < w.npunt; ++i) EXPECT_EQ(w.h[i], 25) << w.x[i] << " " << w.y[i];
}

TEST(CoastHeights, NoDataKeepsTheHeightAndFlatGroundIsTheLeast) {
  struct Case {
    const char* what;
    double ground;  // everywhere
    int height, without;
  };
  const Case cases[] = {
      {"no data", NAN, 10, 80},  // the ring's 80 points
      {"ground at the water's level", 0.3, 1, 0},

  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextScenery s = fresh();
    add_ring(s, 1000, 1000, 200, 200, false, 10);
    ReliefReport r;
    const double g = c.ground;
    heights_from_relief(s, chains_of(s, 1), ground_of([g](double, double) { return g; }), r);
    EXPECT_EQ(r.without, c.without);
    for (int i = 0; i < s.world->npunt; ++i) EXPECT_EQ(s.world->h[i], c.height);
  }
}

TEST(CoastHeights, ByKindFollowTheChainsLevelAndShape) {
  TextScenery s = fresh();
  add_ring(s, 1000, 1000, 200, 200, false, 0);
  add_ring(s, 2000, 1000, 200, 200, true, 0);
  std::vector<CoastChain> chains = coast_chains(s, s.world->npunt, {}, {});
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_TRUE(chains[0].ring);
  EXPECT_EQ(chains[0].points.front(), chains[0].points.back());
  chains[1].level = 2;
  heights_by_kind(*s.world, chains);
  EXPECT_EQ(s.world->h[chains[0].points[1]], island_height);
  EXPECT_EQ(s.world->h[chains[1].points[1]], lake_shore_height);
}

}  // namespace
}  // namespace vesko::scenery_tool

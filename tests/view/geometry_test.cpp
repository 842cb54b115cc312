// The walls of the outside view on small hand-made sceneries: curvature,
// clipping, the shore distance, the candidate flags, point objects, the draw
// table and its order.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "scene.h"
#include "view/view.h"

namespace vesko {
namespace {

struct Scene : vesko::Scene {
  std::unique_ptr<DrawTable> walls() {
    auto t = std::make_unique<DrawTable>();
    build_walls(*sim, *t);
    return t;
  }
};

struct WallRows {
  int xx1t, yyb1, yyt1, xx2t, yyb2, yyt2, key;
};

void expect_wall(const Wall& w, const WallRows& e) {
  EXPECT_EQ(w.xx1t, e.xx1t);
  EXPECT_EQ(w.yyb1, e.yyb1);
  EXPECT_EQ(w.yyt1, e.yyt1);
  EXPECT_EQ(w.xx2t, e.xx2t);
  EXPECT_EQ(w.yyb2, e.yyb2);
  EXPECT_EQ(w.yyt2, e.yyt2);
  EXPECT_EQ(w.key, e.key);
}

TEST(ViewGeometry, HillBeyondTheHorizonLosesItsCurvatureDrop) {
  // Eye 4 m, horizon 7 km, visibility 15 km: a 20 m hill at 12 km drops
  // (12 - 7)^2 / 12.4 = 2.0 m and shows its top 14.0 m above eye level.
  Scene s;
  s.sim->sight.vis = 15;
  s.line(-0.05, 12, 20, 0.05, 12, 20);
  auto t = s.walls();
  ASSERT_EQ(t->np, 1);
  expect_wall(t->walls[0], {319, 114, 113, 320, 114, 113, 2400});
  EXPECT_EQ(t->walls[0].kleur, 2);
  EXPECT_FALSE(t->walls[0].bare);
  EXPECT_NEAR(s.sim->sight.smin, 12.0, 1e-9);
}

struct ClipCase {
  const char* name;
  double e1, n1;
  int h1;
  double e2, n2;
  int h2;
  WallRows expected;
};

// Each clipped end moves onto its plane with x', y' and the height
// interpolated (20 m at every clipped end here); the key and the rows show
// where it landed.
const ClipCase clip_cases[] = {
    // End 1 moved from (0.5, -1) to (0.5, 0): on the near plane it takes
    // column 623 to the right...
    {"near plane, right", 0.5, -1, 10, 0.5, 1, 30, {623, 116, 104, 409, 115, 107, 161}},
    // ... and column 16 to the left.
    {"near plane, left", -0.5, -1, 10, -0.5, 1, 30, {16, 116, 104, 230, 115, 107, 161}},
    // End 2 moved from (1, 3) to (0.5, 2).
    {"far side", 0, 1, 10, 1, 3, 30, {320, 115, 112, 367, 114, 111, 306}},
    // End 2 moved from (3, 1) to (2, 1).
    {"right side", 1, 1, 10, 3, 1, 30, {471, 114, 112, 533, 114, 111, 365}},
    // End 2 moved from (-3, 1) to (-2, 1).
    {"left side", -1, 1, 10, -3, 1, 30, {168, 114, 112, 106, 114, 111, 365}},
};

TEST(ViewGeometry, ClipsAtTheNearPlaneAndEachSide) {
  for (const ClipCase& c : clip_cases) {
    SCOPED_TRACE(c.name);
    Scene s;  // visibility 2 km
    s.line(c.e1, c.n1, c.h1, c.e2, c.n2, c.h2);
    auto t = s.walls();
    ASSERT_EQ(t->np, 1);
    expect_wall(t->walls[0], c.expected);
  }
}

TEST(ViewGeometry, HeelAndSwellOfLineWalls) {
  struct Case {
    int stog;
    double rol;
    int dein;
    WallRows expected;
  };
  // The far-side wall of above: end 1 on column 320, end 2 on 367. Each row
  // turns about (319, 110) with its own end's column, then the swell adds.
  const Case cases[] = {
      {1, 0, 0, {320, 115, 112, 367, 114, 111, 306}},
      {1, 10, 5, {320, 119, 116, 367, 110, 107, 306}},
      {1, 0, -7, {320, 108, 105, 367, 107, 104, 306}},
      {0, 10, 5, {320, 115, 112, 367, 114, 111, 306}},  // sea state off: neither
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stog " << c.stog << " rol " << c.rol << " dein " << c.dein);
    Scene s;
    s.sim->ctl.stog = c.stog;
    s.sim->vw.rol = c.rol;
    s.sim->vw.dein = c.dein;
    s.line(0, 1, 10, 1, 3, 30);
    auto t = s.walls();
    ASSERT_EQ(t->np, 1);
    expect_wall(t->walls[0], c.expected);
  }
}

TEST(ViewGeometry, RowsAreClampedToTheWindowWithoutWrapping) {
  // A 3000 m cliff from 1 m to 11 m ahead: its top hundreds of thousands of
  // rows above the window, its foot a thousand below, then heeled and
  // swollen.
  Scene s;
  s.sim->boat.yloc = 99.999;
  s.sim->vw.rol = 5;
  s.sim->vw.dein = 16;
  s.line(0, 0, 3000, 0, 0.01, 3000);
  auto t = s.walls();
  ASSERT_EQ(t->np, 1);
  const Wall& w = t->walls[0];
  EXPECT_EQ(w.yyt1, 8);
  EXPECT_EQ(w.yyt2, 8);
  EXPECT_EQ(w.yyb1, 228);
  EXPECT_EQ(w.yyb2, 228);
}

TEST(ViewGeometry, EndAtTheEyeGetsTheRowsOfANearEnd) {
  // The boat stands exactly on the end of a line: distance 0.
  Scene s;
  s.line(0, 0, 10, 0.5, 1, 10);
  auto t = s.walls();
  ASSERT_EQ(t->np, 1);
  const Wall& w = t->walls[0];
  EXPECT_EQ(w.xx1t, 623);
  EXPECT_EQ(w.yyb1, 228);
  EXPECT_EQ(w.yyt1, 8);
  EXPECT_EQ(w.key, 111);  // 0 + 100 * sqrt(1.25)
  EXPECT_EQ(s.sim->sight.smin, 0.0);
}

TEST(ViewGeometry, ShoreDistanceOfTheNearestCandidateLine) {
  struct Case {
    const char* name;
    double e1, n1, e2, n2;
    double smin;
  };
  const Case cases[] = {
      {"perpendicular, ahead", -1, 0.5, 1, 1.5, 2 / std::sqrt(5.0)},
      {"perpendicular, behind the eye", -1, -0.3, 1, -0.7, 0.5 / std::sqrt(1.04)},
      {"foot beyond the segment: nearer end", 1, 1, 1.5, 1.5, std::sqrt(2.0)},
      {"along the view, ahead", 0.5, 1, 0.5, 2, std::sqrt(1.25)},
      {"along the view, beside the boat", 0.5, -1, 0.5, 1, 0.5},
      {"both ends outside the view square", -3, 0.5, 3, 0.5, 320.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.line(c.e1, c.n1, 50, c.e2, c.n2, 50);
    s.walls();
    EXPECT_NEAR(s.sim->sight.smin, c.smin, 1e-12);
  }
}

TEST(ViewGeometry, LineBehindTheEyeSetsTheShoreDistanceOnly) {
  Scene s;
  s.line(-1, -0.3, 50, 1, -0.7, 50);  // behind: no wall
  s.line(-1, 1.5, 50, 1, 1.5, 50);
  auto t = s.walls();
  EXPECT_EQ(t->np, 1);
  EXPECT_NEAR(s.sim->sight.smin, 0.5 / std::sqrt(1.04), 1e-12);

  Scene off;
  off.sim->ctl.stog = 0;
  off.line(-1, -0.3, 50, 1, -0.7, 50);
  off.line(-1, 1.5, 50, 1, 1.5, 50);
  EXPECT_EQ(off.walls()->np, 1);
  EXPECT_EQ(off.sim->sight.smin, 320.0);
}

TEST(ViewGeometry, LinesThatGiveNoWall) {
  struct Case {
    const char* name;
    double vis;
    double e1, n1;
    int h1;
    double e2, n2;
    int h2;
    double look = 0;  // compass direction looked at
  };
  const Case cases[] = {
      {"shoreline at sea level, near", 2, -0.5, 0.3, 0, 0.5, 0.3, 0},
      {"shoreline at sea level, beyond the horizon", 15, -0.5, 9, 0, 0.5, 9, 0},
      {"hidden by the curvature", 15, -0.5, 12, 2, 0.5, 12, 2},
      {"both ends outside the view square", 2, -3, 0.5, 50, 3, 0.5, 50},
      {"entirely behind the eye", 2, -1, -1, 50, 1, -0.2, 50},
      // Looking north-east: both ends inside the view square, but more
      // than 2 km to the right of the looking direction.
      {"beyond the right side", 2, 1.9, -1, 50, 1.5, -1.9, 50, 45},
      {"beyond the left side", 2, -1, 1.9, 50, -1.9, 1.5, 50, 45},
      // Looking north-east again: the view square's corner lies beyond the
      // far side.
      {"beyond the far side", 2, 1.9, 1.5, 50, 1.5, 1.9, 50, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.sim->sight.vis = c.vis;
    s.sim->boat.skoers = c.look;
    s.sim->ctl.view = 360;
    s.line(c.e1, c.n1, c.h1, c.e2, c.n2, c.h2);
    EXPECT_EQ(s.walls()->np, 0);
  }
}

TEST(ViewGeometry, CandidateSetOnlyShrinksBetweenFullScans) {
  Scene s;
  const int a = s.line(-0.5, 1, 50, 0.5, 1, 50);
  const int b = s.line(-0.5, 1.8, 50, 0.5, 1.8, 50);
  auto& stat = s.sim->vw.stat;
  auto& ltog = s.sim->ctl.ltog;

  ltog = 1;
  EXPECT_EQ(s.walls()->np, 2);
  EXPECT_EQ(stat[a], 1);
  EXPECT_EQ(stat[b], 1);

  // Without a full scan: line b leaves the view square as the boat moves
  // 0.5 km south and is dropped at once.
  ltog = 0;
  s.sim->boat.yloc = 99.5;
  EXPECT_EQ(s.walls()->np, 1);
  EXPECT_EQ(stat[a], 1);
  EXPECT_EQ(stat[b], 0);

  // Back at the start it stays dropped until the next full scan.
  s.sim->boat.yloc = 100;
  EXPECT_EQ(s.walls()->np, 1);
  EXPECT_EQ(stat[b], 0);

  ltog = 1;
  EXPECT_EQ(s.walls()->np, 2);
  EXPECT_EQ(stat[b], 1);
}

TEST(ViewGeometry, PointObjectGivesItsFourFacesInOrder) {
  // A column of 30 m at 0.8 km ahead: north face farthest, south nearest.
  Scene s;
  s.object(0, 0.8, 30);
  auto t = s.walls();
  ASSERT_EQ(t->np, 4);
  const int keys[] = {162, 160, 158, 160};  // north, east, south, west
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(t->walls[f].key, keys[f]) << "face " << f;
    EXPECT_EQ(t->walls[f].kleur, 4);
  }
  // North and south faces run from west to east and back.
  EXPECT_LT(t->walls[0].xx1t, t->walls[0].xx2t);
  EXPECT_GT(t->walls[2].xx1t, t->walls[2].xx2t);
  // The south face (from (0.01, 0.79) to (-0.01, 0.79)), not heeled.
  expect_wall(t->walls[2], {322, 115, 104, 317, 115, 104, 158});
  // Point objects are not part of the shore distance.
  EXPECT_EQ(s.sim->sight.smin, 320.0);
}

TEST(ViewGeometry, PointObjectStopsAtItsFirstHiddenFace) {
  struct Case {
    const char* name;
    double xloc, yloc, skoers;
    int view;
    double vis;
    double east, north;  // of the object, relative to (100, 100)
    int h;
    int faces;
  };
  const Case cases[] = {
      // Looking north: the north face (y' 0.015) shows, the east face
      // reaches behind the eye and ends the object.
      {"a later face behind the eye", 100, 99.995, 90, 90, 2, 0.5, 0, 30, 1},
      // Looking east: the north face already reaches behind the eye, so
      // the east face, wholly ahead, is never looked at.
      {"the first face behind the eye", 100.005, 100, 90, 360, 2, 0.01, 0.5, 30, 0},
      // Looking south at 11.985 km: the north face (11.975 km, drop
      // 1.996 m) shows, the east face reaches 11.995 km (drop 2.012 m).
      {"a 2 m column sinking below the horizon", 100, 100.005, 180, 360, 15, 0, -11.98, 2, 1},
      {"a 3 m column at the same place", 100, 100.005, 180, 360, 15, 0, -11.98, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.sim->boat.xloc = c.xloc;
    s.sim->boat.yloc = c.yloc;
    s.sim->boat.skoers = c.skoers;
    s.sim->ctl.view = c.view;
    s.sim->sight.vis = c.vis;
    s.object(c.east, c.north, c.h);
    auto t = s.walls();
    EXPECT_EQ(t->np, c.faces);
  }
}

TEST(ViewGeometry, PointObjectHeelIsIntegerAndFollowsTheShoreDistanceSoFar) {
  // The south face of the column of above, heeled 10 degrees: per mille
  // integers (984, 173) with the quotient truncated toward zero give 104 at
  // its top, where the real heel would give 103.
  const WallRows heeled{322, 114, 104, 317, 115, 105, 158};
  const WallRows unheeled{322, 115, 104, 317, 115, 104, 158};
  struct Case {
    const char* name;
    bool near_line_first, near_line_after;
    int stog;
    const WallRows* expected;
  };
  const Case cases[] = {
      {"no shore near", false, false, 1, &heeled},
      {"a shore 48 m away earlier in the scenery", true, false, 1, &unheeled},
      {"the same shore later in the scenery", false, true, 1, &heeled},
      {"sea state off", false, false, 0, &unheeled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.sim->vw.rol = 10;
    s.sim->ctl.stog = c.stog;
    // A shore 48 m behind the boat.
    if (c.near_line_first) s.line(-0.1, -0.08, 5, 0.1, -0.02, 5);
    s.object(0, 0.8, 30);
    if (c.near_line_after) s.line(-0.1, -0.08, 5, 0.1, -0.02, 5);
    auto t = s.walls();
    ASSERT_EQ(t->np, 4);
    expect_wall(t->walls[2], *c.expected);
  }
}

TEST(ViewGeometry, TheTwoHundredthWallFillsTheTable) {
  Scene s;
  for (int i = 0; i < max_walls - 1; ++i) s.line((i - 100) * 0.01, 1, 30, (i - 99) * 0.01, 1, 30);
  s.object(0, 0.5, 30);  // its first face is the 200th wall
  const int last = s.line(-0.5, 1.5, 30, 0.5, 1.5, 30);
  auto t = s.walls();
  ASSERT_EQ(t->np, max_walls);
  EXPECT_TRUE(t->full());
  EXPECT_EQ(t->walls[max_walls - 1].kleur, 4);
  EXPECT_EQ(t->walls[max_walls - 2].kleur, 2);
  // The loop ended before the last line: its flag is as it was, even in a
  // full scan.
  EXPECT_EQ(s.sim->vw.stat[last], 0);
  EXPECT_EQ(s.sim->vw.stat[max_walls - 1], 1);
}

TEST(ViewGeometry, NothingWrapsFarFromTheOriginOrAtAWideVisibility) {
  // Beyond 327.67 km and with a key above 32767.
  Scene s;
  s.sim->boat.xloc = 400;
  s.sim->boat.yloc = 400;
  s.sim->sight.vis = 200;
  Scenery& w = s.sim->world;
  w.npunt = 2;
  w.x[0] = 39900, w.y[0] = 58000, w.h[0] = 3000;
  w.x[1] = 40100, w.y[1] = 58000, w.h[1] = 3000;
  s.add(0, 1);
  auto t = s.walls();
  ASSERT_EQ(t->np, 1);
  EXPECT_EQ(t->walls[0].key, 36000);  // 200 * sqrt(180^2 + 1)
  EXPECT_EQ(t->walls[0].xx1t, 318);
  EXPECT_EQ(t->walls[0].xx2t, 321);
  EXPECT_NEAR(s.sim->sight.smin, 180.0, 1e-9);
}

// The shore distance skips a line only when it is surely no nearer: tried on
// segments of every awkward shape, with the threshold at, just above and just
// below the segment's own distance.
TEST(ViewGeometry, ShoreDistanceSkipsOnlyLinesNoNearer) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> any(-30, 30), tiny(-1e-12, 1e-12);
  auto check = [](double x1, double y1, double x2, double y2) {
    const double d = line_distance(x1, y1, x2, y2);
    for (double s : {d, std::nextafter(d, 1e9), std::nextafter(d, -1e9), d * (1 + 1e-14),
                     d * (1 - 1e-14), d * (1 + 1e-9), 2 * d + 1e-9}) {
      if (s > 0 && !may_be_nearer(x1, y1, x2, y2, s)) {
        ASSERT_GE(d, s) << x1 << ", " << y1 << " to " << x2 << ", " << y2;
      }
    }
  };
  for (int i = 0; i < 20000; ++i) {
    const double x1 = any(gen), y1 = any(gen), x2 = any(gen), y2 = any(gen);
    check(x1, y1, x2, y2);
    check(x1, y1, x2, y1);                                  // straight across the look
    check(x1, y1, x1, y2);                                  // straight ahead
    check(x1, y1, x1 + tiny(gen), y2);                      // all but straight ahead
    check(x1, y1, x1 + 0.01 * tiny(gen), y1 + tiny(gen));   // almost a point
    check(x1 * 1e-3, y1, x2 * 1e-3, -y1);                   // passing the eye close by
  }
  // Far lines are skipped, so the test is worth its products.
  EXPECT_FALSE(may_be_nearer(10, 10, 12, 9, 1.0));
  EXPECT_FALSE(may_be_nearer(5, -3, 5, 3, 4.0));
}

// The horizon test without its division gives the division's answer, also
// for heights a rounding away from the drop.
TEST(ViewGeometry, SunkIsTheCurvatureDropTest) {
  const double shor = 7.2;
  auto drop = [&](double s) { return s > shor ? (s - shor) * (s - shor) / 12.4 : 0.0; };
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> dist(0, 60);
  for (int i = 0; i < 20000; ++i) {
    const double s = i < 3 ? shor + i - 1 : dist(gen);
    const double ho = drop(s);
    for (double h : {ho, std::nextafter(ho, 1e9), std::nextafter(ho, -1e9), ho * (1 + 1e-12),
                     ho * (1 - 1e-12), 0.0, -1.0, 1e-300, std::floor(ho), std::ceil(ho)})
      ASSERT_EQ(sunk(shor, s, h), h <= ho) << "s " << s << " h " << h;
  }
}

TEST(DrawTable, PaintsFarToNearAndEqualKeysLaterFirst) {
  // Far to near; of equal keys the later entry is painted first.
  DrawTable t;
  const int keys[] = {5, 9, 5, 1, 9};
  for (int k : keys) {
    Wall w;
    w.key = k;
    t.insert(w);
  }
  t.order();
  ASSERT_EQ(t.np, 5);
  const std::vector<int> stab(t.stab.begin(), t.stab.begin() + 5);
  const std::vector<int> nptab(t.nptab.begin(), t.nptab.begin() + 5);
  EXPECT_EQ(stab, (std::vector<int>{9, 9, 5, 5, 1}));
  EXPECT_EQ(nptab, (std::vector<int>{4, 1, 2, 0, 3}));

  // Full tables of keys that differ in every byte, and below zero, against
  // the rule itself: larger keys first, of equal keys the later entry.
  const int some[] = {0, 1, 255, 256, 70000, 70001, 1 << 24, INT_MAX, -1, -256, INT_MIN, 36000};
  std::mt19937 gen(3);
  for (int round = 0; round < 50; ++round) {
    DrawTable full;
    while (!full.full()) {
      Wall w;
      w.key = some[gen() % std::size(some)];
      full.insert(w);
    }
    full.order();
    std::vector<int> expected(max_walls);
    std::iota(expected.begin(), expected.end(), 0);
    std::sort(expected.begin(), expected.end(), [&](int a, int b) {
      const int ka = full.walls[static_cast<std::size_t>(a)].key, kb = full.walls[static_cast<std::size_t>(b)].key;
      return ka != kb ? ka > kb : a > b;
    });
    ASSERT_EQ(std::vector<int>(full.nptab.begin(), full.nptab.end()), expected) << "round " << round;
  }
}

TEST(DrawTable, MarksBareLinesAndRefusesAFullTable) {
  DrawTable t;
  Wall bare;
  bare.yyb1 = 120;
  bare.kleur = 2;
  bare.bare = true;
  t.insert(bare);
  EXPECT_EQ(t.walls[0].yyb1, -1);
  EXPECT_EQ(t.walls[0].kleur, 14);

  Wall w;
  while (!t.full()) t.insert(w);
  w.key = 77;
  t.insert(w);
  t.order();
  EXPECT_EQ(t.np, max_walls);
  EXPECT_EQ(t.stab[0], 0);
}

TEST(ViewGeometry, BareLineIsALineWallWithTheBareMark) {
  Scene s;
  s.bare(0, 1, 10, 1, 3, 30);
  auto t = s.walls();
  ASSERT_EQ(t->np, 1);
  EXPECT_TRUE(t->walls[0].bare);
  expect_wall(t->walls[0], {320, -1, 112, 367, 114, 111, 306});
  EXPECT_EQ(t->walls[0].kleur, 14);
}

}  // namespace
}  // namespace vesko

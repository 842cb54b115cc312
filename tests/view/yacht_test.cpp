// Other yachts in the panorama: where, how large, and behind what.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/headless_host.h"
#include "scene.h"
#include "view/view.h"

namespace vesko {
namespace {

// The boat of Scene at (100, 100) km looking due north, and one other
// yacht (the default one: 10 m waterline, 15 m mast, 5 m boom) at east,
// north km from it, heading as given.
struct Fleet1 : Pass {
  explicit Fleet1(double east, double north, double skoers = 90) {
    Fleet::Rival r;
    r.number = 2;
    r.colour = light_red;
    r.xloc = 100 + east;
    r.yloc = 100 + north;
    r.skoers = skoers;
    r.afloat = true;
    sim->fleet.rivals.push_back(r);
  }
  std::vector<YachtSprite> sprites() {
    DrawTable t;
    build_walls(*sim, t);
    std::vector<YachtSprite> out;
    yacht_sprites(*sim, out);
    return out;
  }
  // The pixels of a box as text: '#' the white sail, 'r' the light red
  // hull, '.' sky or sea, 'g' coast, '?' anything else.
  std::string picture(int x0, int y0, int x1, int y1) const {
    std::string s;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const int c = at(x, y);
        s += c == white ? '#' : c == light_red ? 'r' : c == light_blue || c == blue ? '.' : c == green ? 'g' : '?';
      }
      s += '\n';
    }
    return s;
  }
};

// A yacht stands where a coast at its place would: its mast in the column
// of a wall's end there, its mast top in the row of a wall of the mast's
// height there, its hull in the row of the waterline; so it is as large as
// the coast's heights are at that distance.
TEST(OtherYachts, StandAtTheirBearingAndAreAsLargeAsTheirDistanceMakesThem) {
  struct Case {
    double east, north;
  } cases[] = {{0.0, 0.3}, {0.11, 0.3}, {-0.2, 0.15}, {-0.35, 0.6}};
  for (const Case& c : cases) {
    Fleet1 f(c.east, c.north);
    // Two coast walls ending at the yacht's place, one of the mast's
    // height and one at the water (1 m: a line at 0 m sinks), far to the
    // east, out of the way.
    f.line(c.east, c.north, 15, c.east + 50, c.north, 15);
    f.line(c.east, c.north, 1, c.east + 50, c.north, 1);
    DrawTable t;
    build_walls(*f.sim, t);
    const Wall& mast = t.walls[0];
    ASSERT_EQ(t.np, 2);
    std::vector<YachtSprite> out;
    yacht_sprites(*f.sim, out);
    ASSERT_EQ(out.size(), 1u);
    const YachtSprite& y = out[0];
    EXPECT_EQ(y.sail[0], mast.xx1t) << c.east << " " << c.north;
    EXPECT_EQ(y.sail[1], mast.yyt1) << c.east << " " << c.north;
    EXPECT_LE(std::abs(y.hull[1] - t.walls[1].yyb1), 1) << c.east << " " << c.north;
  }
  // Far off, where its sail would be less than four rows, it is four rows.
  Fleet1 far(0.5, 1.2);
  const std::vector<YachtSprite> out = far.sprites();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].sail[3] - out[0].sail[1], 4);
}

// The picture of a yacht 300 m ahead, broadside on, heading east: its
// sail with the boom towards the west over a hull line of 10 m.
TEST(OtherYachts, APinnedPictureOfAYachtAhead) {
  Fleet1 f(0, 0.3, 90);
  f.run();
  EXPECT_EQ(f.picture(306, 96, 334, 118),
            ".............................\n"
            ".............................\n"
            ".............................\n"
            ".............................\n"
            ".............................\n"
            ".............................\n"
            ".............................\n"
            "..............#..............\n"
            "..............#..............\n"
            ".............##..............\n"
            ".............##..............\n"
            ".............##..............\n"
            "............###..............\n"
            "............###..............\n"
            "............###..............\n"
            "............###..............\n"
            "...........####..............\n"
            "...........####..............\n"
            "...........####..............\n"
            "..........#####..............\n"
            "..........#####..............\n"
            "..........rrrrrrrr...........\n"
            "..........rrrrrrrr...........\n");
}

TEST(OtherYachts, BehindAnIslandTheyAreHiddenAndBeforeItSeen) {
  // An island 1 km north, 0.6 km wide and 20 m high; yachts 2 km and
  // 0.5 km north, both in its direction.
  auto island = [](Fleet1& f) {
    f.line(-0.3, 1.0, 20, 0.3, 1.0, 20);
    f.line(0.3, 1.0, 20, 0.3, 1.2, 20);
    f.line(0.3, 1.2, 20, -0.3, 1.2, 20);
    f.line(-0.3, 1.2, 20, -0.3, 1.0, 20);
  };
  Fleet1 behind(0, 1.8);
  island(behind);
  behind.run();
  EXPECT_EQ(behind.count(white, 300, 90, 340, 118), 0);
  EXPECT_EQ(behind.count(light_red, 300, 90, 340, 118), 0);
  Fleet1 open_sea(0, 1.8);
  open_sea.run();
  EXPECT_GT(open_sea.count(white, 300, 90, 340, 118), 0);
  Fleet1 before(0, 0.5);
  island(before);
  before.run();
  EXPECT_GT(before.count(white, 300, 90, 340, 118), 0);
  EXPECT_GT(before.count(light_red, 300, 90, 340, 118), 0);
  EXPECT_GT(before.count(green, 300, 90, 340, 118), 0) << "the island behind it";
}

TEST(OtherYachts, TheOwnDeckHidesThemAsItHidesTheCoast) {
  // Looking ahead over the deck at a yacht 12 m off the bow: its sail fills
  // the window above the deck, and its hull, at the water line below the
  // deck's edge, lies behind the deck.
  Fleet1 f(0, 0.012, 90);
  f.sim->boat.skoers = 360;  // heading north, looking ahead: the deck is drawn
  f.sim->ctl.view = 360;
  f.run();
  Fleet1 empty(0, 50, 90);  // the same view without a yacht in sight
  empty.sim->boat.skoers = 360;
  empty.sim->ctl.view = 360;
  empty.run();
  EXPECT_GT(f.count(white, 300, 20, 340, 140), 200);
  EXPECT_EQ(f.count(light_red, 16, 8, 624, 228), 0);
  // The cabin top and the deck in front of the hull are the deck's.
  for (int y = 204; y <= 227; ++y)
    for (int x = 212; x <= 426; ++x) ASSERT_EQ(f.at(x, y), empty.at(x, y)) << x << "," << y;
}

TEST(OtherYachts, OutOfSightTheyAreNotDrawn) {
  struct Case {
    const char* name;
    double east, north;
    bool afloat;
  } cases[] = {
      {"beyond the visibility", 0, 2.5, true},  // Scene's visibility is 2 km
      {"astern", 0, -0.5, true},
      {"abeam, outside the view's square", 2.1, 0.5, true},
      {"its voyage over", 0, 0.5, false},
  };
  for (const Case& c : cases) {
    Fleet1 f(c.east, c.north);
    f.sim->fleet.rivals[0].afloat = c.afloat;
    EXPECT_TRUE(f.sprites().empty()) << c.name;
  }
  Fleet1 far(0, 1.9);
  EXPECT_EQ(far.sprites().size(), 1u);
}

}  // namespace
}  // namespace vesko

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless_host.h"
#include "pc/key_script.h"
#include "scenery/map.h"

namespace vesko {
namespace {

// ---- cutting ------------------------------------------------------------

struct CutCase {
  const char* what;
  MapSegment in;
  bool drawn;
  MapSegment out;
};

// Window 600 x 300 (the default half-width and its half-height).
const CutCase cut_cases[] = {
    {"both ends inside", {-100, 20, 300, -250}, true, {-100, 20, 300, -250}},
    {"second end beyond the right edge", {0, 0, 1200, 300}, true, {0, 0, 600, 150}},
    {"first end beyond the right edge", {1500, 0, 0, 100}, true, {600, 60, 0, 100}},
    {"second end beyond the left edge", {100, 50, -900, -150}, true, {100, 50, -600, -90}},
    {"first end beyond the left edge", {-1600, 100, 400, -100}, true, {-600, 0, 400, -100}},
    {"second end above the top edge", {0, 0, 200, 500}, true, {0, 0, 120, 300}},
    {"first end above the top edge", {-300, 700, 100, -100}, true, {-100, 300, 100, -100}},
    {"second end below the bottom edge", {-100, 100, 100, -700}, true, {-100, 100, 0, -300}},
    {"first end below the bottom edge", {500, -1000, 0, 0}, true, {150, -300, 0, 0}},
    // dy2 = -7 - 400 * 7 / -1000: the quotient -2.8 truncates toward zero.
    {"quotients truncate toward zero", {0, 0, 1000, -7}, true, {0, 0, 600, -5}},
    {"cut at a side, then at the top", {0, 0, 1200, 1200}, true, {0, 0, 300, 300}},
    {"both ends outside, crossing the window", {-1000, 0, 1000, 0}, false, {}},
    {"both ends outside, crossing a corner", {500, 400, 700, 200}, false, {}},
    {"on the right edge, leaving right", {600, 0, 900, 100}, false, {}},
    {"on the left edge, leaving left", {-600, 0, -900, 50}, false, {}},
    {"on the top edge, leaving up", {0, 300, 50, 500}, false, {}},
    {"on the bottom edge, leaving down", {0, -300, 20, -400}, false, {}},
    // kept: step 1 leaves off a segment lying along the border itself.
    {"along the right edge", {600, -100, 600, 100}, false, {}},
    {"on the right edge, entering", {600, 0, 0, 0}, true, {600, 0, 0, 0}},
};

TEST(MapCut, TableOfSegments) {
  for (const CutCase& c : cut_cases) {
    SCOPED_TRACE(c.what);
    MapSegment s = c.in;
    ASSERT_EQ(cut_segment(s, 600, 300), c.drawn);
    if (!c.drawn) continue;
    EXPECT_EQ(s.dx1, c.out.dx1);
    EXPECT_EQ(s.dy1, c.out.dy1);
    EXPECT_EQ(s.dx2, c.out.dx2);
    EXPECT_EQ(s.dy2, c.out.dy2);
  }
}

TEST(MapCut, ProductsBeyondThirtyTwoBitsDoNotWrap) {
  // The far end lies 2e9 units out: (dx2 - wx) * (dy1 - dy2) is about 2e14.
  MapSegment s{0, 0, 2'000'000'000, 100'000};
  ASSERT_TRUE(cut_segment(s, 600, 300));
  EXPECT_EQ(s.dx2, 600);
  EXPECT_EQ(s.dy2, 1);  // 100000 - 1999999400 * 100000 / 2000000000 (99999.97, truncated)
}

TEST(MapPixel, WindowCornersFillTheViewWindow) {
  struct Case {
    long long dx, dy;
    int x, y;
  };
  const Case cases[] = {{0, 0, 320, 119}, {600, 300, 620, 11}, {-600, -300, 20, 227},
                        {-600, 300, 20, 11}, {300, -150, 470, 173}};
  for (const Case& c : cases) {
    MapPixel p = map_pixel(c.dx, c.dy, 600);
    EXPECT_EQ(p.x, c.x) << c.dx << "," << c.dy;
    EXPECT_EQ(p.y, c.y) << c.dx << "," << c.dy;
  }
}

// ---- drawing ------------------------------------------------------------

// A small scenery: a segment, a bare line, a point object shown on the map
// and one left off it. Map window at the default 600 x 300 around (0, 0).
std::unique_ptr<Sim> small_scenery() {
  auto sim = std::make_unique<Sim>();
  Scenery& w = sim->world;
  const int pts[][2] = {{-300, 0}, {300, 0}, {0, 150}, {0, -150}, {600, 300}, {-600, -300}};
  w.npunt = 6;
  for (int i = 0; i < w.npunt; ++i) {
    w.x[static_cast<std::size_t>(i)] = pts[i][0];
    w.y[static_cast<std::size_t>(i)] = pts[i][1];
  }
  const int lines[][2] = {{0, 1}, {2, -3}, {-1, 4}, {-1, -5}};
  w.nlyn = 4;
  for (int i = 0; i < w.nlyn; ++i) {
    w.p1[static_cast<std::size_t>(i)] = lines[i][0];
    w.p2[static_cast<std::size_t>(i)] = lines[i][1];
  }
  sim->map.wx = 600;
  sim->map.xm = 0;
  sim->map.ym = 0;
  sim->boat.xloc = 6;  // exactly on the right border
  sim->boat.yloc = -1.5;
  return sim;
}

TEST(MapDraw, LinesMarksAndBoatInTheCurrentColour) {
  auto sim = small_scenery();
  Screen screen;
  screen.setcolor(cyan);
  screen.putpixel(320, 60, light_red);  // inside window 1: cleared
  screen.putpixel(5, 5, light_red);     // outside: untouched
  draw_map(*sim, screen);

  EXPECT_EQ(screen.pixel(0, 320, 60), black);
  EXPECT_EQ(screen.pixel(0, 5, 5), light_red);
  // The segment from (-300, 0) to (300, 0): x 170 .. 470 on row 119.
  EXPECT_EQ(screen.pixel(0, 170, 119), cyan);
  EXPECT_EQ(screen.pixel(0, 470, 119), cyan);
  EXPECT_EQ(screen.pixel(0, 169, 119), black);
  EXPECT_EQ(screen.pixel(0, 471, 119), black);
  // The bare line from (0, 150) to (0, -150) is left off.
  EXPECT_EQ(screen.pixel(0, 320, 70), black);
  // The point object on (600, 300), the top right corner: a 3 x 3 block.
  for (int y = 10; y <= 12; ++y)
    for (int x = 619; x <= 621; ++x) EXPECT_EQ(screen.pixel(0, x, y), cyan) << x << "," << y;
  // The one on (-600, -300) has a negative p2: left off.
  EXPECT_EQ(screen.pixel(0, 20, 227), black);
  // The boat at dx = 600, dy = -150: a plus at (620, 173).
  for (int d = -2; d <= 2; ++d) {
    EXPECT_EQ(screen.pixel(0, 620 + d, 173), cyan);
    EXPECT_EQ(screen.pixel(0, 620, 173 + d), cyan);
  }
  EXPECT_EQ(screen.pixel(0, 619, 172), black);
  EXPECT_EQ(screen.getcolor(), cyan);

  // Viewport 0 again: a pixel at (0, 0) lands at the screen's corner.
  screen.putpixel(0, 0, yellow);
  EXPECT_EQ(screen.pixel(0, 0, 0), yellow);
}

TEST(MapDraw, MarksOnTheBorderAndBoatSwitch) {
  auto sim = small_scenery();
  Scenery& w = sim->world;
  // A point object exactly on the bottom-left corner, shown this time.
  w.p2[3] = 5;
  sim->map.ins[1] = 0;
  Screen screen;
  draw_map(*sim, screen);
  for (int y = 226; y <= 228; ++y)
    for (int x = 19; x <= 21; ++x) EXPECT_EQ(screen.pixel(0, x, y), white) << x << "," << y;
  EXPECT_EQ(screen.pixel(0, 618, 173), black);  // no boat marker

  // One unit beyond the border: neither the mark nor the boat.
  sim->map.ins[1] = 1;
  sim->map.xm = 1;
  sim->boat.xloc = 6.02;
  draw_map(*sim, screen);
  EXPECT_EQ(screen.pixel(0, 20, 227), black);
  for (int x = 600; x <= 624; ++x) EXPECT_EQ(screen.pixel(0, x, 173), black) << x;
}

TEST(MapDraw, FarAwayDrawsNothingAndNeverWraps) {
  auto sim = small_scenery();
  sim->map.xm = INT_MAX;
  sim->map.ym = INT_MIN;
  sim->boat.xloc = -1e12;
  Screen screen;
  draw_map(*sim, screen);
  for (int y = 8; y <= 228; ++y)
    for (int x = 16; x <= 624; ++x) ASSERT_EQ(screen.pixel(0, x, y), black) << x << "," << y;
}

// ---- keys ---------------------------------------------------------------

TEST(MapKeys, ZoomLimits) {
  struct Case {
    char key;
    int wx, expected;
  };
  const Case cases[] = {
      {'+', 600, 400}, {'+', 4, 2},        {'+', 3, 2},         {'+', 2, 2},
      {'-', 600, 900}, {'-', 20000, 30000}, {'-', 21000, 31500}, {'-', 31500, 31500},
      {'-', 85480, 31500},
  };
  for (const Case& c : cases) {
    Sim sim;
    sim.map.wx = c.wx;
    EXPECT_FALSE(map_key(sim, c.key));
    EXPECT_EQ(sim.map.wx, c.expected) << c.key << " at " << c.wx;
  }
}

TEST(MapKeys, PanInEightDirectionsByTheWindowJustDrawn) {
  struct Case {
    char key;
    int dx, dy;
  };
  const Case cases[] = {{'4', -600, 0}, {'6', 600, 0},    {'8', 0, 300},    {'2', 0, -300},
                        {'7', -600, 300}, {'9', 600, 300}, {'1', -600, -300}, {'3', 600, -300}};
  for (const Case& c : cases) {
    Sim sim;
    sim.map.xm = 1000;
    sim.map.ym = -2000;
    EXPECT_FALSE(map_key(sim, c.key));
    EXPECT_EQ(sim.map.xm, 1000 + c.dx) << c.key;
    EXPECT_EQ(sim.map.ym, -2000 + c.dy) << c.key;
    EXPECT_EQ(sim.map.wx, 600);
  }
  // An odd width: the half-height is wx / 2, truncated.
  Sim sim;
  sim.map.wx = 7;
  map_key(sim, '8');
  EXPECT_EQ(sim.map.ym, 3);
}

TEST(MapKeys, OverviewBoatCentreAndOthers) {
  Sim sim;
  sim.map.wxorg = 5000;
  sim.map.xc = 123;
  sim.map.yc = -456;
  sim.boat.xloc = 158.7;
  sim.boat.yloc = -214.519;

  EXPECT_FALSE(map_key(sim, '5'));
  EXPECT_EQ(sim.map.wx, 5000);
  EXPECT_EQ(sim.map.xm, 123);
  EXPECT_EQ(sim.map.ym, -456);

  // "0" after panning and zooming: the boat at the default width. 158.7 km
  // is 15869.999... units in floating point, truncated to 15869.
  map_key(sim, '9');
  map_key(sim, '+');
  EXPECT_FALSE(map_key(sim, '0'));
  EXPECT_EQ(sim.map.wx, 600);
  EXPECT_EQ(sim.map.xm, 15869);
  EXPECT_EQ(sim.map.ym, -21451);

  // Keys without an action change nothing.
  for (int key : {0, int{'x'}, 27, 13, -5}) {
    EXPECT_FALSE(map_key(sim, key));
    EXPECT_EQ(sim.map.wx, 600);
    EXPECT_EQ(sim.map.xm, 15869);
    EXPECT_EQ(sim.map.ym, -21451);
  }
  EXPECT_TRUE(map_key(sim, ' '));
  EXPECT_DOUBLE_EQ(sim.boat.xloc, 158.7);

  // A scenery too small for an overview of half-width 2 still gets one.
  sim.map.wxorg = 1;
  map_key(sim, '5');
  EXPECT_EQ(sim.map.wx, 2);
}

TEST(MapKeys, DotMovesTheBoatToTheCentreAndLeaves) {
  Sim sim;
  sim.boat.xloc = 1;
  sim.boat.yloc = 2;
  sim.map.xm = 30155;
  sim.map.ym = -7;
  EXPECT_TRUE(map_key(sim, '.'));
  EXPECT_DOUBLE_EQ(sim.boat.xloc, 301.55);
  EXPECT_DOUBLE_EQ(sim.boat.yloc, -0.07);
}

TEST(MapKeys, FarPanningSaturatesInsteadOfWrapping) {
  Sim sim;
  sim.map.wx = 31500;
  sim.map.xm = INT_MAX - 100;
  sim.map.ym = INT_MIN + 100;
  for (int i = 0; i < 3; ++i) map_key(sim, '3');
  EXPECT_EQ(sim.map.xm, INT_MAX);
  EXPECT_EQ(sim.map.ym, INT_MIN);
  map_key(sim, '7');
  EXPECT_EQ(sim.map.xm, INT_MAX - 31500);
  EXPECT_EQ(sim.map.ym, INT_MIN + 15750);
  // A boat moved out there by "." and brought back by "0" stays at the end.
  map_key(sim, '6');
  map_key(sim, '.');
  map_key(sim, '0');
  EXPECT_EQ(sim.map.xm, INT_MAX);
  sim.boat.xloc = 1e300;
  sim.boat.yloc = -1e300;
  map_key(sim, '0');
  EXPECT_EQ(sim.map.xm, INT_MAX);
  EXPECT_EQ(sim.map.ym, INT_MIN);
}

// ---- mapper with a host -------------------------------------------------

class CountingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  void show_page(int page) override {
    ++shown;
    HeadlessHost::show_page(page);
  }
  int shown = 0;
};

KeyScript script(const std::string& text) {
  std::vector<KeyToken> tokens;
  std::string error;
  EXPECT_TRUE(parse_key_script(text, tokens, error)) << error;
  return KeyScript(std::move(tokens));
}

TEST(Mapper, EveryKeyRedrawsAndTheWindowIsKeptBetweenCalls) {
  auto sim = small_scenery();
  Screen screen;
  CountingHost host(screen, script("6{up}x+{wait 3} 4 "), {});
  mapper(*sim, screen, host);
  EXPECT_EQ(host.shown, 5);  // the first picture and one after each of four keys
  EXPECT_EQ(sim->map.wx, 400);
  EXPECT_EQ(sim->map.xm, 600);

  // Reopened where it was left; "4" pans by the zoomed width.
  mapper(*sim, screen, host);
  EXPECT_EQ(sim->map.xm, 200);
  EXPECT_EQ(host.shown, 7);
}

TEST(Mapper, DotLeavesAtOnceWithTheBoatMoved) {
  auto sim = small_scenery();
  Screen screen;
  CountingHost host(screen, script("99.6"), {});
  mapper(*sim, screen, host);
  EXPECT_DOUBLE_EQ(sim->boat.xloc, 12);
  EXPECT_DOUBLE_EQ(sim->boat.yloc, 6);
  EXPECT_EQ(sim->map.xm, 1200);  // the "6" after "." is left for the simulation
  EXPECT_TRUE(host.key_waiting());
  EXPECT_EQ(host.read_key(), '6');
}

TEST(Mapper, ZoomedMapShowsTheLastPicture) {
  auto sim = small_scenery();
  Screen screen;
  screen.setcolor(cyan);
  CountingHost host(screen, script("+ "), {});
  mapper(*sim, screen, host);
  // At half-width 400 the segment (-300, 0) .. (300, 0) spans x 95 .. 545.
  EXPECT_EQ(screen.pixel(0, 95, 119), cyan);
  EXPECT_EQ(screen.pixel(0, 545, 119), cyan);
  EXPECT_EQ(screen.pixel(0, 94, 119), black);
  // The mark at (600, 300) is now outside.
  EXPECT_EQ(screen.pixel(0, 620, 11), black);
}

}  // namespace
}  // namespace vesko

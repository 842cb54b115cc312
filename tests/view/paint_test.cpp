// The outside view at its pixels: sky, sea and horizon, the walls painted far
// to near, the deck picture, the bearing scale and the radio bearing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "hosts/headless_host.h"
#include "hosts/null_host.h"
#include "scene.h"
#include "view/view.h"

namespace vesko {
namespace {

// Every pixel just outside the view window is as it was.
void expect_window_frame_untouched(const Pass& p) {
  for (int x = 15; x <= 625; ++x) {
    ASSERT_EQ(p.at(x, 7), light_red) << x;
    ASSERT_EQ(p.at(x, 229), light_red) << x;
  }
  for (int y = 7; y <= 229; ++y) {
    ASSERT_EQ(p.at(15, y), light_red) << y;
    ASSERT_EQ(p.at(625, y), light_red) << y;
  }
}

TEST(Lscape, EmptySceneryShowsSkySeaAndHorizon) {
  Pass p;
  p.sim->vw.tel = 99;
  p.run();
  EXPECT_EQ(p.sim->vw.tel, 0);
  EXPECT_EQ(p.sim->ctl.ltog, 0);
  EXPECT_EQ(p.sim->sight.smin, 320.0);
  EXPECT_EQ(p.at(320, 50), light_blue);
  EXPECT_EQ(p.at(320, 113), light_blue);
  EXPECT_EQ(p.at(320, 114), blue);  // the horizon line
  EXPECT_EQ(p.at(320, 200), blue);
  // Sky and sea are outlined in blue, on the window's edge too.
  EXPECT_EQ(p.at(16, 50), blue);
  EXPECT_EQ(p.at(320, 8), blue);
  EXPECT_EQ(p.at(624, 50), blue);
  EXPECT_EQ(p.at(320, 228), blue);
  expect_window_frame_untouched(p);
}

TEST(Lscape, WallsArePaintedFarToNear) {
  Pass p;
  p.bare(-0.2, 1.9, 20, 0.2, 1.9, 20);  // far, behind the wall: covered
  p.line(-0.5, 1.5, 100, 0.5, 1.5, 100);  // columns 257 .. 382, rows 96 .. 114
  p.object(0, 0.8, 30);                   // columns 317 .. 322, rows 104 .. 115
  p.bare(-0.6, 1.0, 50, -0.4, 1.0, 50);   // from (215, 102) to (246, 101)
  p.run();
  EXPECT_EQ(p.sim->vw.tel, 7);

  // The line wall: green, outlined in brown.
  EXPECT_EQ(p.at(300, 100), green);
  EXPECT_EQ(p.at(257, 105), brown);
  EXPECT_EQ(p.at(382, 105), brown);
  EXPECT_EQ(p.at(300, 96), brown);
  EXPECT_EQ(p.at(300, 95), light_blue);
  EXPECT_EQ(p.at(256, 105), light_blue);
  // The column stands before it: red, outlined in brown.
  EXPECT_EQ(p.at(320, 110), red);
  EXPECT_EQ(p.at(317, 110), brown);
  EXPECT_EQ(p.at(320, 100), green);
  // The nearer bare line: only its top edge, in yellow, nothing filled.
  EXPECT_EQ(p.at(215, 102), yellow);
  EXPECT_EQ(p.at(246, 101), yellow);
  EXPECT_EQ(p.at(230, 110), light_blue);
  // The farther bare line lies behind the wall.
  EXPECT_EQ(p.count(yellow, 257, 8, 382, 228), 0);
  expect_window_frame_untouched(p);
}

TEST(Lscape, HeelTiltsSkyAndSeaInsideTheWindow) {
  struct Case {
    const char* name;
    double rol;
    int dein;
    int stog;
    int yh1, yh2;  // horizon rows at columns 16 and 620
  };
  const Case cases[] = {
      {"level", 0, 0, 1, 114, 114},
      {"swell", 0, 9, 1, 123, 123},
      {"heel 10 raises the right side", 10, 0, 1, 166, 61},
      {"the same with the sea state off", 10, 0, 0, 166, 61},
      {"heel -10 with swell", -10, -5, 1, 56, 161},
      {"strong heel with swell", 60, 16, 1, 228, 8},
      {"strong heel the other way", -60, -16, 1, 8, 228},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pass p;
    p.sim->vw.rol = c.rol;
    p.sim->vw.dein = c.dein;
    p.sim->ctl.stog = c.stog;
    p.run();
    // The horizon line's ends; sky above them, sea below.
    EXPECT_EQ(p.at(16, c.yh1), blue);
    EXPECT_EQ(p.at(620, c.yh2), blue);
    if (c.yh1 > 12) {
      EXPECT_EQ(p.at(17, c.yh1 - 4), light_blue);
    }
    if (c.yh1 < 224) {
      EXPECT_EQ(p.at(17, c.yh1 + 4), blue);
    }
    if (c.yh2 > 12) {
      EXPECT_EQ(p.at(619, c.yh2 - 4), light_blue);
    }
    if (c.yh2 < 224) {
      EXPECT_EQ(p.at(619, c.yh2 + 4), blue);
    }
    // Nothing but sky and sea in the window, nothing outside it.
    EXPECT_EQ(p.count(light_blue, 16, 8, 624, 228) + p.count(blue, 16, 8, 624, 228), 609 * 221);
    expect_window_frame_untouched(p);
  }
}

TEST(Lscape, SeaStateOffKeepsTheWallsLevel) {
  // Heeled 10 degrees: the sea follows, the wall does not.
  Pass p;
  p.sim->vw.rol = 10;
  p.sim->ctl.stog = 0;
  p.line(-0.5, 1.5, 100, 0.5, 1.5, 100);
  p.run();
  EXPECT_EQ(p.at(300, 96), brown);
  EXPECT_EQ(p.at(370, 96), brown);
  EXPECT_EQ(p.at(370, 114), brown);
  EXPECT_EQ(p.at(370, 95), light_blue);
  EXPECT_EQ(p.at(600, 113), blue);  // sea, where the level picture has sky
}

TEST(Lscape, OfEqualKeysTheEarlierWallIsPaintedLast) {
  // A bare line of 40 m on the same points as a wall of 80 m: equal keys,
  // and the yellow edge shows only when the bare line comes first.
  for (bool bare_first : {true, false}) {
    SCOPED_TRACE(bare_first ? "bare line first" : "wall first");
    Pass p;
    const int a = p.point(-0.3, 1.2, 80), b = p.point(0.3, 1.2, 80);
    const int c = p.point(-0.3, 1.2, 40), d = p.point(0.3, 1.2, 40);
    if (bare_first) p.add(c, -d);
    p.add(a, b);
    if (!bare_first) p.add(c, -d);
    p.run();
    EXPECT_EQ(p.sim->vw.tel, 2);
    EXPECT_EQ(p.count(yellow, 16, 8, 624, 228) > 0, bare_first);
  }
}

// Deck pixels, fixed to the screen.
void expect_deck(const Pass& p) {
  EXPECT_EQ(p.at(320, 215), light_grey);  // cabin top
  EXPECT_EQ(p.at(320, 203), white);       // its outline
  EXPECT_EQ(p.at(320, 184), light_grey);  // hatch
  EXPECT_EQ(p.at(320, 180), white);
  EXPECT_EQ(p.at(320, 158), white);  // top of the pulpit
  EXPECT_EQ(p.at(69, 228), white);   // guard rails from the window edge
  EXPECT_EQ(p.at(569, 228), white);
  EXPECT_EQ(p.at(200, 177), white);  // stanchion tops
  EXPECT_EQ(p.at(438, 177), white);
  EXPECT_EQ(p.at(140, 228), white);  // deck outline
  // The deck between the pulpit legs: brown hatch on black.
  int brown_px = 0, black_px = 0;
  for (int y = 175; y <= 178; ++y)
    for (int x = 300; x <= 338; ++x) {
      int c = p.at(x, y);
      ASSERT_TRUE(c == brown || c == black) << x << ", " << y << ": " << c;
      brown_px += c == brown;
      black_px += c == black;
    }
  EXPECT_GT(brown_px, 0);
  EXPECT_GT(black_px, 0);
}

TEST(Boeg, DeckIsDrawnOnlyWhenLookingAhead) {
  Pass ahead;
  ahead.sim->ctl.view = 360;
  ahead.sim->boat.skoers = 0;
  ahead.run();
  expect_deck(ahead);

  // Heel and swell move the horizon behind the deck, not the deck.
  Pass heeled;
  heeled.sim->ctl.view = 360;
  heeled.sim->boat.skoers = 0;
  heeled.sim->vw.rol = 20;
  heeled.sim->vw.dein = 12;
  heeled.run();
  expect_deck(heeled);
  for (int y = 150; y <= 228; ++y)
    for (int x = 140; x <= 498; ++x)
      if (ahead.at(x, y) == white || ahead.at(x, y) == light_grey) {
        ASSERT_EQ(heeled.at(x, y), ahead.at(x, y)) << x << ", " << y;
      }

  for (int view : {45, 90, 180, 270, 315}) {
    Pass other;
    other.sim->ctl.view = view;
    other.run();
    EXPECT_EQ(other.count(white, 16, 8, 624, 228), 0) << view;
    EXPECT_EQ(other.count(light_grey, 16, 8, 624, 228), 0) << view;
  }
}

// Random bars and lines over the whole page, so that a drawing that leaves
// a pixel alone, or writes one it should not, shows against it.
void clutter(Screen& s, unsigned seed) {
  std::mt19937 gen(seed);
  auto any = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  for (int i = 0; i < 300; ++i) {
    s.setfillstyle(solid_fill, any(16));
    s.bar(any(640), any(350), any(640), any(350));
    s.setcolor(any(16));
    s.line(any(640), any(350), any(640), any(350));
  }
}

TEST(Boeg, TheRecordedDeckIsTheDrawnDeck) {
  for (unsigned seed : {1u, 2u, 3u}) {
    auto drawn = std::make_unique<Screen>(), stamped = std::make_unique<Screen>();
    clutter(*drawn, seed);
    clutter(*stamped, seed);
    draw_boeg(*drawn);
    boeg(*stamped);
    ASSERT_TRUE(drawn->page_pixels(0) == stamped->page_pixels(0)) << seed;
  }
}

// Sky and sea leave no pixel of the view window as it was, for every pair of
// horizon rows a heel and a swell can give: the window needs no clear first.
TEST(Lscape, SkyAndSeaCoverTheWindowForEveryHorizon) {
  auto s = std::make_unique<Screen>();
  const Page& page = s->page_pixels(0);
  for (int yh1 = 8; yh1 <= 228; ++yh1)
    for (int yh2 = 8; yh2 <= 228; ++yh2) {
      s->setfillstyle(solid_fill, light_red);
      s->bar(16, 8, 624, 228);
      sky_and_sea(*s, yh1, yh2);
      for (int y = 8; y <= 228; ++y)
        ASSERT_EQ(std::memchr(page.data() + y * screen_width + 16, light_red, 609), nullptr)
            << "horizon " << yh1 << ", " << yh2 << ": row " << y;
    }
}

// The scale's columns: offsets of the ten-degree ticks from column 319.
const int tick_offsets[9] = {34, 67, 101, 135, 168, 202, 236, 269, 303};

void expect_text(const Screen& s, int x, int y, const std::string& text, int colour) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto& g = font_glyph(static_cast<unsigned char>(text[k]));
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (g[r] & (0x80 >> b)) {
          ASSERT_EQ(s.pixel(s.activepage(), x + 8 * static_cast<int>(k) + b, y + r), colour)
              << "char " << k << " row " << r << " bit " << b;
        }
  }
}

TEST(Grid, ScaleTicksAndLabel) {
  Pass p;
  p.sim->ctl.gtog = 1;
  p.sim->vw.dein = 5;  // the scale rides with the swell: centre row 105
  p.run();
  const int yp = 105;
  auto vertical = [&](int x, int half) {
    for (int y = yp - half; y <= yp + half; ++y) ASSERT_EQ(p.at(x, y), light_grey) << x << ", " << y;
    EXPECT_NE(p.at(x, yp - half - 1), light_grey) << x;
    EXPECT_NE(p.at(x, yp + half + 1), light_grey) << x;
  };
  vertical(319, 12);
  for (int xp : tick_offsets) {
    SCOPED_TRACE(xp);
    vertical(319 + xp, 6);
    vertical(319 - xp, 6);
    vertical(302 + xp, 3);
    vertical(336 - xp, 3);
  }
  const std::string label = "-80     -60     -40      -20      00      20       40      60       80";
  expect_text(*p.screen, 40, yp - 22, label, light_grey);
  EXPECT_EQ(p.host.now_ms(), 0);
  EXPECT_EQ(p.screen->visualpage(), 0);
}

struct BearingCase {
  const char* name;
  double east, north;  // beacon relative to the boat, km
  int range;           // km
  double skoers;
  int view;
  int baknr;
  int column;  // centre of the mark, or -1 for no mark
  bool shown;  // the page being drawn is shown early
};

const BearingCase bearing_cases[] = {
    {"at the boat: straight ahead", 0, 0, 0, 30, 360, 3, 320, true},
    {"at the boat, looking to starboard: out of sight", 0, 0, 5, 30, 270, 3, -1, true},
    {"north-east, heading north", 0.1, 0.1, 14, 0, 360, 3, 471, true},
    {"south-west, looking astern", -0.1, -0.1, 14, 0, 180, 3, 471, true},
    {"south-west, looking ahead: out of sight", -0.1, -0.1, 14, 0, 360, 3, -1, true},
    {"due west, looking to port of ahead", -0.1, 0, 14, 0, 135, 3, 471, true},
    {"due east, looking to starboard of ahead", 0.1, 0, 14, 0, 315, 3, 471, true},
    {"beyond its range", 2, 0, 1, 90, 360, 3, -1, true},
    {"slot 10 is no request", 0, 0, 5, 0, 360, 10, -1, false},
    {"a negative slot is no request", 0, 0, 5, 0, 360, -1, -1, false},
};

TEST(Grid, RadioBearing) {
  for (const BearingCase& c : bearing_cases) {
    SCOPED_TRACE(c.name);
    Pass p;
    p.sim->boat.skoers = c.skoers;
    p.sim->ctl.view = c.view;
    p.sim->ctl.baknr = c.baknr;
    p.sim->page = 1;
    p.screen->setactivepage(1);
    const int n = p.point(c.east, c.north, c.range);
    p.point(5, 5, 5);  // another point, so that slot 3 names n
    for (int& b : p.sim->world.bak) b = n + 1;
    p.sim->world.bak[3] = n;
    p.run();
    const int yp = 100;
    const int red_px = p.count(red, 16, yp + 14, 624, yp + 24);
    if (c.column < 0) {
      EXPECT_EQ(red_px, 0);
      EXPECT_EQ(p.sim->ctl.baknr, c.baknr);  // still pending
      EXPECT_EQ(p.host.now_ms(), 0);
    } else {
      EXPECT_EQ(red_px, 3 * 11);
      for (int x = c.column - 1; x <= c.column + 1; ++x) {
        EXPECT_EQ(p.at(x, yp + 14), red) << x;
        EXPECT_EQ(p.at(x, yp + 24), red) << x;
      }
      EXPECT_EQ(p.sim->ctl.baknr, 0);
      EXPECT_EQ(p.host.now_ms(), 2000);  // the hold
    }
    EXPECT_EQ(p.screen->visualpage(), c.shown ? 1 : 0);
    EXPECT_EQ(p.at(319, yp), light_grey);  // the scale is there in every case
  }
}

TEST(Grid, MeasuringErrorGrowsWithDistanceOverRange) {
  // Straight ahead at the full range: 3 to 10.3 degrees either side, so the
  // mark stands 10 to 35 columns from the centre; at half the range a
  // quarter of that.
  struct Case {
    double north;
    int nearest, farthest;
  };
  const Case cases[] = {{5, 10, 35}, {2.5, 2, 9}};
  for (const Case& c : cases) {
    for (std::uint16_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << "north " << c.north << " seed " << seed);
      Pass p;
      p.rng.seed(seed);
      p.sim->boat.skoers = 0;
      p.sim->ctl.view = 360;
      p.sim->ctl.baknr = 1;
      p.sim->world.bak[1] = p.point(0, c.north, 5);
      p.run();
      int left = -1;
      for (int x = 16; x <= 624 && left < 0; ++x)
        if (p.at(x, 120) == red) left = x;
      ASSERT_GE(left, 0);
      const int off = std::abs(left + 1 - 320);
      EXPECT_GE(off, c.nearest);
      EXPECT_LE(off, c.farthest);
    }
  }
}

// A host that ends the run inside the hold, as closing the window does.
struct ClosingHost : NullHost {
  void sleep_s(int) override { throw ShutdownRequest(); }
};

TEST(Grid, TheHoldCanEndTheRun) {
  Pass p;
  p.sim->ctl.baknr = 2;
  p.sim->world.bak[2] = p.point(0, 0.5, 5);
  ClosingHost closing;
  EXPECT_THROW(lscape(*p.sim, *p.screen, closing, p.rng), ShutdownRequest);
}

}  // namespace
}  // namespace vesko

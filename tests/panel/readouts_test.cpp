// The per-pass readouts and the sail dial.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include "panel/panel.h"
#include "panel_checks.h"

namespace vesko {
namespace {

using namespace panel_checks;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One readout call and the text it must leave at (x, y). draw gets the Sim by reference, so a case
// can set a field just before the call. The blanks in text count as well: they are compared as
// pixels, like the digits.
struct TextCase {
  const char* what;
  std::function<void(Sim&, Screen&)> draw;
  int x, y;
  const char* text;
};

// Each readout is drawn over a previous, wider-looking mess (magenta), so the
// comparison also shows that the field is cleared.
TEST(Readouts, Texts) {
  // The texts fix the rounding and the limits. zlogmet shows half its argument, so -2.6 gives -1.3
  // and 15.3 gives 7.7; a heading of 359.5 rounds to 360 and does not wrap to 0. Distance 320.0
  // leaves six blanks, yet 319.999 prints as 320.00 and 1e9 as 999.99, so the blank belongs to the
  // value 320 and not to large distances in general. A value too large for its field shows the
  // field's largest number, not a longer text.
  const TextCase cases[] = {
      {"heading 270", [](Sim& m, Screen& s) { zkompas(m, s, 270); }, 456, 274, "  270"},
      {"heading 359.4", [](Sim& m, Screen& s) { zkompas(m, s, 359.4); }, 456, 274, "  359"},
      {"heading 359.5", [](Sim& m, Screen& s) { zkompas(m, s, 359.5); }, 456, 274, "  360"},
      {"heading 0.2", [](Sim& m, Screen& s) { zkompas(m, s, 0.2); }, 456, 274, "    0"},
      {"heading 1e300", [](Sim& m, Screen& s) { zkompas(m, s, 1e300); }, 456, 274, "99999"},
      {"heading NaN", [](Sim& m, Screen& s) { zkompas(m, s, nan); }, 456, 274, "  nan"},
      {"speed 0", [](Sim& m, Screen& s) { zlogmet(m, s, 0.0); }, 448, 322, "  0.0"},
      {"speed astern", [](Sim& m, Screen& s) { zlogmet(m, s, -2.6); }, 448, 322, " -1.3"},
      {"speed 15.3", [](Sim& m, Screen& s) { zlogmet(m, s, 15.3); }, 448, 322, "  7.7"},
      {"speed 1e300", [](Sim& m, Screen& s) { zlogmet(m, s, 1e300); }, 448, 322, "999.9"},
      {"speed -inf", [](Sim& m, Screen& s) { zlogmet(m, s, -inf); }, 448, 322, "-99.9"},
      {"speed NaN", [](Sim& m, Screen& s) { zlogmet(m, s, nan); }, 448, 322, "  nan"},
      {"distance", [](Sim& m, Screen& s) { zres1(m, s, 1.5); }, 136, 274, "  1.50"},
      {"distance just below 320", [](Sim& m, Screen& s) { zres1(m, s, 319.999); }, 136, 274,
       "320.00"},
      {"distance none", [](Sim& m, Screen& s) { zres1(m, s, 320.0); }, 136, 274, "      "},
      {"distance 1e9", [](Sim& m, Screen& s) { zres1(m, s, 1e9); }, 136, 274, "999.99"},
      {"reserve", [](Sim& m, Screen& s) { zres2(m, s, 0.0); }, 144, 322, "  0.0"},
      {"visibility 2", [](Sim& m, Screen& s) { zvisib(m, s, 2.0); }, 552, 322, "  2.0"},
      {"visibility 0.1", [](Sim& m, Screen& s) { zvisib(m, s, 0.1); }, 552, 322, "  0.1"},
      {"visibility 150", [](Sim& m, Screen& s) { zvisib(m, s, 150); }, 552, 322, "150.0"},
      {"type", [](Sim& m, Screen& s) { ztypeblok(m, s); }, 232, 254, " Jacht"},
      {"x position",
       [](Sim& m, Screen& s) {
         m.boat.xloc = 158.7;
         znavsat(m, s);
       },
       328, 322, "158.7"},
      {"y position",
       [](Sim& m, Screen& s) {
         m.boat.yloc = 214.51;
         znavsat(m, s);
       },
       384, 322, "214.5"},
      {"x position west",
       [](Sim& m, Screen& s) {
         m.boat.xloc = -12.34;
         znavsat(m, s);
       },
       328, 322, "-12.3"},
      {"y position far north",
       [](Sim& m, Screen& s) {
         m.boat.yloc = 12345.6;
         znavsat(m, s);
       },
       384, 322, "999.9"},
      {"time of day",
       [](Sim& m, Screen& s) {
         m.clock.tod = 3725;
         zklokken(m, s);
       },
       232, 290, "01:02:05"},
      {"time step",
       [](Sim& m, Screen& s) {
         m.ctl.dt = 5;
         zklokken(m, s);
       },
       256, 306, "    5"},
      {"huge time step",
       [](Sim& m, Screen& s) {
         m.ctl.dt = 1000000;
         zklokken(m, s);
       },
       256, 306, "99999"},
      {"stopwatch",
       [](Sim& m, Screen& s) {
         m.clock.sw = 60;
         zklokken(m, s);
       },
       232, 322, "00:01:00"},
      {"100 hours, in the whole box",
       [](Sim& m, Screen& s) {
         // 360000 s is 100 hours, one character more than usual. The text then starts at column
         // 227 instead of 232, and its block of 9 * 8 + 1 columns ends at 299, just inside the
         // box's side at 300.
         m.clock.tod = 360000;
         zklokken(m, s);
       },
       227, 290, "100:00:00"},
      {"beyond 999 hours",
       [](Sim& m, Screen& s) {
         m.clock.sw = 4000000;
         zklokken(m, s);
       },
       227, 322, "999:59:59"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sim sim;
    auto s = screen();
    paint(*s, magenta);
    s->setcolor(light_cyan);
    c.draw(sim, *s);
    EXPECT_TRUE(shows_text(*s, c.x, c.y, c.text, light_cyan));
    EXPECT_EQ(s->getcolor(), light_cyan);
  }
}

TEST(Readouts, NoDistanceWipesThePreviousOne) {
  Sim sim;
  auto s = screen();
  s->setcolor(light_cyan);
  zres1(sim, *s, 12.34);
  zres1(sim, *s, 320.0);
  // Six blanks make a block of 49 by 9 pixels that must be wholly black; shows_text asks for a set
  // pixel only when the text has a visible character.
  EXPECT_TRUE(shows_text(*s, 136, 274, "      ", light_cyan));
}

TEST(Readouts, ClockRowsStayInsideTheirBox) {
  Sim sim;
  auto s = screen();
  s->setcolor(cyan);
  klokken(*s);
  s->setcolor(light_cyan);
  sim.clock.tod = 999L * 3600;
  sim.clock.sw = 999L * 3600;
  zklokken(sim, *s);
  // The stopwatch goes back to 0: no trace of the long text remains.
  sim.clock.sw = 0;
  zklokken(sim, *s);
  EXPECT_TRUE(shows_text(*s, 232, 322, "00:00:00", light_cyan));
  // 00:00:00 covers columns 232 to 296, so remains of the nine-character text would show in 227 to
  // 231 and 297 to 299.
  for (int y = 322; y <= 330; ++y)
    for (int x : {227, 231, 297, 299}) EXPECT_EQ(at(*s, x, y), black) << x << ", " << y;
  // The sides at 226 and 300 and the lines at 303 and 304 must stay cyan, which clearing more than
  // columns 227 to 299 would break. Rows 302 and 318 differ on the sides because the separators
  // run over them.
  for (int y = 284; y <= 334; ++y) {
    const int box = y == 302 || y == 318 ? light_cyan : cyan;  // where a separator meets it
    EXPECT_EQ(at(*s, 226, y), box) << y;
    EXPECT_EQ(at(*s, 300, y), box) << y;
    EXPECT_EQ(at(*s, 303, y), cyan) << y;
    EXPECT_EQ(at(*s, 304, y), cyan) << y;
  }
  // The separators, in the current colour.
  for (int x = 226; x <= 300; x += 37) {
    EXPECT_EQ(at(*s, x, 302), light_cyan) << x;
    EXPECT_EQ(at(*s, x, 318), light_cyan) << x;
  }
  EXPECT_TRUE(shows_text(*s, 227, 290, "999:00:00", light_cyan));
}

TEST(Readouts, RudderBar) {
  // The bar's left column is 573 + rud * 26 / 80, rounded: -3 gives 572.025 and so 572, -1 gives
  // 572.675 and so 573, 30 gives 582.75 and so 583. Beyond 80 the bar stays at the end, so 1000
  // gives 599 just as 80 does.
  struct Case {
    int rud, left;
  } cases[] = {{-80, 547}, {0, 573}, {80, 599}, {-1, 573}, {-3, 572}, {30, 583}, {1000, 599}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rud);
    Sim sim;
    auto s = screen();
    s->setcolor(cyan);
    rudder(*s);
    s->setcolor(light_cyan);
    // The old bar stands where the new one cannot cover it, so a bar that was not erased shows up
    // in the pixel loop.
    zrudder(sim, *s, c.rud > 0 ? -80 : 80);  // the previous bar, at the other end
    zrudder(sim, *s, c.rud);
    for (int x = 546; x <= 602; ++x)
      for (int y = 270; y <= 283; ++y) {
        const bool bar = x >= c.left && x <= c.left + 3 && y >= 273;
        ASSERT_EQ(at(*s, x, y), bar ? light_cyan : black) << x << ", " << y;
      }
    for (int x = 544; x <= 604; x += 10) EXPECT_EQ(at(*s, x, 269), cyan) << x;
    EXPECT_EQ(at(*s, 540, 278), cyan);
    EXPECT_EQ(at(*s, 608, 278), cyan);
  }
}

TEST(Readouts, GearMarkers) {
  for (int mot : {1, 0, -1}) {
    SCOPED_TRACE(mot);
    Sim sim;
    auto s = screen();
    paint(*s, magenta);
    s->setcolor(cyan);
    sim.ctl.mot = mot == 1 ? -1 : 1;  // the previous gear
    zlogmet(sim, *s, 0);
    sim.ctl.mot = mot;
    zlogmet(sim, *s, 0);
    const int filled = mot > 0 ? 0 : mot == 0 ? 1 : 2;
    for (int i = 0; i < 3; ++i) {
      const int top = 306 + 10 * i;
      for (int y = top; y <= top + 4; ++y)
        for (int x = 508; x <= 512; ++x) {
          const bool edge = x == 508 || x == 512 || y == top || y == top + 4;
          // The filled marker is light cyan although the current colour is cyan; the other two are
          // a cyan outline round a black inside of 3 by 3 pixels.
          const int want = i == filled ? light_cyan : edge ? cyan : black;
          ASSERT_EQ(at(*s, x, y), want) << i << ": " << x << ", " << y;
        }
      // The rest of the marker's cell is blank.
      EXPECT_EQ(at(*s, 506, top - 4), black);
      EXPECT_EQ(at(*s, 514, top + 4), black);
    }
    EXPECT_EQ(at(*s, 515, 310), magenta);
  }
}

TEST(Readouts, MainLoopPass) {
  Sim sim;
  sim.boat.vl = 1;
  sim.boat.skoers = 359.5;
  sim.sight.smin = 2.5;
  sim.sight.vis = 3;
  sim.ctl.rud = 80;
  sim.clock.tod = 3725;
  sim.clock.sw = 60;
  sim.ctl.dt = 2;
  sim.boat.xloc = 158.7;
  sim.boat.yloc = 214.51;
  auto s = screen();
  // The texts below come out light cyan although cyan is current here, and cyan is back at the
  // end: readouts sets the colour itself and restores it.
  s->setcolor(cyan);
  readouts(sim, *s);
  // zlogmet halves its argument, so a vl of 1 that shows as 1.8 reaches it as about 3.6.
  EXPECT_TRUE(shows_text(*s, 448, 322, "  1.8", light_cyan));
  EXPECT_TRUE(shows_text(*s, 136, 274, "  2.50", light_cyan));
  EXPECT_TRUE(shows_text(*s, 144, 322, "  0.0", light_cyan));
  EXPECT_TRUE(shows_text(*s, 456, 274, "  360", light_cyan));
  EXPECT_TRUE(shows_text(*s, 552, 322, "  3.0", light_cyan));
  EXPECT_EQ(at(*s, 599, 278), light_cyan);
  EXPECT_TRUE(shows_text(*s, 232, 290, "01:02:05", light_cyan));
  EXPECT_TRUE(shows_text(*s, 256, 306, "    2", light_cyan));
  EXPECT_TRUE(shows_text(*s, 232, 322, "00:01:00", light_cyan));
  EXPECT_TRUE(shows_text(*s, 328, 322, "158.7", light_cyan));
  EXPECT_TRUE(shows_text(*s, 384, 322, "214.5", light_cyan));
  EXPECT_EQ(at(*s, 508, 316), light_cyan);
  EXPECT_EQ(at(*s, 45, 305), light_blue);
  EXPECT_EQ(s->getcolor(), cyan);
}

// The hull outline's corners.
const int romp[17][2] = {{64, 258}, {64, 263}, {55, 275}, {49, 285}, {46, 295}, {45, 305},
                         {46, 315}, {49, 325}, {55, 334}, {73, 334}, {79, 325}, {82, 315},
                         {83, 305}, {82, 295}, {79, 285}, {75, 275}, {64, 263}};

// Wind from dead ahead, both sails fully set along the centre line.
struct DialSim : Sim {
  DialSim() {
    boat.skoers = 270;
    weather.wkoers = 270;
    ctl.ffc = 1;
    ctl.fgc = 1;
  }
};

TEST(SailDial, ClearsItsAreaAndDrawsTheHullAndPennant) {
  DialSim sim;
  sim.weather.wkoers = 180;  // a = 0: the pennant points right
  auto s = screen();
  paint(*s, magenta);
  s->setcolor(white);
  // With this viewport active ztoeren must still draw at page coordinates, and it must drop the
  // viewport afterwards: the putpixel at the end of the test would otherwise land on (16, 244).
  s->setviewport(16, 244, 624, 343, 1);
  ztoeren(sim, *s);
  EXPECT_EQ(s->getcolor(), cyan);
  // Corner 0 is the upper end of the stem line, where the pennant starts and covers the hull's
  // colour with light red, so the check begins at corner 1. Corner 16 closes the outline on corner
  // 1 again.
  for (int i = 1; i < 17; ++i) EXPECT_EQ(at(*s, romp[i][0], romp[i][1]), light_blue) << i;
  EXPECT_EQ(at(*s, 64, 334), light_blue);  // transom
  EXPECT_EQ(at(*s, 64, 260), light_blue);  // stem line
  for (int x = 64; x <= 70; ++x) EXPECT_EQ(at(*s, x, 258), light_red) << x;
  EXPECT_EQ(at(*s, 71, 258), black);
  // Inside of the frame cleared, the frame's place untouched.
  EXPECT_EQ(at(*s, 26, 252), black);
  EXPECT_EQ(at(*s, 102, 336), black);
  EXPECT_EQ(at(*s, 100, 260), black);
  EXPECT_EQ(at(*s, 25, 252), magenta);
  EXPECT_EQ(at(*s, 26, 251), magenta);
  EXPECT_EQ(at(*s, 103, 336), magenta);
  EXPECT_EQ(at(*s, 102, 337), magenta);
  s->putpixel(0, 0, white);
  EXPECT_EQ(at(*s, 0, 0), white);
}

TEST(SailDial, PennantAlongTheStemWithTheWindAhead) {
  DialSim sim;
  auto s = screen();
  ztoeren(sim, *s);
  for (int y = 258; y <= 264; ++y) EXPECT_EQ(at(*s, 64, y), light_red) << y;
  EXPECT_NE(at(*s, 64, 265), light_red);
}

TEST(SailDial, SailsStraightAftAndTheSelectedOneYellow) {
  for (int ztog : {0, 1}) {
    SCOPED_TRACE(ztog);
    DialSim sim;
    sim.ctl.ztog = ztog;
    auto s = screen();
    ztoeren(sim, *s);
    const int jib = ztog == 0 ? yellow : light_blue, main = ztog == 1 ? yellow : light_blue;
    for (int y = 271; y <= 292; ++y) EXPECT_EQ(at(*s, 64, y), jib) << y;
    // Fully set, the jib reaches 22 pixels aft of row 270 and the mainsail 27 aft of row 295,
    // which leaves rows 293 and 294 free between them. The first black pixel behind each sail
    // fixes its length.
    EXPECT_EQ(at(*s, 64, 293), black);
    for (int y = 295; y <= 322; ++y) EXPECT_EQ(at(*s, 64, y), main) << y;
    EXPECT_EQ(at(*s, 64, 323), black);
    EXPECT_EQ(at(*s, 45, 305), light_blue);
    EXPECT_EQ(at(*s, 64, 258), light_red);
  }
}

TEST(SailDial, FurledStubsAndSwungSails) {
  DialSim sim;
  // A fraction of 0 still leaves a stub of 2 pixels: 270 + 2 = 272 for the jib and 295 + 2 = 297
  // for the mainsail.
  sim.ctl.ffc = 0;
  sim.ctl.fgc = 0;
  auto s = screen();
  ztoeren(sim, *s);
  EXPECT_EQ(at(*s, 64, 272), yellow);
  EXPECT_EQ(at(*s, 64, 273), black);
  EXPECT_EQ(at(*s, 64, 297), light_blue);
  EXPECT_EQ(at(*s, 64, 298), black);

  // A positive angle swings the sail to the left, a negative one to the
  // right; at +-90 it stands square across the boat.
  DialSim swung;
  swung.boat.alfaf = 90;
  swung.boat.alfag = -90;
  s = screen();
  ztoeren(swung, *s);
  // At 90 degrees the whole length goes sideways on the row of the sail's fixed end: 64 - 22 = 42
  // for the jib, 64 + 27 = 91 for the mainsail.
  EXPECT_EQ(at(*s, 42, 270), yellow);
  EXPECT_EQ(at(*s, 41, 270), black);
  EXPECT_EQ(at(*s, 91, 295), light_blue);
  EXPECT_EQ(at(*s, 92, 295), black);
  EXPECT_EQ(at(*s, 64, 280), black);
}

TEST(SailDial, EveryLineStaysInTheDialForAnglesUpTo90) {
  // 7.5 is exact in binary, so the loop does reach 90. The two sails swing to opposite sides, and
  // the wind at a * 4 goes from -360 to 360 in steps of 30.
  for (double a = -90; a <= 90; a += 7.5) {
    DialSim sim;
    sim.boat.alfaf = a;
    sim.boat.alfag = -a;
    sim.weather.wkoers = a * 4;
    auto s = screen();
    ztoeren(sim, *s);
    for (int y = 0; y < screen_height; ++y)
      for (int x = 0; x < screen_width; ++x) {
        if (at(*s, x, y) != black) {
          ASSERT_TRUE(x >= 26 && x <= 102 && y >= 252 && y <= 336) << a << ": " << x << ", " << y;
        }
      }
  }
}

TEST(SailDial, RunawayValuesDrawNoFault) {
  DialSim sim;
  // Nothing is asked about where such sails end up; the call has to return, leave the colour cyan
  // and still have drawn the hull.
  sim.boat.alfaf = nan;
  sim.boat.alfag = 1e300;
  sim.ctl.ffc = inf;
  sim.ctl.fgc = 1e300;
  sim.boat.skoers = nan;
  auto s = screen();
  ztoeren(sim, *s);
  EXPECT_EQ(s->getcolor(), cyan);
  EXPECT_EQ(at(*s, 45, 305), light_blue);
}

}  // namespace
}  // namespace vesko

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "driver/driver.h"
#include "sim/world.h"
#include "hosts/headless_host.h"

namespace vesko {
namespace {

// ---- the help page's instruments ----------------------------------------------

TEST(Instruments, WindCurrentAndWayOverTheGround) {
  struct Case {
    const char* name;
    double wkoers, wind, skoers, vx, vy;
    int stog;
    double smin, ux, uy;
    double apparent_angle, apparent_kn, sog_kn, cog, current_kn, current_to;
  };
  const double kn = 3600.0 / 1852.0;
  const Case cases[] = {
      // Wind from the east, sailing north at 5 m/s: the wind comes forward.
      {"beam reach", 90, 10, 0, 0, 5, 0, 320, 1, 0, 63.434949, std::sqrt(125.0) * kn, 5 * kn, 0, 0, 0},
      // Running before 8 m/s at 4 m/s: half the wind, from dead astern.
      {"running", 270, 8, 90, 4, 0, 0, 320, 0, 0, 180, 4 * kn, 4 * kn, 90, 0, 0},
      // At rest, heading west, within 1 km of the shore: half the current
      // sets the boat east, and the north wind comes from a little aft of
      // the starboard beam.
      {"drifting", 0, 10, 270, 0, 0, 1, 0.5, 1, 0, 90 + std::atan2(0.5, 10.0) * 180 / std::acos(-1.0),
       std::hypot(0.5, 10.0) * kn, 0.5 * kn, 90, 0.5 * kn, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim;
    sim.weather.wkoers = c.wkoers;
    sim.weather.wind = c.wind;
    sim.boat.skoers = c.skoers;
    sim.boat.vx = c.vx;
    sim.boat.vy = c.vy;
    sim.ctl.stog = c.stog;
    sim.sight.smin = c.smin;
    sim.weather.ux = c.ux;
    sim.weather.uy = c.uy;
    const Instruments in = instruments(sim);
    EXPECT_NEAR(in.wind_from, std::fmod(c.wkoers, 360), 1e-9);
    EXPECT_NEAR(in.wind_kn, c.wind * kn, 1e-9);
    EXPECT_NEAR(in.sog_kn, c.sog_kn, 1e-9);
    EXPECT_NEAR(in.cog, c.cog, 1e-6);
    EXPECT_NEAR(in.current_kn, c.current_kn, 1e-9);
    if (c.current_kn > 0) {
      EXPECT_NEAR(in.current_to, c.current_to, 1e-6);
    }
    EXPECT_EQ(in.current_on, c.stog == 1);
    EXPECT_NEAR(in.apparent_angle, c.apparent_angle, 1e-6);
    EXPECT_NEAR(in.apparent_kn, c.apparent_kn, 1e-9);
  }
}

// The panel's log keeps the old program's scale, m/s x 1.8; the page gives
// the true knots beside it (1852 m an hour).
TEST(Instruments, TheWayThroughTheWaterInTrueKnotsAndOnTheOldLog) {
  struct Case {
    double vl, water_kn, log_reading;
    const char* line;
  };
  const Case cases[] = {
      {5, 5 * 3600.0 / 1852, 9, "Door het water : 9,7 knopen (log 'Knots' 9,0: oude schaal, m/s x 1,8)"},
      {-0.5, -0.5 * 3600.0 / 1852, -0.9, "Door het water : -1,0 knopen (log 'Knots' -0,9: oude schaal, m/s x 1,8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vl);
    Sim sim;
    sim.boat.vl = c.vl;
    const Instruments in = instruments(sim);
    EXPECT_NEAR(in.water_kn, c.water_kn, 1e-12);
    EXPECT_NEAR(in.log_reading, c.log_reading, 1e-12);
    const auto lines = instrument_lines(sim, nullptr);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << lines[3];
  }
}

TEST(Instruments, BeaufortScale) {
  const std::pair<double, int> cases[] = {{0, 0},     {0.29, 0},  {0.3, 1},  {5.49, 3},  {5.5, 4},
                                          {10.79, 5}, {10.8, 6},  {16, 7},   {32.69, 11}, {32.7, 12},
                                          {60, 12}};
  for (auto [v, b] : cases) EXPECT_EQ(beaufort(v), b) << v << " m/s";
}

TEST(HelpPage, PositionLinesAndTheTextStaysInsideTheWindow) {
  Sim sim;
  sim.boat.xloc = 158.7;
  sim.boat.yloc = 214.51;
  auto plain = instrument_lines(sim, nullptr);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.back(), "Positie        : x 158,70 km, y 214,51 km");
  LatLonText where{"52 58,742' N", "4 45,294' O"};
  auto geo = instrument_lines(sim, &where);
  ASSERT_EQ(geo.size(), plain.size() + 1);
  EXPECT_NE(geo.back().find("52 58,742' N  4 45,294' O"), std::string::npos);

  // Nothing is cut at the window's right edge, and nothing is drawn
  // outside the view window.
  Screen screen;
  draw_help(sim, screen, &where);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const bool in_view = x >= 16 && x <= 624 && y >= 8 && y <= 228;
      const bool last_cells = x > 624 - 8;
      if (!in_view || last_cells) {
        ASSERT_EQ(screen.pixel(0, x, y), black) << x << ", " << y;
      }
    }
  EXPECT_EQ(screen.activepage(), 0);
}

// ---- running aground ------------------------------------------------------------

// A coast line along x = 0 from y 0 to 1 km, 5 m high, and what else a case
// needs.
Scenery coast(int height = 5) {
  Scenery w;
  w.npunt = 2;
  w.nlyn = 1;
  w.y[1] = 100;
  w.h[0] = w.h[1] = height;
  w.p2[0] = 1;
  return w;
}

TEST(Grounding, WhereAStepFirstCrossesLand) {
  struct Case {
    const char* name;
    double x0, y0, x1, y1, t;
  };
  const Case cases[] = {
      {"across", -0.1, 0.5, 0.1, 0.5, 0.5},
      {"ending on it", -0.1, 0.5, 0, 0.5, 1},
      {"across an end point", -0.1, 0, 0.1, 0, 0.5},
      {"leaving it", 0, 0.5, 0.1, 0.5, 2},
      {"along it", 0, 0.2, 0, 0.8, 2},
      {"past its end", -0.1, 1.5, 0.1, 1.5, 2},
      {"short of it", -0.2, 0.5, -0.1, 0.5, 2},
  };
  const Scenery w = coast();
  for (const Case& c : cases) {
    const double t = first_crossing(w, c.x0, c.y0, c.x1, c.y1);
    if (c.t > 1)
      EXPECT_GT(t, 1) << c.name;
    else
      EXPECT_NEAR(t, c.t, 1e-12) << c.name;
  }

  // Only land counts: a line at sea level and a point object do not; a
  // bare line does; of two lines the nearer one.
  Scenery sea = coast(0);
  EXPECT_GT(first_crossing(sea, -0.1, 0.5, 0.1, 0.5), 1);
  sea.h[1] = 1;
  EXPECT_LT(first_crossing(sea, -0.1, 0.5, 0.1, 0.5), 1);
  Scenery object = coast();
  object.p1[0] = -1;
  EXPECT_GT(first_crossing(object, -0.1, 0.5, 0.1, 0.5), 1);
  Scenery bare = coast();
  bare.p2[0] = -1;
  EXPECT_NEAR(first_crossing(bare, -0.1, 0.5, 0.1, 0.5), 0.5, 1e-12);
  Scenery two = coast();
  two.npunt = 4;
  two.nlyn = 2;
  two.x[2] = two.x[3] = -5;  // x = -0.05 km
  two.y[3] = 100;
  two.h[2] = two.h[3] = 5;
  two.p1[1] = 2;
  two.p2[1] = 3;
  EXPECT_NEAR(first_crossing(two, -0.1, 0.5, 0.1, 0.5), 0.25, 1e-12);
}

TEST(Grounding, StopsShortOfTheLineUntilAStepTakesItAway) {
  Sim sim;
  sim.world = coast();
  sim.boat.vl = 3;
  sim.boat.omega = 2;
  sim.boat.xloc = 0.05;  // the step ran from -0.05 to 0.05 km
  sim.boat.yloc = 0.5;
  run_aground(sim.world, sim.boat, -0.05, 0.5);
  EXPECT_TRUE(sim.boat.aground);
  EXPECT_LT(sim.boat.xloc, 0);  // on its own side
  EXPECT_GT(sim.boat.xloc, -0.002);
  EXPECT_EQ(sim.boat.yloc, 0.5);
  EXPECT_EQ(sim.boat.vl, 0);
  EXPECT_EQ(sim.boat.omega, 0);

  // Pushed on again: stays on its side, still aground.
  const double x = sim.boat.xloc;
  sim.boat.xloc = x + 0.01;
  run_aground(sim.world, sim.boat, x, 0.5);
  EXPECT_TRUE(sim.boat.aground);
  EXPECT_LT(sim.boat.xloc, 0);
  // No way made at all: as it was.
  run_aground(sim.world, sim.boat, sim.boat.xloc, 0.5);
  EXPECT_TRUE(sim.boat.aground);
  // Creeping on towards the line without reaching it: still aground.
  const double creep = sim.boat.xloc;
  sim.boat.xloc = creep + 0.0002;
  run_aground(sim.world, sim.boat, creep, 0.5);
  EXPECT_TRUE(sim.boat.aground);
  EXPECT_EQ(sim.boat.xloc, creep + 0.0002);
  // Astern, away from the line: clear.
  const double here = sim.boat.xloc;
  sim.boat.xloc = here - 0.01;
  sim.boat.vl = -0.5;
  run_aground(sim.world, sim.boat, here, 0.5);
  EXPECT_FALSE(sim.boat.aground);
  EXPECT_EQ(sim.boat.xloc, here - 0.01);
  EXPECT_EQ(sim.boat.vl, -0.5);
}

TEST(Grounding, OnlyWithTheOptionDoesTheStepLookAtTheCoast) {
  for (bool option : {false, true}) {
    auto sim = std::make_unique<Sim>();
    sim->world = coast();
    sim->k.grounding = option;
    sim->ship.lw = 10;
    sim->ship.wt = 6000;
    sim->ship.mt = 3370.83;
    sim->ship.fdwars = 6.65161;
    sim->boat.skoers = 90;  // east, towards the line at x = 0
    sim->boat.vl = 5;       // about 5 m in the step, the line 2 m ahead
    sim->ctl.kvtog = 0;
    sim->ctl.stog = 0;
    sim->boat.xloc = -0.002;
    sim->boat.yloc = 0.5;
    Rng rng(1);
    world_update(*sim, rng);
    EXPECT_EQ(sim->boat.xloc < 0, option) << sim->boat.xloc;
    EXPECT_EQ(sim->boat.aground, option);
  }
}

}  // namespace
}  // namespace vesko

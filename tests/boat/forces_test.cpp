#include "boat/forces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boat/ship.h"
#include "printed.h"

namespace vesko {
namespace {

using testing::expect_printed;

constexpr int no_gust = 2;  // a draw with r mod 5 == 2

// The default ship, sails down, engine stopped, at rest.
void default_boat(Sim& sim) {
  calc(sim.ship, sim.k);
  sim.weather.wind = 12;
}

// The sails of the worked example: wind from the east on a northerly heading,
// both sheets at 30 and both sails fully set.
void beam_reach(Sim& sim) {
  sim.boat.skoers = 0;
  sim.weather.wkoers = 90;
  sim.ctl.alfmaxg = sim.ctl.alfmaxf = 30;
  sim.ctl.fgc = sim.ctl.ffc = 1;
}

TEST(WindPressure, FiveGusts) {
  // Exact in binary: w is whole, w^2 / 16 a multiple of 1/16.
  const double q[] = {6.25, 7.5625, 9, 10.5625, 12.25};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(wind_pressure(12, r), q[r]) << r;
    EXPECT_EQ(wind_pressure(12, r + 32765), q[(r + 32765) % 5]) << r;
  }
}

TEST(SailForce, WorkedExample) {
  Sim sim;
  default_boat(sim);
  const double q = wind_pressure(12, no_gust);
  struct Case {
    const char* sail;
    double area;
    const char *N, *D, *L, *T;
  } const cases[] = {{"mainsail", sim.ship.fg, "190.959", "6.3", "95.4793", "159.075"},
                     {"jib", sim.ship.ff, "163.679", "5.4", "81.8394", "136.35"}};
  for (const Case& c : cases) {
    const SailForce f = sail_force(0, 30, c.area, 1, q, 90, 0, sim.k.rad);
    EXPECT_EQ(f.a, 30) << c.sail;
    EXPECT_EQ(f.z, 30) << c.sail;
    EXPECT_EQ(f.i, 60) << c.sail;
    expect_printed(f.N, c.N, std::string(c.sail) + " N");
    expect_printed(f.D, c.D, std::string(c.sail) + " D");
    expect_printed(f.L, c.L, std::string(c.sail) + " L");
    expect_printed(f.T, c.T, std::string(c.sail) + " T");
  }

  // calc1 with nothing but the sails acting gives their sums.
  beam_reach(sim);
  calc1(sim, no_gust);
  expect_printed(sim.boat.langs, "177.319", "langs");
  expect_printed(sim.boat.dwars, "295.425", "dwars");
  expect_printed(sim.boat.momh, "-198.506", "momh");
  expect_printed(sim.boat.momv, "-2076.02", "momv");
}

TEST(SailAngle, Cases) {
  struct Case {
    const char* label;
    double before, m, r, a;
  } const cases[] = {
      {"wind 170 to port, sail on port stays", -5, 30, -170, -30},
      {"wind 170 to port, sail at 0 counts as starboard", 0, 30, -170, 30},
      {"dead astern keeps port", -1, 30, 180, -30},
      {"dead astern keeps starboard", 1, 30, 180, 30},
      {"just past 180 - m keeps the old side", -5, 30, 151, -30},
      {"r = m lies along the wind", -5, 30, 30, 30},
      {"r = -m lies along the wind", 5, 30, -30, -30},
      {"r inside the limit", 5, 30, -12.5, -12.5},
      {"r = 180 - m eases to starboard whatever the side", -5, 30, 150, 30},
      {"r = m - 180 eases to port whatever the side", 5, 30, -150, -30},
      {"m 89, r 91 eases", -5, 89, 91, 89},
      {"m 89, r 92 keeps the side", -5, 89, 92, -89},
      {"m 0 from starboard", 5, 0, 90, 0},
      {"m 0 from port", 5, 0, -90, 0},
      {"m 0 dead astern", -5, 0, 180, 0},
      {"m 0 head to wind", -5, 0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sail_angle(c.before, c.m, c.r), c.a) << c.label;
}

TEST(RelativeWind, OneCorrectionEachWay) {
  struct Case {
    double wkoers, skoers, r;
  } const cases[] = {
      {90, 0, 90},   {0, 90, -90},  {10, 350, 20},   {350, 10, -20},
      {0, 180, -180}, {180, 0, 180}, {-8, 350, 2},   {369, 0, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(relative_wind(c.wkoers, c.skoers), c.r) << c.wkoers << " " << c.skoers;
}

TEST(SailForce, DirectionAndIncidence) {
  const double rad = Constants{}.rad;
  const double q = 9, area = 35;  // 0.7 q A = 220.5
  struct Case {
    const char* label;
    double before, m, wkoers, skoers;
    double z, i;
    const char* N;
  } const cases[] = {
      // 359.5 is wrapped because the test is against 359; i = 90 instead of
      // -270, the same sine.
      {"359.5 wraps to -0.5", 0, 0, 89.5, 359.5, -0.5, 90, "220.5"},
      {"359 stays", 0, 0, 89, 359, 359, -270, "220.5"},
      {"below 0 wraps up", -5, 30, 200, 10, 340, -140, "-141.735"},
      {"m 0 follows sin(wkoers - skoers)", 0, 0, 90, 0, 0, 90, "220.5"},
      {"m 0, wind from port", 0, 0, 300, 0, 0, 300, "-190.959"},
      {"along the wind: no normal force", 0, 30, 30, 0, 30, 0, "0"},
  };
  for (const Case& c : cases) {
    const SailForce f = sail_force(c.before, c.m, area, 1, q, c.wkoers, c.skoers, rad);
    EXPECT_EQ(f.z, c.z) << c.label;
    EXPECT_EQ(f.i, c.i) << c.label;
    expect_printed(f.N, c.N, c.label);
  }
}

struct ForceCase {
  const char* label;
  void (*setup)(Sim&);
  std::vector<std::pair<double Motion::*, const char*>> expect;
};

TEST(Calc1, ForceModelCases) {
  const std::vector<ForceCase> cases = {
      {"sails down, engine stopped, vl 3",
       [](Sim& s) { s.boat.vl = 3; },
       {{&Motion::langs, "-162"}, {&Motion::dwars, "0"}, {&Motion::momh, "0"}, {&Motion::helling, "0"}}},
      {"sails down, full power ahead, at rest",
       [](Sim& s) { s.ctl.rpm = 1200, s.ctl.mot = 1, s.ctl.mtog = 1; },
       {{&Motion::langs, "100"}, {&Motion::dwars, "0"}, {&Motion::momh, "0"}, {&Motion::momv, "0"},
        {&Motion::helling, "0"}}},
      {"slow ahead gives a fifth of the thrust",
       [](Sim& s) { s.ctl.rpm = 600, s.ctl.mot = 1, s.ctl.mtog = 0; },
       {{&Motion::langs, "20"}, {&Motion::dwars, "0"}}},
      {"full power astern",
       [](Sim& s) { s.ctl.rpm = 1200, s.ctl.mot = -1, s.ctl.mtog = 1; },
       {{&Motion::langs, "-100"}}},
      {"a gear engaged with the engine stopped gives no thrust",
       [](Sim& s) { s.ctl.rpm = 0, s.ctl.mot = 1, s.ctl.mtog = 1; },
       {{&Motion::langs, "0"}}},
      {"astern with rudder 30",
       [](Sim& s) { s.boat.vl = -2, s.ctl.rud = 30; },
       {{&Motion::langs, "82"}, {&Motion::dwars, "34.641"}, {&Motion::momh, "-173.205"},
        {&Motion::momv, "0"}, {&Motion::roer, "30"}}},
      {"engine in neutral: the rudder still acts",
       [](Sim& s) { s.boat.vl = -2, s.ctl.rud = 30, s.ctl.rpm = 600, s.ctl.mot = 0; },
       {{&Motion::langs, "82"}, {&Motion::dwars, "34.641"}, {&Motion::momh, "-173.205"}}},
      {"sails of the worked example, vl 3",
       [](Sim& s) { beam_reach(s), s.boat.vl = 3; },
       {{&Motion::langs, "15.3187"}, {&Motion::dwars, "295.425"}, {&Motion::momh, "-198.506"},
        {&Motion::momv, "-2076.02"}, {&Motion::helling, "-12.1651"}, {&Motion::alfag, "30"},
        {&Motion::alfaf, "30"}}},
      {"running by the lee with engine and rudder",
       [](Sim& s) {
         s.boat.skoers = 10, s.weather.wkoers = 200;
         s.ctl.alfmaxg = s.ctl.alfmaxf = 30, s.ctl.fgc = s.ctl.ffc = 1;
         s.boat.alfag = -5, s.boat.alfaf = 0;
         s.ctl.rpm = 1200, s.ctl.mot = 1, s.ctl.mtog = 1, s.ctl.rud = 10, s.boat.vl = 2;
       },
       // zkoers and inval are the jib's: 10 + 30 and 200 - 40.
       {{&Motion::alfag, "-30"}, {&Motion::alfaf, "30"}, {&Motion::langs, "139.985"},
        {&Motion::dwars, "-95.7783"}, {&Motion::momh, "-104.819"}, {&Motion::momv, "454.892"},
        {&Motion::helling, "2.66557"}, {&Motion::zkoers, "40"}, {&Motion::inval, "160"},
        {&Motion::roer, "10"}}},
  };
  for (const ForceCase& c : cases) {
    Sim sim;
    default_boat(sim);
    c.setup(sim);
    calc1(sim, no_gust);
    for (const auto& [member, value] : c.expect) expect_printed(sim.boat.*member, value, c.label);
  }
}

// Each call overwrites the sums: the same pass twice gives the same forces.
TEST(Calc1, StartsTheSumsAfresh) {
  Sim sim;
  default_boat(sim);
  beam_reach(sim);
  sim.boat.vl = 3;
  calc1(sim, no_gust);
  const Motion first = sim.boat;
  calc1(sim, no_gust);
  EXPECT_EQ(sim.boat.langs, first.langs);
  EXPECT_EQ(sim.boat.dwars, first.dwars);
  EXPECT_EQ(sim.boat.momh, first.momh);
  EXPECT_EQ(sim.boat.momv, first.momv);
}

// The generator is drawn exactly once, and that draw is the gust.
TEST(Calc1, DrawsOneNumberForTheGust) {
  for (std::uint16_t seed : {1, 7, 4242}) {
    Rng rng(seed), copy(seed);
    const int r = copy.next();

    Sim a, b;
    default_boat(a);
    default_boat(b);
    beam_reach(a);
    beam_reach(b);
    calc1(a, rng);
    calc1(b, r);
    EXPECT_EQ(a.boat.langs, b.boat.langs) << seed;
    EXPECT_EQ(a.boat.momv, b.boat.momv) << seed;
    EXPECT_EQ(rng.next(), copy.next()) << seed;
  }
  // Gusts make the sail forces scale with q: r mod 5 == 4 is 12.25 / 9 times
  // the force of no gust.
  Sim calm, gust;
  default_boat(calm);
  default_boat(gust);
  beam_reach(calm);
  beam_reach(gust);
  calc1(calm, no_gust);
  calc1(gust, 4);
  EXPECT_NEAR(gust.boat.dwars, calm.boat.dwars * 12.25 / 9, 1e-9);
}

}  // namespace
}  // namespace vesko

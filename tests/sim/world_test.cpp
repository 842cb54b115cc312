/*
 * Tests a single motion step, the full world update and two yachts sharing one world, by setting a
 * few fields, running a pass and comparing the outcome with numbers worked out by hand. The
 * table-driven tests build a fresh simulation for each row, so no row inherits speed, wind or
 * random state from the one before. The motion tests call move_boat directly; the last two go
 * through world_update, or through begin_pass, sail and end_pass in that order, and put the wind
 * direction back between passes themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sim/world.h"

namespace vesko {
namespace {

// The default yacht's derived values, so that the step is tested apart from
// the boat model.
struct Rig {
  std::unique_ptr<Sim> sim = std::make_unique<Sim>();
  // A fixed seed makes any random draws in a step repeat from run to run.
  Rng rng{1};
  Rig() {
    Ship& s = sim->ship;
    s.lw = 10;
    s.wt = 6000;
    s.mt = 3370.83;
    s.fdwars = 6.65161;
    // Far enough from shore for full current and swell; tests of the shore effect overwrite it.
    sim->sight.smin = 320;
    // With the wander off, the heading tests can compare against exact numbers.
    sim->ctl.kvtog = 0;
  }
  Sim& operator*() { return *sim; }
  void step() { move_boat(*sim, rng); }
};

// The step is shortened until the change in speed or turn rate is at most 1. Force 300 on weight
// 6000 gives 10 * 300 / 6000 = 0.5, so dt 5 would add 2.5 and becomes 2. In the last row dt is
// already 1 and cannot shrink, so the gain of 25 is cut to 10.
TEST(StepLimits, WorkedNumbers) {
  struct Case {
    const char* name;
    double langs, momh;
    int dt_before, dt_after;
    double omega_gain;
  } cases[] = {
      {"at rest keeps dt", 0, 0, 50, 50, 0},
      {"acc 0.5 shortens dt 5 to 2", 300, 0, 5, 2, 0},
      {"turn acceleration 0.5 shortens dt 10 to 2", 0, 0.5 * 3370.83 / 20, 10, 2, 1.0},
      {"turn step limited to 10", 0, 25 * 3370.83 / 20, 1, 1, 10},
  };
  for (const Case& c : cases) {
    Rig w;
    Sim& s = *w;
    s.boat.langs = c.langs;
    s.boat.momh = c.momh;
    s.ctl.dt = c.dt_before;
    w.step();
    EXPECT_EQ(s.ctl.dt, c.dt_after) << c.name;
    EXPECT_NEAR(s.boat.omega, c.omega_gain, 1e-9) << c.name;
  }
}

// Positions are in kilometres and currents in m/s: 0.5 * 50 / 1000 = 0.025.
TEST(StepLimits, AtRestOnlyTheCurrentMovesTheBoat) {
  Rig w;
  Sim& s = *w;
  s.ctl.dt = 50;
  s.weather.ux = 0.5;
  s.weather.uy = -0.2;
  w.step();
  EXPECT_DOUBLE_EQ(s.boat.xloc, 0.025);
  EXPECT_DOUBLE_EQ(s.boat.yloc, -0.01);
  EXPECT_EQ(s.boat.vl, 0);
}

// Several turns are removed within one step: -725 + 3 * 360 = 355. Both 0 and 360 are left as they
// are, so code reading the heading must accept either for north.
TEST(Heading, WrapsOnceEachWayAndKeeps360) {
  struct Case {
    double before, after;
  } cases[] = {{-0.5, 359.5}, {360.5, 0.5}, {360, 360}, {0, 0}, {-725, 355}, {1085, 5}};
  for (const Case& c : cases) {
    Rig w;
    (*w).boat.skoers = c.before;
    w.step();
    EXPECT_NEAR((*w).boat.skoers, c.after, 1e-9) << c.before;
  }
}

TEST(Leeway, PushesToPortOfTheHeading) {
  struct Case {
    double skoers, dx_sign, dy_sign;
  } cases[] = {{0, -1, 0}, {90, 0, 1}, {180, 1, 0}};
  for (const Case& c : cases) {
    Rig w;
    Sim& s = *w;
    // Keeps the current out, so the displacement is leeway alone: 1 m/s gives 0.001 km.
    s.ctl.stog = 0;
    s.boat.skoers = c.skoers;
    s.boat.dwars = 50 * 6.65161;  // vd = 1 m/s
    w.step();
    EXPECT_NEAR(s.boat.vd, 1, 1e-12);
    EXPECT_NEAR(s.boat.xloc, c.dx_sign * 0.001, 1e-12) << c.skoers;
    EXPECT_NEAR(s.boat.yloc, c.dy_sign * 0.001, 1e-12) << c.skoers;
  }
}

// The current factor is the shore distance in kilometres, capped at 1. The swell is truncated, not
// rounded: 16 * sin(80 degrees) = 15.76 gives 15, and 6 * sin(80 degrees) = 5.91 gives 5.
TEST(CurrentAndSwell, FollowTheShoreDistance) {
  struct Case {
    double smin;
    double xcor;
    int dein;
  } cases[] = {
      {320, 1.0, 15},  // full current, swell amplitude 16
      {0.5, 0.5, 5},   // half current, amplitude trunc(16 * 4 / 10) = 6
      {0.05, 0.05, 0}, // no swell within 0.1 km
      {0, 0, 0},       // the first pass: nothing measured yet
  };
  for (const Case& c : cases) {
    Rig w;
    Sim& s = *w;
    s.sight.smin = c.smin;
    s.weather.ux = 1;
    s.weather.ua = 90;  // with heading 0 the current runs along the boat: full pitch
    s.boat.skoers = 0;
    s.clock.iter = 2;   // sin(80 degrees)
    w.step();
    EXPECT_NEAR(s.boat.xloc, c.xcor / 1000, 1e-12) << c.smin;
    EXPECT_EQ(s.vw.dein, c.dein) << c.smin;
  }
}

TEST(CurrentAndSwell, SeaStateOffStopsCurrentSwellAndAveraging) {
  Rig w;
  Sim& s = *w;
  s.ctl.stog = 0;
  s.weather.ux = 1;
  s.vw.rol = 7;
  s.vw.dein = 3;
  s.boat.helling = 5;
  w.step();
  EXPECT_EQ(s.boat.xloc, 0);
  EXPECT_EQ(s.vw.dein, 0);
  // The previous roll of 7 is dropped, yet the new value is still halved; with the sea state on,
  // below, the 7 enters the average.
  EXPECT_DOUBLE_EQ(s.vw.rol, 5 / s.k.rad * 20 / 2);

  Rig v;
  (*v).vw.rol = 7;
  (*v).boat.helling = 5;
  v.step();
  EXPECT_DOUBLE_EQ((*v).vw.rol, (5 / (*v).k.rad * 20 + 7) / 2);
}

// The limit is strict: exactly 1 km asks for no rescan. When one is asked for, the position is
// stored as the new reference.
TEST(Rescan, OnlyAfterMoreThanOneKilometre) {
  for (double x : {1.0, 1.0001}) {
    Rig w;
    Sim& s = *w;
    s.ctl.stog = 0;
    s.ctl.ltog = 0;
    s.boat.xloc = x;
    w.step();
    EXPECT_EQ(s.ctl.ltog, x > 1 ? 1 : 0) << x;
    EXPECT_EQ(s.sight.xoud, x > 1 ? x : 0) << x;
  }
  // With lltog off, even 5 km asks for no rescan.
  Rig off;
  (*off).ctl.lltog = 0;
  (*off).ctl.ltog = 0;
  (*off).boat.xloc = 5;
  off.step();
  EXPECT_EQ((*off).ctl.ltog, 0);
}

TEST(Visibility, DriftsOnlyWhileSailing) {
  Rig rest;
  (*rest).ctl.vtog = 1;
  (*rest).sight.tvis = 5;
  // Many passes, so that even a rare draw of a new target would show; vis must keep its starting
  // value of 2 although the target is 5.
  for (int i = 0; i < 200; ++i) rest.step();
  EXPECT_DOUBLE_EQ((*rest).sight.vis, 2);

  Rig sailing;
  Sim& s = *sailing;
  s.ctl.vtog = 1;
  s.sight.tvis = 4;
  s.boat.vl = 2;
  s.ctl.dt = 10;
  s.ship.lw = 1e6;  // keep the hull-speed rule out of the way
  sailing.step();
  // Either a new target was drawn or the old one was approached by 20/2000.
  EXPECT_GT(s.sight.vis, 2 - 1e-12);
  EXPECT_GE(s.sight.vis, 0.1);
}

// With lw 10 the cap is 5 in both directions. A boat already above it is pulled back to 5 while
// the force pushes the same way, but slows gradually when the force opposes the motion.
TEST(HullSpeed, CapsOnlyWhileAcceleratingThatWay) {
  struct Case {
    double vl, langs, after;
  } cases[] = {{6, 600, 5}, {6, -1, 6 - 7.0 / 6000}, {-6, -600, -5}, {-6, 1, -6 + 10.0 / 6000}};
  for (const Case& c : cases) {
    Rig w;
    Sim& s = *w;
    s.boat.vl = c.vl;
    s.boat.langs = c.langs;
    w.step();
    EXPECT_NEAR(s.boat.vl, c.after, 1e-12) << c.vl << " " << c.langs;
  }
}

// Sound needs both a running engine and the switch. While silent, rrpm keeps its old value, which
// the marker 77 shows.
TEST(EngineFlags, FollowRevolutionsAndTheSoundSwitch) {
  struct Case {
    int rpm, geluid, sounds, rrpm;
  } cases[] = {{600, 1, 1, 300}, {1200, 1, 1, 600}, {1200, 0, 0, 77}, {0, 1, 0, 77}};
  for (const Case& c : cases) {
    Rig w;
    Sim& s = *w;
    s.ctl.rpm = c.rpm;
    s.drv.geluid = c.geluid;
    s.sound.rrpm = 77;
    w.step();
    EXPECT_EQ(s.sound.sounds.load(), c.sounds);
    EXPECT_EQ(s.sound.rrpm.load(), c.rrpm);
  }
}

TEST(WorldUpdate, DisturbsTheWindForThisPassOnly) {
  Rig w;
  Sim& s = *w;
  s.ship.fdwars = 1;
  s.weather.wkoers = 3;
  for (int i = 0; i < 500; ++i) {
    // The update leaves the disturbed direction in wkoers and the undisturbed one in wres; without
    // this reset the offsets would pile up from pass to pass.
    s.weather.wkoers = 3;
    world_update(s, w.rng);
    EXPECT_EQ(s.weather.wres, 3);
    double off = s.weather.wkoers - 3;
    EXPECT_GE(off, -11);
    EXPECT_LE(off, 9);
  }
  EXPECT_EQ(s.clock.iter, 500);
}

// Two yachts in one world, each drawing its own numbers: what one of them
// does (here: its engine, its rudder, its visibility) changes nothing of
// the other's voyage, and both sail in the same wind and time.
TEST(OneWorld, EachYachtSailsAsItWouldAloneInTheSameWind) {
  auto yacht = [] {
    Rig r;
    // Copies just the yacht part of the rig's simulation, so the result outlives the rig.
    Yacht y = static_cast<Yacht&>(*r);
    y.ctl.kvtog = 1;  // the wander draws numbers of the yacht's own
    y.ctl.ffc = y.ctl.fgc = 1;
    y.ctl.alfmaxf = y.ctl.alfmaxg = 45;
    return y;
  };
  auto sail_on = [&](bool with_other) {
    auto world = std::make_unique<vesko::World>();
    world->weather.wind = 14;
    world->weather.wkoers = 200;
    // Yacht b's generator starts from the same seed in both runs, so its track can match only if
    // yacht a takes no numbers from it.
    Rng world_rng(7), rng_a(11), rng_b(12);
    Yacht a = yacht(), b = yacht();
    a.ctl.rpm = 1200, a.ctl.mot = 1, a.ctl.mtog = 1, a.ctl.rud = 20, a.ctl.vtog = 1;
    std::vector<double> track;
    for (int pass = 0; pass < 200; ++pass) {
      begin_pass(*world, world_rng);
      // The other yacht goes first, so anything it changed in the shared world would reach b in
      // the same pass.
      if (with_other) sail(*world, a, rng_a);
      sail(*world, b, rng_b);
      end_pass(*world, 1);
      track.insert(track.end(), {b.boat.xloc, b.boat.yloc, b.boat.skoers, world->weather.wkoers});
      // Takes this pass's disturbance off again before the next one begins.
      world->weather.wkoers = world->weather.wres;
    }
    EXPECT_EQ(world->clock.tod, 200);
    return track;
  };
  // Exact equality, without a tolerance: the slightest influence of a on b's track or on the wind
  // fails the test.
  EXPECT_EQ(sail_on(true), sail_on(false));
}

}  // namespace
}  // namespace vesko

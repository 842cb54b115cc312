#include "sim/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "boat/ship.h"
#include "sim/world.h"

namespace vesko {
namespace {

double off(double a, double b) { return std::remainder(a - b, 360.0); }

// The default yacht under engine at full power and the jib, the wind from
// the north, no current, heading west: the whole world update runs, gusts,
// wind shifts and the heading's wander included.
struct Voyage {
  std::unique_ptr<Sim> sim = std::make_unique<Sim>();
  Rng rng{7};
  std::vector<int> rudder_steps;
  Voyage() {
    Sim& s = *sim;
    calc(s.ship, s.k);
    s.weather.wind = 12;
    s.weather.wkoers = 0;
    s.sight.smin = 320;
    s.ctl.stog = 0;
    s.ctl.rpm = 1200;
    s.ctl.mot = 1;
    s.ctl.mtog = 1;
    s.ctl.ffc = 1;
    s.ctl.alfmaxf = 40;
    s.boat.skoers = 270;
    // Under way and steady on 270, the helmsman's memory cleared.
    toggle_heading(s);
    passes(100);
    toggle_heading(s);
    s.helm.used = false;
  }
  void passes(int n) {
    for (int i = 0; i < n; ++i) {
      const int before = sim->ctl.rud;
      helm_pass(*sim);
      rudder_steps.push_back(std::abs(sim->ctl.rud - before));
      sim->weather.wres = sim->weather.wkoers;
      world_update(*sim, rng);
      sim->weather.wkoers = sim->weather.wres;
    }
  }
};

RouteFix bearing_to(double b, double xte = 0) {
  RouteFix f;
  f.has_bearing = f.has_xte = true;
  f.bearing = b;
  f.xte_nm = xte;
  return f;
}

TEST(Helmsman, HoldsTheHeadingOfTheMomentOneRudderKeyAPass) {
  Voyage v;
  Sim& s = *v.sim;
  const double start = s.boat.skoers;
  toggle_heading(s);
  EXPECT_EQ(s.helm.mode, Autopilot::heading);
  EXPECT_DOUBLE_EQ(s.helm.target, start);
  v.rudder_steps.clear();
  double worst = 0;
  for (int i = 0; i < 300; ++i) {
    v.passes(1);
    worst = std::max(worst, std::fabs(off(s.boat.skoers, start)));
  }
  // The wander and the gusts push; he keeps within a few degrees.
  EXPECT_LT(worst, 4) << "degrees off at worst";
  for (int step : v.rudder_steps) EXPECT_TRUE(step == 0 || step == 1 || step == 5) << step;
  toggle_heading(s);
  EXPECT_EQ(s.helm.mode, Autopilot::off);
}

TEST(Helmsman, TurnsOntoThePlottersBearingAndHeadsBackToTheRoute) {
  struct Case {
    double bearing, xte, heading;
  } cases[] = {
      {90, 0, 90},        // a half turn
      {200, 0, 200},
      {0, 0.05, 10},      // off the route to port: 10 degrees to starboard of the bearing
      {0, -0.5, 330},     // far off: at most 30 degrees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bearing);
    Voyage v;
    Sim& s = *v.sim;
    EXPECT_FALSE(toggle_route(s)) << "no route yet";
    EXPECT_EQ(s.helm.notice, Autopilot::no_route);
    take_route(s, bearing_to(c.bearing, c.xte));
    ASSERT_TRUE(toggle_route(s));
    v.passes(150);
    EXPECT_NEAR(off(s.boat.skoers, c.heading), 0, 4);
    EXPECT_EQ(s.helm.mode, Autopilot::route);
  }
}

TEST(Helmsman, ArrivalHoldsTheLastHeadingAndALostRouteLetsGo) {
  Voyage v;
  Sim& s = *v.sim;
  take_route(s, bearing_to(270));
  ASSERT_TRUE(toggle_route(s));
  v.passes(5);
  RouteFix there;
  there.has_range = true;
  there.range_nm = 0.04;
  take_route(s, there);
  v.passes(1);
  EXPECT_EQ(s.helm.mode, Autopilot::heading);
  EXPECT_EQ(s.helm.notice, Autopilot::arrived);
  EXPECT_NEAR(off(s.helm.target, 270), 0, 4);

  // A new route, lost: off, with a notice for a few passes only.
  route_lost(s);
  take_route(s, bearing_to(180));
  EXPECT_LT(s.helm.range_nm, 0) << "nothing of the old route carries over";
  ASSERT_TRUE(toggle_route(s));
  route_lost(s);
  EXPECT_EQ(s.helm.mode, Autopilot::off);
  EXPECT_EQ(s.helm.notice, Autopilot::route_lost);
  v.passes(notice_pass_count);
  EXPECT_EQ(s.helm.notice, Autopilot::none);
  EXPECT_FALSE(toggle_route(s));
  EXPECT_TRUE(s.helm.used);
}

}  // namespace
}  // namespace vesko

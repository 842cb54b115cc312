#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "boat/forces.h"
#include "sim/world.h"
#include "polar.h"
#include "sim/autopilot.h"

namespace vesko::polar {
namespace {

Ship yacht(double lw, double wb, double kd, double mp, double ff, double fg) {
  Ship s;
  s.lw = lw, s.wb = wb, s.kd = kd, s.mp = mp, s.ff = ff, s.fg = fg;
  return s;
}
const Ship default_yacht = yacht(10, 2000, 1, 0.4, 30, 35);
// Mainsail only: its weather helm is more than the rudder holds close to the wind.
const Ship catboat = yacht(10, 2000, 1, 0.4, 0, 35);

// The default yacht's best points worked by hand from the hull, sail, force
// and step equations: every pair of key settings (540 x 540) tried, each
// steady state solved in closed form (speed from drive = hull and rudder
// drag, rudder from zero yaw moment, hull speed 5 m/s).
TEST(PolarPoints, DefaultYachtAgainstHandWorkedPoints) {
  struct Case {
    double tws_kn, twa;
    double speed_kn, rudder, heel, leeway_ms;
    double alfmaxg, fgc, alfmaxf, ffc;
  } cases[] = {
      {6, 30, 0.4339, 19.863, -0.2112, 0.12026, 14, 1.0, 22, 1.0},  // close-hauled, large rudder
      {12, 45, 1.6414, 15.902, -1.3475, 0.29512, 22, 1.0, 27, 1.0},
      {16, 110, 5.2417, -3.370, -3.5785, 0.53569, 55, 1.0, 54, 1.0},  // broad reach
      // At hull speed many trims are as fast: the one needing least rudder.
      {30, 160, 9.7192, 0.002, -12.6948, 0.96276, 67, 0.8, 45, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tws_kn << " kn at " << c.twa);
    const Point p = best_point(default_yacht, c.tws_kn, c.twa, key_settings(), key_settings());
    ASSERT_TRUE(p.sailable);
    EXPECT_NEAR(p.vl / metres_per_knot, c.speed_kn, 0.00005);
    EXPECT_NEAR(p.roer, c.rudder, 0.0005);
    EXPECT_NEAR(p.helling, c.heel, 0.00005);
    EXPECT_NEAR(p.vd, c.leeway_ms, 0.000005);
    EXPECT_EQ(p.trim.alfmaxg, c.alfmaxg);
    EXPECT_NEAR(p.trim.fgc, c.fgc, 1e-9);
    EXPECT_EQ(p.trim.alfmaxf, c.alfmaxf);
    EXPECT_NEAR(p.trim.ffc, c.ffc, 1e-9);
  }
}

// The search that solves only the trims that could be better finds the same
// trim as solving every pair: on a coarser grid of settings for close-hauled,
// reaching, hull-speed and unsailable points, and on every key setting at one
// point (a whole table that way takes minutes).
TEST(PolarPoints, SearchFindsTheSameTrimAsTryingEveryPair) {
  std::vector<SailSetting> coarse;
  for (const SailSetting& s : key_settings())
    if (static_cast<int>(s.m) % 10 == 0 || s.m == 89) coarse.push_back(s);
  struct Case {
    const char* name;
    Ship ship;
    double tws_kn, twa;
  } cases[] = {
      {"close-hauled", default_yacht, 12, 35},
      {"broad reach", default_yacht, 12, 120},
      {"hull speed, many trims as fast", default_yacht, 30, 160},
      {"running", default_yacht, 8, 180},
      {"catboat, unsailable", catboat, 12, 30},
      {"catboat, reaching", catboat, 20, 75},
      {"mast at the bow", yacht(10, 2000, 1, 0, 30, 35), 16, 90},
  };
  auto same = [](const Point& fast, const Point& all) {
    EXPECT_EQ(fast.sailable, all.sailable);
    EXPECT_EQ(fast.vl, all.vl);
    EXPECT_EQ(fast.roer, all.roer);
    EXPECT_EQ(fast.trim.alfmaxg, all.trim.alfmaxg);
    EXPECT_EQ(fast.trim.alfmaxf, all.trim.alfmaxf);
    EXPECT_EQ(fast.trim.fgc, all.trim.fgc);
    EXPECT_EQ(fast.trim.ffc, all.trim.ffc);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    same(best_point(c.ship, c.tws_kn, c.twa, coarse, coarse),
         best_point_exhaustive(c.ship, c.tws_kn, c.twa, coarse, coarse));
  }
  SCOPED_TRACE("every key setting, close-hauled");
  const auto keys = key_settings();
  same(best_point(default_yacht, 6, 30, keys, keys), best_point_exhaustive(default_yacht, 6, 30, keys, keys));
}

TEST(PolarPoints, CourseTheRudderCannotHoldIsUnsailable) {
  const Point p = best_point(catboat, 12, 30, key_settings(), key_settings());
  EXPECT_FALSE(p.sailable);
  EXPECT_EQ(p.vl, 0);
  // A little further off the wind the same boat sails.
  EXPECT_TRUE(best_point(catboat, 12, 40, key_settings(), key_settings()).sailable);
}

// The simulator itself, sailed from rest at a point's best trim in a wind
// without gusts, a helmsman holding the course with the rudder keys' whole
// degrees: its mean speed over the last passes is the polar's speed.
TEST(PolarPoints, SailedFromRestTheSimulatorReachesThePolarSpeed) {
  struct Case {
    const char* name;
    Ship ship;
    double tws_kn, twa;
  } cases[] = {
      {"close-hauled, 16 degrees of rudder", default_yacht, 12, 45},
      {"beam reach", default_yacht, 16, 90},
      {"hull speed", default_yacht, 30, 150},
      {"small yacht, broad reach", yacht(6, 1000, 1, 0.4, 30, 35), 20, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point p = best_point(c.ship, c.tws_kn, c.twa, key_settings(), key_settings());
    ASSERT_TRUE(p.sailable);

    auto sim = std::make_unique<Sim>();
    set_point(*sim, c.ship, c.tws_kn * metres_per_knot, c.twa);
    sim->ctl.alfmaxg = p.trim.alfmaxg, sim->ctl.fgc = p.trim.fgc;
    sim->ctl.alfmaxf = p.trim.alfmaxf, sim->ctl.ffc = p.trim.ffc;
    Rng rng(1);
    // The helmsman's feel for the boat: how much one degree of rudder
    // changes the turn rate in a second at the point's speed.
    sim->boat.vl = p.vl;
    sim->ctl.rud = 0;
    calc1(*sim, 2);
    const double momh0 = sim->boat.momh;
    sim->ctl.rud = 1;
    calc1(*sim, 2);
    const double feel = 20 * (sim->boat.momh - momh0) / sim->ship.mt;
    sim->boat.vl = 0;
    sim->ctl.rud = 0;
    const int passes = 1500, measured = 500;
    double sum = 0, integral = 0, worst = 0;
    for (int n = 0; n < passes; ++n) {
      // The helmsman: against the heading's error, its growth and its sum,
      // at most 45 degrees (beyond it the rudder turns the boat less), and
      // summing only while the rudder can still do more.
      const double error = sim->boat.skoers > 180 ? sim->boat.skoers - 360 : sim->boat.skoers;
      const double want = -(0.05 * error + 0.002 * (integral + error) + 0.5 * sim->boat.omega) / feel;
      if (std::fabs(want) < 45) integral += error;
      sim->ctl.rud = static_cast<int>(std::lround(std::clamp(want, -45.0, 45.0)));
      calc1(*sim, 2);  // (2 mod 5) - 2: no gust
      move_boat(*sim, rng);
      if (n >= passes - measured) {
        sum += sim->boat.vl;
        worst = std::max(worst, std::fabs(error));
      }
    }
    EXPECT_LT(worst, 2) << "course not held";
    EXPECT_NEAR(sum / measured, p.vl, 0.02 * p.vl);
  }
}

}  // namespace
}  // namespace vesko::polar

namespace vesko::polar {
namespace {

// The table's best speed made good upwind at 10 knots, sailed: the game's
// own force model and step, the autopilot's helmsman holding the heading
// the table names with the rudder keys' whole degrees, at the table's trim.
// The distance made good towards the wind over a long stretch, divided by
// its time, is the table's figure (it overstated it by about 60 % when its
// angle was the heading's and the leeway was left out).
TEST(PolarPoints, BestUpwindVmgAtTenKnotsIsWhatTheBoatMakesGood) {
  const std::vector<double> angles = {50, 55, 60, 65, 70, 75, 80};
  const Polar polar = compute_polar(default_yacht, {10}, angles);
  const Vmg& up = polar.upwind[0];
  ASSERT_TRUE(up.found);
  const Point* p = nullptr;
  for (const Point& q : polar.points[0])
    if (q.twa == up.twa) p = &q;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(up.twa, 65);
  EXPECT_NEAR(up.vmg / metres_per_knot, 0.63, 0.005);

  auto sim = std::make_unique<Sim>();
  set_point(*sim, default_yacht, 10 * metres_per_knot, p->heading);
  sim->ctl.alfmaxg = p->trim.alfmaxg, sim->ctl.fgc = p->trim.fgc;
  sim->ctl.alfmaxf = p->trim.alfmaxf, sim->ctl.ffc = p->trim.ffc;
  sim->sight.smin = 320;
  toggle_heading(*sim);  // heading 0, the wind p->heading degrees to starboard
  Rng rng(1);
  const int passes = 2500, measured = 1500;
  double x0 = 0, y0 = 0, seconds = 0;
  for (int n = 0; n < passes; ++n) {
    if (n == passes - measured) x0 = sim->boat.xloc, y0 = sim->boat.yloc, seconds = 0;
    helm_pass(*sim);
    calc1(*sim, 2);  // (2 mod 5) - 2: no gust
    move_boat(*sim, rng);
    seconds += sim->ctl.dt;
  }
  const double rad = Constants{}.rad;
  const double made_good = ((sim->boat.xloc - x0) * std::sin(p->heading / rad) +
                            (sim->boat.yloc - y0) * std::cos(p->heading / rad)) * 1000 / seconds;
  const double course = std::atan2(sim->boat.xloc - x0, sim->boat.yloc - y0) * rad;
  std::printf("sailed: %.4f kn made good on a course %.2f degrees off the wind; the table: %.4f kn at %g\n",
              made_good / metres_per_knot, p->heading - course, up.vmg / metres_per_knot, up.twa);
  EXPECT_NEAR(made_good, up.vmg, 0.03 * up.vmg);
  EXPECT_NEAR(p->heading - course, up.twa, 1.5) << "the course through the water";
}

}  // namespace
}  // namespace vesko::polar

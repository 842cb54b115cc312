#include "boat/ship.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "boat/forces.h"
#include "printed.h"

namespace vesko {
namespace {

using testing::expect_printed;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const double pi = Constants{}.pi;

struct Field {
  const char* name;
  double Ship::*member;
  const char* value;
};

struct ShipCase {
  const char* label;
  double lw, wb, kd, mp, ff, fg;
  std::vector<Field> expect;
};

Ship dimensions(double lw, double wb, double kd, double mp, double ff, double fg) {
  Ship s;
  s.lw = lw, s.wb = wb, s.kd = kd, s.mp = mp, s.ff = ff, s.fg = fg;
  return s;
}

TEST(Calc, WorkedShips) {
  const std::vector<ShipCase> cases = {
      {"default ship", 10, 2000, 1, 0.4, 30, 35,
       {{"rd", &Ship::rd, "1.66667"},  {"wl", &Ship::wl, "4000"},
        {"wt", &Ship::wt, "6000"},     {"zr", &Ship::zr, "1.11111"},
        {"zs", &Ship::zs, "1.62963"},  {"fn", &Ship::fn, "0.857143"},
        {"vb", &Ship::vb, "1.15151"},  {"dp", &Ship::dp, "0.209064"},
        {"mo", &Ship::mo, "170.654"},  {"mt", &Ship::mt, "3370.83"},
        {"vmax", &Ship::vmax, "5"},    {"my", &Ship::my, "4"},
        {"mh", &Ship::mh, "15"},       {"gx", &Ship::gx, "1.66667"},
        {"gy", &Ship::gy, "7.02724"},  {"fx", &Ship::fx, "2.09524"},
        {"fy", &Ship::fy, "7.02724"},  {"fdwars", &Ship::fdwars, "6.65161"},
        {"fg", &Ship::fg, "35"},       {"ff", &Ship::ff, "30"}}},
      {"enlarged sails", 10, 2000, 1, 0.4, 50, 60,
       {{"fg", &Ship::fg, "46.2"},
        {"gx", &Ship::gx, "2.2"},
        {"ff", &Ship::ff, "42"},
        {"fx", &Ship::fx, "2.66667"},
        {"gy", &Ship::gy, "7.02724"},
        {"fdwars", &Ship::fdwars, "6.65161"}}},
      {"small ship", 6, 1000, 1, 0.4, 30, 35,
       {{"mh", &Ship::mh, "9"},
        {"fg", &Ship::fg, "16.8"},
        {"ff", &Ship::ff, "16"},
        {"vb", &Ship::vb, "0.602181"},
        {"vmax", &Ship::vmax, "3.87298"}}},
  };
  for (const ShipCase& c : cases) {
    Ship s = dimensions(c.lw, c.wb, c.kd, c.mp, c.ff, c.fg);
    calc(s);
    for (const Field& f : c.expect) expect_printed(s.*f.member, f.value, std::string(c.label) + ": " + f.name);
  }
}

// The sail feet are not kept, but gx = foot / 3 and fx = (my + foot - 2) / 3
// give them back: the default feet lie below their limits, the enlarged ones
// are cut to exactly 6.6 and 6.
TEST(Calc, SailFeetAgainstTheirLimits) {
  struct Case {
    double ff, fg;
    const char *main_foot, *jib_foot;
  } const cases[] = {{30, 35, "5", "4.28571"}, {50, 60, "6.6", "6"}};
  for (const Case& c : cases) {
    Ship s = dimensions(10, 2000, 1, 0.4, c.ff, c.fg);
    calc(s);
    expect_printed(3 * s.gx, c.main_foot, "mainsail foot");
    expect_printed(3 * s.fx - s.my + 2, c.jib_foot, "jib foot");
  }
}

TEST(Freeboard, DefaultShipSettlesInThreeSteps) {
  Ship s;
  calc(s);
  const Freeboard fb = freeboard(s.rd, s.fn, pi);
  EXPECT_TRUE(fb.settled);
  EXPECT_EQ(fb.steps, 3);
  EXPECT_EQ(fb.vb, s.vb);

  // The same three corrections one by one: the first two are too large to
  // stop, the third is small enough.
  double h = s.rd / 2;
  double eps[3];
  for (double& e : eps) {
    e = freeboard_correction(s.rd, s.fn, h, pi);
    h -= e;
  }
  EXPECT_GT(std::fabs(eps[0]), 0.001);
  EXPECT_GT(std::fabs(eps[1]), 0.001);
  EXPECT_LE(std::fabs(eps[2]), 0.001);
  EXPECT_EQ(h, s.vb);
}

// Finds a section whose very first correction is exactly `target`; the
// correction grows with fn, so a bisection over fn lands on it for some rd.
bool first_correction_exactly(double target, double& rd, double& fn) {
  for (int k = 0; k < 20000; ++k) {
    rd = 1 + k * 0.001;
    double lo = 0, hi = pi * rd * rd / 2;
    while (true) {
      const double mid = lo + (hi - lo) / 2;
      if (mid == lo || mid == hi) break;
      (freeboard_correction(rd, mid, rd / 2, pi) >= target ? hi : lo) = mid;
    }
    fn = hi;
    if (freeboard_correction(rd, fn, rd / 2, pi) == target) return true;
  }
  return false;
}

TEST(Freeboard, CorrectionOfExactlyOneThousandthEndsTheLoop) {
  for (double target : {0.001, -0.001}) {
    double rd = 0, fn = 0;
    ASSERT_TRUE(first_correction_exactly(target, rd, fn)) << target;
    const Freeboard at = freeboard(rd, fn, pi);
    EXPECT_TRUE(at.settled);
    EXPECT_EQ(at.steps, 1) << "a correction of exactly " << target << " stops";
    EXPECT_EQ(at.vb, rd / 2 - target);

    // One step of fn further out the first correction is just larger in
    // magnitude, and the loop goes on.
    const double beyond = std::nextafter(fn, target > 0 ? inf : -inf);
    ASSERT_GT(std::fabs(freeboard_correction(rd, beyond, rd / 2, pi)), 0.001);
    EXPECT_GE(freeboard(rd, beyond, pi).steps, 2);
  }
}

// A yacht the hull cannot carry has no waterline: the iteration gives up
// instead of running on, and calc still returns.
TEST(Freeboard, UnusableYachtsEndTheIteration) {
  const Ship bad[] = {
      dimensions(10, 1e6, 1, 0.4, 30, 35),
      dimensions(10, 57087, 1, 0.4, 30, 35),  // just past what the hull carries
      dimensions(10, 60000, 1, 0.4, 30, 35),
      dimensions(0.7, 2000, 1, 0.4, 30, 35),
      dimensions(0, 2000, 1, 0.4, 30, 35),
      dimensions(-3, 2000, 1, 0.4, 30, 35),
      dimensions(nan, nan, nan, nan, nan, nan),
      dimensions(1e300, 1e300, 1e300, 1, 1e300, 1e300),
  };
  for (Ship s : bad) {
    ASSERT_TRUE(check_yacht(s).has_value());
    calc(s);
    const Freeboard fb = freeboard(s.lw / 6, (4 * s.lw * s.lw * s.lw + s.wb) / s.lw / 700, pi);
    EXPECT_FALSE(fb.settled) << "lw " << s.lw << " wb " << s.wb;
    EXPECT_LE(fb.steps, freeboard_max_steps);
  }
}

struct FaultCase {
  const char* label;
  Ship ship;
  YachtFault::Dimension dimension;
  const char* message;  // the whole line, or null where only the dimension is checked
};

const char* dimension_name(YachtFault::Dimension d) {
  static const char* const names[] = {"De lengte op de waterlijn ", "Het ballast gewicht ",
                                      "De kieldiepte onder de romp ", "De positie van de mast ",
                                      "De oppervlakte Fok ", "De oppervlakte Grootzeil "};
  return names[d];
}

Ship with(double Ship::*member, double value, Ship s = {}) {
  s.*member = value;
  return s;
}

TEST(CheckYacht, NamesTheDimensionAtFault) {
  using D = YachtFault::Dimension;
  const FaultCase cases[] = {
      {"lw 0", with(&Ship::lw, 0), D::lw, "De lengte op de waterlijn moet groter zijn dan 0.67 meter."},
      {"lw negative", with(&Ship::lw, -10), D::lw, nullptr},
      {"lw 2/3", with(&Ship::lw, 2.0 / 3, with(&Ship::wb, 0)), D::lw, nullptr},
      {"lw 0.66", with(&Ship::lw, 0.66, with(&Ship::wb, 0)), D::lw, nullptr},
      {"lw inf", with(&Ship::lw, inf), D::lw, "De lengte op de waterlijn moet een eindig getal zijn."},
      {"lw nan", with(&Ship::lw, nan), D::lw, nullptr},
      {"lw too long", with(&Ship::lw, 10001), D::lw, "De lengte op de waterlijn mag hoogstens 10000 meter zijn."},
      {"wb negative", with(&Ship::wb, -1), D::wb, "Het ballast gewicht mag niet negatief zijn."},
      {"wb inf", with(&Ship::wb, inf), D::wb, "Het ballast gewicht moet een eindig getal zijn."},
      {"wb nan", with(&Ship::wb, nan), D::wb, nullptr},
      {"wb too heavy", with(&Ship::wb, 1e6), D::wb,
       "Het ballast gewicht mag hoogstens 57086 kg zijn; meer kan de romp niet dragen."},
      {"wb too heavy for a small hull", with(&Ship::lw, 0.7), D::wb,
       "Het ballast gewicht mag hoogstens 19 kg zijn; meer kan de romp niet dragen."},
      {"kd negative", with(&Ship::kd, -0.5), D::kd, "De kieldiepte onder de romp mag niet negatief zijn."},
      {"kd inf", with(&Ship::kd, inf), D::kd, nullptr},
      {"kd too deep", with(&Ship::kd, 20000), D::kd, "De kieldiepte onder de romp mag hoogstens 10000 meter zijn."},
      {"mp negative", with(&Ship::mp, -0.1), D::mp,
       "De positie van de mast moet tussen 0 (boeg) en 1 (achtersteven) liggen."},
      {"mp past the stern", with(&Ship::mp, 1.01), D::mp, nullptr},
      {"mp nan", with(&Ship::mp, nan), D::mp, "De positie van de mast moet een eindig getal zijn."},
      {"ff negative", with(&Ship::ff, -30), D::ff, "De oppervlakte Fok mag niet negatief zijn."},
      {"ff inf", with(&Ship::ff, inf), D::ff, nullptr},
      {"fg negative", with(&Ship::fg, -35), D::fg, "De oppervlakte Grootzeil mag niet negatief zijn."},
      {"fg nan", with(&Ship::fg, nan), D::fg, "De oppervlakte Grootzeil moet een eindig getal zijn."},
      {"first fault in dialog order", with(&Ship::fg, -1, with(&Ship::kd, -1)), D::kd, nullptr},
  };
  for (const FaultCase& c : cases) {
    const auto fault = check_yacht(c.ship);
    ASSERT_TRUE(fault.has_value()) << c.label;
    EXPECT_EQ(fault->dimension, c.dimension) << c.label;
    EXPECT_EQ(fault->message.rfind(dimension_name(c.dimension), 0), 0u) << c.label << ": " << fault->message;
    if (c.message) {
      EXPECT_EQ(fault->message, c.message) << c.label;
    }
  }
}

TEST(CheckYacht, AcceptsWhatTheFormulasCanCarry) {
  const struct {
    const char* label;
    Ship ship;
  } cases[] = {
      {"defaults", Ship{}},
      {"no keel", with(&Ship::kd, 0)},
      {"no ballast", with(&Ship::wb, 0)},
      {"no sails", with(&Ship::ff, 0, with(&Ship::fg, 0))},
      {"mast at the bow", with(&Ship::mp, 0)},
      {"mast at the stern", with(&Ship::mp, 1)},
      {"negative zeros", dimensions(10, -0.0, -0.0, -0.0, -0.0, -0.0)},
      {"short hull without ballast", with(&Ship::lw, 0.7, with(&Ship::wb, 0))},
      {"heaviest ballast the hull carries", with(&Ship::wb, 57086)},
      {"longest hull", with(&Ship::lw, 10000)},
      {"deepest keel", with(&Ship::kd, 10000)},
      {"huge sails, cut by the rig", with(&Ship::ff, 1e308, with(&Ship::fg, 1e308))},
  };
  for (const auto& c : cases) {
    const auto fault = check_yacht(c.ship);
    EXPECT_FALSE(fault.has_value()) << c.label << ": " << (fault ? fault->message : "");
  }
}

bool all_finite(const Ship& s) {
  for (double v : {s.lw, s.wb, s.kd, s.mp, s.ff, s.fg, s.rd, s.wl, s.wt, s.zr, s.zs, s.fn, s.vb,
                   s.dp, s.mo, s.mt, s.vmax, s.my, s.mh, s.gx, s.gy, s.fx, s.fy, s.fdwars})
    if (!std::isfinite(v)) return false;
  return true;
}

// The smallest waterline length the check lets through.
double shortest_hull() {
  double lw = 2.0 / 3;
  while (check_yacht(dimensions(lw, 0, 1, 0.4, 30, 35))) lw = std::nextafter(lw, 1.0);
  return lw;
}

// The heaviest ballast the check lets through for a hull of length lw.
double heaviest_ballast(double lw) {
  double wb = (pi * 700 / 36 - 4) * lw * lw * lw;
  while (check_yacht(dimensions(lw, wb, 1, 0.4, 30, 35))) wb = std::nextafter(wb, 0.0);
  while (!check_yacht(dimensions(lw, std::nextafter(wb, inf), 1, 0.4, 30, 35)))
    wb = std::nextafter(wb, inf);
  return wb;
}

// Every yacht the check accepts, however extreme, derives to finite values
// with a waterline inside the section and positive divisors for the force
// model and the world update, and its forces stay finite too.
TEST(CheckYacht, EveryAcceptedYachtDerivesFinitely) {
  for (double lw : {shortest_hull(), 0.7, 1.0, 6.0, 10.0, 100.0, 1000.0, max_length}) {
    const double most = heaviest_ballast(lw);
    for (double wb : {0.0, 1.0, most / 2, most * 0.999, most}) {
      if (wb > most) continue;
      for (double kd : {0.0, 1.0, max_length})
        for (double mp : {0.0, 0.4, 1.0})
          for (double ff : {0.0, 30.0, 1e308})
            for (double fg : {0.0, 35.0, 1e308}) {
              Ship s = dimensions(lw, wb, kd, mp, ff, fg);
              ASSERT_FALSE(check_yacht(s).has_value()) << lw << " " << wb;
              calc(s);
              const std::string dims = "lw " + std::to_string(lw) + " wb " + std::to_string(wb) +
                                       " kd " + std::to_string(kd) + " mp " + std::to_string(mp) +
                                       " ff " + std::to_string(ff) + " fg " + std::to_string(fg);
              ASSERT_TRUE(all_finite(s)) << dims;
              ASSERT_TRUE(freeboard(s.rd, s.fn, pi).settled) << dims;
              ASSERT_LT(std::fabs(s.vb), s.rd) << dims;
              ASSERT_GT(s.wt, 0) << dims;
              ASSERT_GT(s.mt, 0) << dims;
              ASSERT_GT(s.mo, 0) << dims;
              ASSERT_GT(s.fdwars, 0) << dims;
              ASSERT_LE(s.ff, ff) << dims;
              ASSERT_LE(s.fg, fg) << dims;

              Sim sim;
              sim.ship = s;
              sim.weather.wind = 16;
              sim.weather.wkoers = 135;
              sim.boat.skoers = 0;
              sim.boat.vl = -1.5 * s.vmax;
              sim.ctl.rud = 80;
              sim.ctl.rpm = 1200;
              sim.ctl.mot = 1;
              sim.ctl.mtog = 1;
              sim.ctl.alfmaxf = sim.ctl.alfmaxg = 89;
              sim.ctl.ffc = sim.ctl.fgc = 1;
              calc1(sim, 4);
              const Motion& b = sim.boat;
              for (double v : {b.langs, b.dwars, b.momh, b.momv, b.helling, b.alfag, b.alfaf})
                ASSERT_TRUE(std::isfinite(v)) << dims;
            }
    }
  }
}

}  // namespace
}  // namespace vesko

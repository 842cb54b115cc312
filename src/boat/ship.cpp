#include "boat/ship.h"
#include "util/same_math.h"

#include <cmath>
#include <cstdio>

namespace vesko {

double freeboard_correction(double rd, double fn, double h, double pi) {
  const double c = std::sqrt(rd * rd - h * h);
  // The submerged part of the section below a waterline h under its centre.
  const double s = pi * rd * rd / 2 - rd * rd * math::asin(h / rd) - h * c;
  // Newton: dS/dh = -2c.
  return (fn - s) / c / 2;
}

Freeboard freeboard(double rd, double fn, double pi) {
  double h = rd / 2;
  for (int steps = 1;; ++steps) {
    const double eps = freeboard_correction(rd, fn, h, pi);
    h = h - eps;
    if (std::fabs(eps) <= 0.001) return {h, steps, true};
    // The original looped on for ever here when no waterline exists; past
    // the section's edge the next correction would be NaN.
    if (steps >= freeboard_max_steps || !(std::fabs(h) < rd)) return {h, steps, false};
  }
}

void vrijboord(Ship& ship, const Constants& consts) {
  ship.vb = freeboard(ship.rd, ship.fn, consts.pi).vb;
}

void drukpunt(Ship& ship) {
  const double s = ship.rd * ship.rd - ship.vb * ship.vb;
  ship.dp = std::sqrt(s) * s / ship.fn / 1.5 - ship.vb;
}

void grootzeil(Ship& ship) {
  double x = 2 * ship.fg / (ship.mh - 1);
  const double limit = (1 - ship.mp) * (ship.lw + 1);
  if (limit < x) {
    x = limit;
    ship.fg = (ship.mh - 1) * x / 2;
  }
  ship.gx = x / 3;
  ship.gy = (ship.mh - 1) / 3 + 1 + ship.vb + ship.dp;
}

void fokkezeil(Ship& ship) {
  double x = 2 * ship.ff / (ship.mh - 1);
  const double limit = ship.lw / 2 + 1;
  if (limit < x) {
    x = limit;
    ship.ff = (ship.mh - 1) * x / 2;
  }
  ship.fx = ship.my - (2 * ship.my + 2 - x) / 3;
  ship.fy = (ship.mh - 1) / 3 + 1 + ship.vb + ship.dp;
}

void calc(Ship& ship, const Constants& consts) {
  const double lw = ship.lw;
  ship.rd = lw / 6;
  ship.wl = 4 * lw * lw * lw;
  ship.wt = ship.wl + ship.wb;
  // kept: the decimal 0.666667, not 2/3; every derived figure follows it.
  ship.zr = 0.666667 * ship.rd;
  ship.zs = (ship.kd + ship.rd - ship.zr) * ship.wb / ship.wt + ship.zr;
  ship.fn = ship.wt / lw / 700;
  vrijboord(ship, consts);
  drukpunt(ship);
  ship.mo = ship.wt * ship.zs / consts.rad;
  const double k = 0.1 * lw + 0.5;  // keel length
  // kept: the hull term is wl * lw * 10, length to the first power.
  ship.mt = (ship.wl * lw * 10 + ship.wb * k * k) / 120;
  ship.vmax = std::sqrt(2.5 * lw);
  ship.my = ship.mp * lw;
  ship.mh = 1.5 * lw;
  grootzeil(ship);
  fokkezeil(ship);
  ship.fdwars = (ship.rd - ship.vb) * lw + (0.1 * lw + 0.5) * ship.kd;
}

namespace {

// Whether the hull section can carry the yacht's weight with the deck above
// the bottom of the disc: 0 < fn < pi * rd^2, worked out as calc does it.
bool hull_carries(double lw, double wb) {
  const double pi = Constants{}.pi;
  const double rd = lw / 6;
  const double fn = (4 * lw * lw * lw + wb) / lw / 700;
  return 0 < fn && fn < pi * rd * rd;
}

std::string format_whole(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

}  // namespace

std::optional<YachtFault> check_yacht(const Ship& ship) {
  using D = YachtFault::Dimension;
  const std::string max_text = format_whole(max_length);

  // Only the numbers the dialog can produce from odd text ("1e999", "nan")
  // are not finite, and none of them means anything for a hull.
  struct Named {
    D dimension;
    double value;
    const char* name;
  };
  const Named all[] = {
      {D::lw, ship.lw, "De lengte op de waterlijn"},
      {D::wb, ship.wb, "Het ballast gewicht"},
      {D::kd, ship.kd, "De kieldiepte onder de romp"},
      {D::mp, ship.mp, "De positie van de mast"},
      {D::ff, ship.ff, "De oppervlakte Fok"},
      {D::fg, ship.fg, "De oppervlakte Grootzeil"},
  };
  auto fault = [&](D d, const std::string& problem) {
    return YachtFault{d, std::string(all[d].name) + " " + problem};
  };

  if (!std::isfinite(ship.lw)) return fault(D::lw, "moet een eindig getal zijn.");
  // Both sails are triangles of height mh - 1 = 1.5 lw - 1, and their foot is
  // their area divided by it.
  if (!(1.5 * ship.lw - 1 > 0)) return fault(D::lw, "moet groter zijn dan 0.67 meter.");
  if (ship.lw > max_length) return fault(D::lw, "mag hoogstens " + max_text + " meter zijn.");

  if (!std::isfinite(ship.wb)) return fault(D::wb, "moet een eindig getal zijn.");
  if (ship.wb < 0) return fault(D::wb, "mag niet negatief zijn.");
  if (!hull_carries(ship.lw, ship.wb)) {
    // The largest whole number of kilograms this hull still carries.
    const double pi = Constants{}.pi;
    double most = std::floor((pi * 700 / 36 - 4) * ship.lw * ship.lw * ship.lw);
    while (most > 0 && !hull_carries(ship.lw, most)) most -= 1;
    return fault(D::wb, "mag hoogstens " + format_whole(most) +
                            " kg zijn; meer kan de romp niet dragen.");
  }

  if (!std::isfinite(ship.kd)) return fault(D::kd, "moet een eindig getal zijn.");
  if (ship.kd < 0) return fault(D::kd, "mag niet negatief zijn.");
  if (ship.kd > max_length) return fault(D::kd, "mag hoogstens " + max_text + " meter zijn.");

  if (!std::isfinite(ship.mp)) return fault(D::mp, "moet een eindig getal zijn.");
  if (!(ship.mp >= 0 && ship.mp <= 1))
    return fault(D::mp, "moet tussen 0 (boeg) en 1 (achtersteven) liggen.");

  // A sail too large for the rig is reduced by calc, so only the sign matters.
  if (!std::isfinite(ship.ff)) return fault(D::ff, "moet een eindig getal zijn.");
  if (ship.ff < 0) return fault(D::ff, "mag niet negatief zijn.");
  if (!std::isfinite(ship.fg)) return fault(D::fg, "moet een eindig getal zijn.");
  if (ship.fg < 0) return fault(D::fg, "mag niet negatief zijn.");
  return std::nullopt;
}

}  // namespace vesko

#include "polar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <queue>

#include "boat/forces.h"
#include "boat/ship.h"
#include "sim/world.h"

namespace vesko::polar {
namespace {

// The random draw that makes the wind of a pass exactly the mean wind:
// (r mod 5) - 2 is the gust.
constexpr int no_gust = 2;
constexpr double rudder_limit = 80;

struct Forces {
  double langs, momh;
};

Forces forces_at(Sim& sim, double vl, double roer) {
  sim.boat.vl = vl;
  calc1_with_rudder(sim, sim, no_gust, roer);
  return {sim.boat.langs, sim.boat.momh};
}

// A root of f between a and b, where f(a) and f(b) have opposite signs
// (regula falsi with the Illinois correction: as sure as bisection, and a
// few steps where f is smooth).
template <class F>
double find_root(F f, double a, double fa, double b, double fb) {
  for (int n = 0; n < 200 && std::fabs(b - a) > 1e-13 * std::max(1.0, std::fabs(b)); ++n) {
    double c = b - fb * (b - a) / (fb - fa);
    if (!(c > std::min(a, b) && c < std::max(a, b))) c = (a + b) / 2;
    const double fc = f(c);
    if (fc == 0) return c;
    if ((fc > 0) != (fb > 0)) {
      a = b;
      fa = fb;
    } else {
      fa /= 2;
    }
    b = c;
    fb = fc;
  }
  return b;
}

// The smallest rudder angle that makes the yaw moment zero at speed vl,
// given the sails' own moment ms, or nothing within the rudder's limit. The
// rudder's moment grows with the square of the speed and with sin 2 * roer,
// up to 45 degrees and less again beyond, so the first 5-degree step (45 is
// one) at which the moment has changed sign holds the smallest angle.
std::optional<double> balancing_rudder(Sim& sim, double vl, double ms) {
  if (ms == 0) return 0.0;
  const double side = ms > 0 ? -1 : 1;  // the rudder turns against the sails
  const double sign = ms > 0 ? 1 : -1;
  auto g = [&](double d) { return sign * forces_at(sim, vl, side * d).momh; };
  double lo = 0, glo = sign * ms;
  for (double d = 5; d <= rudder_limit; d += 5) {
    const double gd = g(d);
    if (gd <= 0) return gd == 0 ? side * d : side * find_root(g, lo, glo, d, gd);
    lo = d;
    glo = gd;
  }
  return std::nullopt;
}

// The force along the boat at speed vl with the course held, or nothing
// when the rudder cannot hold it at that speed.
std::optional<double> drive_at(Sim& sim, double vl, double ms, double* roer = nullptr) {
  const auto d = balancing_rudder(sim, vl, ms);
  if (!d) return std::nullopt;
  if (roer) *roer = *d;
  return forces_at(sim, vl, *d).langs;
}

// The hull's resistance at speed vl with the rudder amidships.
double resistance(Sim& sim, double vl) {
  const Controls trim = sim.ctl;
  sim.ctl.fgc = sim.ctl.ffc = 0;
  const double r = -forces_at(sim, vl, 0).langs;
  sim.ctl = trim;
  return r;
}

struct SailTable {
  std::vector<double> langs, momh;
};

// Each setting of one sail with the other sail down, at rest and the rudder
// amidships: exactly the terms calc1 adds for that sail.
SailTable sail_table(Sim& sim, const std::vector<SailSetting>& settings, bool main) {
  SailTable t;
  const Controls trim = sim.ctl;
  for (const SailSetting& s : settings) {
    sim.ctl.alfmaxg = main ? s.m : 0;
    sim.ctl.fgc = main ? s.c : 0;
    sim.ctl.alfmaxf = main ? 0 : s.m;
    sim.ctl.ffc = main ? 0 : s.c;
    const Forces f = forces_at(sim, 0, 0);
    t.langs.push_back(f.langs);
    t.momh.push_back(f.momh);
  }
  sim.ctl = trim;
  return t;
}

// The jib's settings in order of falling drive, the earlier first of equals.
std::vector<std::size_t> by_drive(const SailTable& t) {
  std::vector<std::size_t> rank(t.langs.size());
  for (std::size_t k = 0; k < rank.size(); ++k) rank[k] = k;
  std::stable_sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) { return t.langs[a] > t.langs[b]; });
  return rank;
}

void set_trim(Sim& sim, const SailSetting& g, const SailSetting& f) {
  sim.ctl.alfmaxg = g.m;
  sim.ctl.fgc = g.c;
  sim.ctl.alfmaxf = f.m;
  sim.ctl.ffc = f.c;
}

// The point at the trim of sim (steady state, heel, leeway).
Point finish_point(Sim& sim, double tws_kn, double twa, const std::optional<Steady>& steady) {
  Point p;
  p.twa = twa;
  p.tws_kn = tws_kn;
  if (!steady) return p;
  p.sailable = true;
  p.vl = steady->vl;
  p.roer = steady->roer;
  p.trim = {sim.ctl.alfmaxg, sim.ctl.alfmaxf, sim.ctl.fgc, sim.ctl.ffc};
  forces_at(sim, steady->vl, steady->roer);
  p.helling = sim.boat.helling;
  // The world update's own step turns the lateral force into leeway.
  Rng rng;
  move_boat(sim, rng);
  p.vd = sim.boat.vd;
  // vd > 0 carries the boat to port, away from a wind from starboard.
  p.heading = twa;
  p.course = twa + std::atan2(p.vd, p.vl) * Constants{}.rad;
  p.speed = std::hypot(p.vl, p.vd);
  return p;
}

}  // namespace

std::vector<SailSetting> key_settings() {
  std::vector<double> fractions{0};
  // The fractions as the key makes them: 0.2 added to the last.
  for (double f = 0; fractions.size() < 6;) {
    f = f + 0.2;
    if (f > 1) f = 1;
    fractions.push_back(f);
  }
  std::vector<SailSetting> out;
  for (int m = 0; m <= 89; ++m)
    for (double c : fractions) out.push_back({static_cast<double>(m), c});
  return out;
}

void set_point(Sim& sim, const Ship& dimensions, double wind_ms, double twa) {
  sim.ship = dimensions;
  calc(sim.ship, sim.k);
  sim.weather.wind = wind_ms;
  sim.boat.skoers = 0;
  sim.weather.wkoers = twa;
  sim.weather.ux = sim.weather.uy = 0;
  sim.ctl.stog = 0;
  sim.ctl.kvtog = 0;
  sim.ctl.vtog = 0;
  sim.ctl.rpm = 0;
  sim.ctl.mot = 0;
  sim.drv.geluid = 0;
}

std::optional<Steady> steady_state(Sim& sim) {
  const Forces sails = forces_at(sim, 0, 0);
  if (!(sails.langs > 0)) return std::nullopt;
  const double ms = sails.momh;
  const double vmax = sim.ship.vmax;

  // Driven beyond hull speed, the world update holds the boat at it.
  double roer = 0;
  const auto at_vmax = drive_at(sim, vmax, ms, &roer);
  if (!at_vmax) return std::nullopt;  // less speed, less rudder: never held
  if (*at_vmax >= 0) return Steady{vmax, roer};

  // Below hull speed: the highest speed at which the drive, with the course
  // held, is used up by the hull and the rudder (the stable one: faster, it
  // brakes; slower, it drives). The rudder only adds drag, so it lies below
  // the speed with the rudder amidships.
  auto bare = [&](double v) { return forces_at(sim, v, 0).langs; };
  const double bare_vmax = bare(vmax);
  const double v0 = bare_vmax >= 0 ? vmax : find_root(bare, 0, sails.langs, vmax, bare_vmax);
  double hi = v0;
  auto hi_drive = drive_at(sim, hi, ms, &roer);
  if (!hi_drive) return std::nullopt;
  if (*hi_drive >= 0) return Steady{hi, roer};
  for (int k = 1; k <= 16; ++k) {
    const double lo = v0 * (16 - k) / 16;
    const auto lo_drive = drive_at(sim, lo, ms);
    if (!lo_drive) return std::nullopt;
    if (*lo_drive > 0) {
      auto g = [&](double v) { return *drive_at(sim, v, ms); };
      const double v = find_root(g, lo, *lo_drive, hi, *hi_drive);
      drive_at(sim, v, ms, &roer);
      return Steady{v, roer};
    }
    hi = lo;
    hi_drive = lo_drive;
  }
  return std::nullopt;
}

Point best_point_exhaustive(const Ship& ship, double tws_kn, double twa,
                            const std::vector<SailSetting>& main, const std::vector<SailSetting>& jib) {
  auto owned = std::make_unique<Sim>();
  Sim& sim = *owned;
  set_point(sim, ship, tws_kn * metres_per_knot, twa);
  const SailTable tg = sail_table(sim, main, true), tf = sail_table(sim, jib, false);
  const std::vector<std::size_t> jib_rank = by_drive(tf);
  double best_v = -1, best_m = 0, best_l = 0;
  std::size_t best_g = 0, best_f = 0;
  for (std::size_t g = 0; g < main.size(); ++g)
    for (std::size_t k = 0; k < jib.size(); ++k) {
      const std::size_t f = jib_rank[k];
      set_trim(sim, main[g], jib[f]);
      const auto s = steady_state(sim);
      if (!s) continue;
      const double l = tg.langs[g] + tf.langs[f];
      const double m = std::fabs(tg.momh[g] + tf.momh[f]);
      if (s->vl > best_v || (s->vl == best_v && (m < best_m || (m == best_m && l > best_l)))) {
        best_v = s->vl, best_m = m, best_l = l, best_g = g, best_f = f;
      }
    }
  if (best_v < 0) return finish_point(sim, tws_kn, twa, std::nullopt);
  set_trim(sim, main[best_g], jib[best_f]);
  return finish_point(sim, tws_kn, twa, steady_state(sim));
}

// The best trim is the fastest; of equally fast ones (at hull speed there
// are many) the one with the least yaw moment, which needs the least rudder;
// then the one with the most drive, then the earlier setting.
//
// The steady speed depends on the trim only through the sails' drive L and
// yaw moment M, and it grows with L and falls with |M|: more drive with the
// same rudder is more speed, and more moment needs more rudder at every
// speed, which brakes. A trim can therefore be better than the best so far
// only if its drive is at least the hull's resistance at the best speed, and
// only if its |M| is below that of every trim with at least its drive. So
// the pairs are taken in order of falling drive (a merge of the jib's
// settings, sorted by drive, under each mainsail setting) and solved only
// when they set a new least |M|; the search ends when the drive falls below
// the resistance at the best speed.
Point best_point(const Ship& ship, double tws_kn, double twa, const std::vector<SailSetting>& main,
                 const std::vector<SailSetting>& jib) {
  auto owned = std::make_unique<Sim>();
  Sim& sim = *owned;
  set_point(sim, ship, tws_kn * metres_per_knot, twa);
  if (main.empty() || jib.empty()) return finish_point(sim, tws_kn, twa, std::nullopt);
  const SailTable tg = sail_table(sim, main, true), tf = sail_table(sim, jib, false);
  const std::vector<std::size_t> jib_rank = by_drive(tf);

  struct Pair {
    double l;
    std::size_t g, k;  // mainsail setting, rank of the jib setting
  };
  auto later = [](const Pair& a, const Pair& b) {
    if (a.l != b.l) return a.l < b.l;
    if (a.g != b.g) return a.g > b.g;
    return a.k > b.k;
  };
  std::priority_queue<Pair, std::vector<Pair>, decltype(later)> queue(later);
  for (std::size_t g = 0; g < main.size(); ++g) queue.push({tg.langs[g] + tf.langs[jib_rank[0]], g, 0});

  double best_v = -1, stop_l = 0;
  std::size_t best_g = 0, best_f = 0;
  double least_m = std::numeric_limits<double>::infinity();
  while (!queue.empty()) {
    const Pair p = queue.top();
    queue.pop();
    if (!(p.l > 0) || (best_v >= 0 && p.l < stop_l)) break;
    if (p.k + 1 < jib.size()) queue.push({tg.langs[p.g] + tf.langs[jib_rank[p.k + 1]], p.g, p.k + 1});
    const std::size_t f = jib_rank[p.k];
    const double m = std::fabs(tg.momh[p.g] + tf.momh[f]);
    if (!(m < least_m)) continue;
    least_m = m;
    set_trim(sim, main[p.g], jib[f]);
    const auto s = steady_state(sim);
    // A record of least |M| at the best speed is the better of the two.
    if (s && s->vl >= best_v) {
      best_v = s->vl, best_g = p.g, best_f = f;
      stop_l = resistance(sim, best_v);
    }
  }
  if (best_v < 0) return finish_point(sim, tws_kn, twa, std::nullopt);
  set_trim(sim, main[best_g], jib[best_f]);
  return finish_point(sim, tws_kn, twa, steady_state(sim));
}

std::vector<Point> heading_grid(const Ship& ship, double tws_kn) {
  const std::vector<SailSetting> settings = key_settings();
  std::vector<Point> grid;
  for (int h = 0; h <= 180; h += 2) grid.push_back(best_point(ship, tws_kn, h, settings, settings));
  return grid;
}

Point course_point(const Ship& ship, double tws_kn, double course, const std::vector<Point>& headings) {
  const std::vector<SailSetting> settings = key_settings();
  Point best;
  best.twa = course;
  best.tws_kn = tws_kn;
  // The course on this tack, and past 180 the mirror of the other tack's.
  for (const double wanted : {course, 360 - course}) {
    if (wanted == 180 && course != 180) continue;
    auto miss = [&](const Point& p) { return p.course - wanted; };
    for (std::size_t i = 0; i + 1 < headings.size(); ++i) {
      Point a = headings[i], b = headings[i + 1];
      if (!a.sailable || !b.sailable) continue;
      double fa = miss(a), fb = miss(b);
      if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0)) continue;
      // Between two headings the course passes the one asked for: the
      // heading that makes it, by false position.
      Point p = std::fabs(fa) <= std::fabs(fb) ? a : b;
      for (int n = 0; n < 10 && std::fabs(miss(p)) > 0.01; ++n) {
        double h = fa == fb ? (a.heading + b.heading) / 2 : a.heading - fa * (b.heading - a.heading) / (fb - fa);
        if (!(h > a.heading && h < b.heading)) h = (a.heading + b.heading) / 2;
        const Point m = best_point(ship, tws_kn, h, settings, settings);
        if (!m.sailable) break;
        const double fm = miss(m);
        if (std::fabs(fm) < std::fabs(miss(p))) p = m;
        if ((fm > 0) == (fa > 0)) {
          a = m;
          fa = fm;
        } else {
          b = m;
          fb = fm;
        }
      }
      if (std::fabs(miss(p)) > 0.01 && fb != fa) {
        // Where a change of trim makes the course jump (at hull speed many
        // trims are as fast, with more or less leeway), the speed and the
        // heading are taken between the two sides of the jump.
        const double t = -fa / (fb - fa);
        p.speed = a.speed + t * (b.speed - a.speed);
        p.heading = a.heading + t * (b.heading - a.heading);
      }
      if (!best.sailable || p.speed > best.speed) best = p;
    }
  }
  best.twa = course;
  return best;
}

Polar compute_polar(const Ship& dimensions, const std::vector<double>& winds_kn,
                    const std::vector<double>& angles) {
  Polar polar;
  polar.ship = dimensions;
  calc(polar.ship);
  polar.winds_kn = winds_kn;
  polar.angles = angles;
  const double rad = Constants{}.rad;
  for (double w : winds_kn) {
    std::vector<Point>& row = polar.points.emplace_back();
    const std::vector<Point> headings = heading_grid(dimensions, w);
    Vmg up, down;
    for (double a : angles) {
      row.push_back(course_point(dimensions, w, a, headings));
      const Point& p = row.back();
      if (!p.sailable) continue;
      // Made good along the course through the water, at its speed.
      const double made_good = p.speed * std::cos(a / rad);
      if (made_good > 0 && (!up.found || made_good > up.vmg)) up = {true, a, p.speed, made_good};
      if (made_good < 0 && (!down.found || -made_good > down.vmg)) down = {true, a, p.speed, -made_good};
    }
    polar.upwind.push_back(up);
    polar.downwind.push_back(down);
  }
  return polar;
}

namespace {

std::string format(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace

std::string pol_text(const Polar& polar, TableFormat table) {
  const std::string sep = table == TableFormat::tab ? "\t" : ";";
  std::string out = "TWA\\TWS";
  for (double w : polar.winds_kn) out += sep + format("%g", w);
  out += "\n";
  for (std::size_t a = 0; a < polar.angles.size(); ++a) {
    out += format("%g", polar.angles[a]);
    for (std::size_t w = 0; w < polar.winds_kn.size(); ++w) {
      const Point& p = polar.points[w][a];
      out += sep + (p.sailable ? format("%.2f", p.speed / metres_per_knot) : "");
    }
    out += "\n";
  }
  return out;
}

std::string csv_text(const Polar& polar) {
  const double rad = Constants{}.rad;
  std::string out =
      "row,tws_kn,twa,speed_kn,vmg_kn,sailable,heading_twa,log_kn,leeway_deg,leeway_kn,heel_deg,rudder_deg,"
      "alfmaxg,alfmaxf,fgc,ffc\n";
  auto row = [&](const char* kind, const Point& p) {
    const double kn = metres_per_knot;
    out += std::string(kind) + "," + format("%g", p.tws_kn) + "," + format("%g", p.twa) + "," +
           format("%.4f", p.speed / kn) + "," + format("%.4f", p.speed * std::cos(p.twa / rad) / kn) + "," +
           (p.sailable ? "1" : "0");
    if (p.sailable) {
      // Leeway and heel to leeward count positive; the rudder as its
      // readout, positive to starboard.
      out += "," + format("%.3f", p.heading) + "," + format("%.4f", p.vl / kn) + "," +
             format("%.3f", std::atan2(p.vd, p.vl) * rad) + "," + format("%.4f", p.vd / kn) + "," +
             format("%.3f", -p.helling) + "," + format("%.3f", p.roer) + "," + format("%g", p.trim.alfmaxg) +
             "," + format("%g", p.trim.alfmaxf) + "," + format("%.1f", p.trim.fgc) + "," +
             format("%.1f", p.trim.ffc);
    } else {
      out += ",,,,,,,,,,";
    }
    out += "\n";
  };
  for (std::size_t w = 0; w < polar.winds_kn.size(); ++w)
    for (const Point& p : polar.points[w]) row("point", p);
  auto vmg_row = [&](const char* kind, const Vmg& v, std::size_t w) {
    if (!v.found) return;
    for (const Point& p : polar.points[w])
      if (p.twa == v.twa) row(kind, p);
  };
  for (std::size_t w = 0; w < polar.winds_kn.size(); ++w) {
    vmg_row("upwind", polar.upwind[w], w);
    vmg_row("downwind", polar.downwind[w], w);
  }
  return out;
}

}  // namespace vesko::polar

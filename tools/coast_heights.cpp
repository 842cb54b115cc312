#include "coast_heights.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vesko::scenery_tool {
namespace {

constexpr double pi = 3.14159265358979323846;

// The fan inland: rays this many degrees either side of the inland normal,
// sampled every step_m out to the reach.
constexpr int fan_rays = 7;
constexpr double fan_half_angle = 75;
constexpr double step_m = 15;
constexpr int ray_samples = static_cast<int>(relief_reach_m / step_m) + 1;
// Off the shore, where a lake's level is read: three rays, 30 .. 150 m out.
constexpr int water_rays = 3, water_samples = 5;
// The ground counts as above the water from this much higher, and a ray
// that has not risen within this distance looks along water.
constexpr double above_water_m = 0.5, landing_m = 60;

// The level of the input piece with the vertex nearest to p (the import keeps
// a subset of the input's vertices, rounded to 10 m).
int level_near(const std::vector<std::vector<LonLat>>& pieces, const std::vector<int>& levels, LonLat p) {
  double best = INFINITY;
  int level = 1;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    for (const LonLat& q : pieces[k]) {
      double dlon = unwrapped(q.lon, p.lon) - p.lon, d = dlon * dlon + (q.lat - p.lat) * (q.lat - p.lat);
      if (d < best) {
        best = d;
        level = k < levels.size() ? levels[k] : 1;
      }
    }
  return level;
}

struct Dir {
  double x, y;
};

Dir turned(Dir d, double degrees) {
  double a = degrees * pi / 180, c = std::cos(a), s = std::sin(a);
  return {d.x * c - d.y * s, d.x * s + d.y * c};
}

// The unit normal to the left of the chain at its k-th point, from the
// neighbours on either side; {0, 0} where the chain gives no direction.
Dir left_normal(const Scenery& w, const CoastChain& ch, std::size_t k) {
  const std::size_t n = ch.points.size();
  std::size_t prev = k, next = k;
  if (ch.ring && n > 2) {
    // The last point repeats the first.
    prev = k == 0 ? n - 2 : k - 1;
    next = k + 1 >= n - 1 ? (k + 1) % (n - 1) : k + 1;
  } else {
    prev = k > 0 ? k - 1 : k;
    next = k + 1 < n ? k + 1 : k;
  }
  double tx = w.x[ch.points[next]] - w.x[ch.points[prev]], ty = w.y[ch.points[next]] - w.y[ch.points[prev]];
  double len = std::hypot(tx, ty);
  if (len == 0) return {0, 0};
  return {-ty / len, tx / len};
}

// The highest ground along one ray inland, or NaN when the ray never rises
// above the water.
double ray_top(const double* h, double water) {
  double top = NAN;
  for (int i = 0; i < ray_samples; ++i) {
    double v = h[i];
    if (std::isnan(v)) continue;
    bool above = v > water + above_water_m;
    if (std::isnan(top)) {
      if (above) top = v;
      else if (i * step_m > landing_m) return NAN;
    } else if (!above) {
      return top;
    } else {
      top = std::max(top, v);
    }
  }
  return top;
}

// A lake's level beside the shore: the median of what the relief shows off
// it, or where it shows nothing there, the lowest ground of the fan.
double lake_level(std::vector<double> off, const double* fan) {
  std::erase_if(off, [](double v) { return std::isnan(v); });
  if (off.size() >= 3) {
    std::nth_element(off.begin(), off.begin() + off.size() / 2, off.end());
    return off[off.size() / 2];
  }
  double low = INFINITY;
  for (int i = 0; i < fan_rays * ray_samples; ++i)
    if (!std::isnan(fan[i])) low = std::min(low, fan[i]);
  return std::isinf(low) ? 0 : low;
}

struct Sampled {
  int point;
  bool sea;
  std::size_t fan, off;  // first sample of the fan inland and of the rays off the shore
};

// The positions to sample for every coast point, in order.
std::vector<LatLon> positions(const TextScenery& s, const std::vector<CoastChain>& chains,
                              std::vector<Sampled>& sampled) {
  const Scenery& w = *s.world;
  std::vector<LatLon> at;
  auto add = [&](int p, Dir d, double m) {
    at.push_back(to_latlon(s.geo, (w.x[p] + d.x * m / 10) / 100, (w.y[p] + d.y * m / 10) / 100));
  };
  for (const CoastChain& ch : chains)
    for (std::size_t k = 0; k < ch.points.size(); ++k) {
      if (ch.ring && k + 1 == ch.points.size() && k > 0) break;  // the first point again
      Dir n = left_normal(w, ch, k);
      if (n.x == 0 && n.y == 0) continue;
      int p = ch.points[k];
      sampled.push_back({p, ch.level == 1, at.size(), 0});
      for (int r = 0; r < fan_rays; ++r) {
        Dir d = turned(n, -fan_half_angle + 2 * fan_half_angle * r / (fan_rays - 1));
        for (int i = 0; i < ray_samples; ++i) add(p, d, i * step_m);
      }
      sampled.back().off = at.size();
      if (ch.level == 1) continue;
      for (int r = 0; r < water_rays; ++r) {
        Dir d = turned({-n.x, -n.y}, -30 + 30 * r);
        for (int i = 1; i <= water_samples; ++i) add(p, d, i * 30.0);
      }
    }
  return at;
}

}  // namespace

std::vector<CoastChain> coast_chains(const TextScenery& s, std::size_t coast_points,
                                     const std::vector<std::vector<LonLat>>& pieces, const std::vector<int>& levels) {
  const Scenery& w = *s.world;
  const auto& comments = s.line_comments;
  auto coast = [&](int p) { return p >= 0 && static_cast<std::size_t>(p) < coast_points; };
  std::vector<CoastChain> chains;
  for (std::size_t c = 0; c < comments.size(); ++c) {
    const std::string& note = comments[c].second;
    const bool ring = note.rfind("island", 0) == 0;
    if (!ring && note.rfind("coast", 0) != 0) continue;  // a dam's or the objects' lines
    const int end = c + 1 < comments.size() ? comments[c + 1].first : w.nlyn;
    CoastChain ch;
    ch.ring = ring;
    for (int i = comments[c].first; i < end; ++i) {
      if (!coast(w.p1[i]) || !coast(w.p2[i])) continue;
      if (ch.points.empty()) ch.points.push_back(w.p1[i]);
      ch.points.push_back(w.p2[i]);
    }
    if (ch.points.empty()) continue;
    const LatLon ll = to_latlon(s.geo, w.x[ch.points[0]] / 100.0, w.y[ch.points[0]] / 100.0);
    ch.level = level_near(pieces, levels, {ll.lon, ll.lat});
    chains.push_back(std::move(ch));
  }
  return chains;
}

void heights_by_kind(Scenery& w, const std::vector<CoastChain>& chains) {
  for (const CoastChain& ch : chains) {
    const int h = ch.level == 2 || ch.level == 4 ? lake_shore_height : ch.ring ? island_height : mainland_height;
    for (int p : ch.points) w.h[p] = h;
  }
}

void heights_from_relief(TextScenery& s, const std::vector<CoastChain>& chains, const Ground& ground,
                         ReliefReport& report) {
  report = ReliefReport{};
  std::vector<Sampled> sampled;
  const std::vector<LatLon> at = positions(s, chains, sampled);
  const std::vector<double> h = ground(at);
  if (h.size() != at.size()) return;
  // A point where two chains meet takes the higher of its two shores. Ground
  // that never rises above the water is a shore of the least height; no
  // ground at all is no relief.
  std::vector<double> top(max_points, -INFINITY);
  for (const Sampled& p : sampled) {
    const double* fan = h.data() + p.fan;
    const std::size_t off_end = p.sea ? p.off : p.off + water_rays * water_samples;
    const double water = p.sea ? 0 : lake_level({h.begin() + p.off, h.begin() + off_end}, fan);
    if (std::any_of(fan, fan + fan_rays * ray_samples, [](double v) { return !std::isnan(v); }))
      top[p.point] = std::max(top[p.point], 0.0);
    for (int r = 0; r < fan_rays; ++r) {
      const double t = ray_top(fan + r * ray_samples, water);
      if (!std::isnan(t)) top[p.point] = std::max(top[p.point], t - water);
    }
  }
  Scenery& w = *s.world;
  std::vector<char> seen(max_points, 0);
  for (const Sampled& p : sampled) {
    if (seen[p.point]) continue;
    seen[p.point] = 1;
    if (std::isinf(top[p.point])) {
      ++report.without;
      continue;
    }
    w.h[p.point] = static_cast<int>(std::clamp(std::lround(top[p.point]), 1L, 32767L));
    report.highest = std::max(report.highest, w.h[p.point]);
    ++report.points;
  }
}

}  // namespace vesko::scenery_tool

#include "coast_import.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <queue>
#include <set>

#include "scenery/text_reader.h"
#include "scenery_check.h"

namespace vesko::scenery_tool {
namespace {


bool lonlat_ok(double lon, double lat) { return lon >= -360 && lon <= 360 && lat >= -90 && lat <= 90; }

// --- geometry in scenery units (doubles until the rounding) ---------------

struct Pt {
  double x, y;
};

double dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

double seg_dist(Pt p, Pt a, Pt b, double* t_out = nullptr) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  if (t_out) *t_out = t;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double side(Pt p, Pt a, Pt b) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

struct Projection {
  GeoReference g;
  double kx, ky;
  explicit Projection(const GeoReference& geo)
      : g(geo), kx(east_km_per_degree(geo) * 100), ky(km_per_degree * 100) {}
  Pt operator()(LonLat p) const { return {(p.lon - g.lon0) * kx, (p.lat - g.lat0) * ky}; }
};

// A coast chain: open, or a ring whose last entry repeats the first.
struct Chain {
  std::vector<LonLat> geo;
  std::vector<Pt> p;
  bool ring = false;
};

// --- joining and border removal -------------------------------------------

using Key = std::pair<long long, long long>;
Key key_of(LonLat p) { return {std::llround(p.lon * 1e7), std::llround(p.lat * 1e7)}; }

std::vector<std::vector<LonLat>> join_pieces(std::vector<std::vector<LonLat>> pieces, int& joins) {
  for (auto& piece : pieces) {
    std::vector<LonLat> clean;
    for (LonLat q : piece)
      if (clean.empty() || key_of(clean.back()) != key_of(q)) clean.push_back(q);
    piece = std::move(clean);
  }
  std::multimap<Key, std::size_t> starts, ends;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].size() < 2 || key_of(pieces[i].front()) == key_of(pieces[i].back())) continue;
    starts.emplace(key_of(pieces[i].front()), i);
    ends.emplace(key_of(pieces[i].back()), i);
  }
  std::vector<char> used(pieces.size(), 0);
  auto take = [&](std::multimap<Key, std::size_t>& m, Key k) -> long {
    auto range = m.equal_range(k);
    for (auto it = range.first; it != range.second; ++it)
      if (!used[it->second]) return static_cast<long>(it->second);
    return -1;
  };
  std::vector<std::vector<LonLat>> out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (used[i] || pieces[i].size() < 2) continue;
    used[i] = 1;
    std::vector<LonLat> chain = pieces[i];
    for (;;) {  // forward
      if (key_of(chain.back()) == key_of(chain.front())) break;
      long n = take(starts, key_of(chain.back()));
      if (n < 0) break;
      used[n] = 1;
      ++joins;
      chain.insert(chain.end(), pieces[n].begin() + 1, pieces[n].end());
    }
    for (;;) {  // backward
      if (key_of(chain.back()) == key_of(chain.front())) break;
      long n = take(ends, key_of(chain.front()));
      if (n < 0) break;
      used[n] = 1;
      ++joins;
      chain.insert(chain.begin(), pieces[n].begin(), pieces[n].end() - 1);
    }
    out.push_back(std::move(chain));
  }
  return out;
}

// Splits chains at every segment that runs along the region's border.
std::vector<std::vector<LonLat>> drop_border(const std::vector<std::vector<LonLat>>& chains,
                                             const ImportOptions& o, int& removed) {
  constexpr double eps = 1e-6;
  auto along = [&](LonLat a, LonLat b) {
    auto on = [&](double v, double edge) { return std::fabs(v - edge) < eps; };
    return (on(a.lon, o.west) && on(b.lon, o.west)) || (on(a.lon, o.east) && on(b.lon, o.east)) ||
           (on(a.lat, o.south) && on(b.lat, o.south)) || (on(a.lat, o.north) && on(b.lat, o.north));
  };
  std::vector<std::vector<LonLat>> out;
  for (const auto& c : chains) {
    std::size_t n = c.size();
    bool ring = n > 2 && key_of(c.front()) == key_of(c.back());
    std::size_t first_cut = n;
    for (std::size_t k = 0; k + 1 < n; ++k)
      if (along(c[k], c[k + 1])) {
        first_cut = k;
        break;
      }
    if (first_cut == n) {
      out.push_back(c);
      continue;
    }
    // A ring is opened at its first border segment, so that its pieces
    // start and end on the border.
    std::vector<LonLat> seq;
    if (ring) {
      seq.assign(c.begin() + static_cast<long>(first_cut) + 1, c.end());
      seq.insert(seq.end(), c.begin() + 1, c.begin() + static_cast<long>(first_cut) + 1);
      ++removed;
    } else {
      seq = c;
    }
    std::vector<LonLat> cur;
    for (std::size_t k = 0; k < seq.size(); ++k) {
      cur.push_back(seq[k]);
      if (k + 1 < seq.size() && along(seq[k], seq[k + 1])) {
        ++removed;
        if (cur.size() >= 2) out.push_back(cur);
        cur.clear();
      }
    }
    if (cur.size() >= 2) out.push_back(cur);
  }
  return out;
}

// --- simplification -------------------------------------------------------

struct Span {
  double priority;
  int chain, i, j, k;
  bool operator<(const Span& o) const {
    if (priority != o.priority) return priority < o.priority;
    if (chain != o.chain) return chain > o.chain;
    return i > o.i;
  }
};

constexpr double forced = 1e12;

struct Simplifier {
  const std::vector<Chain>& chains;
  double tol, maxlen;
  std::vector<char> left_out;  // chains not to keep at all (empty: none)

  // The interior point that best splits span i .. j of chain c.
  Span span(int c, int i, int j) const {
    const auto& p = chains[c].p;
    Span s{-1, c, i, j, -1};
    if (j - i < 2) return s;
    double best = -1, mid_gap = 2;
    int kmax = i + 1, kmid = i + 1;
    for (int k = i + 1; k < j; ++k) {
      double t;
      double d = seg_dist(p[k], p[i], p[j], &t);
      if (d > best) {
        best = d;
        kmax = k;
      }
      if (std::fabs(t - 0.5) < mid_gap) {
        mid_gap = std::fabs(t - 0.5);
        kmid = k;
      }
    }
    double len = dist(p[i], p[j]);
    if (len > maxlen) {
      s.priority = forced + len;
      s.k = best > std::max(tol, 2.0) ? kmax : kmid;
    } else {
      s.priority = best;
      s.k = kmax;
    }
    return s;
  }

  // Kept flags per chain, at most budget points in all; in worst the largest
  // deviation left (scenery units; infinite while a line is still too long).
  std::vector<std::vector<char>> run(int budget, int& total, double* worst = nullptr) const {
    std::vector<std::vector<char>> keep(chains.size());
    std::priority_queue<Span> q;
    total = 0;
    for (int c = 0; c < static_cast<int>(chains.size()); ++c) {
      const Chain& ch = chains[c];
      int last = static_cast<int>(ch.p.size()) - 1;
      keep[c].assign(ch.p.size(), 0);
      if (!left_out.empty() && left_out[c]) continue;
      keep[c][0] = keep[c][last] = 1;
      if (!ch.ring) {
        total += 2;
        q.push(span(c, 0, last));
        continue;
      }
      // A ring needs three points to enclose anything: the start, the point
      // farthest from it, and the one farthest from that chord.
      int f = 1;
      for (int k = 1; k < last; ++k)
        if (dist(ch.p[k], ch.p[0]) > dist(ch.p[f], ch.p[0])) f = k;
      keep[c][f] = 1;
      Span a = span(c, 0, f), b = span(c, f, last);
      Span& third = (a.k >= 0 && (b.k < 0 || seg_dist(ch.p[a.k], ch.p[0], ch.p[f]) >=
                                                 seg_dist(ch.p[b.k], ch.p[f], ch.p[last])))
                        ? a
                        : b;
      total += 3;
      keep[c][third.k] = 1;
      if (&third == &a) {
        q.push(span(c, 0, a.k));
        q.push(span(c, a.k, f));
        q.push(b);
      } else {
        q.push(a);
        q.push(span(c, f, b.k));
        q.push(span(c, b.k, last));
      }
    }
    while (!q.empty()) {
      Span s = q.top();
      if (s.priority < 0 || total >= budget || (s.priority < forced && s.priority <= tol)) break;
      q.pop();
      keep[s.chain][s.k] = 1;
      ++total;
      q.push(span(s.chain, s.i, s.k));
      q.push(span(s.chain, s.k, s.j));
    }
    if (worst) {
      const double left = q.empty() ? 0 : std::max(q.top().priority, 0.0);
      *worst = left < forced ? left : INFINITY;
    }
    return keep;
  }
};

// --- the rounded coast ----------------------------------------------------

struct SpanRef {
  int chain, i, j;  // original indices of the kept span a scenery line stands for
};

struct Built {
  std::vector<int> x, y;
  std::vector<LonLat> geo;
  std::vector<int> chain_of_point;
  std::vector<std::pair<int, int>> lines;
  std::vector<SpanRef> line_span;
  std::vector<std::pair<int, int>> chain_first_line;  // (line index, chain)
};

Built build(const std::vector<Chain>& chains, const std::vector<std::vector<char>>& keep, double maxlen) {
  Built b;
  std::map<std::pair<int, int>, int> index_of;
  auto add_point = [&](int x, int y, LonLat g, int chain) {
    auto [it, fresh] = index_of.emplace(std::make_pair(x, y), static_cast<int>(b.x.size()));
    if (fresh) {
      b.x.push_back(x);
      b.y.push_back(y);
      b.geo.push_back(g);
      b.chain_of_point.push_back(chain);
    }
    return it->second;
  };
  for (int c = 0; c < static_cast<int>(chains.size()); ++c) {
    const Chain& ch = chains[c];
    struct Kept {
      int x, y, orig;
    };
    std::vector<Kept> k;
    for (int i = 0; i < static_cast<int>(ch.p.size()); ++i) {
      if (!keep[c][i]) continue;
      int x = static_cast<int>(std::lround(ch.p[i].x)), y = static_cast<int>(std::lround(ch.p[i].y));
      if (!k.empty() && k.back().x == x && k.back().y == y) {
        k.back().orig = i;  // the span runs on to the later original point
        continue;
      }
      k.push_back({x, y, i});
    }
    if (ch.ring && k.size() >= 2 && k.back().x == k.front().x && k.back().y == k.front().y) {
      // closed: the last kept entry is the first point again
    } else if (ch.ring && k.size() >= 2) {
      k.push_back({k.front().x, k.front().y, static_cast<int>(ch.p.size()) - 1});
    }
    std::size_t distinct = ch.ring ? k.size() - 1 : k.size();
    if (k.size() < 2 || (ch.ring && distinct < 3)) continue;
    b.chain_first_line.push_back({static_cast<int>(b.lines.size()), c});
    int prev = add_point(k[0].x, k[0].y, ch.geo[k[0].orig], c);
    for (std::size_t n = 1; n < k.size(); ++n) {
      const Kept &a = k[n - 1], &e = k[n];
      double len = std::hypot(e.x - a.x, e.y - a.y);
      int parts = len > maxlen ? static_cast<int>(std::ceil(len / maxlen)) : 1;
      for (int s = 1; s <= parts; ++s) {
        int cur;
        if (s == parts) {
          cur = add_point(e.x, e.y, ch.geo[e.orig], c);
        } else {
          double t = static_cast<double>(s) / parts;
          LonLat ga = ch.geo[a.orig], ge = ch.geo[e.orig];
          cur = add_point(static_cast<int>(std::lround(a.x + t * (e.x - a.x))),
                          static_cast<int>(std::lround(a.y + t * (e.y - a.y))),
                          {ga.lon + t * (ge.lon - ga.lon), ga.lat + t * (ge.lat - ga.lat)}, c);
        }
        if (cur != prev) {
          b.lines.push_back({prev, cur});
          b.line_span.push_back({c, a.orig, e.orig});
        }
        prev = cur;
      }
    }
  }
  return b;
}

// The build as a scenery for the crossing test. A build over the point
// table (it is made again smaller) loses the lines to the points beyond it:
// they stand as lines of no length, which take no part, so that every line
// keeps its index.
std::unique_ptr<Scenery> to_scenery(const Built& b) {
  auto w = std::make_unique<Scenery>();
  w->npunt = static_cast<int>(std::min<std::size_t>(b.x.size(), max_points));
  for (int i = 0; i < w->npunt; ++i) {
    w->x[i] = b.x[i];
    w->y[i] = b.y[i];
  }
  w->nlyn = static_cast<int>(std::min<std::size_t>(b.lines.size(), max_lines));
  for (int i = 0; i < w->nlyn; ++i) {
    const bool held = b.lines[i].first < w->npunt && b.lines[i].second < w->npunt;
    w->p1[i] = held ? b.lines[i].first : 0;
    w->p2[i] = held ? b.lines[i].second : 0;
  }
  return w;
}

bool fits16(double v) { return v >= -32768 && v <= 32767; }

std::string fmt(const char* f, double a, double b = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, f, a, b);
  return buf;
}

// --- the steps of the import, in their order -------------------------------

bool check_options(const ImportOptions& o, std::string& error) {
  if (!(o.west < o.east && o.south < o.north)) {
    error = "the region must have west < east and south < north";
    return false;
  }
  if (o.points < 2) {
    error = "the point budget must be at least 2";
    return false;
  }
  return true;
}

void count_input(const std::vector<std::vector<LonLat>>& pieces, ImportReport& r) {
  for (const auto& p : pieces) {
    r.input_points += static_cast<int>(p.size());
    r.input_pieces += !p.empty();  // gmt prints a header for every piece, even an empty one
  }
}

// The size of a chain: the diagonal of the box around it, scenery units.
double across(const Chain& ch) {
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
  for (Pt p : ch.p) {
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  return std::hypot(xmax - xmin, ymax - ymin);
}

// Projects the joined and cut chains into scenery units; drops rings smaller
// than the smallest island and open chains too short to draw a line.
bool project_chains(const std::vector<std::vector<LonLat>>& cut, const Projection& proj, const ImportOptions& o,
                    std::vector<Chain>& chains, ImportReport& r, std::string& error) {
  for (const auto& c : cut) {
    Chain ch;
    ch.ring = c.size() > 3 && key_of(c.front()) == key_of(c.back());
    ch.geo = c;
    for (LonLat g : c) {
      Pt p = proj(g);
      if (!fits16(p.x) || !fits16(p.y)) {
        error = "the coast reaches " + fmt("(%.1f, %.1f) km", p.x / 100, p.y / 100) +
                ", outside the +-327.67 km a scenery holds: choose an origin nearer the region";
        return false;
      }
      ch.p.push_back(p);
    }
    if (ch.ring) {
      if (across(ch) * 10 < o.min_island_m) {
        ++r.dropped_small;
        continue;
      }
      ++r.rings;
    } else if (c.size() < 2 || (c.size() <= 3 && key_of(c.front()) == key_of(c.back()))) {
      continue;
    }
    chains.push_back(std::move(ch));
  }
  r.chains = static_cast<int>(chains.size());
  if (chains.empty()) {
    error = "no coast is left in the region";
    return false;
  }
  return true;
}

// The islands (closed rings) in the order they are given up: the smallest
// first (sizes alike to the scenery unit of 10 m), of those the one farthest
// from the start first.
std::vector<int> islands_in_drop_order(const std::vector<Chain>& chains, Pt start) {
  struct Island {
    int chain;
    long size;
    double away;
  };
  std::vector<Island> islands;
  for (int c = 0; c < static_cast<int>(chains.size()); ++c) {
    if (!chains[c].ring) continue;
    Pt mid{0, 0};
    for (Pt p : chains[c].p) mid.x += p.x, mid.y += p.y;
    mid.x /= static_cast<double>(chains[c].p.size()), mid.y /= static_cast<double>(chains[c].p.size());
    islands.push_back({c, std::lround(across(chains[c])), dist(mid, start)});
  }
  std::stable_sort(islands.begin(), islands.end(), [](const Island& a, const Island& b) {
    return a.size != b.size ? a.size < b.size : a.away > b.away;
  });
  std::vector<int> order;
  for (const Island& i : islands) order.push_back(i.chain);
  return order;
}

// A coast that needs more points than the budget gives up its smallest
// islands: as many as let the rest fit, and then more while the next in line
// is smaller than the largest deviation the budget leaves on the rest (its
// loss is then the smaller error of the two). Both sides of that balance
// move one way as islands go, so the count is found by halving. The islands
// given up are marked in the simplifier; returns their count.
int islands_to_drop(Simplifier& simplifier, const std::vector<int>& order, int budget) {
  double worst;
  auto fits = [&] {
    int total = 0;
    simplifier.run(budget, total, &worst);
    return total <= budget && worst < INFINITY;
  };
  simplifier.left_out.clear();
  if (fits()) return 0;
  const int n = static_cast<int>(order.size());
  auto enough = [&](int k) {
    simplifier.left_out.assign(simplifier.chains.size(), 0);
    for (int i = 0; i < k; ++i) simplifier.left_out[order[i]] = 1;
    return fits() && (k == n || across(simplifier.chains[order[k]]) >= worst);
  };
  int lo = 0, hi = n;  // enough(hi) is taken as true: with every island gone nothing more can go
  while (lo + 1 < hi) {
    int mid = lo + (hi - lo) / 2;
    (enough(mid) ? hi : lo) = mid;
  }
  enough(hi);
  return hi;
}

// Rounding can make lines cross that did not; splits the spans of every
// crossing with more of the original coast until none is left (or no span
// can be split further). Leaves the last build in b.
void mend_crossings(const std::vector<Chain>& chains, const Simplifier& simplifier,
                    std::vector<std::vector<char>>& keep, double maxlen, Built& b, ImportReport& r) {
  r.crossings_mended = 0;
  for (int pass = 0; pass < 100; ++pass) {
    b = build(chains, keep, maxlen);
    auto w = to_scenery(b);
    r.crossings = find_crossings(*w);
    if (r.crossings.empty()) return;
    bool progress = false;
    for (const Crossing& c : r.crossings)
      for (int line : {c.a, c.b}) {
        const SpanRef& s = b.line_span[line];
        if (s.j - s.i < 2) continue;
        Span sp = simplifier.span(s.chain, s.i, s.j);
        if (!keep[s.chain][sp.k]) {
          keep[s.chain][sp.k] = 1;
          ++r.crossings_mended;
          progress = true;
        }
      }
    if (!progress) return;
  }
}

double largest_deviation_m(const std::vector<Chain>& chains, const Built& b) {
  double largest = 0;
  for (const SpanRef& s : b.line_span) {
    const auto& p = chains[s.chain].p;
    for (int k = s.i + 1; k < s.j; ++k) largest = std::max(largest, seg_dist(p[k], p[s.i], p[s.j]) * 10);
  }
  return largest;
}

// Simplifies the chains to the point budget, giving up the smallest islands
// where the budget cannot hold them all. The points that split long lines and
// mend crossings come on top of the simplifier's, so a build over budget is
// simplified again with a budget smaller by the excess. The islands given up
// are left without points (their chains emptied).
bool simplify_to_budget(std::vector<Chain>& chains, const ImportOptions& o, Built& b, ImportReport& r,
                        std::string& error) {
  const double tol = o.tolerance_m / 10, maxlen = o.max_line_km * 100;
  Simplifier simplifier{chains, tol, maxlen, {}};
  const double centre = (o.west + o.east) / 2;
  const Projection proj(o.geo);
  const Pt start = o.focus_given ? proj({unwrapped(o.focus.lon, centre), o.focus.lat})
                                 : proj({centre, (o.south + o.north) / 2});
  const std::vector<int> order = islands_in_drop_order(chains, start);
  int target = o.points;
  for (int round = 0;; ++round) {
    int total = 0;
    r.dropped_to_fit = islands_to_drop(simplifier, order, target);
    auto keep = simplifier.run(target, total);
    if (total > o.points) {
      error = "the " + std::to_string(chains.size()) + " coast pieces need at least " + std::to_string(total) +
              " points, more than the budget of " + std::to_string(o.points);
      return false;
    }
    mend_crossings(chains, simplifier, keep, maxlen, b, r);
    int excess = static_cast<int>(b.x.size()) - o.points;
    if (excess <= 0 || round >= 12) break;
    target -= excess;
  }
  if (static_cast<int>(b.x.size()) > o.points) {
    error = "the coast does not fit into " + std::to_string(o.points) + " points";
    return false;
  }
  for (std::size_t c = 0; c < simplifier.left_out.size(); ++c)
    if (simplifier.left_out[c]) chains[c].p.clear(), chains[c].geo.clear();
  r.rings -= r.dropped_to_fit;
  r.chains -= r.dropped_to_fit;
  return true;
}

// The scenery as it fills: the coast's points and lines, then the features'.
struct SceneryBuilder {
  TextScenery s;
  std::vector<int> chain_of_line;  // the coast chain a line stands for; -1 for a feature's

  // The new point's index, or -1 when the point table is full.
  int add_point(int x, int y, int h, const std::string& name) {
    Scenery& w = *s.world;
    if (w.npunt >= max_points) return -1;
    w.x[w.npunt] = x;
    w.y[w.npunt] = y;
    w.h[w.npunt] = std::clamp(h, -32768, 32767);
    s.point_names.push_back(name);
    return w.npunt++;
  }
  bool add_line(int a, int b, int chain) {
    Scenery& w = *s.world;
    if (w.nlyn >= max_lines) return false;
    w.p1[w.nlyn] = a;
    w.p2[w.nlyn] = b;
    chain_of_line.push_back(chain);
    ++w.nlyn;
    return true;
  }
  Pt point(int i) const { return {static_cast<double>(s.world->x[i]), static_cast<double>(s.world->y[i])}; }
};

bool too_many(std::string& error) {
  error = "the features do not fit: more than " + std::to_string(max_points) + " points or " +
          std::to_string(max_lines) + " lines";
  return false;
}

std::pair<int, int> rounded(Pt p) {
  return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// The coast's points with their zone heights, and its lines, each chain under
// a comment that says where it starts.
void add_coast(const std::vector<Chain>& chains, const Built& b, const Zones& zones, const ImportOptions& o,
               SceneryBuilder& sb) {
  sb.s.name = o.name;
  sb.s.geo = o.geo;
  sb.s.geo.present = true;
  for (std::size_t i = 0; i < b.x.size(); ++i) sb.add_point(b.x[i], b.y[i], zones.height_at(b.geo[i]), "");
  std::size_t next_chain = 0;
  for (std::size_t i = 0; i < b.lines.size(); ++i) {
    if (next_chain < b.chain_first_line.size() && b.chain_first_line[next_chain].first == static_cast<int>(i)) {
      const Chain& ch = chains[b.chain_first_line[next_chain].second];
      sb.s.line_comments.push_back({static_cast<int>(i), std::string(ch.ring ? "island or closed coast" : "coast") +
                                                             fmt(" from %.4f E %.4f N", ch.geo[0].lon, ch.geo[0].lat)});
      ++next_chain;
    }
    sb.add_line(b.lines[i].first, b.lines[i].second, b.line_span[i].chain);
  }
}

// A dam's ends join the nearest coast points; the waypoints between and the
// steps that keep every line short are new points at the dam's height.
bool add_dams(const std::vector<Feature>& features, const Projection& proj, double maxlen, SceneryBuilder& sb,
              ImportReport& r, std::string& error) {
  Scenery& w = *sb.s.world;
  const int coast_points = w.npunt;
  for (const Feature& f : features) {
    if (f.kind != Feature::dam) continue;
    std::vector<int> ends;
    for (LonLat g : {f.path.front(), f.path.back()}) {
      Pt p = proj(g);
      int best = -1;
      double bd = 1e30;
      for (int i = 0; i < coast_points; ++i) {
        double d = std::hypot(w.x[i] - p.x, w.y[i] - p.y);
        if (d < bd) {
          bd = d;
          best = i;
        }
      }
      if (bd > 200) {
        error = at_line(f.file, f.source, "dam " + f.name + ": no coast point within 2 km of " +
                                              fmt("%.4f E %.4f N", g.lon, g.lat));
        return false;
      }
      ends.push_back(best);
    }
    sb.s.line_comments.push_back({w.nlyn, "dam " + f.name});
    int h = static_cast<int>(std::lround(f.height));
    int prev = ends[0];
    int lines_before = w.nlyn;
    for (std::size_t k = 1; k < f.path.size(); ++k) {
      Pt a = sb.point(prev);
      bool last = k + 1 == f.path.size();
      Pt e = last ? sb.point(ends[1]) : proj(f.path[k]);
      int parts = std::max(1, static_cast<int>(std::ceil(dist(a, e) / maxlen)));
      for (int step = 1; step <= parts; ++step) {
        int cur;
        if (step == parts && last) {
          cur = ends[1];
        } else {
          double t = static_cast<double>(step) / parts;
          auto [x, y] = rounded({a.x + t * (e.x - a.x), a.y + t * (e.y - a.y)});
          cur = sb.add_point(x, y, h, "");
          if (cur < 0) return too_many(error);
        }
        if (!sb.add_line(prev, cur, -1)) return too_many(error);
        prev = cur;
      }
    }
    r.notes.push_back("dam " + f.name + ": points " + std::to_string(ends[0]) + " to " + std::to_string(ends[1]) +
                      ", " + std::to_string(w.nlyn - lines_before) + " lines");
  }
  return true;
}

// Towers stand on land: one that the simplified coast leaves on the water
// side (or less than 15 m inland) moves across it, 30 m inland of the nearest
// line. Its land side is the side of the nearest original coast segment.
Pt place_on_land(Pt p, const std::vector<Chain>& chains, const SceneryBuilder& sb, std::string& note) {
  double best = 1e30;
  int bc = -1;
  Pt a0{}, a1{};
  for (std::size_t c = 0; c < chains.size(); ++c)
    for (std::size_t k = 0; k + 1 < chains[c].p.size(); ++k) {
      double d = seg_dist(p, chains[c].p[k], chains[c].p[k + 1]);
      if (d < best) {
        best = d;
        bc = static_cast<int>(c);
        a0 = chains[c].p[k];
        a1 = chains[c].p[k + 1];
      }
    }
  if (bc < 0 || best > 100) return p;
  double land = side(p, a0, a1);
  const Scenery& w = *sb.s.world;
  double sbest = 1e30;
  Pt s0{}, s1{};
  for (int i = 0; i < w.nlyn; ++i) {
    if (sb.chain_of_line[i] != bc) continue;
    Pt q0 = sb.point(w.p1[i]), q1 = sb.point(w.p2[i]);
    double d = seg_dist(p, q0, q1);
    if (d < sbest) {
      sbest = d;
      s0 = q0;
      s1 = q1;
    }
  }
  if (sbest > 100) return p;
  double now = side(p, s0, s1);
  if ((now > 0) == (land > 0) && sbest >= 1.5) return p;
  double t;
  seg_dist(p, s0, s1, &t);
  t = std::clamp(t, 0.0, 1.0);
  double dx = s1.x - s0.x, dy = s1.y - s0.y, len = std::hypot(dx, dy);
  double nx = -dy / len, ny = dx / len;  // left of the line
  if (land < 0) {
    nx = -nx;
    ny = -ny;
  }
  Pt moved{s0.x + t * dx + 3 * nx, s0.y + t * dy + 3 * ny};
  note = fmt(", moved %.0f m inland", dist(p, moved) * 10);
  return moved;
}

// Point objects and lighthouses: a tower point with its object line, and for
// a lighthouse a beacon point on the same spot holding the range.
bool add_towers(const std::vector<Feature>& features, const Projection& proj, const std::vector<Chain>& chains,
                SceneryBuilder& sb, ImportReport& r, std::string& error) {
  Scenery& w = *sb.s.world;
  bool objects_noted = false;
  for (const Feature& f : features) {
    if (f.kind == Feature::dam) continue;
    std::string note;
    Pt p = place_on_land(proj(f.path[0]), chains, sb, note);
    auto [x, y] = rounded(p);
    if (!fits16(x) || !fits16(y)) {
      error = at_line(f.file, f.source, f.name + " lies outside the +-327.67 km a scenery holds");
      return false;
    }
    if (!objects_noted) sb.s.line_comments.push_back({w.nlyn, "point objects and lighthouses"});
    objects_noted = true;
    int tower = sb.add_point(x, y, static_cast<int>(std::lround(f.height)), f.name);
    if (tower < 0) return too_many(error);
    if (!sb.add_line(-1, f.hidden ? -tower : tower, -1)) return too_many(error);
    if (f.kind == Feature::light) {
      int beacon = sb.add_point(x, y, f.range_km, f.name + "-beacon");
      if (beacon < 0) return too_many(error);
      w.bak[f.slot] = beacon;
    }
    r.notes.push_back(std::string(f.kind == Feature::light ? "light " : "object ") + f.name + ": point " +
                      std::to_string(tower) + fmt(" at (%.2f, %.2f) km", x / 100.0, y / 100.0) + note);
  }
  return true;
}

}  // namespace

double unwrapped(double lon, double centre) {
  return lon - 360 * std::floor((lon - centre + 180) / 360);
}

int Zones::height_at(LonLat p) const {
  int h = default_height;
  for (const Zone& z : zones) {
    bool inside = false;
    const auto& v = z.polygon;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
      if ((v[i].lat > p.lat) != (v[j].lat > p.lat) &&
          p.lon < (v[j].lon - v[i].lon) * (p.lat - v[i].lat) / (v[j].lat - v[i].lat) + v[i].lon)
        inside = !inside;
    if (inside) h = z.height;
  }
  return h;
}

bool read_coast(std::string_view text, const std::string& file, std::vector<std::vector<LonLat>>& pieces,
                std::string& error) {
  pieces.clear();
  bool open = false;
  bool ok = each_line(text, [&](std::string_view line, int n) {
    std::size_t s = line.find_first_not_of(" \t\r");
    if (s == std::string_view::npos || line[s] == '#') return true;
    if (line[s] == '>') {
      pieces.emplace_back();
      open = true;
      return true;
    }
    auto f = split_fields(line, true);
    double lon, lat;
    if (f.size() < 2 || !read_number(f[0], lon) || !read_number(f[1], lat) || !lonlat_ok(lon, lat)) {
      error = at_line(file, n, "expected a longitude and a latitude in degrees");
      return false;
    }
    if (!open) {
      pieces.emplace_back();
      open = true;
    }
    pieces.back().push_back({lon, lat});
    return true;
  });
  if (ok && pieces.empty()) {
    error = file + ": no coast in it";
    return false;
  }
  return ok;
}

bool read_zones(std::string_view text, const std::string& file, Zones& zones, std::string& error) {
  zones = Zones{};
  Zone* open = nullptr;
  int open_line = 0;
  bool ok = each_line(text, [&](std::string_view line, int n) {
    auto f = split_fields(line, true);
    if (f.empty()) return true;
    if (open) {
      if (f[0] == "end") {
        if (open->polygon.size() < 3) {
          error = at_line(file, n, "polygon " + open->name + " needs at least three corners");
          return false;
        }
        open = nullptr;
        return true;
      }
      double lon, lat;
      if (f.size() != 2 || !read_number(f[0], lon) || !read_number(f[1], lat) || !lonlat_ok(lon, lat)) {
        error = at_line(file, n, "expected a corner (longitude latitude) or end");
        return false;
      }
      open->polygon.push_back({lon, lat});
      return true;
    }
    int h;
    // A height goes into the scenery's 16 bits; a feature's is 0 .. 32767 too.
    auto height_ok = [&h] { return h >= 0 && h <= 32767; };
    if (f[0] == "default") {
      if (f.size() != 2 || !read_whole(f[1], h) || !height_ok()) {
        error = at_line(file, n, "default takes a height in whole metres, 0 .. 32767");
        return false;
      }
      zones.default_height = h;
      return true;
    }
    if (f[0] == "box") {
      double w, e, s, no;
      if (f.size() < 6 || f.size() > 7 || !read_number(f[1], w) || !read_number(f[2], e) || !read_number(f[3], s) ||
          !read_number(f[4], no) || !read_whole(f[5], h) || w >= e || s >= no || !lonlat_ok(w, s) ||
          !lonlat_ok(e, no) || !height_ok()) {
        error = at_line(file, n, "box takes west east south north (degrees, west < east, south < north), a height "
                            "0 .. 32767 and an optional name");
        return false;
      }
      zones.zones.push_back({{{w, s}, {e, s}, {e, no}, {w, no}}, h, f.size() == 7 ? std::string(f[6]) : ""});
      return true;
    }
    if (f[0] == "polygon") {
      if (f.size() < 2 || f.size() > 3 || !read_whole(f[1], h) || !height_ok()) {
        error = at_line(file, n, "polygon takes a height 0 .. 32767 and an optional name; its corners follow, then end");
        return false;
      }
      zones.zones.push_back({{}, h, f.size() == 3 ? std::string(f[2]) : ""});
      open = &zones.zones.back();
      open_line = n;
      return true;
    }
    error = at_line(file, n, "unknown zone record '" + std::string(f[0]) + "'");
    return false;
  });
  if (ok && open) {
    error = at_line(file, open_line, "polygon without end");
    return false;
  }
  return ok;
}

bool read_features(std::string_view text, const std::string& file, std::vector<Feature>& features,
                   std::string& error) {
  features.clear();
  std::set<int> slots;
  std::set<std::string> names;
  return each_line(text, [&](std::string_view line, int n) {
    auto f = split_fields(line, true);
    if (f.empty()) return true;
    auto bad = [&](const std::string& m) {
      error = at_line(file, n, m);
      return false;
    };
    Feature ft{};
    ft.file = file;
    ft.source = n;
    if (f.size() >= 2) ft.name = std::string(f[1]);
    if (f.size() >= 2 && !names.insert(ft.name).second) return bad("a second feature named " + ft.name);
    auto pos = [&](std::size_t i, LonLat& p) {
      return read_number(f[i], p.lon) && read_number(f[i + 1], p.lat) && lonlat_ok(p.lon, p.lat);
    };
    if (f[0] == "dam") {
      // dam NAME HEIGHT LON LAT LON LAT [LON LAT ...]
      if (f.size() < 7 || (f.size() - 3) % 2 != 0 || !read_number(f[2], ft.height))
        return bad("dam takes a name, a height and two or more positions (longitude latitude)");
      ft.kind = Feature::dam;
      for (std::size_t i = 3; i + 1 < f.size(); i += 2) {
        LonLat p;
        if (!pos(i, p)) return bad("dam " + ft.name + ": bad position '" + std::string(f[i]) + " " +
                                   std::string(f[i + 1]) + "'");
        ft.path.push_back(p);
      }
    } else if (f[0] == "light") {
      // light NAME LON LAT HEIGHT RANGE SLOT
      LonLat p;
      if (f.size() != 7 || !pos(2, p) || !read_number(f[4], ft.height) || !read_whole(f[5], ft.range_km) ||
          !read_whole(f[6], ft.slot))
        return bad("light takes a name, longitude, latitude, height (m), range (km) and beacon slot");
      if (ft.slot < 1 || ft.slot > 9) return bad("light " + ft.name + ": beacon slot must be 1 .. 9");
      if (!slots.insert(ft.slot).second) return bad("light " + ft.name + ": beacon slot " +
                                                    std::to_string(ft.slot) + " is taken");
      if (ft.range_km < 1 || ft.range_km > 32767) return bad("light " + ft.name + ": range must be 1 .. 32767 km");
      ft.kind = Feature::light;
      ft.path = {p};
    } else if (f[0] == "object") {
      // object NAME LON LAT HEIGHT [hidden]
      LonLat p;
      if (f.size() < 5 || f.size() > 6 || !pos(2, p) || !read_number(f[4], ft.height) ||
          (f.size() == 6 && f[5] != "hidden"))
        return bad("object takes a name, longitude, latitude, height (m) and optionally hidden");
      ft.kind = Feature::object;
      ft.hidden = f.size() == 6;
      ft.path = {p};
    } else {
      return bad("unknown feature '" + std::string(f[0]) + "'");
    }
    if (ft.height < 0 || ft.height > 32767) return bad(ft.name + ": height must be 0 .. 32767 m");
    if (ft.name.empty() || (ft.name[0] >= '0' && ft.name[0] <= '9') || ft.name[0] == '-')
      return bad("a feature's name must not start with a digit or '-'");
    features.push_back(std::move(ft));
    return true;
  });
}

bool import_coast(const std::vector<std::vector<LonLat>>& pieces, const ImportOptions& o, const Zones& zones,
                  const std::vector<Feature>& features, TextScenery& out, ImportReport& r, std::string& error) {
  r = ImportReport{};
  if (!check_options(o, error)) return false;
  count_input(pieces, r);
  std::vector<std::vector<LonLat>> unwrapped_pieces = pieces;
  for (auto& piece : unwrapped_pieces)
    for (LonLat& p : piece) p.lon = unwrapped(p.lon, (o.west + o.east) / 2);
  auto joined = join_pieces(std::move(unwrapped_pieces), r.joins);
  auto cut = drop_border(joined, o, r.border_segments);
  const Projection proj(o.geo);
  std::vector<Chain> chains;
  if (!project_chains(cut, proj, o, chains, r, error)) return false;
  const double maxlen = o.max_line_km * 100;
  Built b;
  if (!simplify_to_budget(chains, o, b, r, error)) return false;
  r.coast_points = static_cast<int>(b.x.size());
  r.largest_deviation_m = largest_deviation_m(chains, b);
  SceneryBuilder sb;
  add_coast(chains, b, zones, o, sb);
  if (!add_dams(features, proj, maxlen, sb, r, error)) return false;
  if (!add_towers(features, proj, chains, sb, r, error)) return false;
  r.crossings = find_crossings(*sb.s.world);
  sb.s.world->filename = o.name;
  out = std::move(sb.s);
  return true;
}

}  // namespace vesko::scenery_tool

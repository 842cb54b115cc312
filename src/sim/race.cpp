#include "sim/race.h"

#include <algorithm>

#include "util/same_math.h"

namespace vesko {
namespace {

struct Point {
  double x, y;
};

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Which side of the directed line through a with direction (dx, dy) p lies:
// on the left or on the line (true), or on the right. One rule for every
// test, so that a boat that stops exactly on a line crosses it once.
bool left_of(Point a, double dx, double dy, Point p) { return cross(dx, dy, p.x - a.x, p.y - a.y) >= 0; }

// Where the piece p -> q crosses the line through a with direction (dx, dy):
// the fraction along the piece, and whether from right to left. False when
// both ends lie on one side.
bool crosses(Point p, Point q, Point a, double dx, double dy, double& f, bool& to_left) {
  const double sp = cross(dx, dy, p.x - a.x, p.y - a.y);
  const double sq = cross(dx, dy, q.x - a.x, q.y - a.y);
  const bool lp = sp >= 0, lq = sq >= 0;
  if (lp == lq) return false;
  f = sp / (sp - sq);  // sp and sq differ in sign, and not both are 0
  f = std::clamp(f, 0.0, 1.0);
  to_left = lq;
  return true;
}

// The right way across a course line is from its right to its left, seen
// from its port end towards its starboard end: the port end then lies to
// the boat's port.
Point port_end(const CourseLine& l) { return {l.port.x, l.port.y}; }
double line_dx(const CourseLine& l) { return l.starboard.x - l.port.x; }
double line_dy(const CourseLine& l) { return l.starboard.y - l.port.y; }

bool beyond(const CourseLine& l, Point p) { return left_of(port_end(l), line_dx(l), line_dy(l), p); }

// The piece p -> q across the line between its ends the right way, at f.
bool across_the_right_way(const CourseLine& l, Point p, Point q, double& f) {
  bool to_left = false;
  if (!crosses(p, q, port_end(l), line_dx(l), line_dy(l), f, to_left) || !to_left) return false;
  const double x = p.x + f * (q.x - p.x), y = p.y + f * (q.y - p.y);
  const double dx = line_dx(l), dy = line_dy(l);
  const double u = ((x - l.port.x) * dx + (y - l.port.y) * dy) / (dx * dx + dy * dy);
  return u >= 0 && u <= 1;
}

}  // namespace

double compass_bearing(double east, double north) {
  constexpr double degrees = 57.29577951308232;
  double a;
  if (north == 0)
    a = east > 0 ? 90 : east < 0 ? 270 : 0;
  else {
    a = math::atan(east / north) * degrees;
    if (north < 0) a += 180;
  }
  if (a < 0) a += 360;
  return a;
}

void next_target(const Course& course, const Racer& racer, double& x, double& y) {
  if (racer.stage == Racer::racing && racer.next < static_cast<int>(course.marks.size())) {
    x = course.marks[static_cast<std::size_t>(racer.next)].at.x;
    y = course.marks[static_cast<std::size_t>(racer.next)].at.y;
  } else if (racer.stage == Racer::racing || racer.stage == Racer::done) {
    x = middle_x(course.finish);
    y = middle_y(course.finish);
  } else {
    x = middle_x(course.start);
    y = middle_y(course.start);
  }
}

void judge_step(const Course& course, const RaceTimes& times, Racer& r, double x0, double y0, double t0,
                double x1, double y1, double t1, std::vector<RaceEvent>& events) {
  if (!(t1 > t0) || r.stage == Racer::done || r.stage == Racer::timed_out) return;
  auto at = [&](double f) { return Point{x0 + f * (x1 - x0), y0 + f * (y1 - y0)}; };
  auto time_at = [&](double f) { return t0 + f * (t1 - t0); };
  auto fraction_of = [&](double t) { return std::clamp((t - t0) / (t1 - t0), 0.0, 1.0); };
  auto tell = [&](RaceEvent::Kind kind, double f, int mark = 0) {
    const Point p = at(f);
    events.push_back({kind, mark, time_at(f), p.x, p.y});
  };

  // The part of the step judged so far, and the part the time limit leaves.
  double from = 0;
  const double limit = times.limit > 0 ? times.signal + times.limit : -1;
  const double until = limit >= 0 && limit <= t1 ? fraction_of(limit) : 1;

  if (r.stage == Racer::waiting) {
    if (t1 < times.signal) return;
    from = fraction_of(times.signal);
    const Point p = at(from);
    events.push_back({RaceEvent::signal, 0, times.signal, p.x, p.y});
    if (beyond(course.start, p)) {
      r.stage = Racer::over_early;
      r.false_start = true;
      events.push_back({RaceEvent::false_start, 0, times.signal, p.x, p.y});
    } else {
      r.stage = Racer::ready;
    }
  }

  // Each crossing found moves from on to it; a straight piece crosses one
  // line at most once, so after a crossing the same line is not looked at
  // again in this step.
  for (;;) {
    if (from > until || (from == until && until < 1)) break;  // the rest is past the time limit
    const Point p = at(from), q = at(until);
    double f = 0;
    if (r.stage == Racer::over_early) {
      bool to_left = false;
      if (!crosses(p, q, port_end(course.start), line_dx(course.start), line_dy(course.start), f, to_left) ||
          to_left)
        break;
      from = from + f * (until - from);
      r.stage = Racer::ready;
      tell(RaceEvent::back, from);
      // Back on the line itself counts as back; the start is a crossing
      // from here, which needs the boat to turn: not in this step.
      break;
    }
    if (r.stage == Racer::ready) {
      if (!across_the_right_way(course.start, p, q, f)) break;
      from = from + f * (until - from);
      r.stage = Racer::racing;
      r.next = 0;
      r.turns = 0;
      r.started_at = time_at(from);
      tell(RaceEvent::started, from);
      continue;
    }
    if (r.stage == Racer::racing && r.next < static_cast<int>(course.marks.size())) {
      const CourseMark& m = course.marks[static_cast<std::size_t>(r.next)];
      const Point a{m.at.x, m.at.y};
      bool to_left = false;
      if (!crosses(p, q, a, m.out_x, m.out_y, f, to_left)) break;
      const Point x = at(from + f * (until - from));
      // Only the half-line from the mark outward: beside the mark's other
      // side the boat is between the mark and where it came from.
      if ((x.x - a.x) * m.out_x + (x.y - a.y) * m.out_y < 0) break;
      from = from + f * (until - from);
      // Anticlockwise round a port mark crosses its line from right to left.
      r.turns += to_left == m.to_port ? 1 : -1;
      if (r.turns < 1) break;
      r.rounded_at.push_back(time_at(from));
      ++r.next;
      r.turns = 0;
      tell(RaceEvent::rounded, from, r.next);
      continue;
    }
    if (r.stage == Racer::racing) {
      if (!across_the_right_way(course.finish, p, q, f)) break;
      from = from + f * (until - from);
      r.stage = Racer::done;
      r.finished_at = time_at(from);
      tell(RaceEvent::finished, from);
      return;
    }
    break;
  }
  if (limit >= 0 && t1 >= limit && r.stage != Racer::done) {
    r.stage = Racer::timed_out;
    const Point p = at(until);
    events.push_back({RaceEvent::out_of_time, 0, limit, p.x, p.y});
  }
}

bool ahead(const Standing& a, const Standing& b) {
  auto rank = [](const Racer& r) {
    switch (r.stage) {
      case Racer::done: return 0;
      case Racer::racing: return 1;
      case Racer::timed_out: return 3;
      default: return 2;
    }
  };
  const Racer &ra = *a.racer, &rb = *b.racer;
  if (rank(ra) != rank(rb)) return rank(ra) < rank(rb);
  if (ra.stage == Racer::done) return ra.finished_at < rb.finished_at;
  if (ra.stage == Racer::racing && ra.next != rb.next) return ra.next > rb.next;
  return a.distance < b.distance;
}

}  // namespace vesko

#include "sim/course.h"

#include <cmath>

#include "scenery/text_reader.h"
#include "util/files.h"
#include "util/same_math.h"

namespace vesko {
namespace {

// Far beyond any scenery (whose points reach 327.67 km), near enough that
// every product of the race's geometry stays exact enough.
constexpr double place_limit_km = 1000;
constexpr double two_pi = 6.283185307179586;

struct Reader {
  const std::string& file;
  const Scenery& world;
  int line = 0;
  std::string& error;

  bool fail(std::string_view field, const std::string& problem) {
    error = at_line(file, line, std::string(field) + ": " + problem);
    return false;
  }

  // A place from fields f[at], f[at + 1]: "beacon N" or "X Y".
  bool place(std::string_view field, const std::vector<std::string_view>& f, std::size_t at, CoursePlace& p) {
    if (f.size() < at + 2) return fail(field, "a place is X Y (km) or beacon N");
    if (f[at] == "beacon") {
      int n = 0;
      if (!read_whole(f[at + 1], n) || n < 1 || n >= beacon_slots)
        return fail(field, "a beacon is a slot 1 .. 9");
      const int point = world.bak[static_cast<std::size_t>(n)];
      if (point <= 0 || point >= world.npunt) return fail(field, "the scenery has no beacon " + std::to_string(n));
      p = {world.x[static_cast<std::size_t>(point)] / 100.0, world.y[static_cast<std::size_t>(point)] / 100.0, n};
      return true;
    }
    double x = 0, y = 0;
    if (!read_number(f[at], x) || !read_number(f[at + 1], y))
      return fail(field, "a place is X Y (km) or beacon N");
    if (std::fabs(x) > place_limit_km || std::fabs(y) > place_limit_km)
      return fail(field, "a place lies within 1000 km of the scenery's origin");
    p = {x, y, 0};
    return true;
  }

  bool line_of(std::string_view field, const std::vector<std::string_view>& f, CourseLine& l) {
    if (f.size() != 5) return fail(field, "takes two places, the port end first");
    if (!place(field, f, 1, l.port) || !place(field, f, 3, l.starboard)) return false;
    if (l.port.x == l.starboard.x && l.port.y == l.starboard.y) return fail(field, "its two ends are one place");
    return true;
  }
};

// The direction of (dx, dy), -pi .. pi, in the functions that give the same
// bits in every build, so that a race is judged alike everywhere.
double angle_of(double dx, double dy) {
  if (dx == 0) return dy >= 0 ? two_pi / 4 : -two_pi / 4;
  const double a = math::atan(dy / dx);
  if (dx > 0) return a;
  return dy >= 0 ? a + two_pi / 2 : a - two_pi / 2;
}

// The rounding line of mark m between the place before it and the one after
// it: the half-line from the mark in the middle of the turn a boat makes
// about it, anticlockwise for a port mark, from the direction it comes from
// to the direction it goes to (all the way round when the two are one).
void rounding_line(CourseMark& m, double before_x, double before_y, double after_x, double after_y) {
  const double from = angle_of(before_x - m.at.x, before_y - m.at.y);
  const double to = angle_of(after_x - m.at.x, after_y - m.at.y);
  double sweep = m.to_port ? to - from : from - to;
  sweep = std::fmod(sweep + 2 * two_pi, two_pi);
  if (sweep == 0) sweep = two_pi;
  const double out = m.to_port ? from + sweep / 2 : from - sweep / 2;
  m.out_x = math::cos(out);
  m.out_y = math::sin(out);
}

}  // namespace

bool parse_course(std::string_view text, const std::string& file, const Scenery& world, Course& out,
                  std::string& error) {
  Course c;
  Reader r{file, world, 0, error};
  bool seen_start = false, seen_finish = false, seen_scenery = false, seen_name = false, seen_limit = false;
  auto once = [&](bool& seen, std::string_view field) {
    if (seen) return r.fail(field, "a second " + std::string(field) + " line");
    seen = true;
    return true;
  };
  const bool ok = each_line(text, [&](std::string_view line, int n) {
    r.line = n;
    const auto f = split_fields(line);
    if (f.empty()) return true;
    const std::string_view field = f[0];
    if (field == "course") {
      if (!once(seen_name, field)) return false;
      if (f.size() < 2) return r.fail(field, "needs a name");
      // The name as written, blanks and all, up to a comment.
      const std::size_t from = static_cast<std::size_t>(f[1].data() - line.data());
      const std::size_t to = static_cast<std::size_t>(f.back().data() + f.back().size() - line.data());
      c.name = std::string(line.substr(from, to - from));
      return true;
    }
    if (field == "scenery") {
      if (!once(seen_scenery, field)) return false;
      if (f.size() != 2) return r.fail(field, "takes the scenery's name");
      c.scenery = std::string(f[1]);
      return true;
    }
    if (field == "start") return once(seen_start, field) && r.line_of(field, f, c.start);
    if (field == "finish") return once(seen_finish, field) && r.line_of(field, f, c.finish);
    if (field == "mark") {
      if (static_cast<int>(c.marks.size()) >= max_course_marks)
        return r.fail(field, "a course has at most " + std::to_string(max_course_marks) + " marks");
      if (f.size() != 4) return r.fail(field, "takes a place and the side it is left to, port or starboard");
      CourseMark m;
      if (!r.place(field, f, 1, m.at)) return false;
      if (f[3] != "port" && f[3] != "starboard")
        return r.fail(field, "the side it is left to is port or starboard");
      m.to_port = f[3] == "port";
      c.marks.push_back(m);
      return true;
    }
    if (field == "time-limit") {
      if (!once(seen_limit, field)) return false;
      double s = 0;
      if (f.size() != 2 || !read_number(f[1], s) || s <= 0 || s > 1e7)
        return r.fail(field, "takes the seconds after the start, more than 0");
      c.time_limit = s;
      return true;
    }
    error = at_line(file, n, "not a record of a course (course, scenery, start, mark, finish, time-limit)");
    return false;
  });
  if (!ok) return false;
  auto missing = [&](const char* field, const char* what) {
    error = file + ": " + field + ": missing (" + what + ")";
    return false;
  };
  if (!seen_scenery) return missing("scenery", "the scenery the course is made for");
  if (!seen_start) return missing("start", "the start line");
  if (!seen_finish) return missing("finish", "the finish line");
  if (!seen_name) {
    const std::size_t slash = file.find_last_of('/');
    c.name = slash == std::string::npos ? file : file.substr(slash + 1);
  }

  // Every mark's rounding line needs a direction to come from and one to
  // go to: the neighbouring marks, the start's middle, the finish's middle.
  for (std::size_t i = 0; i < c.marks.size(); ++i) {
    const double bx = i == 0 ? middle_x(c.start) : c.marks[i - 1].at.x;
    const double by = i == 0 ? middle_y(c.start) : c.marks[i - 1].at.y;
    const double ax = i + 1 == c.marks.size() ? middle_x(c.finish) : c.marks[i + 1].at.x;
    const double ay = i + 1 == c.marks.size() ? middle_y(c.finish) : c.marks[i + 1].at.y;
    CourseMark& m = c.marks[i];
    if ((bx == m.at.x && by == m.at.y) || (ax == m.at.x && ay == m.at.y)) {
      error = file + ": mark " + std::to_string(i + 1) + ": lies on the place before or after it, so no way round it";
      return false;
    }
    rounding_line(m, bx, by, ax, ay);
  }
  out = std::move(c);
  return true;
}

bool read_course(const std::string& path, const Scenery& world, Course& out, std::string& error) {
  std::string text;
  return read_small_file(path, text, error, max_course_bytes, "a course") &&
         parse_course(text, path, world, out, error);
}

}  // namespace vesko

#pragma once
// A race course on a scenery: a start line, marks in order, each left to
// port or to starboard, a finish line, and optionally a time limit. Its
// file, NAME.course, is a few lines of text:
//
//   # Round Lange Jaap and back through the Marsdiep
//   course Rondje Lange Jaap
//   scenery NED
//   start 158.2 213.6 158.2 215.2
//   mark beacon 5 starboard
//   mark 153.0 212.0 port
//   finish 158.2 215.2 158.2 213.6
//   time-limit 7200
//
// A place is a point in km ("X Y") or a beacon of the scenery ("beacon N",
// slot 1 .. 9). A line is crossed the right way with its first place to
// port and its second to starboard.

#include <string>
#include <string_view>
#include <vector>

#include "state/sim.h"

namespace vesko {

struct CoursePlace {
  double x = 0, y = 0;  // km
  int beacon = 0;       // the beacon slot it was given as, 0 for a point
};

struct CourseLine {
  CoursePlace port, starboard;  // the ends as a boat crossing it the right way has them
};

struct CourseMark {
  CoursePlace at;
  bool to_port = true;  // left to port (the boat goes round it anticlockwise)
  // The rounding line: from the mark outward in this direction (a unit
  // vector, east and north), halfway round the way a boat must go from
  // where it comes from to where it goes next. A boat rounds the mark by
  // crossing it in the sense of its side.
  double out_x = 0, out_y = 1;
};

struct Course {
  std::string name;     // the course line, or the file's name without its directory
  std::string scenery;  // the scenery it is made for, by name
  CourseLine start, finish;
  std::vector<CourseMark> marks;
  double time_limit = 0;  // seconds after the start signal; 0 for none
};

constexpr int max_course_marks = 50;
constexpr std::size_t max_course_bytes = 64 * 1024;

// The course in text, for the scenery world (whose beacons it may name).
// False with one line "file:line: field: problem" (or "file: field:
// problem" for a field that is missing), which never shows what the file
// holds: a voyage may name any file as its course.
bool parse_course(std::string_view text, const std::string& file, const Scenery& world, Course& out,
                  std::string& error);
// The same from a file (at most max_course_bytes of it).
bool read_course(const std::string& path, const Scenery& world, Course& out, std::string& error);

// The middle of a line.
inline double middle_x(const CourseLine& l) { return (l.port.x + l.starboard.x) / 2; }
inline double middle_y(const CourseLine& l) { return (l.port.y + l.starboard.y) / 2; }

}  // namespace vesko

#pragma once
// What must hold for any text given as a race course, and for the race
// judged on it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/course.h"
#include "sim/race.h"

namespace vesko::fuzz {

// A scenery of three points, beacons 2 and 7 on two of them.
inline Scenery course_scenery() {
  Scenery w;
  w.npunt = 3;
  w.nlyn = 1;
  w.x[0] = 0, w.y[0] = 0;
  w.x[1] = 1000, w.y[1] = 500;
  w.x[2] = -300, w.y[2] = 2500;
  w.p1[0] = 0, w.p2[0] = 1;
  w.bak[2] = 1;
  w.bak[7] = 2;
  return w;
}

// "" when every rule holds, else the first rule broken.
inline std::string check_course(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Course c;
  std::string error;
  if (!parse_course(text, "fuzz.course", course_scenery(), c, error)) {
    if (error.rfind("fuzz.course", 0) != 0) return "the reason does not name the file: " + error;
    if (error.find_first_of("\n\r") != std::string::npos) return "the reason is more than one line: " + error;
    // What the file holds is never shown: no word of it longer than the
    // course's own words is in the reason after the file's name and line.
    const std::string reason = error.substr(error.find(": ") + 2);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find_first_of(" \t\r\n#", at);
      const std::string_view word = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      if (word.size() >= 12 && reason.find(word) != std::string::npos) return "the reason shows the file: " + error;
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
    return {};
  }
  if (c.marks.size() > static_cast<std::size_t>(max_course_marks)) return "more marks than a course may have";
  if (!(c.time_limit >= 0 && std::isfinite(c.time_limit))) return "a time limit out of range";
  auto in_range = [](const CoursePlace& p) { return std::fabs(p.x) <= 1000 && std::fabs(p.y) <= 1000; };
  for (const CourseLine* l : {&c.start, &c.finish}) {
    if (!in_range(l->port) || !in_range(l->starboard)) return "a line's end out of range";
    if (l->port.x == l->starboard.x && l->port.y == l->starboard.y) return "a line of no length";
  }
  for (const CourseMark& m : c.marks) {
    if (!in_range(m.at)) return "a mark out of range";
    if (!(std::fabs(std::hypot(m.out_x, m.out_y) - 1) < 1e-9)) return "a rounding line without a direction";
  }

  // Sail it: the start line's middle from behind, round every mark a little
  // outside it along its rounding line, the finish's middle from before it.
  // Whatever happens, the race's account stays sound.
  std::vector<std::pair<double, double>> track;
  auto behind = [](const CourseLine& l, double d) {
    const double dx = l.starboard.x - l.port.x, dy = l.starboard.y - l.port.y, n = std::hypot(dx, dy);
    return std::pair<double, double>{middle_x(l) + d * dy / n, middle_y(l) - d * dx / n};
  };
  track.push_back(behind(c.start, 0.5));
  track.push_back(behind(c.start, -0.5));
  for (const CourseMark& m : c.marks) {
    const double side = m.to_port ? 1 : -1;
    track.push_back({m.at.x + 0.2 * m.out_x + 0.1 * side * m.out_y, m.at.y + 0.2 * m.out_y - 0.1 * side * m.out_x});
    track.push_back({m.at.x + 0.2 * m.out_x - 0.1 * side * m.out_y, m.at.y + 0.2 * m.out_y + 0.1 * side * m.out_x});
  }
  track.push_back(behind(c.finish, 0.5));
  track.push_back(behind(c.finish, -0.5));
  Racer r;
  std::vector<RaceEvent> events;
  const RaceTimes times{5, c.time_limit};
  double t = 0;
  for (std::size_t i = 0; i < track.size(); ++i) {
    const auto& [x0, y0] = i == 0 ? track[0] : track[i - 1];
    const auto& [x1, y1] = track[i];
    const std::size_t before = events.size();
    judge_step(c, times, r, x0, y0, t, x1, y1, t + 10, events);
    for (std::size_t k = before; k < events.size(); ++k) {
      if (!(events[k].time >= t && events[k].time <= t + 10)) return "an event outside its step";
      if (k > 0 && events[k].time < events[k - 1].time) return "events out of order";
    }
    t += 10;
    if (r.next < 0 || r.next > static_cast<int>(c.marks.size())) return "a next mark beyond the course";
    if (r.rounded_at.size() != static_cast<std::size_t>(r.next) && r.stage == Racer::racing)
      return "marks counted otherwise than rounded";
    if (r.stage == Racer::done && r.rounded_at.size() != c.marks.size()) return "finished without every mark";
  }
  return {};
}

}  // namespace vesko::fuzz

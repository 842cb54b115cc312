#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scenery/scenery.h"
#include "sim/course.h"

namespace vesko {
namespace {

// A scenery of two points, beacon 3 on the second at (12.5, 20) km.
Scenery two_points() {
  Scenery w;
  w.npunt = 2;
  w.nlyn = 1;
  w.x[0] = 0, w.y[0] = 0;
  w.x[1] = 1250, w.y[1] = 2000;
  w.p1[0] = 0, w.p2[0] = 1;
  w.bak[3] = 1;
  return w;
}

const std::string good =
    "# a course\n"
    "course Rond de ton\n"
    "scenery TEST\n"
    "start 9 10 11 10   # port end west: crossed northward\n"
    "mark beacon 3 port\n"
    "mark 10 30 starboard\n"
    "finish 11 12 9 12\n"
    "time-limit 3600\n";

TEST(CourseFile, EveryFieldIsRead) {
  Course c;
  std::string error;
  ASSERT_TRUE(parse_course(good, "t.course", two_points(), c, error)) << error;
  EXPECT_EQ(c.name, "Rond de ton");
  EXPECT_EQ(c.scenery, "TEST");
  EXPECT_EQ(c.start.port.x, 9);
  EXPECT_EQ(c.start.starboard.x, 11);
  ASSERT_EQ(c.marks.size(), 2u);
  EXPECT_EQ(c.marks[0].at.beacon, 3);
  EXPECT_EQ(c.marks[0].at.x, 12.5);
  EXPECT_EQ(c.marks[0].at.y, 20);
  EXPECT_TRUE(c.marks[0].to_port);
  EXPECT_FALSE(c.marks[1].to_port);
  EXPECT_EQ(c.finish.port.x, 11);
  EXPECT_EQ(c.time_limit, 3600);

  // Without a course line the file's name is the course's.
  std::string nameless = good;
  nameless.erase(nameless.find("course Rond"), std::string("course Rond de ton\n").size());
  ASSERT_TRUE(parse_course(nameless, "dir/Ronde.course", two_points(), c, error)) << error;
  EXPECT_EQ(c.name, "Ronde.course");
}

TEST(CourseFile, ABadFileIsOneLineNamingTheLineAndTheField) {
  const Scenery w = two_points();
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"scenery T\nstart 0 0 1 0\nfinish 0 1 1 1\nmark 0 5 left\n",
       "f.course:4: mark: the side it is left to is port or starboard"},
      {"scenery T\nstart 0 0 1 zero\n", "f.course:2: start: a place is X Y (km) or beacon N"},
      {"scenery T\nstart 0 0 1\n", "f.course:2: start: takes two places, the port end first"},
      {"scenery T\nstart beacon 4 1 0\n", "f.course:2: start: the scenery has no beacon 4"},
      {"scenery T\nstart beacon 10 1 0\n", "f.course:2: start: a beacon is a slot 1 .. 9"},
      {"scenery T\nstart 2 2 2 2\n", "f.course:2: start: its two ends are one place"},
      {"scenery T\nstart 0 0 1 0\nstart 0 0 1 0\n", "f.course:3: start: a second start line"},
      {"scenery T\nstart 0 0 5000 0\n", "f.course:2: start: a place lies within 1000 km of the scenery's origin"},
      {"scenery T\nbuoy 1 2\n", "f.course:2: not a record of a course (course, scenery, start, mark, finish, time-limit)"},
      {"scenery T\nstart 0 0 1 0\nfinish 0 1 1 1\ntime-limit -5\n",
       "f.course:4: time-limit: takes the seconds after the start, more than 0"},
      {"scenery T\nstart 0 0 1 0\n", "f.course: finish: missing (the finish line)"},
      {"start 0 0 1 0\nfinish 0 1 1 1\n", "f.course: scenery: missing (the scenery the course is made for)"},
      {"scenery T\nstart 0 0 2 0\nmark 1 0 port\nfinish 0 1 1 1\n",
       "f.course: mark 1: lies on the place before or after it, so no way round it"},
      {"scenery T\nstart 0 0 1 0\nfinish 0 1 1 1\nmark nan 3 port\n",
       "f.course:4: mark: a place is X Y (km) or beacon N"},
  };
  for (const Case& c : cases) {
    Course course;
    std::string error;
    EXPECT_FALSE(parse_course(c.text, "f.course", w, course, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::string many = "scenery T\nstart 0 0 1 0\nfinish 0 1 1 1\n";
  for (int i = 0; i <= max_course_marks; ++i) many += "mark " + std::to_string(i + 5) + " 5 port\n";
  Course course;
  std::string error;
  EXPECT_FALSE(parse_course(many, "f.course", w, course, error));
  EXPECT_EQ(error, "f.course:54: mark: a course has at most 50 marks");
}

// The rounding line lies halfway round the way a boat goes about the mark,
// from where it comes from to where it goes: for a port mark anticlockwise.
TEST(CourseFile, TheRoundingLineLiesWhereTheBoatGoesRoundTheMark) {
  const Scenery w = two_points();
  struct Case {
    const char* name;
    const char* marks;
    double out_x, out_y;  // of the mark at (10, 20)
  } cases[] = {
      // From the south and back south: round the far side, to windward.
      {"there and back, port", "mark 10 20 port\n", 0, 1},
      {"there and back, starboard", "mark 10 20 starboard\n", 0, 1},
      // Straight on: the boat passes on the side away from the mark.
      {"passed to port", "mark 10 20 port\nmark 10 40 port\n", 1, 0},
      {"passed to starboard", "mark 10 20 starboard\nmark 10 40 port\n", -1, 0},
      // Turning east round a starboard mark: it goes round its far side.
      {"turning round it", "mark 10 20 starboard\nmark 20 20 port\n", -std::sqrt(0.5), std::sqrt(0.5)},
      // Turning east with the mark to port: it passes inside the turn.
      {"passing inside the turn", "mark 10 20 port\nmark 20 20 port\n", std::sqrt(0.5), -std::sqrt(0.5)},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("scenery T\nstart 9 10 11 10\nfinish 11 10 9 10\n") + c.marks;
    Course course;
    std::string error;
    ASSERT_TRUE(parse_course(text, "f", w, course, error)) << error;
    EXPECT_NEAR(course.marks[0].out_x, c.out_x, 1e-12) << c.name;
    EXPECT_NEAR(course.marks[0].out_y, c.out_y, 1e-12) << c.name;
  }
}

TEST(CourseFile, TheBundledCoursesReadWithTheirSceneries) {
  for (const char* name : {"NED", "EILAND"}) {
    const std::string dir = std::string(VESKO_SOURCE_DIR) + "/sceneries/";
    Scenery w;
    std::string error;
    ASSERT_TRUE(laden(dir + name, w, error)) << error;
    Course c;
    ASSERT_TRUE(read_course(dir + name + ".course", w, c, error)) << error;
    EXPECT_EQ(c.scenery, name);
    EXPECT_GE(c.marks.size(), 2u);
    EXPECT_GT(c.time_limit, 0);
  }
}

}  // namespace
}  // namespace vesko

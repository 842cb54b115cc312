#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/race.h"

namespace vesko {
namespace {

// A start line along y = 0 from x = -1 to 1, crossed northward (its port
// end west); a mark at (0, 5) and a finish line along y = 2, crossed
// southward. The signal at 100 s.
Course course(bool to_port = true) {
  Course c;
  c.start = {{-1, 0}, {1, 0}};
  c.finish = {{1, 2}, {-1, 2}};
  CourseMark m;
  m.at = {0, 5};
  m.to_port = to_port;
  m.out_x = 0, m.out_y = 1;  // there and back: its rounding line points on to the north
  c.marks.push_back(m);
  return c;
}

// Sails a track of (x, y) points one step of 10 s each from t = 0, and
// tells what happened, one word an event.
struct Sailed {
  Racer racer;
  std::vector<RaceEvent> events;
  std::string told() const {
    static const char* names[] = {"signal", "false-start", "back", "start", "mark", "finish", "out"};
    std::string s;
    for (const RaceEvent& e : events) s += std::string(s.empty() ? "" : " ") + names[e.kind];
    return s;
  }
};
Sailed sail(const Course& c, const std::vector<std::pair<double, double>>& track, double limit = 0) {
  Sailed s;
  const RaceTimes times{100, limit};
  for (std::size_t i = 1; i < track.size(); ++i)
    judge_step(c, times, s.racer, track[i - 1].first, track[i - 1].second, 10.0 * (i - 1), track[i].first,
               track[i].second, 10.0 * i, s.events);
  return s;
}

TEST(RaceRules, TheStartCountsOnlyAcrossTheLineTheRightWayAfterTheSignal) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> track;
    const char* told;
  } cases[] = {
      {"across after the signal", {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -0.5}, {0, 0.5}},
       "signal start"},
      // Across before the signal and still over at it: told, and a way back.
      {"over early and back", {{0, -1}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, -0.5}, {0, 0.5}},
       "signal false-start back start"},
      // Past the line's end is not across it.
      {"round the end", {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {2, -0.5}, {2, 0.5}},
       "signal"},
      // The wrong way is no start.
      {"the wrong way", {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, -1}},
       "signal false-start back"},
      // Beyond the line's extension at the signal is over it too.
      {"over the extension", {{5, -1}, {5, 1}, {5, 1}, {5, 1}, {5, 1}, {5, 1}, {5, 1}, {5, 1}, {5, 1}, {5, 1}, {5, 1}}, "signal false-start"},
  };
  for (const Case& c : cases) {
    const Sailed s = sail(course(), c.track);
    EXPECT_EQ(s.told(), c.told) << c.name;
    EXPECT_EQ(s.racer.false_start, std::string(c.told).find("false") != std::string::npos) << c.name;
  }
  // The start is timed where the step crosses the line: a quarter of the
  // way along the step from 110 s to 120 s.
  const Sailed s = sail(course(), {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -0.25}, {0, 0.75}});
  ASSERT_EQ(s.racer.stage, Racer::racing);
  EXPECT_DOUBLE_EQ(s.racer.started_at, 112.5);
  EXPECT_DOUBLE_EQ(s.events.back().x, 0);
  EXPECT_DOUBLE_EQ(s.events.back().y, 0);
}

// After the start: round the mark at (0, 5) and come back south over the
// finish line at y = 2.
std::vector<std::pair<double, double>> started() {
  std::vector<std::pair<double, double>> t(11, {0.5, -1});
  t.push_back({0.5, 1});
  return t;
}

TEST(RaceRules, AMarkIsRoundedOnlyOnItsSideAndCannotBeCut) {
  struct Case {
    const char* name;
    bool to_port;
    std::vector<std::pair<double, double>> way;
    const char* told;
  } cases[] = {
      {"round a port mark anticlockwise", true, {{0.5, 6}, {-0.5, 6}, {-0.5, 1}}, "signal start mark finish"},
      {"round a starboard mark clockwise", false, {{-0.5, 4}, {-0.5, 6}, {0.5, 6}, {0.5, 1}}, "signal start mark finish"},
      // Turned short of the mark: the finish is not reached without it.
      {"cut", true, {{0.5, 4}, {-0.5, 4}, {-0.5, 1}}, "signal start"},
      // Round the wrong way: no mark, and the finish is no finish.
      {"the wrong way round", false, {{0.5, 6}, {-0.5, 6}, {-0.5, 1}}, "signal start"},
      // The wrong way first must be unwound before it counts.
      {"wrong, back, then right", true, {{-0.5, 4}, {-0.5, 6}, {0.5, 6}, {-0.5, 6}, {-0.5, 1}}, "signal start"},
      {"once round the wrong way, then back over", true,
       {{-0.5, 4}, {-0.5, 6}, {0.5, 6}, {0.5, 4}, {-0.5, 4}, {-0.5, 6}, {0.5, 6}, {0.5, 6.5}, {-0.5, 6.5}, {-0.5, 1}},
       "signal start"},
      // Round the finish line's end, across it the wrong way, then back.
      {"the finish from the wrong side", true, {{0.5, 6}, {-0.5, 6}, {-3, 6}, {-3, 1}, {-0.5, 1}, {-0.5, 3}, {-0.5, 1}},
       "signal start mark finish"},
      // The finish line's middle missed: past its end is no finish.
      {"past the finish line's end", true, {{0.5, 6}, {-0.5, 6}, {-3, 3}, {-3, 1}}, "signal start mark"},
  };
  for (const Case& c : cases) {
    auto track = started();
    track.insert(track.end(), c.way.begin(), c.way.end());
    const Sailed s = sail(course(c.to_port), track);
    EXPECT_EQ(s.told(), c.told) << c.name;
  }
}

TEST(RaceRules, TurnsAreCountedBothWays) {
  // Round a port mark the wrong way (clockwise) once, then the right way
  // twice: the first right turn unwinds, the second rounds it.
  auto track = started();
  for (const auto& p : std::vector<std::pair<double, double>>{
           {-0.5, 4}, {-0.5, 6}, {0.5, 6}, {0.5, 4}, {0.5, 6}, {-0.5, 6}, {-0.5, 4}, {0.5, 4}, {0.5, 6}, {-0.5, 6}})
    track.push_back(p);
  const Sailed s = sail(course(true), track);
  EXPECT_EQ(s.told(), "signal start mark");
  EXPECT_EQ(s.racer.rounded_at.size(), 1u);
  EXPECT_EQ(s.racer.next, 1);
}

TEST(RaceRules, OneLongStepCanStartRoundAndFinishInTurn) {
  // A mark at (0, 5) passed to port on the way north (its rounding line
  // points east) and a finish line along y = 8 crossed northward: one step
  // from 100 to 110 s crosses all three, each timed where it does.
  Course c = course();
  c.marks[0].out_x = 1, c.marks[0].out_y = 0;
  c.finish = {{-1, 8}, {1, 8}};
  std::vector<std::pair<double, double>> track(11, {0.5, -1});
  track.push_back({0.5, 9});
  const Sailed s = sail(c, track);
  EXPECT_EQ(s.told(), "signal start mark finish");
  EXPECT_DOUBLE_EQ(s.racer.started_at, 101);
  EXPECT_DOUBLE_EQ(s.racer.rounded_at[0], 106);
  EXPECT_DOUBLE_EQ(s.racer.finished_at, 109);
}

TEST(RaceRules, TheTimeLimitEndsTheRaceOfThoseNotFinished) {
  auto track = started();
  track.insert(track.end(), {{0.5, 6}, {-0.5, 6}, {-0.5, 5}, {-0.5, 1}});
  // The finish comes at 147.5 s, three quarters into the step from 140 to
  // 150 s. A limit of 45 s after the signal ends the race halfway through
  // that step, before the boat is across.
  const Sailed late = sail(course(), track, 45);
  EXPECT_EQ(late.told(), "signal start mark out");
  EXPECT_EQ(late.racer.stage, Racer::timed_out);
  EXPECT_DOUBLE_EQ(late.events.back().time, 145);
  const Sailed in_time = sail(course(), track, 50);
  EXPECT_EQ(in_time.told(), "signal start mark finish");
  EXPECT_DOUBLE_EQ(in_time.racer.finished_at, 147.5);
}

TEST(RaceRules, TheStandingsPutTheFinishedFirstThenTheFarthestOnTheCourse) {
  Racer done_late, done_early, racing_far, racing_near, waiting, out;
  done_late.stage = done_early.stage = Racer::done;
  done_late.finished_at = 900;
  done_early.finished_at = 800;
  racing_far.stage = racing_near.stage = Racer::racing;
  racing_far.next = racing_near.next = 1;
  out.stage = Racer::timed_out;
  Racer racing_behind;
  racing_behind.stage = Racer::racing;
  std::vector<Standing> s{{&out, 0},         {&waiting, 0},       {&racing_behind, 0},
                          {&racing_far, 3},  {&done_late, 0},     {&racing_near, 1}, {&done_early, 0}};
  std::sort(s.begin(), s.end(), ahead);
  const std::vector<const Racer*> order{&done_early, &done_late, &racing_near, &racing_far,
                                        &racing_behind, &waiting, &out};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(s[i].racer, order[i]) << i;
}

}  // namespace
}  // namespace vesko

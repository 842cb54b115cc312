// Races: a course with a countdown, ghosts beside the own yacht, the
// results; run headless with the real binary on the bundled NED.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_vesko.h"

namespace vesko::e2e {
namespace {

// Across the Marsdiep 0.5 km west of the start, a mark 1.5 km on to be left
// to port, a finish line 2.5 km on: a motor boat heading west without
// wander or current sails it in a straight line.
const char* const straight_course =
    "course Rechtdoor\n"
    "scenery NED\n"
    "start 158.2 213.6 158.2 215.2\n"
    "mark 156.5 214.2 port\n"
    "finish 155.5 213.6 155.5 215.2\n";

// The same with the mark to starboard: the straight line passes it on the
// wrong side.
const char* const cut_course =
    "scenery NED\n"
    "start 158.2 213.6 158.2 215.2\n"
    "mark 156.5 214.2 starboard\n"
    "finish 155.5 213.6 155.5 215.2\n";

class Race : public InOwnDir {
 protected:
  void SetUp() override {
    InOwnDir::SetUp();
    write("t.course", straight_course);
  }
  // A headless run from the NED start with seed 11 and these keys (and
  // more options); its trace.
  std::vector<std::string> sail(const std::string& keys, std::vector<std::string> more, const std::string& trace) {
    std::vector<std::string> args{"--headless", "--no-title", "--seed", "11", "--keys", keys, "--trace", trace};
    args.insert(args.end(), more.begin(), more.end());
    Result r = vesko(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return lines_of(file(trace));
  }
};

// The trace without what a race adds: its own lines and the end line's
// result.
std::vector<std::string> without_race(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const std::string& l : trace) {
    if (field(l, "event") == "\"race\"") continue;
    const std::size_t r = l.find(", \"race\": ");
    out.push_back(field(l, "event") == "\"end\"" && r != std::string::npos ? l.substr(0, r) + "}" : l);
  }
  return out;
}

// Every kind of key: sails and trim, rudder, the engine, a look about, the
// bearing scale and a radio bearing with its hold, the visibility, the sea
// state, the map with a zoom, the help page, a pause.
const char* const busy = "s))z)))]]{wait 20}..{wait 30}g{wait 5}r5{wait 30}dm{wait 40}4{wait 5}8vv{wait 20}V{wait 40}"
                         "c{wait 20}c{wait 10} +-0 {wait 10}{f1}x{wait 10}p{right}{wait 5}K{wait 60}{esc}";

TEST_F(Race, AloneOnACourseTheVoyageIsTheOneWithoutIt) {
  const auto alone = sail(busy, {"--sound-log", "a.log", "--record", "a.voyage"}, "a.jsonl");
  const auto raced = sail(busy, {"--course", "t.course", "--countdown", "60", "--sound-log", "b.log", "--record", "b.voyage"},
                          "b.jsonl");
  ASSERT_GT(events(alone, "pass").size(), 300u);
  EXPECT_EQ(without_race(raced), alone);
  EXPECT_EQ(file("b.log"), file("a.log"));
  // The race is in its own lines and the end line.
  const auto told = events(raced, "race");
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(field(told[0], "what"), "\"signal\"");
  EXPECT_EQ(field(told[0], "time"), "60");
  EXPECT_NE(field(raced.back(), "race"), "");
  EXPECT_EQ(field(alone.back(), "race"), "");
  // The voyage file names its course; without one it is as before.
  const std::string voyage = file("b.voyage");
  EXPECT_NE(voyage.find("\ncourse t.course\ncourse-hash "), std::string::npos) << voyage;
  EXPECT_NE(voyage.find("\ncountdown 60\n"), std::string::npos) << voyage;
  EXPECT_EQ(file("a.voyage").find("course"), std::string::npos);
}

// The signal after five minutes. The own yacht slow ahead (1 m/s): not
// home yet when its voyage ends. Ghost 2 full ahead (2.4 m/s) from the
// start, over the line at the signal; it goes back astern and starts late.
// Ghost 3 full ahead from pass 100: just behind the line at the signal,
// the first across it and home.
const char* const own_keys = "Kcd{wait 2000}{esc}";
const char* const early_keys = "Kcdm{wait 330}a{wait 420}dm{wait 1800}{esc}";
const char* const late_keys = "Kc{wait 100}dm{wait 1800}{esc}";

TEST_F(Race, ThreeYachtsGetTheirResultsExactly) {
  const std::vector<std::string> course{"--course", "t.course"};
  auto record = [&](const char* keys, const char* voyage) {
    std::vector<std::string> more = course;
    more.insert(more.end(), {"--record", voyage});
    return sail(keys, more, std::string(voyage) + ".jsonl");
  };
  const auto early = record(early_keys, "early.voyage");
  record(late_keys, "late.voyage");
  const auto told = events(early, "race");
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(field(told[1], "what"), "\"false start\"");
  EXPECT_EQ(field(told[2], "what"), "\"back\"");
  EXPECT_EQ(field(early.back(), "false_start"), "1");

  std::vector<std::string> more = course;
  more.insert(more.end(), {"--ghost", "early.voyage", "--ghost", "late.voyage", "--results", "results.csv"});
  const auto own = sail(own_keys, more, "own.jsonl");
  EXPECT_EQ(file("results.csv"),
            "place,yacht,name,finished,status,elapsed,mark1\n"
            "1,3,late,yes,finished,1169.4,739.9\n"
            "2,2,early,yes,finished,1642.0,1212.4\n"
            ",1,jij,no,racing,,\n");
  // And the own voyage is the one it sails alone.
  EXPECT_EQ(without_race(own), without_race(sail(own_keys, {}, "solo.jsonl")));
}

TEST_F(Race, AMarkPassedOnTheWrongSideIsNotRounded) {
  write("cut.course", cut_course);
  const auto trace = sail("Kcdm{wait 1600}{esc}", {"--course", "cut.course", "--countdown", "0"}, "t.jsonl");
  const auto told = events(trace, "race");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(field(told[1], "what"), "\"start\"");
  // Past the mark and over the finish line: neither counted.
  EXPECT_LT(std::stod(field(events(trace, "pass").back(), "xloc")), 155.4);
  EXPECT_EQ(field(trace.back(), "race"), "\"racing\"");
  EXPECT_EQ(field(trace.back(), "marks"), "0");
}

TEST_F(Race, TheViewShowsTheRaceAndAGhostAheadAndTheEndItsResults) {
  const std::vector<std::string> course{"--course", "t.course", "--countdown", "60"};
  std::vector<std::string> more = course;
  more.insert(more.end(), {"--record", "g.voyage"});
  sail("Kcdm{wait 700}{esc}", more, "g.jsonl");
  more = course;
  more.insert(more.end(), {"--ghost", "g.voyage", "--screenshot", "end.png"});
  // Slow ahead behind the ghost: after 300 passes it is some 0.4 km ahead.
  sail("Kcd{wait 30}{shot count.png}{wait 270}{shot ahead.png}{wait 3}{esc}", more, "t.jsonl");

  const auto count = read_page(dir + "/count.png");
  const auto ahead = read_page(dir + "/ahead.png");
  const auto end = read_page(dir + "/end.png");
  ASSERT_FALSE(count.empty());
  ASSERT_FALSE(ahead.empty());
  ASSERT_FALSE(end.empty());
  auto has = [](const std::vector<std::uint8_t>& p, int x0, int y0, int x1, int y1, int colour) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (p[static_cast<std::size_t>(y * 640 + x)] == colour) return true;
    return false;
  };
  // The countdown in the top line, framed as "Aan de grond!" is.
  EXPECT_TRUE(has(count, 150, 18, 490, 28, 14));
  // The ghost dead ahead: a white sail above the horizon in the middle
  // column, its yellow hull line below it; none elsewhere on the sea.
  EXPECT_TRUE(has(ahead, 318, 100, 324, 114, 15));
  EXPECT_TRUE(has(ahead, 316, 112, 324, 118, 14));
  EXPECT_FALSE(has(ahead, 16, 100, 300, 118, 15));
  // After Escape the results: their heading in yellow, a line for each
  // yacht, the own one in white, the ghost in its yellow.
  EXPECT_TRUE(has(end, 24, 14, 90, 21, 14));
  EXPECT_TRUE(has(end, 24, 40, 300, 57, 15));
  EXPECT_TRUE(has(end, 24, 40, 300, 57, 14));
}

TEST_F(Race, GhostsOfAnotherSceneryseedCourseOrVersionAreRefusedWithOneLine) {
  const std::vector<std::string> course{"--course", "t.course", "--countdown", "60"};
  std::vector<std::string> more = course;
  more.insert(more.end(), {"--record", "g.voyage"});
  sail("Kcd{wait 5}{esc}", more, "g.jsonl");
  sail("Kcd{wait 5}{esc}", {"--record", "solo.voyage"}, "s.jsonl");
  write("other.course", std::string(straight_course) + "time-limit 600\n");
  std::string voyage = file("g.voyage");
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string v = voyage;
    v.replace(v.find(from), from.size(), to);
    return v;
  };
  const std::size_t version = voyage.find("\nversion ") + 1;
  write("old.voyage", edited(voyage.substr(version, voyage.find('\n', version) - version), "version 0.9.0"));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--ghost", "g.voyage", "--seed", "12"}, "sailed with seed 11, this race 12"},
      {{"--ghost", "g.voyage", "--countdown", "30"}, "started after a countdown of 60 s, this race 30 s"},
      {{"--ghost", "g.voyage", "--grounding"}, "sailed without --grounding, this race with it"},
      {{"--ghost", "g.voyage", "--course", "other.course"}, "raced on another course (t.course)"},
      {{"--ghost", "solo.voyage"}, "sailed no course"},
      {{"--ghost", "old.voyage"}, "recorded by vesko 0.9.0"},
      {{"--ghost", "g.voyage", "EILAND"}, "a course made for another scenery than EILAND"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--no-title", "--keys", "{esc}"};
    bool has_course = false;
    for (const std::string& a : c.args) has_course = has_course || a == "--course";
    if (!has_course) args.insert(args.end(), {"--course", "t.course"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = vesko(args);
    EXPECT_EQ(r.status, 1) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  }
  // An EILAND voyage is of another scenery.
  sail("{esc}", {"--record", "eiland.voyage", "EILAND", "7", "17"}, "e.jsonl");
  Result r = vesko({"--headless", "--no-title", "--course", "t.course", "--ghost", "eiland.voyage", "--keys", "{esc}"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("sailed in another scenery (EILAND)"), std::string::npos) << r.err;
}

TEST_F(Race, ABadCourseFileIsOneLineNamingItsLineAndField) {
  write("bad.course", "scenery NED\nstart 158.2 213.6 158.2 215.2\nmark 156.5 214.2 left\nfinish 1 2 3 4\n");
  Result r = vesko({"--headless", "--no-title", "--course", "bad.course", "--keys", "{esc}"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vesko: bad.course:3: mark: the side it is left to is port or starboard\n");
  Result none = vesko({"--headless", "--no-title", "--course", "none.course", "--keys", "{esc}"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(lines_of(none.err).size(), 1u);
  for (const char* lone : {"--countdown", "--ghost", "--results"}) {
    Result l = vesko({"--headless", lone, "5"});
    EXPECT_EQ(l.status, 2) << lone;
    EXPECT_EQ(l.err, std::string("vesko: option ") + lone + " needs --course\n");
  }
}

TEST_F(Race, AReplayRacesItsCourseAgain) {
  const auto first = sail("Kcdm{wait 400}{esc}", {"--course", "t.course", "--countdown", "60", "--record", "v.voyage"}, "a.jsonl");
  Result rep = vesko({"--headless", "--replay", "v.voyage", "--trace", "b.jsonl"});
  ASSERT_EQ(rep.status, 0) << rep.err;
  EXPECT_EQ(lines_of(file("b.jsonl")), first);
  Result clash = vesko({"--headless", "--replay", "v.voyage", "--course", "t.course"});
  EXPECT_EQ(clash.status, 2);
  // The course file changed since: refused.
  write("t.course", std::string(straight_course) + "# changed\n");
  Result changed = vesko({"--headless", "--replay", "v.voyage"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find("raced on another course"), std::string::npos) << changed.err;
}

}  // namespace
}  // namespace vesko::e2e

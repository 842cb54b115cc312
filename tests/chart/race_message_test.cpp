/*
 * Checks the race's text formats without a broker: the strict JSON reader, the race URL, the yacht
 * report and the race announcement, then what is built from reports, namely the fleet and the
 * standings. Most checks start from a valid message, change one piece of its text and expect one
 * particular RaceDrop, so a wrong reason fails as surely as a wrong acceptance. The report tests
 * share sample(), and with() edits its written form by exact text, so a new value there or a new
 * number format in the writer means new search strings in the cases too. A refused input must
 * leave the caller's output as it was.
 */
#include "chart/race_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "chart/json_object.h"
#include "chart/race_fleet.h"
#include "chart/race_url.h"

namespace vesko {
namespace {

// The reader takes one object whose values are strings, numbers, booleans or lists of numbers.
// Blanks around tokens and after the closing brace are fine; anything else after it is not.
TEST(JsonObject, ReadsOnlyTheOneFlatFormStrictly) {
  JsonObject o;
  std::string problem;
  ASSERT_TRUE(read_json_object(" {\"a\": \"x\\\"y\\\\\\/\\n\\u0041\", \"b\":-1.5e2,\"c\":true, \"d\":[0, 2.5 ,-3],"
                               "\"e\":[], \"f\":false}\r\n",
                               o, problem))
      << problem;
  EXPECT_EQ(o["a"].string, "x\"y\\/\nA");
  EXPECT_EQ(o["b"].value, -150);
  EXPECT_TRUE(o["c"].flag);
  EXPECT_EQ(o["d"].list, (std::vector<double>{0, 2.5, -3}));
  EXPECT_TRUE(o["e"].list.empty());
  EXPECT_EQ(o["f"].kind, JsonValue::boolean);
  EXPECT_FALSE(o["f"].flag);

  const char* refused[] = {
      "",  "[1]", "{", "{}x", "{\"a\":1,}", "{\"a\":1 \"b\":2}", "{\"a\":1,\"a\":2}", "{a:1}",
      "{\"a\":01}", "{\"a\":1.}", "{\"a\":.5}", "{\"a\":1e}", "{\"a\":+1}", "{\"a\":1e999}", "{\"a\":NaN}",
      "{\"a\":null}", "{\"a\":{}}", "{\"a\":[\"x\"]}", "{\"a\":[1,]}", "{\"a\":[[1]]}", "{\"a\":\"\\x\"}",
      "{\"a\":\"\\u00e9\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"tab\there\"}", "{\"a\":\"\xc3\xa9\"}",
      "{\"a\":\"open}", "{\"a\":tru}", "{\"a\":0x10}",
  };
  for (const char* text : refused) {
    JsonObject kept;
    // One entry put in beforehand: a reader that cleared or filled its output before it found the
    // error would change the size from 1.
    kept["k"] = {};
    EXPECT_FALSE(read_json_object(text, kept, problem)) << text;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_EQ(kept.size(), 1u) << "a refused object leaves the output alone: " << text;
  }
  // The last argument caps the length of a list: three numbers against a cap of 2. Reports lean on
  // such a cap for their marks.
  EXPECT_FALSE(read_json_object("{\"a\":[1,2,3]}", o, problem, 2)) << "a list longer than allowed";

  // What the writers make reads back exactly.
  for (double v : {0.1, -1e-300, 158.70000000000002, 1e21, 65535.0, -0.0})
    ASSERT_TRUE(read_json_object("{\"v\":" + json_number(v) + ",\"s\":" + json_quoted("a\"\\\n\x01z") + "}", o,
                                 problem))
        << v;
  // o holds the object of the loop's last round. The quote, the backslash, the line feed and the
  // control character come back as they went in.
  EXPECT_EQ(o["s"].string, "a\"\\\n\x01z");
}

TEST(RaceUrl, TakesTheFourSchemesStrictly) {
  struct Good {
    const char* url;
    RaceUrl::Scheme scheme;
    const char *host, *path, *race;
    int port;
  } good[] = {
      {"mqtt://broker.example.org/R1", RaceUrl::mqtt, "broker.example.org", "/", "R1", 1883},
      {"mqtt://127.0.0.1:18830/zomer-race_2", RaceUrl::mqtt, "127.0.0.1", "/", "zomer-race_2", 18830},
      {"mqtts://[::1]:8884/R", RaceUrl::mqtts, "::1", "/", "R", 8884},
      {"mqtts://host/R", RaceUrl::mqtts, "host", "/", "R", 8883},
      {"ws://host/R", RaceUrl::ws, "host", "/", "R", 80},
      {"wss://host:8084/mqtt/R", RaceUrl::wss, "host", "/mqtt", "R", 8084},
  };
  // Without a port the scheme decides: 1883 for mqtt, 8883 for mqtts, 80 for ws. An IPv6 host
  // loses its brackets here, so [::1] is kept as ::1.
  for (const Good& g : good) {
    RaceUrl u;
    std::string problem;
    ASSERT_TRUE(parse_race_url(g.url, u, problem)) << g.url << ": " << problem;
    EXPECT_EQ(u.scheme, g.scheme) << g.url;
    EXPECT_EQ(u.host, g.host) << g.url;
    EXPECT_EQ(u.port, g.port) << g.url;
    EXPECT_EQ(u.path, g.path) << g.url;
    EXPECT_EQ(u.race, g.race) << g.url;
  }
  // Edges worth knowing: ports 0 and 65536 are just outside the range, the long race name has 33
  // characters, a scheme in capitals is not recognised, and an IPv6 address without brackets is
  // refused because its colons could be taken for the port's.
  const char* bad[] = {
      "R1", "http://host/R1", "mqtt://host", "mqtt://host/", "mqtt:///R1", "mqtt://host:/R1", "mqtt://host:0/R1",
      "mqtt://host:65536/R1", "mqtt://host:1x/R1", "mqtt://user:pw@host/R1", "mqtt://host/R1?x=1", "mqtt://host/R1#a",
      "mqtt://host/a/R1", "mqtt://ho st/R1", "mqtt://host/R+1", "mqtt://host/R#", "mqtt://host/R/",
      "mqtt://host/123456789012345678901234567890123", "mqtt://[::1/R1", "mqtt://::1/R1", "mqtt://[::1]x/R1",
      "ws://host/../R1", "ws://host//R1", "mqtt://-host/R1", "MQTT://host/R1", "mqtt://host/R\xc3\xa9",
  };
  for (const char* url : bad) {
    RaceUrl u;
    std::string problem;
    EXPECT_FALSE(parse_race_url(url, u, problem)) << url;
    // The message must hold a closing quote, a colon and a blank, and stay on one line.
    EXPECT_NE(problem.find("': "), std::string::npos) << url << " -> " << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
  RaceUrl u;
  std::string problem;
  ASSERT_TRUE(parse_race_url("mqtts://[fe80::1]/R", u, problem));
  // The text for people puts the brackets back and spells out the default port, but leaves out the
  // race.
  EXPECT_EQ(broker_text(u), "mqtts://[fe80::1]:8883");
}

// A finished yacht whose times fit together: marks at 300.5 and 912.25, finish at 1500.125. The
// values are awkward on purpose: quotes in the name need escaping, x needs all 17 digits to read
// back exactly, and the heading lies just below the 360 that is refused.
YachtReport sample() {
  YachtReport r;
  r.race = "R1";
  r.id = "a3f9";
  r.name = "Zeemeeuw \"2\"";
  r.pass = 1234;
  r.x = 158.70000000000002;
  r.y = 214.51;
  r.heading = 359.9999;
  r.speed = -0.25;
  r.cog = 12.5;
  r.sog = 3.1;
  r.heel = -12;
  r.jib = 1;
  r.main = 0.8;
  r.jib_angle = -25;
  r.main_angle = 30;
  r.stage = RaceStage::finished;
  r.false_start = true;
  r.marks = {300.5, 912.25};
  r.finish = 1500.125;
  return r;
}

TEST(RaceReport, ReadsBackExactlyWhatWasWritten) {
  const YachtReport r = sample();
  const std::string m = report_message(r);
  EXPECT_LE(m.size(), 400u) << m;
  YachtReport got;
  std::string why;
  ASSERT_EQ(read_report(m, "R1", got, &why), RaceDrop::none) << why << "\n" << m;
  // Writing the read report again and comparing the texts covers each written field at once,
  // including those not compared one by one below.
  EXPECT_EQ(report_message(got), m);
  EXPECT_EQ(got.x, r.x);
  EXPECT_EQ(got.name, r.name);
  EXPECT_EQ(got.marks, r.marks);
  EXPECT_EQ(got.stage, RaceStage::finished);
  // Not finished: no finish field at all.
  YachtReport racing = r;
  racing.stage = RaceStage::racing;
  // A negative finish means there is none. It has to go together with the stage, since a racing
  // yacht with a finish is refused.
  racing.finish = -1;
  const std::string m2 = report_message(racing);
  EXPECT_EQ(m2.find("finish\""), std::string::npos);
  ASSERT_EQ(read_report(m2, "R1", got, &why), RaceDrop::none) << why;
  // got still held 1500.125 from the first read, so this shows that a missing field resets the old
  // value instead of leaving it.
  EXPECT_LT(got.finish, 0);
}

// A message with one field's text replaced.
std::string with(const std::string& from, const std::string& to) {
  std::string m = report_message(sample());
  const std::size_t at = m.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // A failed EXPECT doesn't stop the test, and replace() at npos would throw, so a text that isn't
  // found gives the message back unchanged. Only the first occurrence is replaced.
  return at == std::string::npos ? m : m.replace(at, from.size(), to);
}

// The reasons divide like this: broken JSON and missing, unknown, repeated or wrongly typed fields
// are malformed; a field of the right type with a value that can't be is out_of_range. A race name
// is checked for its form before it is compared, so "R/1" is out_of_range and "R2" other_race.
// Size counts even if the excess is only blanks, which the JSON reader would accept.
TEST(RaceReport, RefusesEveryKindOfBadMessageWithItsReason) {
  const std::string good = report_message(sample());
  struct Case {
    std::string message;
    RaceDrop want;
  } cases[] = {
      {good + std::string(max_report_bytes, ' '), RaceDrop::too_large},
      {"", RaceDrop::malformed},
      {good.substr(0, good.size() - 1), RaceDrop::malformed},
      {"{\"v\":1}", RaceDrop::malformed},
      {with("\"v\":1", "\"v\":2"), RaceDrop::version},
      {with("\"v\":1", "\"v\":\"1\""), RaceDrop::malformed},
      {with("\"race\":\"R1\"", "\"race\":\"R2\""), RaceDrop::other_race},
      {with("\"race\":\"R1\"", "\"race\":\"R/1\""), RaceDrop::out_of_range},
      {with("\"id\":\"a3f9\"", "\"id\":\"a/+\""), RaceDrop::out_of_range},
      {with("\"name\":\"Zeemeeuw \\\"2\\\"\"", "\"name\":\"\""), RaceDrop::out_of_range},
      {with("\"name\":\"Zeemeeuw \\\"2\\\"\"", "\"name\":\"twenty-one characters\""), RaceDrop::out_of_range},
      {with("\"name\":\"Zeemeeuw \\\"2\\\"\"", "\"name\":\"a\\u0007b\""), RaceDrop::out_of_range},
      {with("\"pass\":1234", "\"pass\":12.5"), RaceDrop::out_of_range},
      {with("\"pass\":1234", "\"pass\":-1"), RaceDrop::out_of_range},
      {with("\"pass\":1234", "\"pass\":1e12"), RaceDrop::out_of_range},
      {with("\"x\":158.70000000000002", "\"x\":1e6"), RaceDrop::out_of_range},
      {with("\"y\":214.51", "\"y\":-100001"), RaceDrop::out_of_range},
      {with("\"heading\":359.9999", "\"heading\":360"), RaceDrop::out_of_range},
      {with("\"speed\":-0.25", "\"speed\":51"), RaceDrop::out_of_range},
      {with("\"sog\":3.1", "\"sog\":-0.1"), RaceDrop::out_of_range},
      {with("\"heel\":-12", "\"heel\":-91"), RaceDrop::out_of_range},
      {with("\"jib\":1", "\"jib\":1.01"), RaceDrop::out_of_range},
      {with("\"main_angle\":30", "\"main_angle\":181"), RaceDrop::out_of_range},
      {with("\"lw\":10", "\"lw\":0"), RaceDrop::out_of_range},
      {with("\"stage\":\"finished\"", "\"stage\":\"sinking\""), RaceDrop::out_of_range},
      {with("\"stage\":\"finished\"", "\"stage\":\"racing\""), RaceDrop::out_of_range},  // racing with a finish
      {with("\"false_start\":true", "\"false_start\":1"), RaceDrop::malformed},
      {with("[300.5,912.25]", "[912.25,300.5]"), RaceDrop::out_of_range},
      {with("[300.5,912.25]", "[-1]"), RaceDrop::out_of_range},
      {with("[300.5,912.25]", "[ 1 ,1\t]"), RaceDrop::none},  // equal times, blanks
      {with("\"finish\":1500.125", "\"finish\":900"), RaceDrop::out_of_range},  // before the last mark
      {with("\"finish\":1500.125", "\"finish\":1500.125,\"extra\":1"), RaceDrop::malformed},
      {with("\"finish\":1500.125", "\"finish\":1500.125,\"finish\":1"), RaceDrop::malformed},
      {with("\"boom\":5", "\"boom\":5,\"x\":1"), RaceDrop::malformed},
  };
  // Builds [0,1,...,50]: 51 times in rising order and all before the finish, so nothing but their
  // number is wrong. The list cap catches it in the JSON reader, hence malformed and not
  // out_of_range.
  std::string fifty_one = "[";
  for (int i = 0; i < 51; ++i) fifty_one += (i ? "," : "") + std::to_string(i);
  fifty_one += "]";
  const Case more[] = {{with("[300.5,912.25]", fifty_one), RaceDrop::malformed}};
  auto check = [](const Case& c) {
    YachtReport out = sample();
    // A name no message here carries, so a refused message that got as far as writing the name
    // would show.
    out.name = "kept";
    std::string why;
    EXPECT_EQ(read_report(c.message, "R1", out, &why), c.want) << c.message << " -> " << why;
    if (c.want != RaceDrop::none) {
      EXPECT_EQ(out.name, "kept") << "a refused message leaves the report alone";
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(why.find('\n'), std::string::npos);
    }
  };
  for (const Case& c : cases) check(c);
  for (const Case& c : more) check(c);
}

// The course is free text of several lines and must survive quotes, backslashes, tabs and both
// kinds of line end. The hash travels as 16 lowercase hex digits; capitals or 15 digits are
// refused.
TEST(RaceAnnouncement, ReadsBackAndRefusesWhatCannotBeAnnounced) {
  RaceAnnouncement a;
  a.race = "R1";
  a.version = "1.0.0";
  a.scenery = "NED";
  a.scenery_hash = 0x8391355004dabb63ULL;
  a.seed = 65535;
  a.start = 1717243200;
  a.countdown = 120;
  a.course = "course Rondje\n# \"quoted\" \\ and a tab\there\r\nmark beacon 5 port\n";
  const std::string m = announcement_message(a);
  RaceAnnouncement got;
  std::string why;
  ASSERT_EQ(read_announcement(m, "R1", got, &why), RaceDrop::none) << why << "\n" << m;
  EXPECT_EQ(announcement_message(got), m);
  EXPECT_EQ(got.course, a.course);
  EXPECT_EQ(got.scenery_hash, a.scenery_hash);
  // The start is held as seconds since 1970 and written as UTC: 1717243200 is noon on 1 June 2024.
  EXPECT_NE(m.find("\"start\":\"2024-06-01T12:00:00Z\""), std::string::npos) << m;

  // Does for the announcement what with() does for the report, guard included.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string e = m;
    const std::size_t at = e.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? e : e.replace(at, from.size(), to);
  };
  // Two limits are at work. Lengthening the course by max_course_text_bytes breaks the course's
  // own limit and is out_of_range; blanks after the object break the message's limit and are
  // too_large. A date must exist too: 31 June is refused.
  const struct {
    std::string message;
    RaceDrop want;
  } bad[] = {
      {edited("\"race\":\"R1\"", "\"race\":\"R2\""), RaceDrop::other_race},
      {edited("\"scenery\":\"NED\"", "\"scenery\":\"../etc/NED\""), RaceDrop::out_of_range},
      {edited("\"scenery\":\"NED\"", "\"scenery\":\".hidden\""), RaceDrop::out_of_range},
      {edited("8391355004dabb63", "8391355004DABB63"), RaceDrop::out_of_range},
      {edited("8391355004dabb63", "8391355004dabb6"), RaceDrop::out_of_range},
      {edited("\"seed\":65535", "\"seed\":65536"), RaceDrop::out_of_range},
      {edited("2024-06-01T12:00:00Z", "2024-06-31T12:00:00Z"), RaceDrop::out_of_range},
      {edited("\"countdown\":120", "\"countdown\":86401"), RaceDrop::out_of_range},
      {edited("\"version\":\"1.0.0\"", "\"version\":\"1 0\""), RaceDrop::out_of_range},
      {edited("course Rondje", "course \\u0000"), RaceDrop::out_of_range},
      {edited("\"course\":\"", "\"course\":\"" + std::string(max_course_text_bytes, 'x')), RaceDrop::out_of_range},
      {m + std::string(max_announcement_bytes, ' '), RaceDrop::too_large},
  };
  for (const auto& c : bad) {
    RaceAnnouncement out;
    // Some cases are padded to great length, so a failure shows just the first 200 characters.
    EXPECT_EQ(read_announcement(c.message, "R1", out, &why), c.want) << c.message.substr(0, 200) << " -> " << why;
  }
}

// The offset comes from the id alone, so yachts spread their reports without agreeing on anything.
// There are 900 whole milliseconds below 0.9 s; 200 ids falling on them at random would hit about
// 179 different ones, which leaves room above the 150 asked for.
TEST(RaceReport, EachYachtHasItsOwnStableMomentInTheSecond) {
  std::set<long> moments;
  for (int i = 0; i < 200; ++i) {
    const double t = report_offset("yacht-" + std::to_string(i));
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 0.9);
    EXPECT_EQ(t, std::round(t * 1000) / 1000) << "whole milliseconds";
    // Kept as whole milliseconds, so that counting different moments doesn't hang on comparing
    // doubles.
    moments.insert(std::lround(t * 1000));
  }
  EXPECT_EQ(report_offset("a3f9"), report_offset("a3f9"));
  // Spread, not bunched: 200 yachts fall on well over a hundred moments.
  EXPECT_GT(moments.size(), 150u);
}

// take() answers true only if the report became the yacht's latest. Results and ordinary reports
// share one entry per yacht, and the pass number decides which is newer, not the order of arrival.
TEST(RaceFleet, KeepsEachYachtsLatestReportAndCountsWhatItRefuses) {
  RaceFleet fleet("R1", "own");
  auto report = [](const std::string& id, long pass) {
    YachtReport r = sample();
    r.id = id;
    r.pass = pass;
    // sample() is finished; without these two changes together the report would be refused as
    // racing with a finish.
    r.stage = RaceStage::racing;
    r.finish = -1;
    return report_message(r);
  };
  EXPECT_TRUE(fleet.take("vesko/R1/yacht/b", report("b", 10)));
  EXPECT_TRUE(fleet.take("vesko/R1/result/b", report("b", 12)));
  EXPECT_FALSE(fleet.take("vesko/R1/yacht/b", report("b", 11))) << "an older report after a newer one";
  EXPECT_FALSE(fleet.take("vesko/R1/yacht/own", report("own", 11))) << "the own yacht, back from the broker";
  EXPECT_FALSE(fleet.take("vesko/R1/yacht/c", report("b", 20))) << "a topic that names another yacht";
  EXPECT_FALSE(fleet.take("vesko/R2/yacht/b", report("b", 20)));
  EXPECT_FALSE(fleet.take("vesko/R1/yacht/b/x", report("b", 20)));
  EXPECT_FALSE(fleet.take("vesko/R1/yacht/b", "{\"v\":1,"));
  // This message's id is a3f9, not b, yet it counts as a version drop: the version is judged
  // before the topic is compared with the id.
  EXPECT_FALSE(fleet.take("vesko/R1/yacht/b", with("\"v\":1", "\"v\":7")));
  ASSERT_EQ(fleet.yachts().size(), 1u);
  EXPECT_EQ(fleet.yachts().at("b").pass, 12);
  // The three are the topic of yacht c, the topic of race R2 and the topic with a level too many.
  // The older report and the own yacht's echo are turned away without being counted, so the total
  // is 3 + 1 + 1 = 5.
  EXPECT_EQ(fleet.drops().of(RaceDrop::other_race), 3u);
  EXPECT_EQ(fleet.drops().of(RaceDrop::malformed), 1u);
  EXPECT_EQ(fleet.drops().of(RaceDrop::version), 1u);
  EXPECT_EQ(fleet.drops().total(), 5u);

  // A flood of made-up yachts stops at the fleet's size.
  for (std::size_t i = 0; i < max_fleet + 10; ++i) {
    const std::string id = "y" + std::to_string(i);
    fleet.take("vesko/R1/yacht/" + id, report(id, 1));
  }
  EXPECT_EQ(fleet.yachts().size(), max_fleet);
  // Yacht b already has a place, so max_fleet - 1 of the made-up yachts fit and 10 + 1 = 11 are
  // left over.
  EXPECT_EQ(fleet.overflow(), 11u);
}

TEST(RaceResults, StandingsTableAndCsvOfAFleet) {
  std::map<std::string, YachtReport> fleet;
  // The reports go straight into the map without being written or read, so the reader's checks
  // don't apply to them.
  auto add = [&](const std::string& id, const std::string& name, RaceStage stage, std::vector<double> marks,
                 double finish = -1) {
    YachtReport r = sample();
    r.id = id;
    r.name = name;
    r.stage = stage;
    r.marks = std::move(marks);
    r.finish = finish;
    fleet[id] = r;
  };
  add("slow", "Trage Tjalk", RaceStage::finished, {400, 1000}, 3725.25);
  add("fast", "Snelle, Jacht", RaceStage::finished, {300.04, 900}, 1500.05);
  add("left", "Weg", RaceStage::stopped, {200, 800});
  add("mid", "Midden", RaceStage::racing, {310, 990});
  add("ahead", "Voorop", RaceStage::racing, {310, 950});
  add("one", "Een", RaceStage::racing, {100});
  add("late", "Laat", RaceStage::over_early, {});
  add("timed", "Te laat", RaceStage::out_of_time, {500});
  const auto standings = race_standings(fleet);
  std::string order;
  for (const YachtReport* r : standings) order += r->id + " ";
  // Finished yachts come first, by finish time. Racing ones follow by marks passed and then by the
  // time at the last: ahead (950) before mid (990), both before one with a single mark. The stage
  // outweighs the marks, so left is last despite its two.
  EXPECT_EQ(order, "fast slow ahead mid one late timed left ");
  // Only finished yachts get a place, a mark not reached leaves an empty cell, and a name with a
  // comma is quoted. Times have one decimal with halves rounded up: 3725.25 becomes 3725.3.
  EXPECT_EQ(results_csv(standings, 2),
            "place,yacht,name,finished,status,elapsed,mark1,mark2\n"
            "1,fast,\"Snelle, Jacht\",yes,finished,1500.1,300.0,900.0\n"
            "2,slow,Trage Tjalk,yes,finished,3725.3,400.0,1000.0\n"
            ",ahead,Voorop,no,racing,,310.0,950.0\n"
            ",mid,Midden,no,racing,,310.0,990.0\n"
            ",one,Een,no,racing,,100.0,\n"
            ",late,Laat,no,not started,,,\n"
            ",timed,Te laat,no,out of time,,500.0,\n"
            ",left,Weg,no,stopped,,200.0,800.0\n");
  const std::string table = results_table(standings, 2);
  // The table shows the same times as clock readings, with hours only when needed: 1500.05 s is
  // 25:00.1, and 3725.25 s is 1:02:05.3. The line feeds at both ends of the search text pin the
  // whole row, including its spacing.
  EXPECT_NE(table.find("\n1      fast                      Snelle, Jacht         finished     25:00.1    5:00.0     15:00.0\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("\n2      slow                      Trage Tjalk           finished     1:02:05.3  6:40.0     16:40.0\n"),
            std::string::npos)
      << table;
}

}  // namespace
}  // namespace vesko

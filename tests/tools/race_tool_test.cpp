// vesko-race against a real broker (mosquitto on loopback), with
// mosquitto's own clients reading what it announces and leaving the results
// it reads.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../e2e/mosquitto_broker.h"
#include "../e2e/run_vesko.h"
#include "chart/race_message.h"
#include "chart/voyage.h"

namespace vesko {
namespace {

using e2e::Broker;
using e2e::Child;
using e2e::Result;

// Runs the vesko-race executable as its own process in a test's work directory and hands back its
// exit status, stdout and stderr. Course files and the CSV are named relative to that directory,
// so each test puts its inputs there first. What one run leaves for the next lives in the broker
// as retained messages: create puts the announcement there, retained() reads it back,
// leave_result() plays the yachts, and results collects what they left. The steps within a test
// therefore depend on their order.
Result race_tool(const std::string& dir, const std::vector<std::string>& args) {
  return e2e::run_program(VESKO_RACE_EXE, dir, args);
}

// The announcement has to carry this text byte for byte, the comment line included, as the first
// test compares the whole string.
const char* course_text =
    "# Round the Haaks and back\n"
    "course Rondje\n"
    "scenery NED\n"
    "start 158.2 213.6 158.2 215.2\n"
    "mark beacon 5 starboard\n"
    "finish 158.2 215.2 158.2 213.6\n";

// What mosquitto_sub finds retained on topic.
std::string retained(const Broker& broker, const std::string& dir, const std::string& topic) {
  // -C 1 ends the client after one message, and -W 5 ends it after five seconds when nothing is
  // retained, so a missing message fails the caller's check instead of hanging the test.
  Child sub({"mosquitto_sub", "-p", std::to_string(broker.port()), "-t", topic, "-C", "1", "-W", "5"},
            dir + "/sub.log");
  // The log is complete only once the client has exited. Its status is not checked here; a caller
  // sees a failure in the text returned.
  sub.wait();
  std::string got = e2e::slurp(dir + "/sub.log");
  // mosquitto_sub ends the payload with a newline of its own. Just that one is taken off, so that
  // the rest can be compared with the payload exactly.
  if (!got.empty() && got.back() == '\n') got.pop_back();
  return got;
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, and the
// calling test runs on.
void leave_result(const Broker& broker, const std::string& dir, const std::string& topic, const std::string& payload) {
  // With -r the broker keeps the payload after the publisher has gone, which is how a later run of
  // the tool still finds it.
  Child pub({"mosquitto_pub", "-p", std::to_string(broker.port()), "-r", "-t", topic, "-m", payload}, dir + "/pub.log");
  ASSERT_EQ(pub.wait(), 0) << e2e::slurp(dir + "/pub.log");
}

TEST(VeskoRace, CreateAnnouncesTheRaceAsMosquittosOwnClientReadsIt) {
  const std::string dir = e2e::work_dir("race-create");
  Broker broker(dir);
  ASSERT_TRUE(broker.start());
  std::ofstream(dir + "/rondje.course") << course_text;
  const std::string url = broker.url("zomer_1");
  // The start is one argument in the --start=VALUE form, at index 6, so that a single assignment
  // further down changes it.
  const std::vector<std::string> create = {"create", url, "--scenery", "NED", "--course", "rondje.course",
                                           "--start=2024-06-01T12:00:00Z", "--seed", "7", "--countdown", "120"};
  Result r = race_tool(dir, create);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "race zomer_1 announced on mqtt://127.0.0.1:" + std::to_string(broker.port()) +
                       ": NED, seed 7, start signal 2024-06-01T12:00:00Z after a countdown of 120 s\n");

  const std::string held = retained(broker, dir, "vesko/zomer_1/announce");
  RaceAnnouncement a;
  std::string why;
  ASSERT_EQ(read_announcement(held, "zomer_1", a, &why), RaceDrop::none) << why << ": " << held;
  std::uint64_t hash = 0;
  // The expected hash is computed from the scenery in the source tree, so the tool must have
  // hashed a file with the same bytes.
  ASSERT_TRUE(hash_file(std::string(VESKO_SOURCE_DIR) + "/sceneries/NED", hash, why)) << why;
  EXPECT_EQ(a.scenery, "NED");
  EXPECT_EQ(a.scenery_hash, hash);
  EXPECT_EQ(a.seed, 7u);
  // 2024-06-01T12:00:00Z in seconds since the Unix epoch.
  EXPECT_EQ(a.start, 1717243200);
  EXPECT_EQ(a.countdown, 120);
  EXPECT_EQ(a.course, course_text);
  EXPECT_FALSE(a.version.empty());

  // The same again changes nothing; another start is refused unless asked for.
  r = race_tool(dir, create);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("already announced so"), std::string::npos) << r.out;
  std::vector<std::string> later = create;
  later[6] = "--start=2024-06-01T13:00:00Z";
  r = race_tool(dir, later);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vesko-race: race zomer_1 is already announced on mqtt://127.0.0.1:" + std::to_string(broker.port()) +
                       " with start 2024-06-01T12:00:00Z in NED; --replace announces it anew\n");
  // The refused run must leave the retained message exactly as it was, not merely one with the
  // same start.
  EXPECT_EQ(retained(broker, dir, "vesko/zomer_1/announce"), held);
  later.push_back("--replace");
  r = race_tool(dir, later);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(read_announcement(retained(broker, dir, "vesko/zomer_1/announce"), "zomer_1", a), RaceDrop::none);
  EXPECT_EQ(a.start, 1717243200 + 3600);
}

TEST(VeskoRace, ResultsPrintTheFleetsStandingsAndWriteThemAsCsv) {
  const std::string dir = e2e::work_dir("race-results");
  Broker broker(dir);
  ASSERT_TRUE(broker.start());
  std::ofstream(dir + "/rondje.course") << course_text;
  const std::string url = broker.url("R1");
  // This has to run before create, while the broker holds no announcement for R1.
  Result r = race_tool(dir, {"results", url, "--wait", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vesko-race: no race R1 is announced on mqtt://127.0.0.1:" + std::to_string(broker.port()) + "\n");
  r = race_tool(dir, {"create", url, "--scenery", "NED", "--course", "rondje.course", "--start", "2024-06-01T12:00:00Z",
                      "--seed", "3"});
  ASSERT_EQ(r.status, 0) << r.err;

  // Builds a well-formed report for race R1. Times are in seconds, and a finish of -1 goes with a
  // yacht that has not finished, whose elapsed column stays blank.
  auto result = [](const std::string& id, const std::string& name, RaceStage stage, std::vector<double> marks,
                   double finish) {
    YachtReport y;
    y.race = "R1";
    y.id = id;
    y.name = name;
    y.pass = 2000;
    y.stage = stage;
    y.marks = std::move(marks);
    y.finish = finish;
    return report_message(y);
  };
  leave_result(broker, dir, "vesko/R1/result/kim", result("kim", "Zeemeeuw", RaceStage::finished, {612.5}, 1834.25));
  leave_result(broker, dir, "vesko/R1/result/ann", result("ann", "Albatros", RaceStage::finished, {590}, 1802.04));
  leave_result(broker, dir, "vesko/R1/result/bob", result("bob", "Stormvogel", RaceStage::racing, {700}, -1));
  leave_result(broker, dir, "vesko/R1/result/eve", result("eve", "Gone", RaceStage::stopped, {}, -1));
  // Readable JSON with the right race and id but none of the other fields: counted as malformed.
  leave_result(broker, dir, "vesko/R1/result/mal", "{\"v\":1,\"race\":\"R1\",\"id\":\"mal\"}");
  // Well formed and for R1, but the id inside is kim while the topic says imp. It is counted under
  // another race; were it taken, its finish of 2 s would win.
  leave_result(broker, dir, "vesko/R1/result/imp", result("kim", "Impostor", RaceStage::finished, {1}, 2));

  r = race_tool(dir, {"results", url, "--csv", "results.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Finishers are placed by time, not by the order their results were left, and the others follow
  // without a place. 1834.25 s is 30 min 34.25 s and shows as 30:34.3, the half rounded up, where
  // a plain %.1f would round to the even 34.2.
  EXPECT_EQ(r.out,
            "race R1 on mqtt://127.0.0.1:" + std::to_string(broker.port()) +
                ": NED, seed 3, start signal 2024-06-01T12:00:00Z, 4 yachts\n"
                "place  yacht                     name                  status       elapsed    mark 1\n"
                "1      ann                       Albatros              finished     30:02.0    9:50.0\n"
                "2      kim                       Zeemeeuw              finished     30:34.3    10:12.5\n"
                "       bob                       Stormvogel            racing                  11:40.0\n"
                "       eve                       Gone                  stopped\n");
  EXPECT_EQ(r.err, "vesko-race: results not taken: 1 malformed, 1 another race\n");
  // The CSV gives plain seconds rather than minutes, and keeps an empty cell for each missing
  // value, so every row has seven columns.
  EXPECT_EQ(e2e::slurp(dir + "/results.csv"),
            "place,yacht,name,finished,status,elapsed,mark1\n"
            "1,ann,Albatros,yes,finished,1802.0,590.0\n"
            "2,kim,Zeemeeuw,yes,finished,1834.3,612.5\n"
            ",bob,Stormvogel,no,racing,,700.0\n"
            ",eve,Gone,no,stopped,,\n");

  // The race announced anew, for another day: it begins with no results
  // (every one left, the bad ones too, taken back from the broker).
  r = race_tool(dir, {"create", url, "--scenery", "NED", "--course", "rondje.course", "--start", "2024-06-08T12:00:00Z",
                      "--seed", "3", "--replace"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Six are the four yachts listed plus the malformed one and the impostor.
  EXPECT_NE(r.out.find("\nthe 6 results of the race announced before are cleared\n"), std::string::npos) << r.out;
  r = race_tool(dir, {"results", url});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("start signal 2024-06-08T12:00:00Z, 0 yachts\n"), std::string::npos) << r.out;
  // An empty stderr shows that the two bad results are gone as well, since they would be reported
  // again.
  EXPECT_EQ(r.err, "");
}

TEST(VeskoRace, BadCommandLinesAndUnusableInputsAreOneLineEach) {
  const std::string dir = e2e::work_dir("race-faults");
  std::ofstream(dir + "/rondje.course") << course_text;
  std::ofstream(dir + "/binary.course") << std::string("course \x01\x02", 9);
  // Nothing listens on this port, so a run that gets as far as connecting is refused at once.
  const int nobody = e2e::free_port(SOCK_STREAM);
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(nobody) + "/R1";
  const std::vector<std::string> ok = {"create", url, "--scenery", "NED", "--course", "rondje.course", "--start",
                                       "2024-06-01T12:00:00Z"};
  // Changes one argument in a copy of ok; the values sit at the odd indices 1, 3, 5 and 7.
  auto but = [&](std::size_t at, const std::string& value) {
    std::vector<std::string> a = ok;
    a[at] = value;
    return a;
  };
  // Status 2 is for a faulty command line, 1 for inputs or a broker that cannot be used. The
  // scenery and course cases report their own fault and not a refused connection, so those are
  // checked before connecting.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string first_line;
  } cases[] = {
      {{}, 2, "vesko-race: a command is missing"},
      {{"sail", url}, 2, "vesko-race: unknown command sail"},
      {but(1, "mqtt://127.0.0.1/R 1"), 2, "vesko-race: 'mqtt://127.0.0.1/R 1': a race's name is 1 .. 32 letters, digits, '-' and '_'"},
      {but(1, "http://host/R1"), 2, "vesko-race: 'http://host/R1': a race is mqtt://HOST[:PORT]/RACE (or mqtts://, ws://, wss://)"},
      {but(1, "ws://host/R1"), 2, "vesko-race: ws://host:80: a race is announced over mqtt:// or mqtts://"},
      {{"create", url, "--course", "rondje.course", "--start", "2024-06-01T12:00:00Z"}, 2, "vesko-race: create needs --scenery"},
      {but(7, "2024-06-01 12:00"), 2, "vesko-race: --start takes YYYY-MM-DDTHH:MM:SSZ"},
      {[&] { auto a = ok; a.insert(a.end(), {"--seed", "65536"}); return a; }(), 2, "vesko-race: --seed takes 0 .. 65535"},
      {[&] { auto a = ok; a.insert(a.end(), {"--seed", "1", "--seed", "2"}); return a; }(), 2, "vesko-race: --seed is given twice"},
      {[&] { auto a = ok; a.push_back("--replace=yes"); return a; }(), 2, "vesko-race: --replace takes no value"},
      {[&] { auto a = ok; a.push_back("--csv"); return a; }(), 2, "vesko-race: unknown option --csv for create"},
      {{"results", url, "--wait", "0"}, 2, "vesko-race: --wait takes 1 .. 600 seconds"},
      {but(3, "NOWHERE"), 1, "vesko-race: NOWHERE: no such scenery"},
      {but(5, "missing.course"), 1, "vesko-race: missing.course: No such file or directory"},
      {but(5, "binary.course"), 1, "vesko-race: binary.course:1: a byte that is not printable ASCII"},
      {[&] { auto a = ok; a.insert(a.end(), {"--wait", "1"}); return a; }(), 1,
       "vesko-race: mqtt://127.0.0.1:" + std::to_string(nobody) + ": Connection refused"},
      {{"results", url, "--wait", "1"}, 1, "vesko-race: mqtt://127.0.0.1:" + std::to_string(nobody) + ": Connection refused"},
  };
  for (const auto& c : cases) {
    Result r = race_tool(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.first_line << "\n" << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
    if (c.status == 1) {
      // The first newline must also be the last character. Status 2 is exempt, so more lines may
      // follow there.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
    EXPECT_EQ(r.out, "");
  }
  // A course the announcement cannot carry (every quote doubles in it).
  std::ofstream(dir + "/quotes.course") << "# " << std::string(60000, '"') << "\n";
  // The file is only 60003 bytes, but its 60000 quotes take 120000 in the announcement, beyond the
  // limit of 98304.
  Result big = race_tool(dir, but(5, "quotes.course"));
  EXPECT_EQ(big.status, 1);
  EXPECT_TRUE(big.err.starts_with("vesko-race: quotes.course: cannot be announced: ")) << big.err;
  EXPECT_TRUE(big.err.ends_with(" bytes, more than 98304\n")) << big.err;

  Result v = race_tool(dir, {"--version"});
  EXPECT_EQ(v.status, 0);
  // Only the prefix is checked, so a new version number does not break the test.
  EXPECT_EQ(v.out.rfind("vesko-race ", 0), 0u) << v.out;
}

}  // namespace
}  // namespace vesko

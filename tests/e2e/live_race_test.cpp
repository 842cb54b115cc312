// Live races of real vesko programs through a real broker (mosquitto on
// loopback), announced by vesko-race: programs racing each other, one that
// joins late, a broker killed and started again mid-race, a flood of bad
// messages, and the others as AIS on a plotter's socket.
//
// Every program's own voyage must be the one it sails alone on the course:
// its trace's pass lines are compared with those of the same keys sailed
// with --course.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../chart/ais_check.h"
#include "chart/ais.h"
#include "chart/mqtt_link.h"
#include "chart/race_message.h"
#include "child_process.h"
#include "mosquitto_broker.h"
#include "run_vesko.h"
#include "util/utc.h"

namespace vesko::e2e {
namespace {

using Clock = std::chrono::system_clock;

// A sprint on NED: the start line north-south 0.2 km west of where the
// yachts start, 1.2 km long (the current sets them north some 0.2 km before
// they reach it), the finish 0.1 km beyond it. With the engine full ahead
// and the time step up a yacht finishes in some 20 passes, its time by its
// time step alone (the yachts start along the line, the same way from it):
// each of the three racing here its own, so that no two tie.
const char* sprint =
    "course Sprint\n"
    "scenery NED\n"
    "start 158.0 213.8 158.0 215.0\n"
    "finish 157.9 213.8 157.9 215.0\n";

std::int64_t now_s() { return static_cast<std::int64_t>(std::time(nullptr)); }

struct LiveRig {
  std::string dir;
  Broker broker;
  std::string url;
  std::int64_t world_start = 0;

  LiveRig(const std::string& name, const std::string& race) : dir(work_dir(name)), broker(dir), url() {
    std::ofstream(dir + "/sprint.course") << sprint;
    url = broker.url(race);
  }

  // Announces the race, its world beginning lead seconds from now (countdown 0:
  // the signal at the world's first pass).
  void announce(std::int64_t lead, int seed = 5) {
    world_start = now_s() + lead;
    Result r = run_program(VESKO_RACE_EXE, dir,
                           {"create", url, "--scenery", "NED", "--course", "sprint.course", "--start",
                            format_utc(world_start), "--seed", std::to_string(seed), "--countdown", "0", "--replace"});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // A program racing with keys; its trace, results and log in dir.
  std::unique_ptr<Child> racer(const std::string& name, const std::string& keys, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {VESKO_EXE, "--headless", "--no-title", "--race", url, "--name", name,
                                     "--keys", keys, "--trace", name + ".jsonl", "--results", name + ".csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(args, dir + "/" + name + ".log", dir);
  }

  // The same keys sailed alone on the course from where the racer started
  // (its trace's start line, to the millimetre as a command line gives it):
  // the pass lines of its trace.
  std::vector<std::string> solo(const std::string& keys, const std::string& racer) {
    const std::vector<std::string> start = events(trace(racer), "start");
    if (start.empty()) return {"no start line"};
    char x[32], y[32];
    std::snprintf(x, sizeof x, "%.6f", std::stod(field(start[0], "xloc")));
    std::snprintf(y, sizeof y, "%.6f", std::stod(field(start[0], "yloc")));
    Result r = run_vesko(dir, {"--headless", "--no-title", "--course", "sprint.course", "--countdown", "0", "--seed",
                               "5", "--utc", format_utc(world_start), "--keys", keys, "--trace", "solo.jsonl", "NED",
                               x, y});
    EXPECT_EQ(r.status, 0) << r.err;
    return events(lines_of(slurp(dir + "/solo.jsonl")), "pass");
  }

  std::vector<std::string> trace(const std::string& name) const { return lines_of(slurp(dir + "/" + name + ".jsonl")); }
};

// Each yacht's position at each of its passes, from its own trace.
std::map<long, std::pair<double, double>> track_of(const std::vector<std::string>& trace) {
  std::map<long, std::pair<double, double>> out;
  for (const std::string& l : events(trace, "pass"))
    out[std::stol(field(l, "iter"))] = {std::stod(field(l, "xloc")), std::stod(field(l, "yloc"))};
  return out;
}

// A results CSV's rows by the yacht's name ("jij" read as own).
std::map<std::string, std::string> results_by_name(const std::string& csv, const std::string& own) {
  std::map<std::string, std::string> out;
  const auto rows = lines_of(csv);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> f(1);
    for (char c : rows[i]) {
      if (c == ',')
        f.emplace_back();
      else
        f.back().push_back(c);
    }
    if (f.size() < 6) continue;
    const std::string name = f[2] == "jij" ? own : f[2];
    // Place, finished, status, elapsed: the yacht's number is each program's own.
    out[name] = f[0] + "," + f[3] + "," + f[4] + "," + f[5];
  }
  return out;
}

TEST(LiveRace, ThreeProgramsRaceEachSailsItsOwnVoyageSeesTheOthersAndAllAgreeOnTheResult) {
  LiveRig rig("live-three", "sprint3");
  ASSERT_TRUE(rig.broker.start());
  rig.announce(6);
  const std::map<std::string, std::string> keys = {
      {"Albatros", "dm+++++{wait 32}{esc}"}, {"Bries", "dm++++{wait 32}{esc}"}, {"Condor", "dm+++{wait 32}{esc}"}};
  std::vector<std::unique_ptr<Child>> racers;
  for (const auto& [name, k] : keys) racers.push_back(rig.racer(name, k));
  for (auto& c : racers) EXPECT_EQ(c->wait(), 0);

  std::map<std::string, std::map<long, std::pair<double, double>>> tracks;
  for (const auto& [name, k] : keys) {
    SCOPED_TRACE(name);
    const auto trace = rig.trace(name);
    ASSERT_FALSE(trace.empty()) << slurp(rig.dir + "/" + name + ".log");
    EXPECT_EQ(events(trace, "pass"), rig.solo(k, name)) << "the own voyage is the one sailed alone";
    // It started 0.2 km behind the line (x 158.0), on the line's middle three fifths.
    const std::string start = events(trace, "start")[0];
    EXPECT_NEAR(std::stod(field(start, "xloc")), 158.2, 1e-9);
    EXPECT_NEAR(std::stod(field(start, "yloc")), 214.4, 1.2 * 0.3 + 1e-9);
    EXPECT_NE(lines_of(slurp(rig.dir + "/" + name + ".log")).back().find("vesko: race sprint3: "), std::string::npos);
    tracks[name] = track_of(trace);
  }
  // Each saw the other two where they were, pass for pass.
  for (const auto& [name, k] : keys) {
    std::map<std::string, int> seen;
    for (const std::string& l : events(rig.trace(name), "rival")) {
      const std::string other = field(l, "name").substr(1, field(l, "name").size() - 2);
      ASSERT_NE(other, name);
      ASSERT_TRUE(tracks.contains(other)) << l;
      const long pass = std::stol(field(l, "pass"));
      ASSERT_TRUE(tracks[other].contains(pass)) << l;
      EXPECT_EQ(std::stod(field(l, "x")), tracks[other][pass].first) << l;
      EXPECT_EQ(std::stod(field(l, "y")), tracks[other][pass].second) << l;
      // Heard in step: at most a pass behind its own.
      EXPECT_LE(std::abs(std::stol(field(l, "iter")) - pass), 1) << l;
      ++seen[other];
    }
    EXPECT_EQ(seen.size(), 2u) << name;
    for (const auto& [other, n] : seen) EXPECT_GE(n, 30) << name << " heard " << other << " " << n << " times";
  }
  // Every program's results, and vesko-race's, say the same of all three.
  const auto first = results_by_name(slurp(rig.dir + "/Albatros.csv"), "Albatros");
  EXPECT_EQ(first.size(), 3u);
  for (const auto& [name, row] : first) EXPECT_NE(row.find(",yes,finished,"), std::string::npos) << name << ": " << row;
  for (const auto& [name, k] : keys) EXPECT_EQ(results_by_name(slurp(rig.dir + "/" + name + ".csv"), name), first) << name;
  Result r = run_program(VESKO_RACE_EXE, rig.dir, {"results", rig.url, "--csv", "fleet.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> fleet;
  for (const auto& [name, row] : results_by_name(slurp(rig.dir + "/fleet.csv"), "")) fleet[name] = row;
  EXPECT_EQ(fleet, first) << slurp(rig.dir + "/fleet.csv");
}

TEST(LiveRace, AProgramThatJoinsTwoMinutesLateCatchesUpAndSailsInStep) {
  LiveRig rig("live-late", "late");
  ASSERT_TRUE(rig.broker.start());
  rig.announce(-120);
  // A watcher hears its reports as they come.
  MqttLink::Options o;
  std::string problem;
  ASSERT_TRUE(parse_race_url(rig.url, o.url, problem)) << problem;
  o.subscriptions = {yacht_topics("late")};
  auto watcher = MqttLink::open(o, problem);
  ASSERT_TRUE(watcher) << problem;
  const std::string keys = "{wait 121}dm++{wait 6}{esc}";
  auto late = rig.racer("Laat", keys);
  std::vector<std::pair<double, MqttMessage>> heard;
  while (!late->exited()) {
    for (MqttMessage& m : watcher->take())
      heard.emplace_back(std::chrono::duration<double>(Clock::now().time_since_epoch()).count(), std::move(m));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(late->wait(), 0) << slurp(rig.dir + "/Laat.log");
  EXPECT_EQ(events(rig.trace("Laat"), "pass"), rig.solo(keys, "Laat")) << "it sailed the world from its first pass";
  // Once caught up, pass k is published when the race's clock says: at the
  // world's start + (k - 1) s + the yacht's offset, give or take the pass.
  int in_step = 0;
  for (const auto& [at, m] : heard) {
    YachtReport r;
    ASSERT_EQ(read_report(m.payload, "late", r), RaceDrop::none) << m.payload;
    if (r.pass < 124) continue;
    const double due = static_cast<double>(rig.world_start) + static_cast<double>(r.pass - 1) + report_offset(r.id);
    EXPECT_GT(at - due, -0.05) << "pass " << r.pass;
    EXPECT_LT(at - due, 0.5) << "pass " << r.pass;
    ++in_step;
  }
  EXPECT_GE(in_step, 4);
}

TEST(LiveRace, ABrokerKilledAndStartedAgainMidRaceCostsNoPassOfAnyVoyage) {
  LiveRig rig("live-broker", "storm");
  ASSERT_TRUE(rig.broker.start());
  rig.announce(4);
  // Albatros's view while the broker is away, and once it is back.
  const std::string keys_a = "dm+++{wait 9}{shot down.png}{wait 9}{shot up.png}{wait 2}{esc}",
                    keys_b = "dm++++{wait 20}{esc}";
  auto a = rig.racer("Albatros", keys_a), b = rig.racer("Bries", keys_b);
  // Down from the world's 6th second to its 12th.
  std::this_thread::sleep_until(Clock::from_time_t(rig.world_start + 6));
  rig.broker.kill();
  std::this_thread::sleep_until(Clock::from_time_t(rig.world_start + 12));
  ASSERT_TRUE(rig.broker.start());
  EXPECT_EQ(a->wait(), 0);
  EXPECT_EQ(b->wait(), 0);
  // Under the race's line, framed as it is, the line that says so.
  const auto down = read_page(rig.dir + "/down.png"), up = read_page(rig.dir + "/up.png");
  ASSERT_FALSE(down.empty());
  ASSERT_FALSE(up.empty());
  auto framed = [](const std::vector<std::uint8_t>& p, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = 150; x <= 490; ++x)
        if (p[static_cast<std::size_t>(y * 640 + x)] == 14) return true;
    return false;
  };
  EXPECT_TRUE(framed(down, 18, 28));
  EXPECT_TRUE(framed(down, 34, 44)) << "the broker's absence in the top line";
  EXPECT_TRUE(framed(up, 18, 28));
  EXPECT_FALSE(framed(up, 34, 44)) << "connected again";
  for (const auto& [name, keys] : std::map<std::string, std::string>{{"Albatros", keys_a}, {"Bries", keys_b}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(events(rig.trace(name), "pass"), rig.solo(keys, name)) << "no pass lost or changed";
    // Heard before the broker went, and again after it came back.
    std::set<long> heard;
    for (const std::string& l : events(rig.trace(name), "rival")) heard.insert(std::stol(field(l, "iter")));
    EXPECT_TRUE(heard.contains(3)) << name;
    EXPECT_GT(*heard.rbegin(), 18) << name;
    const std::string log = slurp(rig.dir + "/" + name + ".log");
    EXPECT_NE(log.find("2 connections"), std::string::npos) << log;
  }
}

TEST(LiveRace, AFloodOfBadMessagesIsDroppedAndCountedAndChangesNothing) {
  LiveRig rig("live-flood", "flood");
  ASSERT_TRUE(rig.broker.start());
  rig.announce(3);
  const std::string keys = "dm++{wait 8}{esc}";
  auto racer = rig.racer("Albatros", keys);
  // Malformed, of another version, oversized, and a yacht's report under
  // another yacht's topic: mosquitto's own client, a burst of each.
  std::this_thread::sleep_until(Clock::from_time_t(rig.world_start + 2));
  YachtReport imp;
  imp.race = "flood";
  imp.id = "somebody";
  imp.name = "Impostor";
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"vesko/flood/yacht/x", "{\"v\":1,"},
      {"vesko/flood/yacht/x", "{\"v\":9,\"race\":\"flood\"}"},
      {"vesko/flood/yacht/x", std::string(5000, '[')},
      {"vesko/flood/yacht/other", report_message(imp)},
  };
  for (const auto& [topic, payload] : bad)
    for (int i = 0; i < 25; ++i) {
      Child pub({"mosquitto_pub", "-p", std::to_string(rig.broker.port()), "-t", topic, "-m", payload},
                rig.dir + "/pub.log");
      ASSERT_EQ(pub.wait(), 0) << slurp(rig.dir + "/pub.log");
    }
  EXPECT_EQ(racer->wait(), 0);
  EXPECT_EQ(events(rig.trace("Albatros"), "pass"), rig.solo(keys, "Albatros"));
  EXPECT_TRUE(events(rig.trace("Albatros"), "rival").empty()) << "no message made a yacht of it";
  const std::string log = slurp(rig.dir + "/Albatros.log");
  EXPECT_NE(log.find("100 dropped (25 too large, 25 malformed, 25 another version, 25 another race)"),
            std::string::npos)
      << log;
}

TEST(LiveRace, WithNmeaTheOtherYachtsGoToThePlotterAsAis) {
  LiveRig rig("live-ais", "ais");
  ASSERT_TRUE(rig.broker.start());
  rig.announce(4);
  // The plotter's socket: every datagram sent to it.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string nmea = "udp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  const std::string keys_a = "dm+++{wait 10}{esc}", keys_b = "dm++++{wait 10}{esc}";
  auto plotted = rig.racer("Albatros", keys_a, {"--nmea", nmea});
  auto other = rig.racer("Bries", keys_b);
  std::vector<std::string> got;
  while (!plotted->exited()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[2048];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) got.emplace_back(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  EXPECT_EQ(plotted->wait(), 0);
  EXPECT_EQ(other->wait(), 0);
  EXPECT_EQ(events(rig.trace("Albatros"), "pass"), rig.solo(keys_a, "Albatros")) << "AIS out changes nothing of the voyage";

  // Bries's MMSI from its id, which its reports name.
  std::string id;
  for (const std::string& l : events(rig.trace("Albatros"), "rival")) id = field(l, "id");
  ASSERT_FALSE(id.empty());
  const std::uint32_t mmsi = ais_mmsi("ais", id.substr(1, id.size() - 2));
  int positions = 0, names = 0;
  for (const std::string& s : got) {
    if (!s.starts_with("!AIVDM")) continue;
    const ais_check::Sentence m = ais_check::read(s);
    ASSERT_EQ(m.problem, "") << s;
    ASSERT_EQ(ais_check::field(m.bits, 8, 30), mmsi) << s;
    const auto type = ais_check::field(m.bits, 0, 6);
    if (type == 24 && ais_check::field(m.bits, 38, 2) == 0) {
      EXPECT_EQ(ais_check::text(m.bits, 40, 20), "BRIES");
      ++names;
    }
    positions += type == 18;
  }
  EXPECT_GE(positions, 10);
  EXPECT_EQ(names, 1) << "the name at first sight, not again within six minutes";
}

}  // namespace
}  // namespace vesko::e2e

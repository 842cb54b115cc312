#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "run_vesko.h"

namespace vesko::e2e {
namespace {

TEST(CommandLine, WrongArgumentCountPrintsOnlyTheUsageLine) {
  std::string dir = work_dir("usage");
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b"}, {"a", "b", "c", "d"}, {"--headless", "a", "b", "--screenshot", "s.png"}};
  for (const auto& args : cases) {
    Result r = run_vesko(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Usage: Vesko <scenerynaam> <start_x> <start_y>\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));
}

// A scenery named alone sails from the start its sidecar stores; one that
// stores none is told so, and nothing runs.
TEST(CommandLine, SceneryAloneSailsFromItsStoredStart) {
  std::string dir = work_dir("stored-start");
  write_island(dir + "/ISLAND");
  Result none = run_vesko(dir, {"--headless", "--screenshot", "s.png", "ISLAND"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "vesko: scenery 'ISLAND' stores no start; give one: vesko ISLAND <start_x> <start_y>\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));

  std::ofstream(dir + "/ISLAND.geo") << "reference-latitude 52\norigin 4 52\nstart 158.25 214.5\n";
  Result sailed = run_vesko(dir, {"--headless", "--no-title", "--keys", "{wait 2}{esc}", "--trace", "t.jsonl", "ISLAND"});
  ASSERT_EQ(sailed.status, 0) << sailed.err;
  const std::string first = lines_of(slurp(dir + "/t.jsonl")).front();
  EXPECT_NE(first.find("\"xloc\": 158.25,"), std::string::npos) << first;
  EXPECT_NE(first.find("\"yloc\": 214.5,"), std::string::npos) << first;
}

TEST(CommandLine, HelpAndVersion) {
  std::string dir = work_dir("help");
  Result help = run_vesko(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: Vesko <scenerynaam> <start_x> <start_y>\n", 0), 0u);
  EXPECT_NE(help.out.find("--keys-file"), std::string::npos);
  Result version = run_vesko(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vesko ", 0), 0u);
  EXPECT_EQ(lines_of(version.out).size(), 1u);
}

TEST(CommandLine, BadOptionsExitWithStatusTwoAndOneLine) {
  std::string dir = work_dir("badopt");
  struct Case {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--seed", "70000"}, "--seed"},
      {{"--seed=x"}, "--seed"},
      {{"--seed"}, "--seed"},
      {{"--scale", "0"}, "--scale"},
      {{"--headless=yes"}, "--headless"},
      {{"--headless", "--keys", "{nope}"}, "--keys"},
      {{"--nmea", "http://127.0.0.1:10110"}, "--nmea"},
      {{"--nmea", "udp://127.0.0.1:99999"}, "--nmea"},
      {{"--nmea"}, "--nmea"},
      {{"--nmea", "udp://127.0.0.1:9", "--nmea", "tcp://h:0"}, "--nmea"},  // each one checked
      {{"--nmea-in", "tcp://127.0.0.1:9"}, "--nmea-in"},                   // UDP only
      {{"--nmea-in"}, "--nmea-in"},
      {{"--nmea", "udp://127.0.0.1:9", "--nmea-mode", "fake"}, "--nmea-mode"},
      {{"--nmea-mode", "real"}, "--nmea-mode"},                             // needs --nmea
      {{"--headless", "--pace", "0"}, "--pace"},
      {{"--headless", "--pace", "fast"}, "--pace"},
      {{"--pace", "real"}, "--pace"},                                       // headless only
      {{"--utc", "2024-02-30T00:00:00Z"}, "--utc"},
      {{"--record"}, "--record"},
      {{"--replay="}, "--replay"},
      // A voyage brings its own scenery, start, seed, title and keys.
      {{"--replay", "v.txt", "--seed", "1"}, "--seed"},
      {{"--replay", "v.txt", "--no-title"}, "--no-title"},
      {{"--replay", "v.txt", "--keys", "s"}, "--keys"},
      {{"--replay", "v.txt", "--keys="}, "--keys"},
      {{"--replay", "v.txt", "--keys-file", "k.txt"}, "--keys-file"},
      {{"--replay", "v.txt", "NED", "1", "2"}, "--replay"},
  };
  for (const Case& c : cases) {
    Result r = run_vesko(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(CommandLine, UnusableSceneryExitsWithStatusOneNamingTheFile) {
  std::string dir = work_dir("badscenery");
  std::ofstream(dir + "/SHORT", std::ios::binary) << "\x02";
  for (const char* name : {"MISSING", "SHORT"}) {
    Result r = run_vesko(dir, {"--headless", "--no-title", "--keys", "{esc}", "--screenshot", "s.png",
                               name, "1", "1"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));
  }
}

TEST(CommandLine, NmeaNeedsTheSceneryOnTheEarthAndItsAddress) {
  std::string dir = work_dir("georef");
  write_island(dir + "/ISLAND");
  auto sail = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless", "--no-title", "--keys", "{wait 2}", "--screenshot", "s.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"ISLAND", "158", "214"});
    std::filesystem::remove(dir + "/s.png");
    return run_vesko(dir, args);
  };
  // Without a sidecar the scenery sails, but it is nowhere on the earth.
  EXPECT_EQ(sail({}).status, 0);
  for (const char* option : {"--nmea=udp://127.0.0.1:9", "--utc=2024-06-01T12:00:00Z"}) {
    Result r = sail({option});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("ISLAND.geo"), std::string::npos) << r.err;
    std::string name = option;
    EXPECT_NE(r.err.find(name.substr(0, name.find('='))), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));
  }
  // A damaged sidecar is an unusable input whatever the options.
  std::ofstream(dir + "/ISLAND.geo") << "reference-latitude 52.45\norigin 2.4158\n";
  Result damaged = sail({});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("ISLAND.geo:2: origin"), std::string::npos) << damaged.err;
  EXPECT_EQ(lines_of(damaged.err).size(), 1u) << damaged.err;

  // An address where vesko cannot listen: one line, status 1.
  std::ofstream(dir + "/ISLAND.geo") << "reference-latitude 52.45\norigin 2.4158 51.052\n";
  int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
  Result busy = sail({"--nmea", "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port))});
  close(taken);
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.err.find("cannot listen"), std::string::npos) << busy.err;
  EXPECT_EQ(lines_of(busy.err).size(), 1u) << busy.err;
  EXPECT_EQ(sail({"--nmea", "udp://127.0.0.1:9"}).status, 0);
  // Several outputs, the input beside them, and broadcast.
  EXPECT_EQ(sail({"--nmea", "udp://127.0.0.1:9", "--nmea", "udp://127.255.255.255:9", "--nmea-in",
                  "udp://127.0.0.1:" + std::to_string(free_port(SOCK_DGRAM)), "--nmea-mode=real"})
                .status,
            0);
}

TEST(CommandLine, StartCoordinatesAreReadAsIntegers) {
  std::string dir = work_dir("coords");
  write_island(dir + "/ISLAND");
  struct Case {
    const char *x, *y;
    const char *xloc, *yloc;
  } cases[] = {{"abc", "12.9", "0", "12"}, {"-5", " +7", "-5", "7"}};
  for (const Case& c : cases) {
    Result r = run_vesko(dir, {"--headless", "--no-title", "--seed", "3", "--keys", "{esc}",
                               "--trace", "t.jsonl", "ISLAND", c.x, c.y});
    ASSERT_EQ(r.status, 0) << r.err;
    auto start = events(lines_of(slurp(dir + "/t.jsonl")), "start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(field(start[0], "xloc"), c.xloc);
    EXPECT_EQ(field(start[0], "yloc"), c.yloc);
  }
}

}  // namespace
}  // namespace vesko::e2e

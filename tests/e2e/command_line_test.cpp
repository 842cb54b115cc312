#include <gtest/gtest.h>

#include <filesystem>

#include "run_vesko.h"

namespace vesko::e2e {
namespace {

TEST(CommandLine, WrongArgumentCountPrintsOnlyTheUsageLine) {
  std::string dir = work_dir("usage");
  const std::vector<std::vector<std::string>> cases = {
      {"a"}, {"a", "b"}, {"a", "b", "c", "d"}, {"--headless", "a", "--screenshot", "s.png"}};
  for (const auto& args : cases) {
    Result r = run_vesko(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Usage: Vesko <scenerynaam> <start_x> <start_y>\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));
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

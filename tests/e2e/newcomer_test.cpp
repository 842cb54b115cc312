// The help page, running aground and the friendly command line, through the
// real binary.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_vesko.h"

namespace vesko::e2e {
namespace {

constexpr int light_cyan = 11, yellow = 14;

// Whether any pixel of colour lies in the box (inclusive, absolute).
bool has_colour(const std::vector<std::uint8_t>& page, int x0, int y0, int x1, int y1, int colour) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (page[static_cast<std::size_t>(y * 640 + x)] == colour) return true;
  return false;
}

class Newcomer : public testing::Test {
 protected:
  void SetUp() override {
    dir = work_dir(testing::UnitTest::GetInstance()->current_test_info()->name());
    write_island(dir + "/ISLAND");
  }
  Result vesko(std::vector<std::string> args) { return run_vesko(dir, args); }
  // The island run of seed 1 from (158, 214); the trace's lines.
  std::vector<std::string> sail(const std::string& keys, std::vector<std::string> extra = {},
                                const std::string& scenery = "ISLAND") {
    std::vector<std::string> args = {"--headless", "--no-title", "--seed", "1", "--keys", keys,
                                     "--trace", "t.jsonl"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {scenery, "158", "214"});
    result = vesko(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return lines_of(slurp(dir + "/t.jsonl"));
  }
  std::string dir;
  Result result;
};

// ---- F1 -----------------------------------------------------------------

TEST_F(Newcomer, HelpPageLeavesTheVoyageAsItWas) {
  // F1 and the key that closes the page are as if never typed: the pass in
  // which F1 is read ends at once, and the closing key is no command, not
  // even Escape or a second F1. Paused, F1 does not step a pass.
  struct Case {
    const char* with, *without;
  };
  const Case cases[] = {
      {"s{wait 3}{f1}.{wait 3}{esc}", "s{wait 3}{wait 3}{esc}"},
      {"s{wait 3}{f1}{esc}{wait 3}{esc}", "s{wait 6}{esc}"},
      {"{f1}{f1}{f1}xs{wait 2}{esc}", "s{wait 2}{esc}"},
      {"sp{f1}v{up}{wait 4}{f1}rd{wait 2}{esc}", "sp{up}{wait 4}d{wait 2}{esc}"},
      // The map and "r" read F1 as any key without a character.
      {"s {f1} {wait 2}{esc}", "s {up} {wait 2}{esc}"},
      {"sr{f1}{wait 2}{esc}", "sr{up}{wait 2}{esc}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with);
    auto with = sail(c.with, {"--sound-log", "s.log", "--screenshot", "e.png"});
    const std::string sound_with = slurp(dir + "/s.log"), picture_with = slurp(dir + "/e.png");
    auto without = sail(c.without, {"--sound-log", "s.log", "--screenshot", "e.png"});
    EXPECT_EQ(with, without);
    EXPECT_EQ(sound_with, slurp(dir + "/s.log"));
    EXPECT_EQ(picture_with, slurp(dir + "/e.png"));
    EXPECT_GT(with.size(), 3u);
  }
}

TEST_F(Newcomer, HelpPageShowsKeysAndInstrumentsThenThePictureAgain) {
  auto frames_in = [this] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/frames")) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // The frames end: the first pass, the help page over it, that pass's
  // picture again, the Escape pass.
  sail("{wait 1}{f1}x{esc}", {"--frames", "frames"});
  auto names = frames_in();
  ASSERT_GE(names.size(), 4u);
  auto before = read_page(names[names.size() - 4]);
  auto help = read_page(names[names.size() - 3]);
  auto after = read_page(names[names.size() - 2]);
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(has_colour(help, 24, 14, 60, 21, yellow));           // "HULP"
  EXPECT_TRUE(has_colour(help, 24, 154, 620, 161, light_cyan));    // the true wind
  EXPECT_TRUE(has_colour(help, 24, 184, 620, 191, light_cyan));    // the way through the water and the log
  EXPECT_TRUE(has_colour(help, 24, 204, 620, 211, light_cyan));    // the position, below them
  EXPECT_FALSE(has_colour(help, 16, 214, 624, 221, light_cyan));   // no latitude without a reference
  // The panel below the view stays as it was.
  for (int y = 242; y < 350; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(help[y * 640 + x], before[y * 640 + x]);

  // With a geographic reference beside the scenery, a line of latitude and
  // longitude follows the position.
  std::ofstream(dir + "/ISLAND.geo") << "reference-latitude 53\norigin 3 51\n";
  std::filesystem::remove_all(dir + "/frames");
  sail("{wait 1}{f1}x{esc}", {"--frames", "frames"});
  names = frames_in();
  ASSERT_GE(names.size(), 4u);
  EXPECT_TRUE(has_colour(read_page(names[names.size() - 3]), 16, 214, 624, 221, light_cyan));
}

// ---- --grounding ------------------------------------------------------------

// Two walls across the way west from (158, 214): one at sea level 10 m
// ahead, which is no land, and one 10 m high 30 m ahead.
void write_walls(const std::string& path) {
  Scenery s;
  s.npunt = 4;
  s.nlyn = 2;
  const int pts[4][3] = {{15799, 21300, 0}, {15799, 21500, 0}, {15797, 21300, 10}, {15797, 21500, 10}};
  for (int i = 0; i < 4; ++i) {
    s.x[i] = pts[i][0];
    s.y[i] = pts[i][1];
    s.h[i] = pts[i][2];
  }
  s.p1[0] = 0, s.p2[0] = 1, s.p1[1] = 2, s.p2[1] = -3;  // the high one a bare line: coast as well
  std::vector<std::uint8_t> bytes = serialise_scenery(s);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST_F(Newcomer, GroundingStopsTheBoatAtTheCoastUntilItBacksOff) {
  write_walls(dir + "/WALLS");
  const std::string keys = "d{wait 60}{shot aground.png}a{wait 8}{shot free.png}{esc}";
  auto passes = events(sail(keys, {"--grounding"}, "WALLS"), "pass");
  ASSERT_EQ(passes.size(), 71u);
  int first = -1;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const double x = std::stod(field(passes[i], "xloc"));
    EXPECT_GT(x, 157.97) << "through the coast in pass " << i + 1;
    if (first < 0 && field(passes[i], "aground") == "1") first = static_cast<int>(i);
  }
  ASSERT_GT(first, 30) << "over the line at sea level without stopping";
  EXPECT_LT(std::stod(field(passes[static_cast<std::size_t>(first)], "xloc")), 157.9705);
  EXPECT_EQ(field(passes[static_cast<std::size_t>(first)], "vl"), "0");
  EXPECT_EQ(field(passes[static_cast<std::size_t>(first)], "omega"), "0");
  EXPECT_EQ(field(passes[60], "aground"), "1");  // the engine ahead keeps it there
  EXPECT_EQ(field(passes.back(), "aground"), "0");  // astern takes it off
  EXPECT_LT(std::stod(field(passes.back(), "vl")), 0);

  auto banner = [](const std::vector<std::uint8_t>& p) { return has_colour(p, 260, 18, 380, 30, yellow); };
  EXPECT_TRUE(banner(read_page(dir + "/aground.png")));
  EXPECT_FALSE(banner(read_page(dir + "/free.png")));

  // Without the option the same voyage sails through, and its trace has no
  // word of grounding.
  auto old = events(sail(keys, {}, "WALLS"), "pass");
  EXPECT_LT(std::stod(field(old[60], "xloc")), 157.97);
  for (const std::string& l : old) EXPECT_EQ(field(l, "aground"), "");
}

TEST_F(Newcomer, AVoyageKeepsItsGroundingAndItsHelpPages) {
  write_walls(dir + "/WALLS");
  const std::string keys = "d{wait 50}{f1}x{wait 10}a{wait 5}{esc}";
  auto recorded = sail(keys, {"--grounding", "--record", "v.txt", "--screenshot", "a.png"}, "WALLS");
  const auto voyage = lines_of(slurp(dir + "/v.txt"));
  EXPECT_NE(std::find(voyage.begin(), voyage.end(), "grounding yes"), voyage.end());
  EXPECT_NE(slurp(dir + "/v.txt").find("{f1}x"), std::string::npos);

  Result replay = vesko({"--headless", "--replay", "v.txt", "--trace", "t.jsonl", "--screenshot", "b.png"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(lines_of(slurp(dir + "/t.jsonl")), recorded);
  EXPECT_EQ(slurp(dir + "/b.png"), slurp(dir + "/a.png"));

  Result clash = vesko({"--headless", "--replay", "v.txt", "--grounding"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("--grounding"), std::string::npos) << clash.err;
}

// ---- the command line ---------------------------------------------------------

TEST_F(Newcomer, SceneryNamesAreAlsoTriedInCapitals) {
  auto lower = sail("{wait 2}{esc}", {}, "island");
  ASSERT_FALSE(lower.empty());
  EXPECT_EQ(field(lower.front(), "npunt"), "6");
  EXPECT_EQ(field(lower.front(), "scenery"), "\"island\"");  // as typed
}

TEST_F(Newcomer, SceneryNotFoundSaysWhereItLookedAndWhatItKnows) {
  Result r = vesko({"--headless", "--no-title", "--keys", "{esc}", "NOPE", "1", "1"});
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("'NOPE' not found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the current directory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("known sceneries: ISLAND"), std::string::npos) << r.err;
}

TEST_F(Newcomer, ListSceneriesGivesTheFoundOnesWithTheirStarts) {
  std::ofstream(dir + "/notes.txt") << "not a scenery\n";
  std::ofstream(dir + "/JUNK") << "neither";
  Result r = vesko({"--list-sceneries"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = lines_of(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("ISLAND", 0), 0u) << r.out;  // the current directory first
  EXPECT_EQ(r.out.find("JUNK"), std::string::npos);
  EXPECT_EQ(r.out.find("notes"), std::string::npos);
  bool ned = false;
  for (const std::string& l : lines) ned = ned || (l.rfind("NED ", 0) == 0 && l.find("start 158.7 214.51") != std::string::npos);
  EXPECT_TRUE(ned) << r.out;
  Result bad = vesko({"--list-sceneries=x"});
  EXPECT_EQ(bad.status, 2);
}

// A vesko run from its build tree finds the source tree's sceneries through
// the link at the top of the build tree, beside it or one folder up; a copy
// elsewhere does not, until a link of that name stands beside it.
TEST_F(Newcomer, TheBuildTreeLinksTheSourceTreesSceneries) {
  namespace fs = std::filesystem;
  const std::string source = fs::canonical(VESKO_SOURCE_SCENERY_DIR).string();
  Result built = vesko({"--list-sceneries"});
  EXPECT_NE(built.out.find(source + "/NED"), std::string::npos) << built.out;

  fs::create_directories(dir + "/elsewhere/bin");
  fs::create_directories(dir + "/mine");
  fs::copy_file(VESKO_EXE, dir + "/elsewhere/bin/vesko");
  fs::rename(dir + "/ISLAND", dir + "/mine/HAVEN");
  Result copy = run_program(dir + "/elsewhere/bin/vesko", dir, {"--list-sceneries"});
  EXPECT_EQ(copy.out.find(source), std::string::npos) << copy.out;
  EXPECT_EQ(copy.out.find("HAVEN"), std::string::npos) << copy.out;
  for (const char* at : {"/elsewhere/bin", "/elsewhere"}) {
    fs::remove(dir + "/elsewhere/bin/vesko-source-sceneries");
    fs::remove(dir + "/elsewhere/vesko-source-sceneries");
    fs::create_directory_symlink(dir + "/mine", dir + at + std::string("/vesko-source-sceneries"));
    Result linked = run_program(dir + "/elsewhere/bin/vesko", dir, {"--list-sceneries"});
    EXPECT_NE(linked.out.find(fs::canonical(dir + "/mine/HAVEN").string()), std::string::npos) << at << ": " << linked.out;
  }
}

TEST_F(Newcomer, TextFormSailsAsTheBinaryDoes) {
  std::ofstream(dir + "/island.txt") << "scenery ISLAND\n"
                                        "point 0 15700 21520 20\npoint 1 15940 21520 25\npoint 2 15940 21700 30\n"
                                        "point 3 15700 21700 15\npoint 4 15880 21300 40\npoint 5 15880 21310 12\n"
                                        "line 0 1 2 3 0\nobject 4 p1=-1\nbeacon 1 5\n";
  const std::string keys = "s{wait 3}r1{wait 2}{esc}";
  auto binary = sail(keys);
  auto text = sail(keys, {}, "island.txt");
  ASSERT_EQ(text.size(), binary.size());
  for (std::size_t i = 1; i < text.size(); ++i) EXPECT_EQ(text[i], binary[i]);

  std::ofstream(dir + "/broken.txt") << "scenery X\npoint 0 1 2 3\nline 0 7\n";
  Result r = vesko({"--headless", "--no-title", "--keys", "{esc}", "broken.txt", "1", "1"});
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("broken.txt:3:"), std::string::npos) << r.err;
}

TEST_F(Newcomer, HelpNamesEveryKeyTheWayItActs) {
  Result r = vesko({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* words : {"] [               let the sheet out / take it in", "} {               the same", "F1",
                            "--grounding", "--list-sceneries"})
    EXPECT_NE(r.out.find(words), std::string::npos) << words << "\n" << r.out;
}

}  // namespace
}  // namespace vesko::e2e

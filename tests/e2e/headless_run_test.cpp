#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "run_vesko.h"

namespace vesko::e2e {
namespace {

class HeadlessRun : public testing::Test {
 protected:
  void SetUp() override {
    dir = work_dir(testing::UnitTest::GetInstance()->current_test_info()->name());
    write_island(dir + "/ISLAND");
  }
  // Runs a script on the island from (158, 214) with seed 1; returns the trace lines.
  std::vector<std::string> sail(const std::string& keys, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--headless", "--no-title", "--seed", "1", "--keys", keys,
                                     "--trace", "t.jsonl"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"ISLAND", "158", "214"});
    result = run_vesko(dir, args);
    EXPECT_EQ(result.status, 0) << result.err;
    return lines_of(slurp(dir + "/t.jsonl"));
  }
  std::string dir;
  Result result;
};

TEST_F(HeadlessRun, ScreenshotIsAPalettePageOf640By350) {
  sail("{wait 5}{esc}", {"--screenshot", "f.png"});
  std::string png = slurp(dir + "/f.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto be32 = [&png](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 640u);
  EXPECT_EQ(be32(20), 350u);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 3);  // palette colour type
}

TEST_F(HeadlessRun, TraceHasStartPassesAndEnd) {
  auto trace = sail("{wait 5}{esc}");
  ASSERT_EQ(trace.size(), 8u);
  EXPECT_EQ(field(trace.front(), "event"), "\"start\"");
  EXPECT_EQ(field(trace.front(), "scenery"), "\"ISLAND\"");
  EXPECT_EQ(field(trace.front(), "npunt"), "6");
  auto passes = events(trace, "pass");
  ASSERT_EQ(passes.size(), 6u);
  EXPECT_EQ(field(passes[0], "iter"), "1");
  EXPECT_EQ(field(passes[5], "kk"), "27");
  EXPECT_EQ(field(passes[5], "tod"), "6");
  EXPECT_EQ(field(trace.back(), "event"), "\"end\"");
  EXPECT_EQ(field(trace.back(), "passes"), "6");
}

TEST_F(HeadlessRun, CommandsThatEndThePassWriteNoLineAndStopNoClock) {
  auto passes = events(sail(",,,]{wait 2}{esc}"), "pass");
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(field(passes[0], "rud"), "-15");
  EXPECT_EQ(field(passes[0], "alfmaxf"), "10");
  EXPECT_EQ(field(passes[0], "tod"), "1");
  EXPECT_EQ(field(passes[2], "tod"), "3");
}

TEST_F(HeadlessRun, PauseWaitsAndCursorKeysStepOnePassEach) {
  // "p" runs its pass; each cursor key then runs one pass and stays paused;
  // the waits are passed over by the waiting read; "d" ends the pause.
  auto passes = events(sail("p{up}{wait 9}{down}d{wait 1}{esc}"), "pass");
  ASSERT_EQ(passes.size(), 6u);
  EXPECT_EQ(field(passes[1], "kk"), "0");
  EXPECT_EQ(field(passes[2], "kk"), "0");
  EXPECT_EQ(field(passes[3], "kk"), "100");
  EXPECT_EQ(field(passes[3], "mot"), "1");
}

TEST_F(HeadlessRun, EscapeWhilePausedRunsItsPassThenEnds) {
  auto trace = sail("p{esc}");
  auto passes = events(trace, "pass");
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(field(passes[1], "kk"), "27");
  EXPECT_EQ(field(trace.back(), "passes"), "2");
}

TEST_F(HeadlessRun, PassesLastOneVirtualSecond) {
  sail("s{wait 3}{esc}", {"--sound-log", "s.log"});
  // The start-up pause takes 1 ms; the tone starts on the first tick of the
  // first pass's pause (54.9 ms), and the end silences it after five passes.
  auto log = lines_of(slurp(dir + "/s.log"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.front(), "54 20");
  EXPECT_EQ(log.back(), "5001 off");
}

TEST_F(HeadlessRun, EngineToneInTheSoundLog) {
  sail("s{wait 3}m{wait 3}x{wait 2}x{wait 2}s{wait 2}{esc}", {"--sound-log", "s.log"});
  auto log = lines_of(slurp(dir + "/s.log"));
  std::vector<std::string> hz;
  for (const std::string& l : log) hz.push_back(l.substr(l.find(' ') + 1));
  // Slow: a steady 20 Hz (16 Hz is below what the speaker plays).
  ASSERT_GE(hz.size(), 4u);
  EXPECT_EQ(hz[0], "20");
  // Full: 28 and 32 alternating, then silence after "x", back after "x",
  // and silence after "s".
  std::size_t off1 = std::find(hz.begin(), hz.end(), "off") - hz.begin();
  ASSERT_LT(off1, hz.size());
  int alternations = 0;
  for (std::size_t i = 1; i < off1; ++i) {
    EXPECT_TRUE(hz[i] == "28" || hz[i] == "32") << hz[i];
    if (i > 1) {
      EXPECT_NE(hz[i], hz[i - 1]);
      ++alternations;
    }
  }
  EXPECT_GT(alternations, 30);
  EXPECT_EQ(hz.back(), "off");
  EXPECT_NE(std::find(hz.begin() + static_cast<long>(off1) + 1, hz.end(), "32"), hz.end());
}

TEST_F(HeadlessRun, RadioBearingShowsItsMarkDuringTheHold) {
  // The beacon lies to the south-east; looking astern from heading 270 it is
  // in sight. The page is shown with the scale, then with the red mark.
  auto passes = events(sail("2r1{wait 1}{esc}", {"--frames", "frames"}), "pass");
  ASSERT_EQ(passes.size(), 4u);
  EXPECT_EQ(field(passes[1], "kk"), "114");
  EXPECT_EQ(field(passes[1], "baknr"), "0");  // measured and shown in its own pass
  int frames_with_mark = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/frames")) {
    auto page = read_page(entry.path().string());
    ASSERT_FALSE(page.empty()) << entry.path();
    bool red = false;
    for (int y = 8; y <= 228; ++y)
      for (int x = 16; x <= 624; ++x) red = red || page[y * 640 + x] == 4;
    frames_with_mark += red;
  }
  EXPECT_GE(frames_with_mark, 1);
}

TEST_F(HeadlessRun, SameSeedSameVoyage) {
  std::string keys = "s)z))]]]]{wait 20},,,{wait 30}g{wait 5}r1{wait 5}{esc}";
  auto a = sail(keys);
  auto b = sail(keys);
  EXPECT_EQ(a, b);
  // The run is pinned: a change of any result shows here. Refresh with
  // VESKO_REFRESH_GOLDEN=1 after a deliberate change of behaviour.
  std::string golden = std::string(VESKO_GOLDEN_DIR) + "/island-seed1.jsonl";
  std::string text = slurp(dir + "/t.jsonl");
  if (std::getenv("VESKO_REFRESH_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
  EXPECT_EQ(text, slurp(golden)) << "the voyage differs from " << golden;
}

}  // namespace
}  // namespace vesko::e2e

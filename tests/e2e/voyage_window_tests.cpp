// Voyages in a real window on a virtual X server: one sailed by hand and
// recorded, then replayed headless to the same trace and picture; one
// replayed in the window at the real pace, with the keyboard taking over at
// its end or ending it with Escape. Skipped where Xvfb or xdotool is missing.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "window_vesko.h"

namespace vesko::e2e {
namespace {

using namespace std::chrono_literals;

class VoyageInAWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_xvfb() || !have_xdotool()) GTEST_SKIP() << "no Xvfb or xdotool";
    dir = work_dir(std::string("voyage-window-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    write_island(dir + "/ISLAND");
  }
  void TearDown() override {
    if (!dir.empty() && !HasFailure()) std::filesystem::remove_all(dir);
  }
  // Starts vesko in a window and gives it the keyboard's focus.
  void open(const std::vector<std::string>& args) {
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    vesko = std::make_unique<VeskoProcess>(dir, args, window_environment(x));
    ASSERT_TRUE(vesko->started());
    const unsigned long id = x.find_window("Vesko");
    ASSERT_NE(id, 0u) << "no window titled Vesko; " << vesko->stderr_text();
    bool focused = false;
    for (int i = 0; i < 50 && !(focused = x.xdotool("windowfocus --sync " + std::to_string(id)) == 0); ++i)
      std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(focused);
  }
  void type(const std::string& text, std::chrono::milliseconds then) {
    EXPECT_EQ(x.xdotool("type --delay 40 '" + text + "'"), 0) << text;
    std::this_thread::sleep_for(then);
  }
  void key(const std::string& name, std::chrono::milliseconds then) {
    EXPECT_EQ(x.xdotool("key " + name), 0) << name;
    std::this_thread::sleep_for(then);
  }
  void ends_in_order() {
    ASSERT_TRUE(vesko->wait(20s)) << "vesko did not end";
    EXPECT_EQ(vesko->status(), 0) << vesko->stderr_text();
  }
  // Waits until the voyage being recorded holds text (it is whole on disk
  // after every pass).
  bool recorded(const std::string& file, const std::string& text, std::chrono::seconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end && vesko->running()) {
      if (slurp(dir + "/" + file).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::string file(const std::string& name) const { return slurp(dir + "/" + name); }

  XvfbSession x;
  std::string dir;
  std::unique_ptr<VeskoProcess> vesko;
};

TEST_F(VoyageInAWindow, SailedByHandAndRecordedItReplaysHeadlessToTheSameTraceAndPicture) {
  open({"--seed", "99", "--scale", "1", "--record", "v.txt", "--trace", "w.jsonl", "--screenshot", "w.png",
        "ISLAND", "158", "214"});
  // The title, the dialog with own dimensions, the last look at the yacht.
  key("space", 300ms);
  type("j", 200ms);
  for (const char* value : {"9.5", "2000", "1.5", "0.4", "10", "20"}) {
    type(value, 0ms);
    key("Return", 150ms);
  }
  key("space", 700ms);
  // Keys at uneven moments: rudder and trim, the engine, the map with a
  // zoom and a move of the boat, the pause with a single step, a radio
  // bearing and its hold, the time step.
  type(",", 1300ms);
  type("]]", 400ms);
  type("s", 2100ms);
  key("space", 500ms);
  type("+", 300ms);
  type("8", 250ms);
  type(".", 1500ms);
  type("p", 800ms);
  key("Down", 1200ms);
  type("a", 900ms);
  type("r", 200ms);
  type("1", 2600ms);
  type("+", 1700ms);
  type("*", 600ms);
  key("Escape", 0ms);
  ends_in_order();

  const auto trace = lines_of(file("w.jsonl"));
  const auto passes = events(trace, "pass");
  ASSERT_GT(passes.size(), 8u) << vesko->stderr_text();
  EXPECT_EQ(field(trace.front(), "lw"), "9.5");
  EXPECT_EQ(field(passes.back(), "kk"), "27");
  // The map's move: one pass jumps the boat north by far more than it sails.
  bool moved = false;
  for (std::size_t i = 1; i < passes.size(); ++i)
    moved = moved || std::stod(field(passes[i], "yloc")) - std::stod(field(passes[i - 1], "yloc")) > 0.5;
  EXPECT_TRUE(moved);
  const std::string voyage = file("v.txt");
  for (const char* part : {"title yes", "seed 99", "j9.5{enter}2000{enter}", "{space}+8.", "p{up}a", "r1", "{esc}\nend\n"})
    EXPECT_NE(voyage.find(part), std::string::npos) << part << " not in\n" << voyage;

  Result replay = run_vesko(dir, {"--headless", "--replay", "v.txt", "--trace", "h.jsonl", "--screenshot", "h.png"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  const auto again = lines_of(file("h.jsonl"));
  ASSERT_EQ(again.size(), trace.size());
  for (std::size_t i = 0; i < trace.size(); ++i) EXPECT_EQ(again[i], trace[i]) << "line " << i + 1;
  const auto shown = read_page(dir + "/w.png");
  ASSERT_EQ(shown.size(), 640u * 350u);
  EXPECT_TRUE(read_page(dir + "/h.png") == shown) << "the final pictures differ";
}

// A voyage made headless, replayed in the window: its passes at the real
// pace and exactly as recorded, then the keyboard's own keys.
TEST_F(VoyageInAWindow, AReplayInTheWindowHandsTheKeyboardOverAtItsEnd) {
  ASSERT_EQ(run_vesko(dir, {"--headless", "--no-title", "--seed", "5", "--keys", "s{wait 3}", "--record", "v.txt",
                            "--trace", "h.jsonl", "ISLAND", "158", "214"})
                .status,
            0);
  const auto start = std::chrono::steady_clock::now();
  open({"--scale", "1", "--replay", "v.txt", "--record", "more.txt", "--trace", "w.jsonl"});
  // Typed while the voyage plays: not listened to.
  type("m", 0ms);
  // Past its last pass the keys are the keyboard's.
  ASSERT_TRUE(recorded("more.txt", "{wait 4}", 20s)) << file("more.txt");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s) << "four passes took less than their real time";
  type(",", 1200ms);
  key("Escape", 0ms);
  ends_in_order();

  const auto headless = events(lines_of(file("h.jsonl")), "pass");
  const auto window = events(lines_of(file("w.jsonl")), "pass");
  ASSERT_EQ(headless.size(), 4u);
  ASSERT_GT(window.size(), headless.size());
  for (std::size_t i = 0; i < headless.size(); ++i) EXPECT_EQ(window[i], headless[i]) << "pass " << i + 1;
  EXPECT_EQ(field(window.back(), "kk"), "27");
  EXPECT_EQ(field(window.back(), "rud"), "-5");
  EXPECT_EQ(field(window.back(), "rpm"), "600");  // the "m" typed during the replay was dropped
  // Recorded again, the voyage begins as the one replayed.
  const std::string replayed = file("v.txt"), more = file("more.txt");
  EXPECT_EQ(more.substr(0, replayed.find("{wait 3}")), replayed.substr(0, replayed.find("{wait 3}")));
}

TEST_F(VoyageInAWindow, EscapeEndsAReplayInTheWindow) {
  ASSERT_EQ(run_vesko(dir, {"--headless", "--no-title", "--seed", "5", "--keys", "s{wait 200}", "--record", "v.txt",
                            "ISLAND", "158", "214"})
                .status,
            0);
  open({"--scale", "1", "--replay", "v.txt", "--record", "more.txt", "--trace", "w.jsonl"});
  ASSERT_TRUE(recorded("more.txt", "{wait 1}", 20s)) << file("more.txt");
  key("Escape", 0ms);
  ends_in_order();
  const auto window = events(lines_of(file("w.jsonl")), "pass");
  EXPECT_LT(window.size(), 20u);
  EXPECT_NE(file("more.txt").find("\nend\n"), std::string::npos);
}

}  // namespace
}  // namespace vesko::e2e

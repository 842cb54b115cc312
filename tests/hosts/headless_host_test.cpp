#include "hosts/headless_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vesko {
namespace {

KeyScript script(std::string_view text) {
  std::vector<KeyToken> out;
  std::string error;
  EXPECT_TRUE(parse_key_script(text, out, error)) << error;
  return KeyScript(std::move(out));
}

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string temp_path(const std::string& name) {
  return (std::filesystem::path(testing::TempDir()) / name).string();
}

TEST(HeadlessHost, PausesAdvanceTheVirtualClockAndFireTheTicksInThem) {
  Screen screen;
  HeadlessHost host(screen, KeyScript(), {});
  long ticks = 0;
  host.start_tick([&] { ++ticks; });
  host.delay_ms(1000);
  EXPECT_EQ(host.now_ms(), 1000);
  EXPECT_EQ(host.clock_ms(), 1000.0);
  EXPECT_EQ(ticks, 18);  // ticks at 54.9 ms, 109.8 ms, ... 988.4 ms
  host.delay_ms(0);
  host.delay_ms(-5);
  EXPECT_EQ(host.now_ms(), 1000);
  host.sleep_s(2);
  EXPECT_EQ(host.now_ms(), 3000);
  EXPECT_EQ(ticks, 54);  // 3000 / 54.9254 = 54.6
  host.stop_tick();
  host.delay_ms(1000);
  EXPECT_EQ(ticks, 54);
}

TEST(HeadlessHost, AnHourOfTicksWithoutDriftWhateverThePauses) {
  // 3 600 000 ms * 1193182 / 65536000 = 65543.8 ticks in an hour.
  for (int step : {1, 16, 1000, 3600000}) {
    Screen screen;
    HeadlessHost host(screen, KeyScript(), {});
    long ticks = 0;
    host.start_tick([&] { ++ticks; });
    for (int t = 0; t < 3600000; t += step) host.delay_ms(step);
    EXPECT_EQ(ticks, 65543) << step;
    EXPECT_EQ(host.now_ms(), 3600000) << step;
  }
}

TEST(HeadlessHost, SoundLogHasOneLineForEveryChange) {
  std::string log = temp_path("speaker.log");
  {
    Screen screen;
    HeadlessHost host(screen, KeyScript(), {.frames_dir = {}, .sound_log = log});
    host.nosound();  // already silent: no change
    host.sound(440);
    host.sound(440);  // same tone: no change
    host.delay_ms(100);
    host.sound(18);  // ignored, as the PC ignores it: the 440 Hz tone goes on
    EXPECT_EQ(host.playing_hz(), 440);
    host.sound(19);
    host.delay_ms(50);
    host.nosound();
    host.nosound();
    // A change made by the tick handler carries the tick's own instant:
    // the first tick after 150 ms falls at 164.8 ms.
    bool first = true;
    host.start_tick([&] {
      if (first) host.sound(1200);
      first = false;
    });
    host.delay_ms(1000);
    host.stop_tick();
    host.nosound();
  }
  EXPECT_EQ(read_all(log), "0 440\n100 19\n150 off\n164 1200\n1150 off\n");
}

TEST(HeadlessHost, KeysComeFromTheScriptAndItsEndShutsDown) {
  Screen screen;
  HeadlessHost host(screen, script("{wait 2}x{wait 9}y"), {});
  EXPECT_FALSE(host.key_waiting());
  EXPECT_FALSE(host.key_waiting());
  EXPECT_TRUE(host.key_waiting());
  EXPECT_EQ(host.read_key(), 'x');
  EXPECT_FALSE(host.key_waiting());
  EXPECT_EQ(host.read_key(), 'y');  // a read passes over the rest of the wait
  EXPECT_THROW(host.key_waiting(), ShutdownRequest);
  EXPECT_THROW(host.read_key(), ShutdownRequest);

  HeadlessHost waits_only(screen, script("{wait 3}"), {});
  EXPECT_THROW(waits_only.read_key(), ShutdownRequest);
  HeadlessHost empty(screen, KeyScript(), {});
  EXPECT_THROW(empty.key_waiting(), ShutdownRequest);
}

TEST(HeadlessHost, AnUnwritableSoundLogIsARunError) {
  Screen screen;
  try {
    HeadlessHost host(screen, KeyScript(), {.frames_dir = {}, .sound_log = "/nonexistent/dir/s.log"});
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/s.log"), std::string::npos) << e.what();
  }
}

TEST(TickDeadlines, AnHourOnTimeWithoutDriftAndNoBurstAfterAStall) {
  // On time: the deadlines of an hour of ticks, taken from the start.
  TickDeadlines on_time(500.0);
  long long fired = 0;
  while (on_time.due_ms() <= 500.0 + 3600000.0) {
    on_time.next(on_time.due_ms(), tick_period_ms);
    ++fired;
  }
  EXPECT_EQ(fired, 65543);  // 3 600 000 ms * 1193182 / 65536000 = 65543.8
  EXPECT_NEAR(on_time.due_ms(), 500.0 + 65544 * tick_period_ms, 1e-6);

  // A tick that fires a little late is caught up; after a stall of ten
  // seconds the next deadline is the first one after now, on the same grid.
  TickDeadlines stalled(0.0);
  stalled.next(20.0 + tick_period_ms, tick_period_ms);
  EXPECT_NEAR(stalled.due_ms(), 2 * tick_period_ms, 1e-9);
  stalled.next(10000.0, tick_period_ms);
  EXPECT_GT(stalled.due_ms(), 10000.0);
  EXPECT_LE(stalled.due_ms(), 10000.0 + tick_period_ms);
  EXPECT_NEAR(stalled.due_ms() / tick_period_ms, std::round(stalled.due_ms() / tick_period_ms), 1e-6);
}

}  // namespace
}  // namespace vesko

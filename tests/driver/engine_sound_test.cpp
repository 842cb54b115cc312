/*
 * Checks the tone that timer_tick puts on a headless host, and the guard that makes the ticks come
 * by themselves. The first test calls the tick directly; the second installs TickGuard and lets
 * delay_ms pass the time. Both read the pitch back from playing_hz, the second also from the
 * host's log.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "hosts/headless_host.h"

namespace vesko {
namespace {

TEST(EngineTone, SteadyAtSlowAndFlutteringAtFull) {
  Screen screen;
  HeadlessHost host(screen, KeyScript(), {});
  EngineSound sound;
  sound.sounds = 1;
  sound.rrpm = 300;
  for (int i = 0; i < 6; ++i) {
    timer_tick(sound, host);
    EXPECT_EQ(host.playing_hz(), 20);  // 16 Hz is below what the speaker plays
  }
  sound.rrpm = 600;
  int seen28 = 0, seen32 = 0;
  for (int i = 0; i < 6; ++i) {
    timer_tick(sound, host);
    // A tick gives one pitch or the other, so six ticks split three and three whichever comes
    // first.
    seen28 += host.playing_hz() == 28;
    seen32 += host.playing_hz() == 32;
  }
  EXPECT_EQ(seen28, 3);
  EXPECT_EQ(seen32, 3);
  sound.sounds = 0;
  timer_tick(sound, host);
  EXPECT_EQ(host.playing_hz(), 0);
}

TEST(EngineTone, TickGuardInstallsAndSilencesAtTheEnd) {
  std::string log = testing::TempDir() + "/tick_guard.log";
  Screen screen;
  {
    HeadlessHost host(screen, KeyScript(), {"", log});
    EngineSound sound;
    sound.sounds = 1;
    sound.rrpm = 600;
    {
      // The inner block ends the guard while the host still lives, so its silence can be checked.
      TickGuard guard(sound, host);
      host.delay_ms(1000);
      EXPECT_NE(host.playing_hz(), 0);
    }
    EXPECT_EQ(host.playing_hz(), 0);
    host.delay_ms(1000);  // no handler any more
    EXPECT_EQ(host.playing_hz(), 0);
  }
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // 18 ticks in the first second: alternately 32 and 28 Hz, then off.
  EXPECT_EQ(text.rfind("54 32\n109 28\n", 0), 0u) << text;
  EXPECT_NE(text.find("1000 off\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vesko

// The real vesko's engine tone on a sound card: the window host with SDL's
// disk audio driver, whose stream lands in a file at the pace of a real
// card, read back and cut into stretches of one pitch; and the sound log of
// the same run, which must tell the same story. Skipped where Xvfb is
// missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "sound_analysis.h"
#include "window_vesko.h"

namespace vesko::e2e {
namespace {

using namespace std::chrono_literals;

bool near(double hz, double want, double tolerance = 0.02) { return std::fabs(hz - want) <= tolerance * want; }

struct LogLine {
  long ms;
  int hz;  // 0: off
};

std::vector<LogLine> read_sound_log(const std::string& path) {
  std::vector<LogLine> out;
  for (const std::string& l : lines_of(slurp(path))) {
    const std::size_t blank = l.find(' ');
    const std::string what = l.substr(blank + 1);
    out.push_back({std::stol(l.substr(0, blank)), what == "off" ? 0 : std::stoi(what)});
  }
  return out;
}

TEST(VeskoSound, EngineToneFollowsTheRevolutionsAndFallsSilentWhenMuted) {
  if (!have_xvfb()) GTEST_SKIP() << "no Xvfb";
  XvfbSession x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  const std::string dir = work_dir("sound");
  auto env = window_environment(x);
  env["SDL_AUDIODRIVER"] = "disk";
  env["SDL_DISKAUDIOFILE"] = dir + "/card.raw";
  // Passes last a real second: the engine slow for four of them, full for
  // four, then muted for three and the end.
  VeskoProcess vesko(dir,
                     {"--no-title", "--seed", "1", "--scale", "1", "--keys", "s{wait 3}m{wait 3}x{wait 2}{esc}",
                      "--sound-log", "sound.log", "--trace", "trace.jsonl"},
                     env);
  ASSERT_TRUE(vesko.started());
  ASSERT_TRUE(vesko.wait(40s)) << "vesko did not end";
  ASSERT_EQ(vesko.status(), 0) << vesko.stderr_text();

  // The sound log, in real milliseconds: 20 Hz, then 28 and 32 Hz by turns,
  // then silence, each stage the four passes its keys gave it.
  auto log = read_sound_log(dir + "/sound.log");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.back().hz, 0);
  // A tick that read the engine's flag just before the mute may still sound
  // its tone after the silence; the next tick silences it again.
  const auto off = std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.hz == 0; });
  ASSERT_NE(off, log.end());
  EXPECT_LE(log.end() - off, 3);
  EXPECT_LE(log.back().ms - off->ms, 60);
  log.erase(off + 1, log.end());
  EXPECT_EQ(log.front().hz, 20);
  for (std::size_t i = 1; i + 1 < log.size(); ++i) {
    EXPECT_TRUE(log[i].hz == 28 || log[i].hz == 32) << log[i].ms << " " << log[i].hz;
    if (i > 1) {
      EXPECT_NE(log[i].hz, log[i - 1].hz) << log[i].ms;
    }
    EXPECT_GE(log[i].ms, log[i - 1].ms);
  }
  const double log_slow = static_cast<double>(log[1].ms - log[0].ms);
  const double log_full = static_cast<double>(log.back().ms - log[1].ms);
  EXPECT_NEAR(log_slow, 4000, 300);
  EXPECT_NEAR(log_full, 4000, 300);
  // One change a tick (18.2 a second): about 72 in four seconds.
  const long log_changes = static_cast<long>(log.size()) - 3;
  EXPECT_NEAR(static_cast<double>(log_changes), log_full * 1193182.0 / 65536000.0, 3);

  // The card's stream tells the same story. Slow (600 revolutions) is 16
  // and 20 Hz by turns, and the speaker does not play 16: a steady 20 Hz.
  std::vector<std::int16_t> samples;
  std::string error;
  ASSERT_TRUE(read_disk_audio(dir + "/card.raw", samples, error)) << error;
  const auto runs = tone_runs(samples);
  ASSERT_FALSE(runs.empty());
  double slow_from = -1, slow_to = -1, full_from = -1, full_to = -1, other_ms = 0;
  long changes = 0;
  double last_full_hz = 0;
  for (const ToneRun& r : runs) {
    if (r.hz == 0) continue;
    if (near(r.hz, 20)) {
      if (slow_from < 0) slow_from = r.start_ms;
      slow_to = r.end_ms;
      EXPECT_LT(full_from, 0) << "20 Hz after full revolutions at " << r.start_ms << " ms";
    } else if (near(r.hz, 28) || near(r.hz, 32)) {
      if (full_from < 0) full_from = r.start_ms;
      full_to = r.end_ms;
      const double hz = near(r.hz, 28) ? 28 : 32;
      if (last_full_hz != 0 && hz != last_full_hz) ++changes;
      last_full_hz = hz;
    } else {
      other_ms += r.end_ms - r.start_ms;  // a half wave across a change of pitch
    }
  }
  ASSERT_GE(slow_from, 0) << "no 20 Hz";
  ASSERT_GE(full_from, 0) << "no 28 / 32 Hz";
  EXPECT_NEAR(ms_at(runs, 20, 0.002), slow_to - slow_from, 50);  // unbroken, and exact
  EXPECT_GT(ms_at(runs, 28, 0.005), 0.25 * (full_to - full_from));
  EXPECT_GT(ms_at(runs, 32, 0.005), 0.25 * (full_to - full_from));
  EXPECT_LT(other_ms, 0.3 * (full_to - full_from));
  EXPECT_EQ(ms_at(runs, 16, 0.05), 0);
  // Every change of the log is a change of the stream's pitch, whatever
  // the stream's pace.
  EXPECT_NEAR(static_cast<double>(changes), static_cast<double>(log_changes), 0.1 * static_cast<double>(log_changes));
  // Its spans agree with the log's only loosely: the disk driver keeps its
  // pace by sleeping between buffers, not by the clock, and runs a few per
  // cent fast on an idle machine and up to a fifth slow on a busy one.
  EXPECT_NEAR((slow_to - slow_from) / log_slow, 1, 0.3);
  EXPECT_NEAR((full_to - full_from) / log_full, 1, 0.3);
  // Muted: silent from the last full-revolution tone to the end, three
  // passes and more.
  EXPECT_EQ(runs.back().hz, 0);
  EXPECT_GT(runs.back().end_ms - full_to, 0.7 * 3000);

  // And the trace: sounds on for the engine, off once muted.
  const auto passes = events(lines_of(slurp(dir + "/trace.jsonl")), "pass");
  ASSERT_GE(passes.size(), 11u);
  EXPECT_EQ(field(passes[0], "rpm"), "600");
  EXPECT_EQ(field(passes[4], "rpm"), "1200");
  EXPECT_EQ(field(passes[7], "sounds"), "1");
  EXPECT_EQ(field(passes[8], "kk"), "120");
  EXPECT_EQ(field(passes[8], "sounds"), "0");

  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vesko::e2e

#pragma once
// The headless host: keys from a key script, a virtual clock in which pauses
// take no real time and timer ticks fire at their exact virtual instants, the
// speaker written to a log, pages written to PNG files on request.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/decorators.h"
#include "pc/host.h"
#include "pc/key_script.h"
#include "pc/screen.h"

namespace vesko {

// The machine of a headless run, without a keyboard: its clock is virtual,
// the speaker is only remembered, and nothing is shown. A key is never typed
// on it: a read has nothing to wait for and ends the run.
//
// With a pace N > 0 a virtual second takes 1/N of a real one (1: the real
// pace), for a feed to the outside without a display.
class VirtualTimeHost : public Host {
 public:
  explicit VirtualTimeHost(const Screen& screen, double pace = 0) : screen_(screen), pace_(pace) {}

  bool key_waiting() override;
  int read_key() override;
  void delay_ms(int ms) override;
  // The virtual time in whole ms; inside a pause, the instant of the tick
  // that is firing.
  double clock_ms() override { return static_cast<double>(now_ms_); }
  void start_tick(std::function<void()> handler) override { tick_ = std::move(handler); }
  void stop_tick() override { tick_ = nullptr; }
  void show_page(int) override {}
  void shot(const std::string& file) override { write_visible_page(screen_, file); }

  std::int64_t now_ms() const { return now_ms_; }
  int playing_hz() const { return hz_; }

 protected:
  void speaker(int hz) override { hz_ = hz; }

 private:
  const Screen& screen_;
  std::int64_t now_ms_ = 0;  // virtual clock
  std::int64_t ticks_ = 0;   // ticks fired so far
  std::function<void()> tick_;
  int hz_ = 0;
  double pace_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

struct HeadlessOptions {
  std::string frames_dir;  // every page that becomes visible, as frame-NNNNNN.png
  std::string sound_log;   // every change of the speaker, as "<ms> <hz>" or "<ms> off"
  double pace = 0;         // 0: as fast as the program can; else the clock's pace (--pace)
};

namespace detail {
struct HeadlessParts {
  HeadlessParts(const Screen& screen, HeadlessOptions& o)
      : machine(screen, o.pace),
        recorders(machine, screen, std::move(o.frames_dir), std::make_unique<SoundLog>(o.sound_log)) {}
  VirtualTimeHost machine;
  RecordersHost recorders;
};
}  // namespace detail

// That machine with a key script typed on it and the recorders: the run ends
// when the script does. Throws RunError when the sound log cannot be opened.
class HeadlessHost : private detail::HeadlessParts, public ScriptedHost {
 public:
  HeadlessHost(const Screen& screen, KeyScript script, HeadlessOptions options)
      : HeadlessParts(screen, options), ScriptedHost(recorders, std::move(script), End::stop) {}

  std::int64_t now_ms() const { return machine.now_ms(); }
  int playing_hz() const { return machine.playing_hz(); }
};

}  // namespace vesko

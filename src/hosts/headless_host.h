#pragma once
// The headless host: keys from a key script, a virtual clock in which pauses
// take no real time and timer ticks fire at their exact virtual instants, the
// speaker written to a log, pages written to PNG files on request.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "pc/host.h"
#include "pc/key_script.h"
#include "hosts/recorders.h"
#include "pc/screen.h"

namespace vesko {

struct HeadlessOptions {
  std::string frames_dir;  // every page that becomes visible, as frame-NNNNNN.png
  std::string sound_log;   // every change of the speaker, as "<ms> <hz>" or "<ms> off"
  // 0: the virtual clock runs as fast as the program can; N > 0: a virtual
  // second takes 1/N of a real one (1: the real pace), for a feed to the
  // outside without a display.
  double pace = 0;
};

class HeadlessHost : public Host {
 public:
  HeadlessHost(const Screen& screen, KeyScript script, HeadlessOptions options);
  ~HeadlessHost() override;

  bool key_waiting() override;
  int read_key() override;
  void delay_ms(int ms) override;
  double clock_ms() override { return static_cast<double>(now_ms_); }
  void start_tick(std::function<void()> handler) override;
  void stop_tick() override;
  void show_page(int page) override;
  void finish() override;

  // Virtual time since start-up in whole ms.
  std::int64_t now_ms() const { return now_ms_; }
  int playing_hz() const { return hz_; }

 protected:
  void speaker(int hz) override;

 private:
  void write_shot(const std::string& file);
  void check_signals();

  const Screen& screen_;
  KeyScript script_;
  FrameWriter frames_;
  SoundLog sound_log_;
  std::int64_t now_ms_ = 0;   // virtual clock
  std::int64_t log_ms_ = 0;   // time stamp for speaker changes (a tick's own instant)
  std::int64_t ticks_ = 0;    // ticks fired so far
  std::function<void()> tick_;
  int hz_ = 0;
  double pace_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace vesko

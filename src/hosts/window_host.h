#pragma once
// The window host: the visual page in a real window with the 4:3 shape of the
// old monitor, key strokes from the keyboard with the PC's semantics, the
// speaker as a square wave on the sound card and the user timer tick on a
// thread of its own. The SDL behind it stays inside window_host.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/screen.h"

namespace vesko {

struct WindowOptions {
  // The window is 640 x 480 times this; 0 takes the largest whole multiple
  // that fits the desktop, and so does a larger one that would not fit.
  int scale = 0;
  bool fullscreen = false;
};

class WindowHost : public Host {
 public:
  // Opens the window (and the sound card, when there is one). Throws
  // RunError with status 1 when no window can be opened.
  WindowHost(const Screen& screen, WindowOptions options);
  // The orderly end: tick stopped, speaker silent, sound card and window
  // closed.
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  bool key_waiting() override;
  int read_key() override;
  void delay_ms(int ms) override;
  double clock_ms() override;
  void start_tick(std::function<void()> handler) override;
  void stop_tick() override;
  void while_waiting(std::function<void()> idle) override;
  void show_page(int page) override;
  void shot(const std::string& file) override;
  // Closes the window and the sound card.
  void finish() override;

  // True when a sound card plays the speaker (its device is open while the
  // speaker sounds); false when the run is silent.
  bool has_sound() const;
  // The scale the window opened with: the one asked for, or less when that
  // does not fit the display.
  int scale() const;

 protected:
  void speaker(int hz) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesko

#pragma once
// The browser host: the visual page on the web page's canvas, key strokes
// from the browser with the PC's semantics, the speaker as a Web Audio square
// wave and the user timer tick on the browser's timers. Its pauses yield to
// the browser (the program is built with Asyncify), so the page stays alive
// while the program waits. The emscripten calls stay inside browser_host.cpp;
// the page's script (web/vesko.js) supplies the JavaScript side.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/screen.h"

namespace vesko {

class BrowserHost : public Host {
 public:
  // One browser host at a time: the page's key strokes go to it.
  explicit BrowserHost(const Screen& screen);
  // The orderly end: tick stopped, speaker silent, key strokes no longer
  // taken.
  ~BrowserHost() override;
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  bool key_waiting() override;
  int read_key() override;
  void delay_ms(int ms) override;
  double clock_ms() override;
  void start_tick(std::function<void()> handler) override;
  void stop_tick() override;
  void show_page(int page) override;
  // Hands the visible page to the page's script, which keeps it as a picture.
  void shot(const std::string& file) override;

  // A key stroke from the page: its character code 0 .. 255, key_f1 for F1,
  // 0 for another key without a character.
  void type(int code);

 protected:
  void speaker(int hz) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Ends the program with this status. A main that has paused (yielded to the
// browser) returns into nothing: the end must be forced for the status to
// reach the page.
[[noreturn]] void end_browser_program(int status);

// Tells the page that a replayed voyage is over and its keyboard has taken
// over.
void tell_page_replay_over();

}  // namespace vesko

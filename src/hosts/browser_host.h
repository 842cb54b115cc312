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

#include "pc/host.h"
#include "pc/key_script.h"
#include "pc/screen.h"

namespace vesko {

class BrowserHost : public Host {
 public:
  // The script is typed first; when it is used up the keyboard takes over.
  // A replay's script is the voyage's own keys: while it runs, what is typed
  // is dropped, but Escape ends the run. One browser host at a time: the
  // page's key strokes go to it.
  BrowserHost(const Screen& screen, KeyScript script, bool replay = false);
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

}  // namespace vesko

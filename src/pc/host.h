#pragma once
// What comes from outside the program: key strokes, pauses, the clocks, the
// speaker, the user timer tick and the showing of a page. Three hosts
// implement it: the window host (a real window, keyboard and sound card), the
// headless host (key script, virtual clock, PNG frames, sound log) and the
// browser host (a canvas, the browser's keyboard, Web Audio). The game code
// never asks which one it has.

#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

namespace vesko {

// Thrown by a host call when the program must end now: the window was
// closed or destroyed, Ctrl-C, SIGTERM or SIGHUP arrived, or the key script
// is used up. main() catches it and runs the one orderly shutdown.
struct ShutdownRequest : std::runtime_error {
  ShutdownRequest() : std::runtime_error("shutdown requested") {}
};

class Host {
 public:
  virtual ~Host() = default;

  // Keyboard test: true when a key stroke is waiting; never waits, never
  // removes it.
  virtual bool key_waiting() = 0;
  // Keyboard read: waits for a key stroke, removes it and gives its
  // character code 0 .. 255; F1 gives key_f1 (platform/keyboard.h), every
  // other key without a character 0.
  virtual int read_key() = 0;

  // Pauses. They sleep (never spin) and keep the window alive. A pause of
  // whole seconds is that many thousand ms on the host's own clock.
  virtual void delay_ms(int ms) = 0;
  virtual void sleep_s(int s) {
    if (s > 0) delay_ms(1000 * s);
  }
  // Seconds since 1970, for the random seed: the machine's calendar.
  virtual std::int64_t calendar_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }
  // Milliseconds since start-up on a steady clock (virtual when headless),
  // for pacing the passes.
  virtual double clock_ms() = 0;

  // The user timer tick: handler called 1193182 / 65536 times a second until
  // stop_tick. The handler must only touch atomics and the speaker.
  virtual void start_tick(std::function<void()> handler) = 0;
  virtual void stop_tick() = 0;

  // Speaker: a square wave of about hz Hz until changed. A request of 18 Hz
  // or less is ignored, as the PC's speaker service ignores it.
  void sound(int hz) {
    if (hz > 18) speaker(hz);
  }
  void nosound() { speaker(0); }

  // Called now and then, on the program's thread, while a key read waits
  // for a key (the map, the pause, the help page, the dialog): for what must
  // go on while the simulation stands, as the NMEA feed. Null stops it. Only
  // a host whose reads wait in real time calls it.
  virtual void while_waiting(std::function<void()> idle) { (void)idle; }

  // The visible page changed (or must be shown again).
  virtual void show_page(int page) = 0;

  // The end of the run's recordings, after the tick has stopped: what is
  // still buffered is written and the files closed. Throws RunError when a
  // recording could not be written.
  virtual void finish() {}

  // A key script's picture of the visible page, written to file (a PNG
  // where the host writes files). Throws RunError when it cannot be written.
  virtual void shot(const std::string& file) = 0;

 protected:
  virtual void speaker(int hz) = 0;  // 0 = silent
  // The speaker of another host, for a host that hands its calls on.
  static void play(Host& host, int hz) { host.speaker(hz); }
};

// The PC's tick rate, 1193182 / 65536 Hz, as the length of one tick.
constexpr double tick_period_ms = 65536.0 * 1000.0 / 1193182.0;

// The deadlines of the timer tick on a real clock. Tick k falls k periods
// after the start, each taken from the start and not from the tick before, so
// the rate never drifts however long the run.
class TickDeadlines {
 public:
  // start_ms on the clock the host gives to next().
  explicit TickDeadlines(double start_ms) : start_ms_(start_ms) {}
  double due_ms() const { return start_ms_ + static_cast<double>(k_) * tick_period_ms; }
  // The tick that was due has fired at now_ms: on to the next. When the host
  // fell further than catch_up_ms behind (a suspended machine, a hidden
  // browser tab), the ticks it missed are dropped rather than fired in a
  // burst: the next one is the first due after now.
  void next(double now_ms, double catch_up_ms) {
    ++k_;
    if (now_ms - due_ms() > catch_up_ms) k_ = static_cast<long long>((now_ms - start_ms_) / tick_period_ms) + 1;
  }

 private:
  double start_ms_;
  long long k_ = 1;
};

// A problem with the run's outside world (a file that cannot be written, a
// window that cannot open): main() prints the message on one line and exits
// with the status.
struct RunError : std::runtime_error {
  RunError(const std::string& what, int exit_status) : std::runtime_error(what), status(exit_status) {}
  int status;
};

}  // namespace vesko

#pragma once
// Hosts around a host: each adds one rule that every host shares (recording
// the keys, replaying a voyage, typing a key script, writing frames and the
// sound log) and hands every call it does not change to the host inside, so
// that no host has to carry those rules itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "hosts/recorders.h"
#include "pc/host.h"
#include "pc/key_script.h"
#include "pc/screen.h"

namespace vesko {

// Forwards every call to the inner host; a decorator overrides only what it
// adds to.
class HostDecorator : public Host {
 public:
  explicit HostDecorator(Host& inner) : inner_(inner) {}

  bool key_waiting() override { return inner_.key_waiting(); }
  int read_key() override { return inner_.read_key(); }
  void delay_ms(int ms) override { inner_.delay_ms(ms); }
  void sleep_s(int s) override { inner_.sleep_s(s); }
  std::int64_t calendar_seconds() override { return inner_.calendar_seconds(); }
  double clock_ms() override { return inner_.clock_ms(); }
  void start_tick(std::function<void()> handler) override { inner_.start_tick(std::move(handler)); }
  void stop_tick() override { inner_.stop_tick(); }
  void while_waiting(std::function<void()> idle) override { inner_.while_waiting(std::move(idle)); }
  void show_page(int page) override { inner_.show_page(page); }
  void shot(const std::string& file) override { inner_.shot(file); }
  void finish() override { inner_.finish(); }

 protected:
  void speaker(int hz) override { play(inner_, hz); }
  Host& inner() { return inner_; }

 private:
  Host& inner_;
};

// Told of every key the program asks for, as it asks.
class KeyListener {
 public:
  virtual ~KeyListener() = default;
  // The program asks for a key (a test or a read).
  virtual void asking() = 0;
  // The key test found none.
  virtual void found_none() = 0;
  // The key read gave this stroke.
  virtual void read(int code) = 0;
};

// The host the program sees while a run is recorded: every key test and read
// is told to the listener. This is the one place every host's keys pass
// through.
class RecordingHost : public HostDecorator {
 public:
  RecordingHost(Host& inner, KeyListener& listener) : HostDecorator(inner), listener_(listener) {}

  bool key_waiting() override {
    listener_.asking();
    const bool waiting = inner().key_waiting();
    if (!waiting) listener_.found_none();
    return waiting;
  }
  int read_key() override {
    listener_.asking();
    const int code = inner().read_key();
    listener_.read(code);
    return code;
  }

 private:
  KeyListener& listener_;
};

// Types a key script before the host's own keys, the one rule by which every
// host takes a script: a key test passes over one unit of a wait, a read
// skips the waits, and a shot is written as the cursor reaches it (by the
// host inside, which knows where pictures go). The host inside is asked
// first at every key test and read all the same, so that a window keeps
// drawing and listening while the script runs.
class ScriptedHost : public HostDecorator {
 public:
  enum class End {
    keyboard,  // then the host's own keys; what was typed meanwhile waits behind the script
    replay,    // the same, but while the script runs what is typed is dropped, and Escape ends the run
    stop,      // then the run ends (ShutdownRequest): a headless run has no other keys
  };
  // over is called once when a replay's script is used up and the keyboard
  // takes over.
  ScriptedHost(Host& inner, KeyScript script, End end, std::function<void()> over = {})
      : HostDecorator(inner), script_(std::move(script)), end_(end), over_(std::move(over)) {}

  bool key_waiting() override;
  int read_key() override;

 private:
  // While a replay's script runs: drops what was typed (true), ending the
  // run if Escape was among it; once it is used up tells over, once.
  bool drop_typed_while_replaying(bool typed);

  KeyScript script_;
  End end_;
  std::function<void()> over_;
  bool told_over_ = false;
};

// Writes what a run asked to keep: every page that becomes visible as a PNG
// frame, and every change of the speaker as a line of the sound log, time
// stamped by the inner host's clock (virtual or real). The speaker may be
// set from the tick's thread and the main loop alike; the log keeps the
// order in which the changes reached the host inside.
class RecordersHost : public HostDecorator {
 public:
  // An empty directory writes no frames; the sound log is opened before the
  // host inside is made (so that a log that cannot be written ends the run
  // before a window appears), and a log of no path records nothing.
  RecordersHost(Host& inner, const Screen& screen, std::string frames_dir, std::unique_ptr<SoundLog> sound_log)
      : HostDecorator(inner), screen_(screen), frames_(std::move(frames_dir)), sound_log_(std::move(sound_log)) {}

  void show_page(int page) override;
  void finish() override;

 protected:
  void speaker(int hz) override;

 private:
  const Screen& screen_;
  FrameWriter frames_;
  std::unique_ptr<SoundLog> sound_log_;
  std::mutex sound_log_mutex_;
};

}  // namespace vesko

#pragma once
// Hosts around a host: each adds one rule that every host shares (recording
// the keys, replaying a voyage, typing a key script, writing frames and the
// sound log) and hands every call it does not change to the host inside, so
// that no host has to carry those rules itself.

#include <cstdint>
#include <functional>
#include <string>

#include "pc/host.h"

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

}  // namespace vesko

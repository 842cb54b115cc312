#pragma once
// A host that does nothing, for the tools and tests that run a part of the
// program needing one: no keys (a read ends the run), pauses that take no
// time, a clock that stands, no tick, a silent speaker.

#include <string>

#include "pc/host.h"

namespace vesko {

class NullHost : public Host {
 public:
  bool key_waiting() override { return false; }
  int read_key() override { throw ShutdownRequest(); }
  void delay_ms(int) override {}
  std::int64_t calendar_seconds() override { return 0; }
  double clock_ms() override { return 0; }
  void start_tick(std::function<void()>) override {}
  void stop_tick() override {}
  void show_page(int) override {}
  void shot(const std::string&) override {}

 protected:
  void speaker(int) override {}
};

}  // namespace vesko

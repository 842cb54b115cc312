#include "hosts/headless_host.h"

#include "hosts/shutdown.h"

namespace vesko {

bool VirtualTimeHost::key_waiting() {
  if (shutdown_requested()) throw ShutdownRequest();
  return false;
}

int VirtualTimeHost::read_key() {
  if (shutdown_requested()) throw ShutdownRequest();
  throw ShutdownRequest();
}

void VirtualTimeHost::delay_ms(int ms) {
  if (shutdown_requested()) throw ShutdownRequest();
  if (ms <= 0) return;
  const std::int64_t end = now_ms_ + ms;
  // Tick k falls at k * 65536000 / 1193182 ms; exact integer comparison, so
  // the ticks never drift however long the run. While it fires, the clock
  // reads its own instant, which the sound log stamps.
  for (;;) {
    const std::int64_t next = ticks_ + 1;
    if (next * 65536000 > end * 1193182) break;
    ticks_ = next;
    now_ms_ = next * 65536000 / 1193182;
    if (tick_) tick_();
  }
  now_ms_ = end;
}

}  // namespace vesko

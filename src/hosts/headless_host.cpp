#include "hosts/headless_host.h"

#include <algorithm>
#include <thread>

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
  if (pace_ > 0) {
    // Each virtual instant has its real one, counted from a start, so the
    // pace never drifts. After a stall (a reader that held the trace back)
    // the run goes on from where it is rather than racing to catch up: a
    // plotter would take the burst of fixes for nonsense.
    using namespace std::chrono;
    auto real = [this](std::int64_t ms) {
      return started_ + duration_cast<steady_clock::duration>(duration<double, std::milli>(ms / pace_));
    };
    const auto now = steady_clock::now();
    if (now > real(end) + milliseconds(250)) started_ += now - real(end);
    const auto due = real(end);
    while (steady_clock::now() < due) {
      std::this_thread::sleep_until(std::min(due, steady_clock::now() + milliseconds(250)));
      if (shutdown_requested()) throw ShutdownRequest();
    }
  }
}

}  // namespace vesko

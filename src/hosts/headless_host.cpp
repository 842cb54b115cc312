#include "hosts/headless_host.h"

#include <algorithm>
#include <thread>

#include "hosts/shutdown.h"

namespace vesko {

HeadlessHost::HeadlessHost(const Screen& screen, KeyScript script, HeadlessOptions options)
    : screen_(screen),
      script_(std::move(script)),
      frames_(std::move(options.frames_dir)),
      sound_log_(options.sound_log),
      pace_(options.pace) {}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::check_signals() {
  if (shutdown_requested()) throw ShutdownRequest();
}

void HeadlessHost::write_shot(const std::string& file) { write_visible_page(screen_, file); }

bool HeadlessHost::key_waiting() {
  check_signals();
  const auto waiting = script_.typed_test([this](const std::string& f) { write_shot(f); });
  if (!waiting) throw ShutdownRequest();
  return *waiting;
}

int HeadlessHost::read_key() {
  check_signals();
  int code = script_.read([this](const std::string& f) { write_shot(f); });
  if (code < 0) throw ShutdownRequest();
  return code;
}

void HeadlessHost::delay_ms(int ms) {
  check_signals();
  if (ms <= 0) return;
  std::int64_t end = now_ms_ + ms;
  // Tick k falls at k * 65536000 / 1193182 ms; exact integer comparison, so
  // the ticks never drift however long the run.
  for (;;) {
    std::int64_t next = ticks_ + 1;
    if (next * 65536000 > end * 1193182) break;
    ticks_ = next;
    log_ms_ = next * 65536000 / 1193182;
    if (tick_) tick_();
  }
  now_ms_ = end;
  log_ms_ = end;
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
      check_signals();
    }
  }
}

void HeadlessHost::start_tick(std::function<void()> handler) { tick_ = std::move(handler); }
void HeadlessHost::stop_tick() { tick_ = nullptr; }

void HeadlessHost::speaker(int hz) {
  if (hz == hz_) return;
  hz_ = hz;
  sound_log_.change(log_ms_, hz);
}

void HeadlessHost::show_page(int page) {
  if (frames_.active()) frames_.write(screen_.page_pixels(page));
  sound_log_.flush();
}

void HeadlessHost::finish() { sound_log_.close(); }

}  // namespace vesko

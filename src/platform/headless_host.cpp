#include "platform/headless_host.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/png_writer.h"

namespace vesko {

HeadlessHost::HeadlessHost(const Screen& screen, KeyScript script, HeadlessOptions options)
    : screen_(screen), script_(std::move(script)), options_(std::move(options)) {
  if (!options_.sound_log.empty()) {
    sound_log_ = std::fopen(options_.sound_log.c_str(), "w");
    if (!sound_log_)
      throw RunError(options_.sound_log + ": " + std::strerror(errno), 1);
  }
}

HeadlessHost::~HeadlessHost() {
  if (sound_log_) std::fclose(sound_log_);
}

void HeadlessHost::check_signals() {
  if (shutdown_requested()) throw ShutdownRequest();
}

void HeadlessHost::write_shot(const std::string& file) {
  std::string error;
  if (!write_page_png(file, screen_.page_pixels(screen_.visualpage()), error))
    throw RunError(error, 1);
}

bool HeadlessHost::key_waiting() {
  check_signals();
  script_.run_shots([this](const std::string& f) { write_shot(f); });
  if (script_.used_up()) throw ShutdownRequest();
  return script_.test();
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
}

void HeadlessHost::sleep_s(int s) {
  if (s > 0) delay_ms(1000 * s);
}

std::int64_t HeadlessHost::calendar_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void HeadlessHost::start_tick(std::function<void()> handler) { tick_ = std::move(handler); }
void HeadlessHost::stop_tick() { tick_ = nullptr; }

void HeadlessHost::speaker(int hz) {
  if (hz == hz_) return;
  hz_ = hz;
  if (!sound_log_) return;
  if (hz == 0)
    std::fprintf(sound_log_, "%lld off\n", static_cast<long long>(log_ms_));
  else
    std::fprintf(sound_log_, "%lld %d\n", static_cast<long long>(log_ms_), hz);
}

void HeadlessHost::show_page(int page) {
  if (options_.frames_dir.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06ld.png", ++frame_);
  std::string error;
  if (!write_page_png(options_.frames_dir + name, screen_.page_pixels(page), error))
    throw RunError(error, 1);
}

}  // namespace vesko

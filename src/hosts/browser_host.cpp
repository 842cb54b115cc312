#include "hosts/browser_host.h"
#include "hosts/shutdown.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/page_refresh.h"
#include "pc/key_buffer.h"
#include "pc/keyboard.h"
#include "pc/palette.h"

// The JavaScript side, supplied by the page's script on the Module object.
// Each is looked up when called, so a page may leave one out.
EM_JS(void, vesko_js_present, (const std::uint8_t* rgba, int bytes), {
  if (Module["veskoPresent"]) Module["veskoPresent"](HEAPU8.subarray(rgba, rgba + bytes));
});
EM_JS(void, vesko_js_speaker, (int hz), {
  if (Module["veskoSpeaker"]) Module["veskoSpeaker"](hz);
});
EM_JS(void, vesko_js_replay_over, (), {
  if (Module["veskoReplayOver"]) Module["veskoReplayOver"]();
});
EM_JS(void, vesko_js_shot, (const char* name), {
  if (Module["veskoShot"]) Module["veskoShot"](UTF8ToString(name));
});

namespace vesko {
namespace {

// The longest the program computes without letting the browser take the
// key strokes and paint: one yield costs a few ms, so not at every key test.
// A pause yields at least this often, so that a picture drawn meanwhile is
// shown.
constexpr double refresh_ms = 33.0;
constexpr double yield_every_ms = 16.0;
// A pause that ends late hands its lateness to the next one, so that the
// browser's coarse timers make no drift over a long voyage; after a stall
// (a hidden tab) no more than this is made up.
constexpr double most_made_up_ms = 250.0;

BrowserHost* typing_into = nullptr;

}  // namespace

struct BrowserHost::Impl {
  explicit Impl(const Screen& s) : screen(s) {}

  double now() const { return emscripten_get_now() - started; }
  void yield(double ms) {
    emscripten_sleep(static_cast<unsigned>(std::max(0.0, ms)));
    last_yield = now();
  }
  void present();
  void refresh();
  void shot(const std::string& name) {
    present();  // the canvas holds the visible page even if it was drawn on
    vesko_js_shot(name.c_str());
  }
  void schedule_tick();
  static void on_tick(void* self);
  void stop_tick() {
    if (tick_id) emscripten_clear_timeout(tick_id);
    tick_id = 0;
    tick = nullptr;
  }

  const Screen& screen;
  KeyBuffer keys;
  const double started = emscripten_get_now();
  double last_yield = 0.0;
  double late_ms = 0.0;

  std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(screen_width * screen_height * 4);
  PageRefresh shown;

  std::function<void()> tick;
  TickDeadlines ticks{0.0};
  long tick_id = 0;
};

void BrowserHost::Impl::present() {
  shown.shown(screen);
  // Paletted page to RGBA only here, at the moment it is shown.
  std::uint8_t* out = rgba.data();
  for (std::uint8_t c : screen.page_pixels(screen.visualpage())) {
    const std::uint32_t rgb = ega_palette[c & 15];
    *out++ = static_cast<std::uint8_t>(rgb >> 16);
    *out++ = static_cast<std::uint8_t>(rgb >> 8);
    *out++ = static_cast<std::uint8_t>(rgb);
    *out++ = 255;
  }
  vesko_js_present(rgba.data(), static_cast<int>(rgba.size()));
}

void BrowserHost::Impl::refresh() {
  if (shown.due(screen)) present();
}

void BrowserHost::Impl::schedule_tick() {
  tick_id = emscripten_set_timeout(&Impl::on_tick, std::max(0.0, ticks.due_ms() - now()), this);
}

// Runs between the program's own steps (the browser calls it while the
// program waits in a pause), so the handler never meets a half-made change.
void BrowserHost::Impl::on_tick(void* self) {
  auto* m = static_cast<Impl*>(self);
  m->tick_id = 0;
  if (!m->tick) return;
  // A timer that came more than a period late (a busy or hidden tab) drops
  // the ticks it missed instead of firing them in a burst.
  m->ticks.next(m->now(), tick_period_ms);
  m->tick();
  if (m->tick) m->schedule_tick();
}

BrowserHost::BrowserHost(const Screen& screen) : impl_(std::make_unique<Impl>(screen)) {
  typing_into = this;
  impl_->present();
}

BrowserHost::~BrowserHost() {
  if (typing_into == this) typing_into = nullptr;
  impl_->stop_tick();
  vesko_js_speaker(0);
}

void BrowserHost::type(int code) { impl_->keys.push(code); }

bool BrowserHost::key_waiting() {
  Impl& m = *impl_;
  if (shutdown_requested()) throw ShutdownRequest();
  if (m.now() - m.last_yield >= yield_every_ms) m.yield(0);
  m.refresh();
  return m.keys.waiting();
}

int BrowserHost::read_key() {
  Impl& m = *impl_;
  for (;;) {
    if (shutdown_requested()) throw ShutdownRequest();
    m.refresh();
    if (const auto code = m.keys.take()) return *code;
    m.yield(yield_every_ms);
  }
}

void BrowserHost::delay_ms(int ms) {
  Impl& m = *impl_;
  if (shutdown_requested()) throw ShutdownRequest();
  if (ms <= 0) return;
  const double end = m.now() + ms - m.late_ms;
  for (;;) {
    m.refresh();
    const double left = end - m.now();
    if (left <= 0) break;
    m.yield(std::min(left, refresh_ms));
    if (shutdown_requested()) throw ShutdownRequest();
  }
  m.late_ms = std::min(m.now() - end, most_made_up_ms);
}

double BrowserHost::clock_ms() { return impl_->now(); }

void BrowserHost::start_tick(std::function<void()> handler) {
  Impl& m = *impl_;
  m.stop_tick();
  m.tick = std::move(handler);
  m.ticks = TickDeadlines(m.now());
  m.schedule_tick();
}

void BrowserHost::stop_tick() { impl_->stop_tick(); }

void BrowserHost::show_page(int) { impl_->present(); }

void BrowserHost::shot(const std::string& file) { impl_->shot(file); }

void tell_page_replay_over() { vesko_js_replay_over(); }

void BrowserHost::speaker(int hz) { vesko_js_speaker(std::max(0, hz)); }

void end_browser_program(int status) {
  emscripten_force_exit(status);
  __builtin_unreachable();
}

}  // namespace vesko

// The page's key handler calls this for every stroke it takes: a character
// code 0 .. 255, or key_f1.
extern "C" EMSCRIPTEN_KEEPALIVE void vesko_key(int code) {
  if (vesko::typing_into) vesko::typing_into->type(code == vesko::key_f1 ? code : code & 0xff);
}

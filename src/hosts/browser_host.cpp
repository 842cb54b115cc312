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
// What the program reads and when a key test finds none (it sails its
// passes), so that the page's touch controls follow what it waits for.
EM_JS(void, vesko_js_read, (int code), {
  if (Module["veskoRead"]) Module["veskoRead"](code);
});
EM_JS(void, vesko_js_passing, (), {
  if (Module["veskoPassing"]) Module["veskoPassing"]();
});
// Returns to the program after ms (never, when negative) or when the page
// wakes it (a key stroke, the end of a hold), whichever comes first;
// meanwhile the browser does nothing for the program. A wake comes from
// within a call into the program, which must return before the program
// goes on. The runtime's callback wrapper takes the exception by which the
// program ends.
EM_JS(void, vesko_js_wait, (double ms), {
  Asyncify.handleSleep(function(wakeUp) {
    let timer = 0;
    const go = function() {
      Module["veskoWake"] = null;
      callUserCallback(wakeUp);
    };
    if (ms >= 0) timer = setTimeout(go, ms);
    Module["veskoWake"] = function() {
      clearTimeout(timer);
      Module["veskoWake"] = null;
      Promise.resolve().then(go);
    };
  });
});
EM_JS(void, vesko_js_wake, (), {
  if (Module["veskoWake"]) Module["veskoWake"]();
});

namespace vesko {
namespace {

// The longest the program computes without letting the browser take the
// key strokes and paint: one yield costs a few ms, so not at every key test.
constexpr double yield_every_ms = 16.0;
// A pause that ends late hands its lateness to the next one, so that the
// browser's coarse timers make no drift over a long voyage; after a stall
// (a hidden tab) no more than this is made up.
constexpr double most_made_up_ms = 250.0;

BrowserHost* typing_into = nullptr;

// The page hears every key the program reads, whoever typed it (the page, a
// key script, a replay), and every key test that finds none.
class PageKeys : public KeyListener {
 public:
  void asking() override {}
  void found_none() override { vesko_js_passing(); }
  void read(int code) override { vesko_js_read(code); }
};

}  // namespace

struct BrowserHost::Impl {
  explicit Impl(const Screen& s) : screen(s) {}

  double now() const { return emscripten_get_now() - started; }
  void yield(double ms) {
    emscripten_sleep(static_cast<unsigned>(std::max(0.0, ms)));
    last_yield = now();
  }
  // Waits until ms have gone by (negative: only until woken), or a key or
  // the end of a hold wakes it. The picture is brought up to date first:
  // nothing draws while the program waits.
  void wait(double ms) {
    refresh();
    vesko_js_wait(ms);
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
  // The page is hidden: a pause does not end and the tick rests until it
  // shows again.
  bool held = false;
  // The program waits for a key; once a tick has found the speaker silent
  // and left it so, the tick rests until the key comes (it only plays the
  // engine's tone, and nothing it reads changes while the program waits).
  bool waiting_for_key = false;
  bool resting = false;
  int hz = 0;  // what the speaker plays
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
  if (!m->tick || m->held) return;  // the end of the hold starts it again
  // A timer that came more than a period late (a busy or hidden tab) drops
  // the ticks it missed instead of firing them in a burst.
  m->ticks.next(m->now(), tick_period_ms);
  const bool silent = m->hz == 0;
  m->tick();
  if (m->waiting_for_key && silent && m->hz == 0) {
    m->resting = true;  // the key starts it again
    return;
  }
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

void BrowserHost::type(int code) {
  impl_->keys.push(code);
  vesko_js_wake();
}

void BrowserHost::hold(bool on) {
  Impl& m = *impl_;
  if (m.held == on) return;
  m.held = on;
  if (!on && m.tick && !m.tick_id) m.schedule_tick();  // the ticks missed are dropped
  vesko_js_wake();
}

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
    if (const auto code = m.keys.take()) {
      m.waiting_for_key = false;
      if (m.resting) {
        m.resting = false;
        if (m.tick && !m.tick_id) m.schedule_tick();  // the ticks missed are dropped
      }
      return *code;
    }
    m.waiting_for_key = true;
    m.wait(-1);  // until a key comes: no work, and a silent tick rests
  }
}

void BrowserHost::delay_ms(int ms) {
  Impl& m = *impl_;
  if (shutdown_requested()) throw ShutdownRequest();
  if (ms <= 0) return;
  const double end = m.now() + ms - m.late_ms;
  bool was_held = false;
  for (;;) {
    const double left = end - m.now();
    if (left <= 0 && !m.held) break;
    was_held = was_held || m.held;
    m.wait(m.held ? -1 : left);  // a key typed meanwhile waits for the next test
    if (shutdown_requested()) throw ShutdownRequest();
  }
  // After a hold the pause ends when the page shows again: nothing to make up.
  m.late_ms = was_held ? 0.0 : std::min(m.now() - end, most_made_up_ms);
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

KeyListener& page_key_listener() {
  static PageKeys keys;
  return keys;
}

void BrowserHost::speaker(int hz) {
  impl_->hz = std::max(0, hz);
  vesko_js_speaker(impl_->hz);
}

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

// The page calls this with 1 when it is hidden and with 0 when it shows again.
extern "C" EMSCRIPTEN_KEEPALIVE void vesko_hold(int on) {
  if (vesko::typing_into) vesko::typing_into->hold(on != 0);
}

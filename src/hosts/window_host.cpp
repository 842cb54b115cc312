#include "hosts/window_host.h"
#include "hosts/shutdown.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/icon.h"
#include "hosts/page_refresh.h"
#include "hosts/recorders.h"
#include "pc/key_buffer.h"
#include "pc/keyboard.h"
#include "pc/palette.h"

#if defined(__SANITIZE_ADDRESS__)
// libdbus keeps the session-bus connection SDL opens (for the screen saver
// and input methods) until dbus_shutdown, which SDL 2.26 never calls: not a
// leak of ours, and it would fail every sanitized run with a window.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace vesko {
namespace {

using Clock = std::chrono::steady_clock;

// Nothing draws while the program waits (the tick only sounds), so a wait
// sleeps until an event or its end; it looks at the signals this often.
constexpr int signal_check_ms = 250;
// The old monitor showed the 640 x 350 page on a 4:3 tube.
constexpr int shown_width = 640;
constexpr int shown_height = 480;

constexpr int audio_rate_wanted = 48000;
constexpr Sint16 speaker_amplitude = 5000;  // about a sixth of full scale
// Silence this long closes the sound device: short pauses between tones
// keep it, and the stream a recording driver writes, unbroken.
constexpr auto audio_close_after = std::chrono::seconds(5);

// What the audio callback reads. hz is written by the tick thread (through
// the speaker) and read by the audio thread; the rest belongs to the audio
// thread once the device runs.
struct Speaker {
  std::atomic<int> hz{0};
  std::uint32_t rate = audio_rate_wanted;
  int channels = 1;
  // Position in the wave in units of 1 / rate of a cycle: adding hz per
  // sample walks one cycle in rate / hz samples, exactly, and a change of
  // frequency carries on from where the wave was, without a click.
  std::uint32_t phase = 0;
};

void SDLCALL fill_audio(void* user, Uint8* stream, int len) {
  auto* s = static_cast<Speaker*>(user);
  auto* out = reinterpret_cast<Sint16*>(stream);
  const int frames = len / static_cast<int>(sizeof(Sint16) * s->channels);
  const int hz = s->hz.load(std::memory_order_relaxed);
  if (hz <= 0) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
    return;
  }
  // The phase stays below rate: one subtraction a sample when hz < rate,
  // the remainder otherwise (the same value either way).
  const std::uint64_t rate = s->rate, step = static_cast<std::uint64_t>(hz);
  std::uint64_t phase = s->phase;
  for (int i = 0; i < frames; ++i) {
    const Sint16 v = 2 * phase < rate ? speaker_amplitude : -speaker_amplitude;
    phase += step;
    if (phase >= rate) phase = step < rate ? phase - rate : phase % rate;
    for (int c = 0; c < s->channels; ++c) *out++ = v;
  }
  s->phase = static_cast<std::uint32_t>(phase);
}

// Appends the Latin-1 codes of a UTF-8 text; characters beyond Latin-1 have
// no code on the PC and are dropped, and so are control characters.
void latin1_of_utf8(const char* text, KeyBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned cp;
    int more;
    if (*p < 0x80) {
      cp = *p; more = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F; more = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F; more = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07; more = 3;
    } else {
      ++p;  // a stray continuation byte
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < more; ++i) {
      if ((*p & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (*p & 0x3F);
      ++p;
    }
    if (!ok || cp < 32 || cp == 127 || cp > 255) continue;
    out.push(static_cast<int>(cp));
  }
}

// The X connection under SDL. Xlib's own handlers end the process at the
// first error about a window someone else destroyed, and at a broken
// connection; these take note instead, so that the run ends through its one
// orderly shutdown. Set and read on the main loop's thread, the only one
// that talks to X.
struct XWatch {
  Display* display = nullptr;
  unsigned long window = 0;
  std::string display_name;
  std::atomic<bool> window_gone{false};
  std::atomic<bool> connection_broken{false};
  XErrorHandler previous = nullptr;
};
XWatch x_watch;

int on_x_error(Display* d, XErrorEvent* e) {
  if (x_watch.window != 0 && (e->resourceid == x_watch.window || x_watch.window_gone.load())) {
    x_watch.window_gone.store(true);
    return 0;
  }
  return x_watch.previous ? x_watch.previous(d, e) : 0;
}

int on_x_io_error(Display*) {
  x_watch.connection_broken.store(true);
  return 0;
}

// Returning from here, unlike from Xlib's default, keeps the process: every
// later call on the broken display returns at once.
void on_x_io_exit(Display*, void*) { x_watch.connection_broken.store(true); }

// Standard error sent to /dev/null for its lifetime (or until restore).
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() { restore(); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
};

}  // namespace

struct WindowHost::Impl {
  explicit Impl(const Screen& s) : screen(s) {}
  ~Impl() { close(); }

  void open(const WindowOptions& o);
  void close();

  // Display.
  void present();
  void refresh(bool force);
  void toggle_fullscreen();

  // Events and keys.
  void handle(const SDL_Event& e);
  void key_down(const SDL_KeyboardEvent& k);
  void push(int code) { keys.push(code); }
  void flush_pending() {
    if (pending) push(0);
    pending = false;
  }
  void pump();
  void wait_events(int timeout_ms);
  void check_quit();

  // The tone the callback plays. The device plays only while there is one;
  // a paused device still wakes for every buffer, so after a while of
  // silence it is closed, and opened again by the next tone.
  // open_audio is called with audio_mutex held.
  bool open_audio();
  void set_speaker(int hz);
  void close_audio_when_quiet();

  // Tick.
  void stop_tick();

  // The window destroyed under the program, the X connection broken.
  void watch_x();
  bool window_lost() const { return x_watch.window_gone.load() || x_watch.connection_broken.load(); }

  const Screen& screen;
  KeyBuffer keys;
  std::function<void()> idle;
  const Clock::time_point started = Clock::now();

  bool sdl_video = false;
  bool x_handlers = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_w = 0, texture_h = 0;
  std::vector<int> column_of;  // page column shown in each column of the texture
  Uint32 texture_colour[16] = {};  // the 16 colours in the texture's format
  bool fullscreen = false;
  int scale = 1;
  // Where the window was before it went full screen: without a window
  // manager nobody else puts it back.
  SDL_Rect windowed{0, 0, 0, 0};

  SDL_AudioDeviceID audio = 0;
  Speaker speaker;

  // A key went down whose character, if it has one, comes as text input
  // right after it; without one it is a stroke with code 0.
  bool pending = false;
  // The key that just went down was taken whole (Ctrl or Alt held, F11): the
  // text it may still produce is not a second stroke.
  bool swallow_text = false;
  bool quit = false;

  // Whether the window still shows the visible page as it stands.
  PageRefresh shown;

  // The device and its state, taken by whichever thread sets the speaker
  // (the tick, the main loop) and by the waits that close it.
  std::mutex audio_mutex;
  bool sound_card = false;  // a device could be opened at the start
  bool audio_paused = true;
  Clock::time_point silent_since{};

  std::thread tick_thread;
  std::mutex tick_mutex;
  std::condition_variable tick_wake;
  bool tick_stop = false;
};

namespace {

// The program's icon for the task bar, the window switcher and the title
// bar. On X11 every size goes into the one _NET_WM_ICON (width, height, then
// the pixels as ARGB, each in a long as Xlib's 32-bit format has it), so that
// each place draws the size drawn for it instead of scaling one; SDL 2 hands
// on only one size, which is what the other video drivers get.
void offer_icon(SDL_Window* window) {
  auto argb = [](std::uint8_t colour) { return 0xff000000u | ega_palette[colour & 15]; };
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    std::vector<unsigned long> icon;
    for (int size : icon_sizes) {
      icon.push_back(static_cast<unsigned long>(size));
      icon.push_back(static_cast<unsigned long>(size));
      for (std::uint8_t colour : draw_icon(size)) icon.push_back(argb(colour));
    }
    Display* d = info.info.x11.display;
    XChangeProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
    XFlush(d);
    return;
  }
  const std::vector<std::uint8_t> pixels = draw_icon(largest_icon);
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, largest_icon, largest_icon, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  for (int y = 0; y < largest_icon; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < largest_icon; ++x) row[x] = argb(pixels[static_cast<std::size_t>(y) * largest_icon + x]);
  }
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace

void WindowHost::Impl::open(const WindowOptions& o) {
  // Our own SIGINT / SIGTERM handlers decide about the end, not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's class is the desktop entry's id (its StartupWMClass), so
  // that a task bar or dock shows the window under the entry and its icon;
  // SDL 2 would name it after the executable. SDL reads it from the
  // environment, where a user's own choice stays first.
  setenv("SDL_VIDEO_X11_WMCLASS", desktop_id, 0);
  SDL_SetHint(SDL_HINT_APP_NAME, program_title);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // A 640 x 350 page scaled by whole pixels needs no graphics card; SDL's
  // software renderer starts in a fraction of the time of a GL one (which,
  // without a card, loads a whole compiler) and costs less while sailing.
  // SDL_RENDER_DRIVER in the environment still takes precedence.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Our X error handlers go in before SDL's, which hands on to whatever it
  // found and puts it back when it quits.
  x_watch.window_gone.store(false);
  x_watch.connection_broken.store(false);
  x_watch.previous = XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
  x_handlers = true;
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    throw RunError(std::string("cannot open a window (") + SDL_GetError() +
                       "); use --headless to run without one", 1);
  sdl_video = true;
  // With no display SDL falls back to drawing into memory: a window nobody
  // sees is no window, unless someone asked for that driver by name.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked))
    throw RunError("cannot open a window (no display found); use --headless to run without one", 1);

  // A window larger than the display would open with its lower part (or,
  // without a window manager, its far side) off the screen: the scale is
  // the one asked for only as long as it fits.
  SDL_Rect usable{0, 0, 0, 0};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  const int fits = known ? std::max(1, std::min(usable.w / shown_width, usable.h / shown_height)) : 1;
  scale = o.scale <= 0 ? fits : (known ? std::min(o.scale, fits) : o.scale);
  const int w = shown_width * scale, h = shown_height * scale;
  // Centred in the usable part of the display, and never off its top left.
  const int x = known ? usable.x + std::max(0, (usable.w - w) / 2) : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  const int y = known ? usable.y + std::max(0, (usable.h - h) / 2) : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  fullscreen = o.fullscreen;
  Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window = SDL_CreateWindow(program_title, x, y, w, h, flags);
  if (window) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer)
    throw RunError(std::string("cannot open a window (") + SDL_GetError() +
                       "); use --headless to run without one", 1);
  SDL_SetWindowMinimumSize(window, shown_width / 2, shown_height / 2);
  offer_icon(window);

  // The mouse means nothing to the program; its motion need not wake a wait.
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
    SDL_EventState(type, SDL_IGNORE);
  SDL_StartTextInput();
  watch_x();

  // No sound card is no fault: the run is silent. The sound libraries
  // behind SDL write their own complaints about a missing card to the
  // terminal; the caller says it in one line instead.
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    std::lock_guard lock(audio_mutex);
    sound_card = open_audio();
    silent_since = Clock::now();
  }
  quiet.restore();

  refresh(true);
}

bool WindowHost::Impl::open_audio() {
  SDL_AudioSpec want{}, have{};
  want.freq = audio_rate_wanted;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  // 2048 samples a buffer: the device wakes about 23 times a second, and a
  // change of tone is heard within 43 ms (the tick itself comes every 55).
  want.samples = 2048;
  want.callback = fill_audio;
  want.userdata = &speaker;
  audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (audio == 0) return false;
  speaker.rate = static_cast<std::uint32_t>(have.freq);
  speaker.channels = have.channels;
  audio_paused = true;  // until the speaker sounds
  return true;
}

void WindowHost::Impl::set_speaker(int hz) {
  std::lock_guard lock(audio_mutex);
  speaker.hz.store(hz, std::memory_order_relaxed);
  if (hz == 0) {
    if (!audio_paused) silent_since = Clock::now();
    if (audio != 0 && !audio_paused) SDL_PauseAudioDevice(audio, 1);
    audio_paused = true;
    return;
  }
  if (audio == 0 && (!sound_card || !open_audio())) return;
  if (audio_paused) SDL_PauseAudioDevice(audio, 0);
  audio_paused = false;
}

void WindowHost::Impl::close_audio_when_quiet() {
  std::lock_guard lock(audio_mutex);
  if (audio == 0 || !audio_paused || Clock::now() - silent_since < audio_close_after) return;
  SDL_CloseAudioDevice(audio);
  audio = 0;
}

void WindowHost::Impl::watch_x() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  x_watch.display = info.info.x11.display;
  x_watch.window = info.info.x11.window;
  const char* name = DisplayString(x_watch.display);
  x_watch.display_name = name ? name : "";
  XSetIOErrorExitHandler(x_watch.display, on_x_io_exit, nullptr);
  // DestroyNotify of our window comes only as a window-manager event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WindowHost::Impl::check_quit() {
  if (x_watch.connection_broken.load() && !quit) {
    // A connection can break because someone ended this client (xkill,
    // xdotool windowkill): the server still answers, and that is a window
    // destroyed. When the server does not answer, the display is lost.
    quit = true;
    Display* probe = XOpenDisplay(x_watch.display_name.c_str());
    if (!probe) throw RunError("the display " + x_watch.display_name + " was lost", 1);
    XCloseDisplay(probe);
  }
  if (x_watch.window_gone.load()) quit = true;
  if (quit || shutdown_requested()) throw ShutdownRequest();
}

void WindowHost::Impl::close() {
  stop_tick();
  {
    std::lock_guard lock(audio_mutex);
    speaker.hz.store(0);
    if (audio != 0) SDL_CloseAudioDevice(audio);
    audio = 0;
  }
  if (!x_watch.connection_broken.load()) {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // The errors about a window already destroyed come back here, while
    // our handler still takes them.
    if (x_watch.display) XSync(x_watch.display, False);
  }
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  // On a broken connection SDL's quit would close it, and Xlib ends the
  // process at the first call on a connection that broke without our exit
  // handler (SDL keeps a second one): the process ends soon anyway.
  if (sdl_video && !x_watch.connection_broken.load()) SDL_Quit();
  sdl_video = false;
  x_watch.display = nullptr;
  x_watch.window = 0;
  if (x_handlers && !x_watch.connection_broken.load()) {
    XSetErrorHandler(x_watch.previous);
    XSetIOErrorHandler(nullptr);
  }
  x_handlers = false;
}

void WindowHost::Impl::present() {
  if (window_lost()) return;  // nothing to draw on
  shown.shown(screen);
  const Page& page = screen.page_pixels(screen.visualpage());

  // The largest 4:3 rectangle in the window, black bars round it.
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  SDL_Rect dest;
  if (static_cast<long>(w) * 3 > static_cast<long>(h) * 4) {
    dest.h = h;
    dest.w = h * 4 / 3;
  } else {
    dest.w = w;
    dest.h = w * 3 / 4;
  }
  dest.x = (w - dest.w) / 2;
  dest.y = (h - dest.h) / 2;
  if (dest.w <= 0 || dest.h <= 0) return;

  // The texture is as large as the picture shown, and the page is enlarged
  // into it while it is turned into colour, nearest neighbour: each shown
  // pixel takes the page pixel under its centre, and a row that repeats the
  // one above is copied. The renderer then only copies, which costs far
  // less than its own scaling of a page-sized texture.
  if (!texture || texture_w != dest.w || texture_h != dest.h) {
    if (texture) SDL_DestroyTexture(texture);
    // In the window's own format where it has four bytes a pixel, so that
    // the copy converts nothing.
    Uint32 format = SDL_GetWindowPixelFormat(window);
    if (SDL_BYTESPERPIXEL(format) != 4 || SDL_ISPIXELFORMAT_INDEXED(format) || SDL_ISPIXELFORMAT_FOURCC(format))
      format = SDL_PIXELFORMAT_ARGB8888;
    texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, dest.w, dest.h);
    if (texture) {
      SDL_PixelFormat* f = SDL_AllocFormat(format);
      for (int i = 0; i < 16; ++i) {
        const std::uint32_t rgb = ega_palette[static_cast<std::size_t>(i)];
        texture_colour[i] = f ? SDL_MapRGBA(f, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                                            static_cast<Uint8>(rgb), 255)
                              : 0xFF000000u | rgb;
      }
      if (f) SDL_FreeFormat(f);
    }
    if (!texture) throw RunError(std::string("the window cannot be drawn: ") + SDL_GetError(), 1);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);  // a copy, not a blend
    texture_w = dest.w;
    texture_h = dest.h;
    column_of.resize(static_cast<std::size_t>(dest.w));
    for (int x = 0; x < dest.w; ++x)
      column_of[static_cast<std::size_t>(x)] =
          static_cast<int>((2LL * x + 1) * screen_width / (2LL * dest.w));
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
    const Uint32* colour = texture_colour;
    int last = -1;
    for (int y = 0; y < dest.h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<long>(y) * pitch);
      const int sy = static_cast<int>((2LL * y + 1) * screen_height / (2LL * dest.h));
      if (sy == last) {
        std::memcpy(row, reinterpret_cast<Uint8*>(row) - pitch, static_cast<std::size_t>(dest.w) * 4);
        continue;
      }
      last = sy;
      const std::uint8_t* src = page.data() + sy * screen_width;
      for (int x = 0; x < dest.w; ++x) row[x] = colour[src[column_of[static_cast<std::size_t>(x)]] & 15];
    }
    SDL_UnlockTexture(texture);
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  if (dest.w != w || dest.h != h) SDL_RenderClear(renderer);  // the bars; else all is covered
  SDL_RenderCopy(renderer, texture, nullptr, &dest);
  SDL_RenderPresent(renderer);
}

void WindowHost::Impl::refresh(bool force) {
  if (force || shown.due(screen)) present();
}

void WindowHost::Impl::toggle_fullscreen() {
  fullscreen = !fullscreen;
  if (fullscreen) {
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.w, &windowed.h);
  }
  SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!fullscreen && windowed.w > 0) {
    SDL_SetWindowSize(window, windowed.w, windowed.h);
    SDL_SetWindowPosition(window, windowed.x, windowed.y);
  }
  shown.lost();
}

void WindowHost::Impl::key_down(const SDL_KeyboardEvent& k) {
  const SDL_Keycode sym = k.keysym.sym;
  const Uint16 mod = k.keysym.mod;
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;

  if (sym == SDLK_F11 || (enter && (mod & KMOD_ALT))) {
    if (!k.repeat) toggle_fullscreen();
    swallow_text = true;
    return;
  }
  if (sym == SDLK_c && (mod & KMOD_CTRL)) {
    quit = true;
    swallow_text = true;
    return;
  }
  switch (sym) {
    case SDLK_ESCAPE: push(27); return;
    case SDLK_RETURN: case SDLK_KP_ENTER: push(13); return;
    case SDLK_BACKSPACE: push(8); return;
    case SDLK_DELETE: push(127); return;
    case SDLK_TAB: push(9); return;
    case SDLK_F1: push(key_f1); return;
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
      return;  // a modifier alone is no key stroke
    default: break;
  }
  // With Ctrl a letter is its control code, as on the PC; with the left Alt
  // (the right one is AltGr on many layouts and makes characters) a key has
  // only its scan code. Either way its text, if any, is not a stroke.
  if ((mod & KMOD_CTRL) || (mod & KMOD_LALT)) {
    swallow_text = true;
    const bool printable = sym >= 32 && sym < 127;
    if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z)
      push(sym - SDLK_a + 1);
    else if (!printable || !(mod & KMOD_CTRL))
      push(0);
    return;
  }
  if (sym >= 32 && sym < 127) return;  // its character follows as text input
  pending = true;  // keypad, cursor and function keys, other alphabets
}

void WindowHost::Impl::handle(const SDL_Event& e) {
  // A key's text, if it has one, is the event right after the key.
  if (e.type != SDL_TEXTINPUT) {
    flush_pending();
    swallow_text = false;
  }
  switch (e.type) {
    case SDL_QUIT:
      quit = true;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: quit = true; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          shown.lost();
          break;
        default: break;
      }
      break;
    case SDL_SYSWMEVENT:
      if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = e.syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == x_watch.window) x_watch.window_gone.store(true);
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      shown.lost();
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures are gone with the device; the next showing makes one.
      texture = nullptr;
      texture_w = texture_h = 0;
      shown.lost();
      break;
    case SDL_KEYDOWN:
      key_down(e.key);
      break;
    case SDL_TEXTINPUT:
      if (swallow_text) {
        swallow_text = false;
        break;
      }
      pending = false;  // the key that went down has its character
      latin1_of_utf8(e.text.text, keys);
      break;
    default: break;
  }
}

void WindowHost::Impl::pump() {
  // One look at the display, then what it brought: SDL_PollEvent would look
  // again for every event taken.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
  flush_pending();
  swallow_text = false;
  if (shown.due(screen)) present();
}

// Sleeps until an event comes or the timeout passes, then takes every event
// that waits.
void WindowHost::Impl::wait_events(int timeout_ms) {
  close_audio_when_quiet();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, std::max(1, timeout_ms))) handle(e);
  pump();
}

void WindowHost::Impl::stop_tick() {
  {
    std::lock_guard lock(tick_mutex);
    tick_stop = true;
  }
  tick_wake.notify_all();
  if (tick_thread.joinable()) tick_thread.join();
}

WindowHost::WindowHost(const Screen& screen, WindowOptions options)
    : impl_(std::make_unique<Impl>(screen)) {
  impl_->open(options);
}

WindowHost::~WindowHost() = default;

bool WindowHost::has_sound() const { return impl_->sound_card; }

int WindowHost::scale() const { return impl_->scale; }

bool WindowHost::key_waiting() {
  Impl& m = *impl_;
  m.pump();
  m.refresh(false);
  m.check_quit();
  return m.keys.waiting();
}

int WindowHost::read_key() {
  Impl& m = *impl_;
  m.pump();
  m.refresh(false);
  m.check_quit();
  for (;;) {
    if (const auto code = m.keys.take()) return *code;
    if (m.idle) m.idle();
    // Woken often enough for the idle work to keep its second.
    m.wait_events(m.idle ? 100 : signal_check_ms);
    m.refresh(false);
    m.check_quit();
  }
}

void WindowHost::delay_ms(int ms) {
  Impl& m = *impl_;
  const auto end = Clock::now() + std::chrono::milliseconds(std::max(0, ms));
  m.pump();
  m.refresh(false);
  m.check_quit();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    m.wait_events(static_cast<int>(std::min<long long>(left.count(), signal_check_ms)));
    m.refresh(false);
    m.check_quit();
  }
  std::this_thread::sleep_until(end);  // the last fraction of a millisecond
}

void WindowHost::while_waiting(std::function<void()> idle) { impl_->idle = std::move(idle); }

double WindowHost::clock_ms() {
  return std::chrono::duration<double, std::milli>(Clock::now() - impl_->started).count();
}

void WindowHost::start_tick(std::function<void()> handler) {
  Impl& m = *impl_;
  m.stop_tick();
  m.tick_stop = false;
  m.tick_thread = std::thread([this, &m, handler = std::move(handler)] {
    TickDeadlines ticks(clock_ms());
    std::unique_lock lock(m.tick_mutex);
    for (;;) {
      const auto due = m.started + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(ticks.due_ms()));
      if (m.tick_wake.wait_until(lock, due, [&m] { return m.tick_stop; })) return;
      // Late by less than a second, the missed ticks are caught up.
      ticks.next(clock_ms(), 1000.0);
      lock.unlock();
      handler();
      lock.lock();
    }
  });
}

void WindowHost::stop_tick() { impl_->stop_tick(); }

// The Screen's visual page is the one shown; it has just been set.
void WindowHost::show_page(int) { impl_->present(); }

void WindowHost::shot(const std::string& file) { write_visible_page(impl_->screen, file); }

void WindowHost::finish() { impl_->close(); }

void WindowHost::speaker(int hz) { impl_->set_speaker(std::max(0, hz)); }

}  // namespace vesko

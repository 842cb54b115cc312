// The window host on a virtual X server of its own: keys typed with xdotool,
// the window read back from Xvfb's screen file, the sound card's stream from
// SDL's disk audio driver. Skipped where Xvfb or xdotool is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/decorators.h"
#include "hosts/window_host.h"
#include "pc/png_writer.h"
#include "sound_analysis.h"
#include "window_xvfb.h"

namespace vesko {
namespace {

using e2e::XvfbSession;
using e2e::XwdImage;

class WindowHostTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) return;
    xvfb = new XvfbSession(1280, 1024);
    if (!xvfb->ok()) return;
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    // No GL: Mesa's software GL leaks from libraries it unloads again, which
    // a sanitized run cannot tell from a leak of ours.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
  }
  void SetUp() override {
    if (!xvfb || !xvfb->ok()) GTEST_SKIP() << "no Xvfb or xdotool";
    // Both pages framed in light red with a colour bar each, so the shown
    // page and its place on the screen can be found.
    for (int p = 0; p < 2; ++p) {
      screen.setactivepage(p);
      screen.setcolor(light_red);
      screen.rectangle(0, 0, 639, 349);
      screen.setfillstyle(solid_fill, p == 0 ? green : blue);
      screen.bar(100, 100, 299, 199);
    }
    screen.setactivepage(1);
  }

  std::unique_ptr<WindowHost> open(int scale) {
    WindowOptions options;
    options.scale = scale;
    auto host = std::make_unique<WindowHost>(screen, std::move(options));
    screen.on_visual_page = [h = host.get()](int page) { h->show_page(page); };
    const unsigned long id = xvfb->find_window("Vesko");
    EXPECT_NE(id, 0u) << "no window titled Vesko";
    xvfb->xdotool("windowfocus --sync " + std::to_string(id));
    return host;
  }

  // Types with xdotool while the host takes the keys, then collects the
  // strokes up to the sentinel "~". (Typing first and taking the keys
  // afterwards would lose é: xdotool lends a key the character only while
  // it types.)
  std::vector<int> strokes_of(WindowHost& host, const std::string& xdotool_args) {
    const std::string d = "DISPLAY=" + xvfb->display() + " xdotool ";
    EXPECT_EQ(std::system(("(" + d + xdotool_args + "; " + d + "type '~') >/dev/null 2>&1 &").c_str()), 0);
    std::vector<int> got;
    for (int i = 0; i < 200; ++i) {
      while (host.key_waiting()) {
        const int k = host.read_key();
        if (k == '~') return got;
        got.push_back(k);
      }
      host.delay_ms(10);
    }
    ADD_FAILURE() << "the sentinel never came";
    return got;
  }

  // Runs play on a window host whose sound card is SDL's disk audio driver,
  // then gives the stretches of one pitch in what the card received.
  void play_on_disk_audio(const std::string& name, std::vector<e2e::ToneRun>& runs,
                          const std::function<void(WindowHost&)>& play) {
    const std::string raw = testing::TempDir() + "/window-host-" + name + "-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    {
      auto host = open(1);
      play(*host);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<std::int16_t> samples;
    std::string error;
    ASSERT_TRUE(e2e::read_disk_audio(raw, samples, error)) << error;
    std::filesystem::remove(raw);
    runs = e2e::tone_runs(samples);
  }

  // The bounding box of the light-red frame on the X screen, once the
  // window shows it.
  struct Box {
    int left = 0, top = 0, width = 0, height = 0;
  };
  Box frame_on_screen(WindowHost& host, XwdImage& image) {
    std::string error;
    host.delay_ms(100);
    EXPECT_TRUE(e2e::read_xwd(xvfb->framebuffer_file(), image, error)) << error;
    int l = image.width, t = image.height, r = -1, b = -1;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.at(x, y) == ega_palette[light_red]) {
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
    return {l, t, r - l + 1, b - t + 1};
  }

  static XvfbSession* xvfb;
  Screen screen;
};

XvfbSession* WindowHostTest::xvfb = nullptr;

TEST_F(WindowHostTest, KeysHaveThePcCodes) {
  auto host = open(1);
  struct Case {
    const char* typed;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"type '({<+aZ 5'", {'(', '{', '<', '+', 'a', 'Z', ' ', '5'}},
      {"key Escape Return KP_Enter BackSpace Delete Tab", {27, 13, 13, 8, 127, 9}},
      {"key F1 F10 Left Home Insert", {0x3B00, 0, 0, 0, 0}},  // F1, the help key, with its scan code
      {"key KP_Divide KP_Add", {'/', '+'}},
      {"key shift ctrl alt", {}},             // a modifier alone is no stroke
      {"key ctrl+a ctrl+z alt+a", {1, 26, 0}},  // control codes; Alt gives a scan code only
      // Latin-1 code; no code for the euro. Slowly: the lent key must still
      // be lent when the window host reads the new keyboard map, which on a
      // busy machine takes longer than xdotool's usual 12 ms.
      {"type --delay 400 'é€'", {233}},
      {"key F11 F11 alt+Return alt+Return", {}},  // fullscreen toggles
  };
  for (const Case& c : cases) {
    std::vector<int> got = strokes_of(*host, c.typed);
    // xdotool types é on a key it lends itself for a moment; on a busy
    // machine the host may still read that key by its old map (and see É).
    // That race is xdotool's: another try with a fresh loan settles it,
    // while a host that gets the code wrong fails every try.
    const bool lent_key = std::string(c.typed).find("é") != std::string::npos;
    for (int retry = 0; lent_key && retry < 2 && got != c.codes; ++retry) got = strokes_of(*host, c.typed);
    EXPECT_EQ(got, c.codes) << c.typed;
  }
}

TEST_F(WindowHostTest, TheKeyboardBufferHoldsFifteenStrokes) {
  auto host = open(1);
  ASSERT_EQ(xvfb->xdotool("type abcdefghijklmnopqrst"), 0);
  host->delay_ms(200);
  std::string got;
  while (host->key_waiting()) got += static_cast<char>(host->read_key());
  EXPECT_EQ(got, "abcdefghijklmno");
}

TEST_F(WindowHostTest, TheScriptIsTypedFirstThenTheKeyboardTakesOver) {
  const std::string shot = testing::TempDir() + "/window-host-shot-" + std::to_string(getpid()) + ".png";
  std::filesystem::remove(shot);
  std::vector<KeyToken> tokens;
  std::string error;
  ASSERT_TRUE(parse_key_script("a{wait 2}{shot " + shot + "}b", tokens, error)) << error;
  auto window = open(1);
  auto host = std::make_unique<ScriptedHost>(*window, KeyScript(std::move(tokens)), ScriptedHost::End::keyboard);
  ASSERT_EQ(xvfb->xdotool("type x"), 0);
  host->delay_ms(100);
  EXPECT_TRUE(host->key_waiting());
  EXPECT_EQ(host->read_key(), 'a');
  EXPECT_FALSE(host->key_waiting());  // the wait holds off the typed key
  EXPECT_FALSE(host->key_waiting());
  EXPECT_TRUE(host->key_waiting());
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_EQ(host->read_key(), 'b');
  EXPECT_TRUE(host->key_waiting());
  EXPECT_EQ(host->read_key(), 'x');
  EXPECT_FALSE(host->key_waiting());
}

TEST_F(WindowHostTest, ThePageIsShownAtFourToThreeWithLetterboxing) {
  struct Case {
    int scale;
    const char* resize;  // xdotool windowsize, or none
    int width, height;   // of the shown page
  };
  const Case cases[] = {
      {1, nullptr, 640, 480},
      {2, nullptr, 1280, 960},
      {0, nullptr, 1280, 960},      // the largest whole scale on 1280 x 1024
      {1, "1000 400", 533, 400},    // bars left and right
      {1, "500 700", 500, 375},     // bars above and below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " resize " << (c.resize ? c.resize : "-"));
    screen.on_visual_page = nullptr;  // the host of the last case is gone
    screen.setvisualpage(0);
    auto host = open(c.scale);
    if (c.resize)
      xvfb->xdotool("search --name '^Vesko$' windowsize --sync %@ " + std::string(c.resize));
    XwdImage image;
    const Box box = frame_on_screen(*host, image);
    EXPECT_NEAR(box.width, c.width, 1);
    EXPECT_NEAR(box.height, c.height, 1);
    // The bar's middle, nearest neighbour: page (200, 150).
    const int x = box.left + 200 * box.width / 640, y = box.top + 150 * box.height / 350;
    EXPECT_EQ(image.at(x, y), ega_palette[green]);
  }
}

TEST_F(WindowHostTest, TheWindowFollowsFlipsAndDrawingOnTheVisiblePage) {
  screen.setvisualpage(0);
  auto host = open(1);
  XwdImage image;
  Box box = frame_on_screen(*host, image);
  auto shown = [&](int x, int y) {
    return image.at(box.left + x * box.width / 640, box.top + y * box.height / 350);
  };
  EXPECT_EQ(shown(200, 150), ega_palette[green]);

  screen.setvisualpage(1);  // a flip
  box = frame_on_screen(*host, image);
  EXPECT_EQ(shown(200, 150), ega_palette[blue]);

  // Drawing on the shown page itself, as the dialog does, then waiting.
  screen.setactivepage(1);
  screen.setfillstyle(solid_fill, yellow);
  screen.bar(400, 100, 499, 199);
  box = frame_on_screen(*host, image);
  EXPECT_EQ(shown(450, 150), ega_palette[yellow]);
}

TEST_F(WindowHostTest, ClosingTheWindowOrCtrlCEndsTheNextWait) {
  {
    auto host = open(1);
    ASSERT_TRUE(xvfb->close_window("Vesko"));
    EXPECT_THROW(
        for (int i = 0; i < 100; ++i) host->delay_ms(20), ShutdownRequest);
  }
  {
    auto host = open(1);
    ASSERT_EQ(xvfb->xdotool("key ctrl+c"), 0);
    EXPECT_THROW(
        for (;;) host->read_key(), ShutdownRequest);
  }
}

TEST_F(WindowHostTest, TheTickKeepsThePcRateFromItsStart) {
  auto host = open(1);
  std::vector<std::chrono::steady_clock::time_point> at;
  std::mutex m;
  host->start_tick([&] {
    std::lock_guard lock(m);
    at.push_back(std::chrono::steady_clock::now());
  });
  host->delay_ms(1500);
  host->stop_tick();
  std::lock_guard lock(m);
  ASSERT_GE(at.size(), 25u);
  // Tick k against the first: k periods later, however late a tick between
  // them came.
  const std::size_t k = at.size() - 1;
  const double ms = std::chrono::duration<double, std::milli>(at[k] - at[0]).count();
  EXPECT_NEAR(ms, static_cast<double>(k) * tick_period_ms, 25.0) << k << " ticks";
}

TEST_F(WindowHostTest, TheSpeakerPlaysASquareWaveOnTheSoundCard) {
  std::vector<e2e::ToneRun> runs;
  ASSERT_NO_FATAL_FAILURE(play_on_disk_audio("sound", runs, [](WindowHost& host) {
    ASSERT_TRUE(host.has_sound());
    host.sound(20);
    host.delay_ms(600);
    host.sound(16);  // ignored: 20 Hz goes on
    host.delay_ms(400);
    host.sound(28);
    host.delay_ms(500);
    host.nosound();
    host.delay_ms(300);
  }));
  // The card's stream keeps the disk driver's own pace (it sleeps between
  // buffers and falls behind the clock on a busy machine), so the spans are
  // checked loosely, against each other, and the pitches exactly.
  const double at_20 = e2e::ms_at(runs, 20, 0.002), at_28 = e2e::ms_at(runs, 28, 0.002);
  EXPECT_NEAR(at_20, 1000, 300);
  ASSERT_GT(at_28, 0);
  EXPECT_NEAR(at_20 / at_28, 2, 0.4);
  EXPECT_EQ(e2e::ms_at(runs, 16, 0.1), 0);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().hz, 0);  // silent at the end
}

// The sound device is let go after a few silent seconds (a paused one still
// wakes for every buffer) and taken again by the next tone: the tone is
// heard. Taken again, the disk driver starts its file afresh, so the file
// holds what came after the silence.
TEST_F(WindowHostTest, ATonePlaysAfterALongSilence) {
  std::vector<e2e::ToneRun> runs;
  ASSERT_NO_FATAL_FAILURE(play_on_disk_audio("resting", runs, [](WindowHost& host) {
    ASSERT_TRUE(host.has_sound());
    host.sound(20);
    host.delay_ms(300);
    host.nosound();
    host.delay_ms(6000);  // the device is closed in this wait
    ASSERT_TRUE(host.has_sound());
    host.sound(28);
    host.delay_ms(600);
    host.nosound();
    host.delay_ms(300);
  }));
  EXPECT_EQ(e2e::ms_at(runs, 20, 0.002), 0);  // before the silence: gone with the old file
  EXPECT_NEAR(e2e::ms_at(runs, 28, 0.002), 600, 250);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().hz, 0);
}

TEST(WindowHostWithoutDisplay, FailsWithAHintAtHeadless) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  Screen screen;
  try {
    WindowHost host(screen, {});
    ADD_FAILURE() << "a window opened without a display";
  } catch (const RunError& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(std::string(e.what()).find("--headless"), std::string::npos) << e.what();
  }
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace vesko

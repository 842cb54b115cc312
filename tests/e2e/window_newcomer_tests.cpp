// What a newcomer meets in the real window: a --scale too large for the
// display, a machine without a sound card, F11 and back, the help page on
// F1. On a virtual X server of its own; skipped where Xvfb or xdotool is
// missing.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "pc/png_writer.h"
#include "window_vesko.h"

namespace vesko::e2e {
namespace {

using namespace std::chrono_literals;

// Waits until the test holds for the X screen, up to 20 s.
template <typename Test>
bool eventually(const XvfbSession& x, XwdImage& image, Test&& test) {
  std::string error;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_xwd(x.framebuffer_file(), image, error) && test(image)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

bool focus(const XvfbSession& x, unsigned long id) {
  for (int i = 0; i < 50; ++i) {
    if (x.xdotool("windowfocus --sync " + std::to_string(id)) == 0) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// What vesko itself wrote to standard error: the text before the report a
// sanitized build's leak checker adds at the end.
std::string own_stderr(const VeskoProcess& vesko) {
  const std::string err = vesko.stderr_text();
  const std::size_t report = err.find("-----------------------------------------------------\nSuppressions used:");
  return report == std::string::npos ? err : err.substr(0, report);
}

TEST(VeskoForANewcomer, TooLargeAScaleFitsTheDisplayAndNoSoundCardIsOneLine) {
  if (!have_xvfb() || !have_xdotool()) GTEST_SKIP() << "no Xvfb or xdotool";
  XvfbSession x(1280, 1024);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  const std::string dir = work_dir("window-fit");
  auto env = window_environment(x);
  env["SDL_AUDIODRIVER"] = "no-such-card";
  {
    VeskoProcess vesko(dir, {"--no-title", "--seed", "1", "--scale", "9"}, env);
    const unsigned long id = x.find_window("Vesko");
    ASSERT_NE(id, 0u) << vesko.stderr_text();
    XvfbSession::Geometry g;
    ASSERT_TRUE(x.window_geometry(id, g));
    EXPECT_EQ(g.width, 1280);  // 2 x 640 x 480, the largest that fits
    EXPECT_EQ(g.height, 960);
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 1280);
    EXPECT_LE(g.y + g.height, 1024);
    ASSERT_TRUE(x.close_window("Vesko"));
    ASSERT_TRUE(vesko.wait(15s));
    EXPECT_EQ(vesko.status(), 0);
    EXPECT_EQ(own_stderr(vesko),
              "vesko: --scale 9 does not fit the display; using --scale 2\n"
              "vesko: no sound device; the voyage is silent\n");
  }
  // The sound library itself, where it finds no card, has a lot to say on
  // the terminal; none of it gets there.
  env["SDL_AUDIODRIVER"] = "alsa";
  VeskoProcess vesko(dir, {"--no-title", "--keys", "{wait 2}{esc}"}, env);
  ASSERT_TRUE(vesko.wait(20s));
  EXPECT_EQ(vesko.status(), 0);
  for (const std::string& line : lines_of(own_stderr(vesko)))
    EXPECT_EQ(line.rfind("vesko: ", 0), 0u) << line;
}

TEST(VeskoForANewcomer, HelpOnF1AndFullScreenAndBackLeaveThePictureInPlace) {
  if (!have_xvfb() || !have_xdotool()) GTEST_SKIP() << "no Xvfb or xdotool";
  XvfbSession x(1280, 1024);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  const std::string dir = work_dir("window-help");
  VeskoProcess vesko(dir, {"--no-title", "--seed", "1", "--scale", "1", "--trace", "t.jsonl"},
                     window_environment(x));
  const unsigned long id = x.find_window("Vesko");
  ASSERT_NE(id, 0u) << vesko.stderr_text();
  XvfbSession::Geometry before;
  ASSERT_TRUE(x.window_geometry(id, before));
  const ShownPage page(before);
  ASSERT_TRUE(focus(x, id));

  // The help's yellow heading, top left of the view, shows until a key.
  auto help_shown = [&](const XwdImage& image) {
    for (int yy = 14; yy <= 21; ++yy)
      for (int xx = 24; xx <= 56; ++xx)
        if (page.at(image, xx, yy) == ega_palette[yellow]) return true;
    return false;
  };
  XwdImage image;
  ASSERT_EQ(x.xdotool("key F1"), 0);
  EXPECT_TRUE(eventually(x, image, help_shown)) << "no help page on F1";
  ASSERT_EQ(x.xdotool("key Escape"), 0);  // closes the page, does not end the voyage
  EXPECT_TRUE(eventually(x, image, [&](const XwdImage& i) { return !help_shown(i); }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(vesko.running());

  // Full screen and back: without a window manager nobody but the program
  // puts the window back where it was.
  ASSERT_EQ(x.xdotool("key F11"), 0);
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(focus(x, id));
  ASSERT_EQ(x.xdotool("key F11"), 0);
  std::this_thread::sleep_for(1500ms);
  XvfbSession::Geometry after;
  ASSERT_TRUE(x.window_geometry(id, after));
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_TRUE(eventually(x, image, [&](const XwdImage& i) {
    return page.at(i, 14, 6) == ega_palette[light_red] && page.at(i, 626, 230) == ega_palette[light_red];
  })) << "the view's frame is not where it was";

  ASSERT_TRUE(x.close_window("Vesko"));
  ASSERT_TRUE(vesko.wait(15s));
  EXPECT_EQ(vesko.status(), 0) << vesko.stderr_text();
  for (const std::string& p : events(lines_of(slurp(dir + "/t.jsonl")), "pass"))
    EXPECT_EQ(field(p, "kk"), "0") << "F1 or the key that closed its page reached the voyage";
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vesko::e2e

// The real vesko in a real window: started on a virtual X server of its own,
// keys typed into its window, its picture read back from the X screen, and
// the window closed as a window manager closes it. Skipped where Xvfb or
// xdotool is missing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/icon.h"
#include "pc/png_writer.h"
#include "child_process.h"
#include "window_vesko.h"

namespace vesko::e2e {
namespace {

using namespace std::chrono_literals;

// Page pixels that hold still whatever the sea does: the double frames of
// the two windows, the instrument frames, sky above and sea below the
// horizon's swing, and the rudder bar after ",," (10 degrees to port, three
// pixels left of its middle).
struct Pixel {
  int x, y;
  Colour colour;
  const char* what;
};
constexpr Pixel fixed_pixels[] = {
    {14, 6, light_red, "view frame, outer corner"},
    {15, 7, light_red, "view frame, inner corner"},
    {626, 230, light_red, "view frame, outer far corner"},
    {625, 229, light_red, "view frame, inner far corner"},
    {14, 242, light_red, "panel frame, outer corner"},
    {625, 344, light_red, "panel frame, inner far corner"},
    {24, 250, cyan, "sail dial frame, corner"},
    {60, 251, cyan, "sail dial frame, top"},
    {104, 338, cyan, "sail dial frame, far corner"},
    {534, 289, cyan, "rudder frame, bottom"},
    {320, 30, light_blue, "sky"},
    {100, 60, light_blue, "sky"},
    {320, 215, blue, "sea where the deck is when looking ahead"},
    {40, 180, blue, "sea"},
    {570, 278, light_cyan, "rudder bar at -10"},
    {576, 278, black, "rudder bar's place at 0"},
};

// What the view window shows: how many pixels of each colour, and the
// first and last page row that has it.
struct ViewColours {
  std::map<std::uint32_t, int> count;
  std::map<std::uint32_t, std::pair<int, int>> rows;
  int of(Colour c) const { return count.count(ega_palette[c]) ? count.at(ega_palette[c]) : 0; }
  std::pair<int, int> rows_of(Colour c) const {
    return rows.count(ega_palette[c]) ? rows.at(ega_palette[c]) : std::pair{-1, -1};
  }
};
ViewColours view_colours(const ShownPage& page, const XwdImage& image) {
  ViewColours v;
  for (int y = 8; y <= 228; ++y)
    for (int x = 16; x <= 624; ++x) {
      const std::uint32_t c = page.at(image, x, y);
      ++v.count[c];
      auto [it, fresh] = v.rows.try_emplace(c, y, y);
      if (!fresh) it->second.second = y;
    }
  return v;
}

// The window's class, title and icon as xprop reads them from the X server,
// each as the text after "NAME = " (the icon as its numbers, "16, 16, ...").
std::map<std::string, std::string> window_properties(const XvfbSession& x, unsigned long id) {
  const std::string cmd = "DISPLAY=" + x.display() + " xprop -len 4000000 -id " + std::to_string(id) +
                          " -notype -f _NET_WM_ICON 32c '=$0+\\n' WM_CLASS _NET_WM_NAME _NET_WM_ICON 2>/dev/null";
  std::map<std::string, std::string> out;
  std::string text;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[1 << 16];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
  }
  auto trimmed = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    return t;
  };
  for (const std::string& line : lines_of(text)) {
    const std::size_t at = line.find('=');
    if (at != std::string::npos) out[trimmed(line.substr(0, at))] = trimmed(line.substr(at + 1));
  }
  return out;
}

// The line KEY=VALUE of a desktop entry's main group.
std::string desktop_key(const std::string& entry, const std::string& key) {
  for (const std::string& line : lines_of(entry))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// The window carries the desktop entry's name three times over: its class
// (the entry's StartupWMClass, by which a task bar puts the window under the
// entry), its title (the entry's Name) and its icon at every size, pixel for
// pixel the one the package installs; a class a user sets for SDL stays the
// user's.
TEST(VeskoInAWindow, TheWindowCarriesItsDesktopEntrysClassTitleAndIcon) {
  if (!have_xvfb() || !have_xdotool()) GTEST_SKIP() << "no Xvfb or xdotool";
  if (std::system("command -v xprop >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xprop";
  const std::string entry = slurp(std::string(VESKO_SOURCE_DIR) + "/packaging/" + desktop_id + ".desktop");
  ASSERT_EQ(desktop_key(entry, "StartupWMClass"), desktop_id);
  ASSERT_EQ(desktop_key(entry, "Icon"), desktop_id);
  ASSERT_EQ(desktop_key(entry, "Name"), program_title);

  struct Case {
    const char* user_class;
    std::string wm_class;
  };
  const std::string ours = std::string("\"") + desktop_id + "\", \"" + desktop_id + "\"";
  for (const Case& c : {Case{"", ours}, Case{"mine", "\"mine\", \"mine\""}}) {
    SCOPED_TRACE(c.user_class);
    XvfbSession x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    auto env = window_environment(x);
    env["SDL_VIDEO_X11_WMCLASS"] = c.user_class;
    VeskoProcess vesko(work_dir("desktop"), {"--no-title", "--seed", "1"}, env);
    ASSERT_TRUE(vesko.started());
    const unsigned long id = x.find_window(program_title);
    ASSERT_NE(id, 0u) << "no window titled " << program_title << "; " << vesko.stderr_text();
    // The icon goes in a moment after the window appears.
    std::map<std::string, std::string> props;
    for (int i = 0; i < 50 && !(props = window_properties(x, id)).count("_NET_WM_ICON"); ++i)
      std::this_thread::sleep_for(100ms);
    EXPECT_EQ(props["WM_CLASS"], c.wm_class);
    EXPECT_EQ(props["_NET_WM_NAME"], std::string("\"") + program_title + "\"");

    // Width, height and the ARGB pixels, for each size in turn.
    std::vector<unsigned long> icon;
    std::string numbers = props["_NET_WM_ICON"];
    for (char& ch : numbers)
      if (ch == ',') ch = ' ';
    std::istringstream in(numbers);
    for (unsigned long v; in >> v;) icon.push_back(v);
    std::vector<int> sizes;
    for (std::size_t at = 0; at + 2 <= icon.size();) {
      const auto w = static_cast<int>(icon[at]), h = static_cast<int>(icon[at + 1]);
      ASSERT_EQ(w, h);
      ASSERT_LE(at + 2 + static_cast<std::size_t>(w) * h, icon.size()) << "an icon of " << w << " cut short";
      const std::vector<std::uint8_t> drawn = draw_icon(w);
      ASSERT_EQ(drawn.size(), static_cast<std::size_t>(w) * h) << "no icon is drawn at " << w;
      for (std::size_t i = 0; i < drawn.size(); ++i)
        ASSERT_EQ(icon[at + 2 + i], 0xff000000u | ega_palette[drawn[i]]) << w << " x " << w << ", pixel " << i;
      sizes.push_back(w);
      at += 2 + drawn.size();
    }
    EXPECT_EQ(sizes, std::vector<int>(std::begin(icon_sizes), std::end(icon_sizes)));
    vesko.send(SIGTERM);
    EXPECT_TRUE(vesko.wait(10s));
  }
}

TEST(VeskoInAWindow, TypedKeysActOnThePictureAndClosingEndsInOrder) {
  if (!have_xvfb() || !have_xdotool()) GTEST_SKIP() << "no Xvfb or xdotool";
  XvfbSession x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  const std::string dir = work_dir("window");
  VeskoProcess vesko(dir,
                     {"--no-title", "--seed", "1", "--scale", "1", "--trace", "trace.jsonl",
                      "--screenshot", "end.png", "--frames", "frames"},
                     window_environment(x));
  ASSERT_TRUE(vesko.started());
  const unsigned long id = x.find_window("Vesko");
  ASSERT_NE(id, 0u) << "no window titled Vesko; " << vesko.stderr_text();
  XvfbSession::Geometry geometry;
  ASSERT_TRUE(x.window_geometry(id, geometry));
  const ShownPage page(geometry);
  EXPECT_EQ(page.width(), 640);
  EXPECT_EQ(page.height(), 480);

  // Starboard beam, rudder 10 to port, the bearing scale on.
  // The window may be found a moment before it is mapped, and an unmapped
  // window cannot take the focus.
  bool focused = false;
  for (int i = 0; i < 50 && !(focused = x.xdotool("windowfocus --sync " + std::to_string(id)) == 0); ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(focused);
  ASSERT_EQ(x.xdotool("type --delay 30 '6,,g'"), 0);

  // The keys act within a few passes of about a second: no deck any more,
  // the rudder bar moved, the scale's light grey in the sky.
  XwdImage image;
  std::string error;
  auto shows_the_keys = [&] {
    if (!read_xwd(x.framebuffer_file(), image, error)) return false;
    return page.at(image, 320, 215) == ega_palette[blue] && page.at(image, 570, 278) == ega_palette[light_cyan] &&
           view_colours(page, image).of(light_grey) > 50;
  };
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool shown = false;
  while (!(shown = shows_the_keys()) && vesko.running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  // Kept beside the run's other files for a look when something fails.
  std::error_code ec;
  std::filesystem::copy_file(x.framebuffer_file(), dir + "/window.xwd", ec);
  ASSERT_TRUE(shown) << "the window never showed the typed keys' effect; " << error << vesko.stderr_text();

  for (const Pixel& p : fixed_pixels)
    EXPECT_EQ(page.at(image, p.x, p.y), ega_palette[p.colour]) << p.what << " at (" << p.x << ", " << p.y << ")";
  // To starboard the land is a low wall on the horizon, wherever the swell
  // has the horizon now: green fill inside a brown outline.
  const ViewColours view = view_colours(page, image);
  EXPECT_GT(view.of(green), 100);
  EXPECT_GT(view.of(brown), 200);
  const auto [top, bottom] = view.rows_of(green);
  const auto [brown_top, brown_bottom] = view.rows_of(brown);
  EXPECT_GE(top, 95);
  EXPECT_LE(bottom, 125);
  EXPECT_LT(brown_top, top);
  EXPECT_GT(brown_bottom, bottom);
  // Sky, sea, wall and scale, and nothing else.
  EXPECT_EQ(view.of(light_blue) + view.of(blue) + view.of(green) + view.of(brown) + view.of(light_grey),
            609 * 221);

  // The window manager's close request: the same orderly end as Escape.
  ASSERT_TRUE(x.close_window("Vesko"));
  ASSERT_TRUE(vesko.wait(15s)) << "vesko did not end after the close request";
  EXPECT_EQ(vesko.status(), 0) << vesko.stderr_text();

  const auto trace = lines_of(slurp(dir + "/trace.jsonl"));
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(field(trace.front(), "event"), "\"start\"");
  EXPECT_EQ(field(trace.back(), "event"), "\"end\"");
  const auto passes = events(trace, "pass");
  EXPECT_EQ(field(trace.back(), "passes"), std::to_string(passes.size()));
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(field(passes.back(), "view"), "270");
  EXPECT_EQ(field(passes.back(), "rud"), "-10");
  EXPECT_EQ(field(passes.back(), "gtog"), "1");
  // "," ends its pass before the world update, so only "6" and "g" have
  // pass lines of their own.
  std::vector<std::string> keys;
  for (const std::string& p : passes)
    if (field(p, "kk") != "0") keys.push_back(field(p, "kk"));
  EXPECT_EQ(keys, (std::vector<std::string>{"54", "103"}));

  // The screenshot is the last page the window showed.
  const auto end = read_page(dir + "/end.png");
  ASSERT_EQ(end.size(), 640u * 350u) << "no --screenshot";
  for (const Pixel& p : fixed_pixels)
    EXPECT_EQ(end[static_cast<std::size_t>(p.y) * 640 + p.x], p.colour) << p.what << " in the screenshot";

  // Every page the window showed is a frame, numbered from 1:
  // at least one a pass, and the last is the screenshot.
  std::size_t frames = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/frames")) {
    (void)entry;
    ++frames;
  }
  EXPECT_GE(frames, passes.size());
  char last[32];
  std::snprintf(last, sizeof last, "/frames/frame-%06zu.png", frames);
  EXPECT_EQ(read_page(dir + last), end) << last;

  if (!HasFailure()) std::filesystem::remove_all(dir);
}


// The window destroyed by someone else (xdotool windowclose), this client
// killed by the X server (windowkill, as xkill does), and the server gone:
// each ends the run through the one orderly shutdown. Only the lost display
// is a failure, told on one line.
TEST(VeskoInAWindow, WindowDestroyedOrDisplayLostEndsInOrder) {
  if (!have_xvfb() || !have_xdotool()) GTEST_SKIP() << "no Xvfb or xdotool";
  struct Case {
    const char* how;
    int status;
    const char* said;
  } cases[] = {
      {"windowclose", 0, ""},
      {"windowkill", 0, ""},
      {"server", 1, "vesko: the display %s was lost\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    XvfbSession x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::string dir = work_dir(std::string("gone-") + c.how);
    VeskoProcess vesko(dir,
                       {"--no-title", "--seed", "1", "--scale", "1", "--keys", "s", "--trace", "trace.jsonl",
                        "--sound-log", "sound.log", "--screenshot", "end.png"},
                       window_environment(x));
    ASSERT_TRUE(vesko.started());
    const unsigned long id = x.find_window("Vesko");
    ASSERT_NE(id, 0u) << vesko.stderr_text();
    // Under way, the engine running.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (events(lines_of(slurp(dir + "/trace.jsonl")), "pass").size() < 2 && vesko.running() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(vesko.running()) << vesko.stderr_text();
    if (std::string(c.how) == "server")
      x.stop_server();
    else
      ASSERT_EQ(x.xdotool(std::string(c.how) + " " + std::to_string(id)), 0);

    ASSERT_TRUE(vesko.wait(15s)) << "vesko did not end";
    EXPECT_EQ(vesko.status(), c.status) << vesko.stderr_text();
    // vesko's own lines (a sanitizer build adds its statistics after them).
    char said[128];
    std::snprintf(said, sizeof said, c.said, x.display().c_str());
    std::string own;
    for (const std::string& l : lines_of(vesko.stderr_text()))
      if (l.rfind("vesko:", 0) == 0 || l.rfind("X Error", 0) == 0 || l.rfind("XIO", 0) == 0) own += l + "\n";
    EXPECT_EQ(own, said) << vesko.stderr_text();
    const auto trace = lines_of(slurp(dir + "/trace.jsonl"));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(field(trace.back(), "event"), "\"end\"");
    EXPECT_EQ(field(trace.back(), "passes"), std::to_string(events(trace, "pass").size()));
    const auto sound = lines_of(slurp(dir + "/sound.log"));
    ASSERT_FALSE(sound.empty());
    EXPECT_NE(sound.back().find(" off"), std::string::npos) << sound.back();
    EXPECT_EQ(read_page(dir + "/end.png").size(), 640u * 350u) << "no --screenshot";
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace vesko::e2e

namespace vesko::e2e {
namespace {

// The GGA sentences that come to a UDP port on loopback within a time.
std::vector<std::string> gga_for(int fd, std::chrono::milliseconds time) {
  std::vector<std::string> out;
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[256];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 6 && std::string(buf, 6) == "$GPGGA") out.emplace_back(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// While the simulation stands (the title and the dialog at the start, the
// map), the feed goes on once a second with the standing values, so that a
// plotter does not take the GPS for lost.
TEST(VeskoInAWindow, TheFeedGoesOnWhileTheSimulationStands) {
  if (!have_xvfb()) GTEST_SKIP() << "no Xvfb";
  XvfbSession x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  for (const std::vector<std::string>& stand : {std::vector<std::string>{},  // the title waits for a key
                                                std::vector<std::string>{"--no-title", "--keys", " "}}) {  // the map
    SCOPED_TRACE(stand.empty() ? "title" : "map");
    const std::string dir = work_dir(stand.empty() ? "feed-title" : "feed-map");
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<std::string> args = {"--seed", "1", "--scale", "1", "--utc", "2024-06-01T12:00:00Z", "--nmea",
                                     "udp://127.0.0.1:" + std::to_string(ntohs(a.sin_port))};
    args.insert(args.end(), stand.begin(), stand.end());
    VeskoProcess vesko(dir, args, window_environment(x));
    ASSERT_TRUE(vesko.started());
    ASSERT_NE(x.find_window("Vesko"), 0u) << vesko.stderr_text();
    gga_for(fd, 1500ms);  // what came while it started
    const std::vector<std::string> standing = gga_for(fd, 4000ms);
    vesko.send(SIGTERM);
    EXPECT_TRUE(vesko.wait(10s));
    EXPECT_EQ(vesko.status(), 0) << vesko.stderr_text();
    close(fd);
    // About one a second, all the same: the simulation stands.
    EXPECT_GE(standing.size(), 3u);
    EXPECT_LE(standing.size(), 5u);
    for (const std::string& s : standing) EXPECT_EQ(s, standing.front());
  }
}

}  // namespace
}  // namespace vesko::e2e

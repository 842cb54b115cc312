#pragma once
// For runs of the window host under a virtual X server: start an Xvfb of our
// own on a free display, read back what it shows (Xvfb keeps its screen as an
// XWD file in the -fbdir directory, updated live), and drive a window with
// xdotool.
//
//   XvfbSession x;                       // Xvfb -screen 0 1280x1024x24
//   // run vesko with DISPLAY=x.display() (and SDL_AUDIODRIVER=disk, see
//   // sound_analysis.h), then:
//   x.xdotool("windowfocus --sync " + std::to_string(x.find_window("Vesko")));
//   x.xdotool("type '({<+'");  x.xdotool("key Escape F1 ctrl+c");
//   XwdImage shot;  read_xwd(x.framebuffer_file(), shot, error);
//   x.close_window("Vesko");             // as a window manager closes it
//
// Xvfb has no window manager: a window sits at its own position, fullscreen
// requests are not carried out, and nobody sends WM_DELETE_WINDOW; so
// close_window sends it itself. (xdotool's windowclose destroys the window
// under the program instead of asking it to close.) libX11 is
// loaded at run time, so a test that includes this needs no X library.
// Characters outside the keyboard map (é) xdotool lends to a key only while
// it types: the program must be taking events meanwhile, or they are lost.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vesko::e2e {

class XvfbSession {
 public:
  explicit XvfbSession(int width = 1280, int height = 1024) {
    char dir_template[] = "/tmp/vesko-xvfb-XXXXXX";
    if (!mkdtemp(dir_template)) return;
    dir_ = dir_template;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // no stray server after a crashed test
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir",
             dir_.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients, and the
    // newline after it in a write of its own: closing the pipe before that
    // comes makes the second write fail, and Xvfb ends with a fatal error.
    std::string number;
    bool whole = false;
    for (char c = 0; pid_ > 0 && number.size() < 16;) {
      const ssize_t n = read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if ((whole = c == '\n')) break;
      number += c;
    }
    close(fds[0]);
    if (whole && !number.empty()) display_ = ":" + number;
  }
  ~XvfbSession() {
    stop_server();
    if (held_name_ >= 0) close(held_name_);
    if (!dir_.empty()) {
      std::remove(framebuffer_file().c_str());
      rmdir(dir_.c_str());
    }
  }
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool ok() const { return !display_.empty(); }
  // Ends the X server, as when it goes away under its clients.
  // The display's name stays taken until the session ends: a client that
  // looks for its server again (the window host does, a quarter of a second
  // later) must not find the server of a test running alongside, which would
  // take the lowest free number. Xvfb -displayfd counts a number as taken
  // while its abstract socket is bound; bound without listening, it refuses
  // a client's connection as no server would.
  void stop_server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      hold_display_name();
    }
    pid_ = -1;
  }  const std::string& display() const { return display_; }
  // The live screen as an XWD file.
  std::string framebuffer_file() const { return dir_ + "/Xvfb_screen0"; }

  // Runs xdotool with these arguments on this display; its exit status.
  int xdotool(const std::string& args) const {
    const std::string cmd = "DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }
  // The id of the window whose title is title, waiting for it to appear;
  // 0 if it does not.
  unsigned long find_window(const std::string& title) const {
    const std::string cmd = "DISPLAY=" + display_ + " timeout 10 xdotool search --sync --name '^" + title + "$' 2>/dev/null";
    unsigned long id = 0;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      if (std::fscanf(p, "%lu", &id) != 1) id = 0;
      pclose(p);
    }
    return id;
  }
  // Where the window sits on the screen and its inside size. Without a
  // window manager the window is where it put itself.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  bool window_geometry(unsigned long window, Geometry& g) const {
    const std::string cmd = "DISPLAY=" + display_ + " xdotool getwindowgeometry --shell " + std::to_string(window) + " 2>/dev/null";
    int found = 0;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char line[128];
      while (std::fgets(line, sizeof line, p)) {
        found += std::sscanf(line, "X=%d", &g.x) + std::sscanf(line, "Y=%d", &g.y) +
                 std::sscanf(line, "WIDTH=%d", &g.width) + std::sscanf(line, "HEIGHT=%d", &g.height);
      }
      pclose(p);
    }
    return found == 4;
  }
  // Closes the window named title as a window manager does, with a
  // WM_DELETE_WINDOW message. True if the message went out.
  bool close_window(const std::string& title) const {
    const unsigned long window = find_window(title);
    void* x11 = window ? dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!x11) return false;
    // The few Xlib types needed, laid out as Xlib lays them out; its header
    // is kept out because its macros (None, Bool, Status) clash with tests.
    struct ClientMessage {
      int type;
      unsigned long serial;
      int send_event;
      void* display;
      unsigned long window;
      unsigned long message_type;
      int format;
      long data[5];
    };
    union Event {
      ClientMessage client;
      long pad[24];
    };
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SendEvent = int (*)(void*, unsigned long, int, long, Event*);
    using Sync = int (*)(void*, int);
    using CloseDisplay = int (*)(void*);
    auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<SendEvent>(dlsym(x11, "XSendEvent"));
    auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    auto close_display = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    if (open_display && intern && send && sync && close_display) {
      if (void* d = open_display(display_.c_str())) {
        Event e{};
        e.client.type = 33;  // ClientMessage
        e.client.window = window;
        e.client.message_type = intern(d, "WM_PROTOCOLS", 0);
        e.client.format = 32;
        e.client.data[0] = static_cast<long>(intern(d, "WM_DELETE_WINDOW", 0));
        e.client.data[1] = 0;  // CurrentTime
        sent = send(d, window, 0, 0, &e) != 0;
        sync(d, 0);
        close_display(d);
      }
    }
    dlclose(x11);
    return sent;
  }

 private:
  void hold_display_name() {
    if (display_.size() < 2 || held_name_ >= 0) return;
    const std::string name = "/tmp/.X11-unix/X" + display_.substr(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() + 1 >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // the abstract name: a 0 byte first
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
      held_name_ = fd;
    else
      close(fd);
  }

  std::string dir_;
  std::string display_;
  int held_name_ = -1;
  pid_t pid_ = -1;
};

// A screen image as 0xRRGGBB pixels.
struct XwdImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// Reads an XWD file of a 24/32-bit TrueColor screen, as Xvfb's -fbdir keeps
// it.
inline bool read_xwd(const std::string& path, XwdImage& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto field = [&d](int i) {
    std::size_t o = static_cast<std::size_t>(i) * 4;
    return (std::uint32_t{d[o]} << 24) | (std::uint32_t{d[o + 1]} << 16) | (std::uint32_t{d[o + 2]} << 8) |
           std::uint32_t{d[o + 3]};
  };
  if (d.size() < 100) {
    error = path + ": no XWD file";
    return false;
  }
  const std::uint32_t header = field(0), width = field(4), height = field(5), byte_order = field(7),
                      bpp = field(11), bpl = field(12), red = field(14), green = field(15),
                      blue = field(16), ncolors = field(19);
  if (field(1) != 7 || field(2) != 2 || bpp != 32) {
    error = path + ": not a 32-bit ZPixmap XWD file";
    return false;
  }
  const std::size_t start = header + static_cast<std::size_t>(ncolors) * 12;
  if (d.size() < start + static_cast<std::size_t>(bpl) * height) {
    error = path + ": XWD file too short";
    return false;
  }
  auto shift_of = [](std::uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.rgb.assign(static_cast<std::size_t>(width) * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = &d[start + static_cast<std::size_t>(y) * bpl + x * 4];
      std::uint32_t v = byte_order == 0
                            ? (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                            : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
      std::uint32_t r = (v & red) >> shift_of(red), g = (v & green) >> shift_of(green),
                    b = (v & blue) >> shift_of(blue);
      out.rgb[static_cast<std::size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
    }
  }
  return true;
}

}  // namespace vesko::e2e

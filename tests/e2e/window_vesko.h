#pragma once
// The real vesko in a window on a virtual X server: started in the
// background, so the test can type into it and look at it while it runs,
// and killed by whatever ends the test first (the test's own end, a failed
// assertion, a crash of the test process).

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "run_vesko.h"
#include "window_xvfb.h"

extern char** environ;

namespace vesko::e2e {

class VeskoProcess {
 public:
  // Starts vesko with args in dir (stdout and stderr to files there), with
  // the environment changed by env: a key with a value is set, a key with
  // an empty value is left out.
  VeskoProcess(const std::string& dir, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env)
      : dir_(dir) {
    // Everything the child needs is made before fork: after it only
    // async-signal-safe calls.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [key, value] : env)
      if (!value.empty()) environment.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = VESKO_EXE;
    std::vector<std::string> argv_text{exe};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    const pid_t parent = getpid();

    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // no stray vesko after a crashed test
      if (getppid() != parent) _exit(125);
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0) _exit(126);
      dup2(o, 1);
      dup2(e, 2);
      execve(exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~VeskoProcess() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  VeskoProcess(const VeskoProcess&) = delete;
  VeskoProcess& operator=(const VeskoProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends a signal to the running vesko.
  void send(int sig) const {
    if (pid_ > 0 && !done_) kill(pid_, sig);
  }
  bool running() {
    poll();
    return pid_ > 0 && !done_;
  }
  // Waits up to timeout for the end; true if it ended. A run that does not
  // end in time is killed.
  bool wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (running() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!running()) return pid_ > 0;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    done_ = true;
    return false;
  }
  // The exit status, or -1 if it did not exit normally (killed, crashed).
  int status() const { return done_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1; }
  std::string stderr_text() const { return slurp(dir_ + "/stderr"); }

 private:
  void poll() {
    if (pid_ <= 0 || done_) return;
    if (waitpid(pid_, &wait_status_, WNOHANG) == pid_) done_ = true;
  }

  std::string dir_;
  pid_t pid_ = -1;
  bool done_ = false;
  int wait_status_ = 0;
};

// Where a page pixel shows on the X screen: the window host scales the
// 640 x 350 page into the largest 4:3 rectangle of the window, centred, by
// nearest neighbour (the screen pixel whose middle falls on the page pixel).
class ShownPage {
 public:
  explicit ShownPage(const XvfbSession::Geometry& window) : left_(window.x), top_(window.y) {
    if (static_cast<long>(window.width) * 3 > static_cast<long>(window.height) * 4) {
      height_ = window.height;
      width_ = window.height * 4 / 3;
    } else {
      width_ = window.width;
      height_ = window.width * 3 / 4;
    }
    left_ += (window.width - width_) / 2;
    top_ += (window.height - height_) / 2;
  }
  int width() const { return width_; }
  int height() const { return height_; }
  // The screen pixel in the middle of those that show page pixel (x, y).
  int screen_x(int x) const { return left_ + middle(x, 640, width_); }
  int screen_y(int y) const { return top_ + middle(y, 350, height_); }
  std::uint32_t at(const XwdImage& image, int x, int y) const { return image.at(screen_x(x), screen_y(y)); }

 private:
  // The shown pixels s with floor((s + 0.5) * page / shown) == p.
  static int middle(int p, int page, int shown) {
    int first = -1, last = -1;
    for (int s = 0; s < shown; ++s) {
      if ((2 * s + 1) * page / (2 * shown) == p) {
        if (first < 0) first = s;
        last = s;
      }
    }
    return (first + last) / 2;
  }

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// Xvfb, xdotool and the environment every windowed run of vesko gets: the
// software renderer (Mesa's GL leaks from libraries it unloads, which a
// sanitized run cannot tell from a leak of ours) and no scenery path of the
// caller's.
inline std::map<std::string, std::string> window_environment(const XvfbSession& x) {
  return {{"DISPLAY", x.display()},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", ""},
          {"SDL_RENDER_DRIVER", "software"},
          {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
          {"SDL_AUDIODRIVER", "dummy"},
          {"VESKO_SCENERY_PATH", ""}};
}

inline bool have_xvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }
inline bool have_xdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

}  // namespace vesko::e2e

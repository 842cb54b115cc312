// vesko: the sailing-yacht simulator.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/cli.h"
#include "driver/session.h"
#include "hosts/headless_host.h"
#include "hosts/shutdown.h"
#include "scenery/scenery.h"
#include "util/files.h"
#include "util/version.h"
#ifdef VESKO_HAVE_WINDOW
#include "hosts/window_host.h"
#endif

namespace {

using namespace vesko;

int list_sceneries() {
  const std::vector<KnownScenery> found = known_sceneries();
  if (found.empty()) {
    std::printf("no sceneries found; set VESKO_SCENERY_PATH to their directory\n");
    return 0;
  }
  std::size_t width = 0;
  for (const KnownScenery& k : found) width = std::max(width, k.name.size());
  for (const KnownScenery& k : found) {
    std::string start = k.start.empty() ? "" : "start " + k.start;
    std::printf("%-*s  %-20s  %s\n", static_cast<int>(width), k.name.c_str(), start.c_str(), k.path.c_str());
  }
  return 0;
}

// The machine of a run: a virtual clock headless, else the window.
std::unique_ptr<Host> make_host(const CommandLine& cl, const Screen& screen) {
  if (cl.headless) return std::make_unique<VirtualTimeHost>(screen, cl.pace);
#ifdef VESKO_HAVE_WINDOW
  auto window = std::make_unique<WindowHost>(screen, WindowOptions{cl.scale, cl.fullscreen});
  if (cl.scale > window->scale())
    std::fprintf(stderr, "vesko: --scale %d does not fit the display; using --scale %d\n", cl.scale, window->scale());
  if (!window->has_sound()) std::fprintf(stderr, "vesko: no sound device; the voyage is silent\n");
  return window;
#else
  throw RunError("this vesko was built without a window; use --headless", 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine cl = parse_command_line(args);
  // What was printed is the whole answer: losing it is a failure.
  auto printed = [] {
    std::string error;
    return standard_output_written(error) ? 0 : report_failure(error, 1);
  };
  switch (cl.outcome) {
    case CommandLine::usage:
      std::printf("%s\n", usage_line);
      return printed();
    case CommandLine::help:
      std::printf("%s", help_text().c_str());
      return printed();
    case CommandLine::version:
      std::printf("vesko %s\n", std::string(VESKO_VERSION).c_str());
      return printed();
    case CommandLine::list_sceneries: {
      const int status = list_sceneries();
      return status != 0 ? status : printed();
    }
    case CommandLine::error:
      return report_failure(cl.message, 2);
    case CommandLine::run:
      break;
  }
  install_shutdown_signals();
  // A file-size limit is a full disk to us: the write that passes it fails
  // and is told, instead of the signal ending the run with nothing written.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return sail(cl, Program{make_host, {}, {}, {}});
  } catch (const RunError& e) {
    return report_failure(e.what(), e.status);
  } catch (const std::exception& e) {
    return report_failure(std::string("internal error: ") + e.what(), 3);
  }
}

// vesko in a web page: the command line the page builds from its URL, the
// bundled sceneries packed in, the browser host.

#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/cli.h"
#include "driver/driver.h"
#include "platform/browser_host.h"
#include "platform/key_script.h"
#include "scenery/scenery.h"

namespace {

using namespace vesko;

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "vesko: %s\n", message.c_str());
  return status;
}

int run(const CommandLine& cl) {
  // The page offers the scenery, the start, the seed, the title and a key
  // script (and takes --grounding); whatever names a file or a window has
  // no place here.
  if (cl.headless || !cl.keys_file.empty() || !cl.trace.empty() || !cl.screenshot.empty() ||
      !cl.frames.empty() || !cl.sound_log.empty() || !cl.record.empty() || !cl.replay.empty() || !cl.nmea.empty() ||
      cl.scale != 0 || cl.fullscreen)
    return fail("the page takes only the scenery, the start, the seed, the title and keys", 2);
  std::vector<KeyToken> tokens;
  std::string why;
  if (!parse_key_script(cl.keys, tokens, why)) return fail("keys: " + why, 2);

  // The sceneries are packed into the page's files under /sceneries.
  if (chdir("/sceneries") != 0) return fail("the page's sceneries are missing", 3);
  auto sim = std::make_unique<Sim>();
  sim->world.filename = cl.scenery;
  std::string error;
  if (!laden(find_scenery(cl.scenery), sim->world, error)) return fail(error, 1);

  Screen screen;
  auto host = std::make_unique<BrowserHost>(screen, KeyScript(std::move(tokens)));
  screen.on_visual_page = [&host](int page) { host->show_page(page); };

  RunConfig config;
  config.seed = cl.seed;
  config.seed_given = cl.seed_given;
  config.show_title = !cl.no_title;
  config.start_x = cl.start_x;
  config.start_y = cl.start_y;
  config.grounding = cl.grounding;
  try {
    run_simulation(*sim, screen, *host, config, nullptr);
  } catch (const ShutdownRequest&) {
  }
  screen.on_visual_page = nullptr;
  host.reset();  // tick stopped, speaker silent
  return 0;
}

int run_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine cl = parse_command_line(args);
  switch (cl.outcome) {
    case CommandLine::usage:
      return fail(usage_line, 2);
    case CommandLine::error:
      return fail(cl.message, 2);
    case CommandLine::help:
    case CommandLine::version:
    case CommandLine::list_sceneries:
      return fail("the page takes only the scenery, the start, the seed, the title and keys", 2);
    case CommandLine::run:
      break;
  }
  try {
    return run(cl);
  } catch (const RunError& e) {
    return fail(e.what(), e.status);
  } catch (const std::exception& e) {
    return fail(std::string("internal error: ") + e.what(), 3);
  }
}

}  // namespace

// A main that has paused (yielded to the browser) returns into nothing: the
// end must be forced for the exit status to reach the page's onExit.
int main(int argc, char** argv) {
  const int status = run_main(argc, argv);
  std::fflush(stdout);
  std::fflush(stderr);
  emscripten_force_exit(status);
}

// vesko in a web page: the command line the page builds from its URL, the
// bundled sceneries packed in, the browser host.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/cli.h"
#include "driver/driver.h"
#include "driver/voyage_run.h"
#include "hosts/browser_host.h"
#include "pc/key_script.h"
#include "util/printable.h"
#include "scenery/georef.h"
#include "scenery/scenery.h"

namespace {

using namespace vesko;

// What the page takes: a command line that asks for more is none of the
// page's making.
constexpr const char* page_choices =
    "the page takes only the scenery, the start, the seed, the title, keys and a voyage to replay";

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "vesko: %s\n", printable(message).c_str());
  return status;
}

// Every voyage sailed in the page is recorded here, as vesko --record
// writes it; the page offers the file for download while sailing and at
// the end.
constexpr const char* page_voyage = "/voyage.txt";
// The page puts a voyage to replay in this directory under the name of the
// file the user chose, so that a message about it names that file.
constexpr const char* replay_dir = "/replay";

int run(CommandLine cl) {
  // The page offers the scenery, the start, the seed, the title, a key
  // script and a voyage to replay (and takes --grounding); whatever names
  // a file or a window of its own has no place here.
  if (cl.headless || !cl.keys_file.empty() || !cl.trace.empty() || !cl.screenshot.empty() ||
      !cl.frames.empty() || !cl.sound_log.empty() || !cl.record.empty() || !cl.nmea.empty() ||
      cl.scale != 0 || cl.fullscreen)
    return fail(page_choices, 2);
  std::vector<KeyToken> tokens;
  std::string error;
  std::uint64_t replay_hash = 0;
  if (!cl.replay.empty()) {
    if (chdir(replay_dir) != 0) return fail("the voyage to replay is missing", 3);
    if (!read_replay(cl.replay, cl, tokens, replay_hash, error)) return fail(error, 1);
  } else if (!parse_key_script(cl.keys, tokens, error)) {
    return fail("keys: " + error, 2);
  }

  // The sceneries are packed into the page's files under /sceneries.
  if (chdir("/sceneries") != 0) return fail("the page's sceneries are missing", 3);
  auto sim = std::make_unique<Sim>();
  sim->world.filename = cl.scenery;
  const std::string path = find_scenery(cl.scenery);
  if (!laden(path, sim->world, error)) return fail(error, 1);
  GeoReference geo;
  if (!read_georef(path, geo, error)) return fail(error, 1);
  if (!take_stored_start(cl, geo, error)) return fail(error, 2);
  cl.record = page_voyage;
  std::uint64_t scenery_hash = 0;
  if (!voyage_scenery_hash(cl, path, replay_hash, scenery_hash, error)) return fail(error, 1);
  VoyageRecorder recorder(cl.record);

  Screen screen;
  auto host = std::make_unique<BrowserHost>(screen, KeyScript(std::move(tokens)), !cl.replay.empty());
  screen.on_visual_page = [&host](int page) { host->show_page(page); };
  auto recording = begin_recording(cl, *host, recorder, scenery_hash);

  // The help page's latitude and longitude come from the sidecar packed
  // beside each scenery.
  const RunConfig config = run_config(cl, geo);
  try {
    run_simulation(*sim, screen, *recording, config, nullptr);
  } catch (const ShutdownRequest&) {
  }
  screen.on_visual_page = nullptr;
  recording.reset();
  host.reset();  // tick stopped, speaker silent
  recorder.close();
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
      return fail(page_choices, 2);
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
  end_browser_program(status);
}

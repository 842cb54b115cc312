// vesko in a web page: the command line the page builds from its URL, the
// bundled sceneries packed in, the browser host.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/cli.h"
#include "driver/session.h"
#include "hosts/browser_host.h"

namespace {

using namespace vesko;

// What the page takes: a command line that asks for more is none of the
// page's making.
constexpr const char* page_choices =
    "the page takes only the scenery, the start, the seed, the title, keys, a voyage to replay and a race to join";

// Every voyage sailed in the page is recorded here, as vesko --record
// writes it; the page offers the file for download while sailing and at
// the end. A live race is not recorded: its world is the race's.
constexpr const char* page_voyage = "/voyage.txt";

// The page offers the scenery, the start, the seed, the title, a key script,
// a voyage to replay and a race to join (and takes --grounding); whatever
// names a file or a window of its own has no place here.
bool page_offers(const CommandLine& cl) {
  return !(cl.headless || !cl.keys_file.empty() || !cl.trace.empty() || !cl.screenshot.empty() ||
           !cl.frames.empty() || !cl.sound_log.empty() || !cl.record.empty() || !cl.nmea.empty() ||
           cl.scale != 0 || cl.fullscreen);
}

int run_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine cl = parse_command_line(args);
  switch (cl.outcome) {
    case CommandLine::usage:
      return report_failure(usage_line, 2);
    case CommandLine::error:
      return report_failure(cl.message, 2);
    case CommandLine::help:
    case CommandLine::version:
    case CommandLine::list_sceneries:
      return report_failure(page_choices, 2);
    case CommandLine::run:
      break;
  }
  if (!page_offers(cl)) return report_failure(page_choices, 2);
  if (cl.race.empty()) cl.record = page_voyage;
  // The page puts a voyage to replay in /replay under the name of the file
  // the user chose, so that a message about it names that file; the
  // sceneries are packed under /sceneries.
  Program page;
  page.make_host = [](const CommandLine&, const Screen& screen) { return std::make_unique<BrowserHost>(screen); };
  page.replay_over = tell_page_replay_over;
  page.replay_dir = "/replay";
  page.scenery_dir = "/sceneries";
  page.key_listener = &page_key_listener();
  try {
    return sail(cl, page);
  } catch (const RunError& e) {
    return report_failure(e.what(), e.status);
  } catch (const std::exception& e) {
    return report_failure(std::string("internal error: ") + e.what(), 3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = run_main(argc, argv);
  std::fflush(stdout);
  std::fflush(stderr);
  end_browser_program(status);
}

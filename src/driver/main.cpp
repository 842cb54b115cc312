// vesko: the sailing-yacht simulator.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/cli.h"
#include "hosts/shutdown.h"
#include "driver/driver.h"
#include "chart/nmea.h"
#include "driver/race_run.h"
#include "driver/voyage_run.h"
#include "util/files.h"
#include "hosts/headless_host.h"
#include "pc/key_script.h"
#include "pc/png_writer.h"
#include "util/printable.h"
#include "scenery/georef.h"
#include "scenery/scenery.h"
#include "scenery/scenery_text.h"
#include "util/version.h"
#ifdef VESKO_HAVE_WINDOW
#include "hosts/window_host.h"
#endif

namespace {

using namespace vesko;

// The trace file: every line checked, flushed after every pass, and given
// its end line whichever way the run ends (unless the file itself failed).
struct TraceFile {
  StreamFile file;
  std::unique_ptr<Trace> trace;

  bool open(const std::string& path, std::string& error) {
    if (!file.open(path, error)) return false;
    trace = std::make_unique<Trace>([this](std::string_view line) { file.write(line); },
                                    [this] {
                                      if (!file.flush()) throw RunError(file.error(), 1);
                                    });
    return true;
  }
  // The end line and the close; false with error set when the file could
  // not be written.
  bool finish(std::string& error) {
    if (!trace) return true;
    if (!file.failed()) {
      try {
        trace->end();
      } catch (const RunError&) {
      }
    }
    trace.reset();
    if (file.close()) return true;
    error = file.error();
    return false;
  }
};

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "vesko: %s\n", printable(message).c_str());
  return status;
}

// Where the lookup looked, and what it would have found, on one line.
int scenery_not_found(const std::string& name) {
  std::string where = "the current directory";
  if (name.find('/') == std::string::npos)
    for (const std::string& dir : scenery_dirs()) where += ", " + dir;
  std::string names;
  for (const KnownScenery& k : known_sceneries()) names += (names.empty() ? "" : ", ") + k.name;
  std::string message = "scenery '" + name + "' not found (looked in " + where + "); ";
  message += names.empty() ? "no sceneries found there, set VESKO_SCENERY_PATH to their directory"
                           : "known sceneries: " + names + " (vesko --list-sceneries shows their starts)";
  return fail(message, 1);
}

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

// The key script of --keys, followed by that of --keys-file. A bad --keys
// is a bad option value (status 2); a keys file that cannot be read or
// parsed is an input that cannot be used (status 1).
bool read_key_script(const CommandLine& cl, std::vector<KeyToken>& tokens, std::string& error,
                     int& status) {
  const bool from_file = !cl.keys_file.empty();
  status = from_file ? 1 : 2;
  std::string text = cl.keys;
  if (from_file) {
    std::string bytes;
    if (!read_whole_file(cl.keys_file, bytes, error)) return false;
    for (char ch : bytes)
      if (ch != '\n' && ch != '\r') text += ch;
  }
  std::string why;
  if (!parse_key_script(text, tokens, why)) {
    error = (from_file ? cl.keys_file : std::string("option --keys")) + ": " + why;
    return false;
  }
  return true;
}

int run(CommandLine cl) {
  std::vector<KeyToken> tokens;
  std::string error;
  int status = 0;
  std::uint64_t replay_hash = 0;
  if (!cl.replay.empty()) {
    if (!read_replay(cl.replay, cl, tokens, replay_hash, error)) return fail(error, 1);
  } else if (!read_key_script(cl, tokens, error, status)) {
    return fail(error, status);
  }

  // The scenery is read before anything opens, so that a bad one ends the
  // run with its message before a window appears.
  auto sim = std::make_unique<Sim>();
  const std::string path = find_scenery(cl.scenery);
  if (!scenery_found(path)) return scenery_not_found(cl.scenery);
  GeoReference geo;
  if (!load_scenery(path, sim->world, geo, error)) return fail(error, 1);
  sim->world.filename = cl.scenery;
  const std::string& scenery_path = path;
  if (!take_stored_start(cl, geo, error)) return fail(error, 2);
  // --course: the race, its ghosts sailed beforehand (they may give the seed).
  std::unique_ptr<Race> race;
  if (!make_race(cl, sim->world, scenery_path, race, error)) return fail(error, 1);
  // The NMEA output needs to know where the scenery lies on the earth; a
  // scenery without a reference sails all the same.
  if ((!cl.nmea.empty() || cl.utc_given) && !geo.present)
    return fail(scenery_path + ": no geographic reference (no " + georef_path(scenery_path) + "); " +
                    (cl.nmea.empty() ? "--utc" : "--nmea") + " needs one",
                1);
  // Opened before the trace: a test that reads the trace through a pipe
  // connects its plotters while vesko waits for the pipe's reader.
  std::unique_ptr<NmeaOutput> nmea;
  if (!cl.nmea.empty()) {
    NmeaAddress address;
    parse_nmea_url(cl.nmea, address, error);
    nmea = NmeaOutput::open(address, error);
    if (!nmea) return fail(error, 1);
  }
  std::uint64_t scenery_hash = 0;
  if (!voyage_scenery_hash(cl, scenery_path, replay_hash, scenery_hash, error)) return fail(error, 1);
  std::unique_ptr<VoyageRecorder> recorder;
  if (!cl.record.empty()) recorder = std::make_unique<VoyageRecorder>(cl.record);

  if (!cl.frames.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(cl.frames, ec);
    if (ec) return fail(cl.frames + ": " + ec.message(), 1);
  }
  TraceFile trace;
  if (!cl.trace.empty() && !trace.open(cl.trace, error)) return fail(error, 1);

  Screen screen;
  std::unique_ptr<Host> host;
  if (cl.headless) {
    host = std::make_unique<HeadlessHost>(screen, KeyScript(std::move(tokens)),
                                          HeadlessOptions{cl.frames, cl.sound_log});
  } else {
#ifdef VESKO_HAVE_WINDOW
    WindowOptions options;
    options.scale = cl.scale;
    options.fullscreen = cl.fullscreen;
    options.script = KeyScript(std::move(tokens));
    options.frames_dir = cl.frames;
    options.sound_log = cl.sound_log;
    options.replay = !cl.replay.empty();
    auto window = std::make_unique<WindowHost>(screen, std::move(options));
    if (cl.scale > window->scale())
      std::fprintf(stderr, "vesko: --scale %d does not fit the display; using --scale %d\n", cl.scale,
                   window->scale());
    if (!window->has_sound()) std::fprintf(stderr, "vesko: no sound device; the voyage is silent\n");
    host = std::move(window);
#else
    return fail("this vesko was built without a window; use --headless", 1);
#endif
  }
  screen.on_visual_page = [&host](int page) { host->show_page(page); };

  std::unique_ptr<RecordingHost> recording;
  if (recorder) recording = begin_recording(cl, *host, *recorder, scenery_hash);
  Host& program_host = recording ? static_cast<Host&>(*recording) : *host;

  RunConfig config = run_config(cl, geo);
  config.race = race.get();
  if (nmea) {
    const std::int64_t start_utc =
        cl.utc_given ? cl.utc : cl.headless ? headless_start_utc : host->calendar_seconds();
    config.after_pass = [&nmea, &geo, start_utc](const Sim& s) { nmea->send(nmea_burst(nmea_fix(s, geo, start_utc))); };
  }
  // Whatever ends the run, everything still able to end in order does so:
  // the speaker silent, the recordings closed, the trace's end line, the
  // screenshot. Only then is a failure told, the first one that came.
  std::optional<RunError> failure;
  auto keep = [&failure](const RunError& e) {
    if (!failure) failure = e;
  };
  try {
    run_simulation(*sim, screen, program_host, config, trace.trace.get());
  } catch (const ShutdownRequest&) {
    // The window closed, a signal arrived or the key script is used up: the
    // same orderly end as Escape.
  } catch (const RunError& e) {
    keep(e);  // a file that could not be written, the display lost
  }
  screen.on_visual_page = nullptr;
  recording.reset();
  try {
    host->finish();
  } catch (const RunError& e) {
    keep(e);
  }
  host.reset();  // the window closes
  if (recorder) {
    try {
      recorder->close();
    } catch (const RunError& e) {
      keep(e);
    }
  }
  if (!trace.finish(error)) keep(RunError(error, 1));
  if (race && !cl.results.empty() && !write_whole_file(cl.results, race->results_csv(), error))
    keep(RunError(error, 1));
  if (!cl.screenshot.empty() &&
      !write_page_png(cl.screenshot, screen.page_pixels(screen.visualpage()), error))
    keep(RunError(error, 1));
  if (failure) return fail(failure->what(), failure->status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine cl = parse_command_line(args);
  // What was printed is the whole answer: losing it is a failure.
  auto printed = [] {
    std::string error;
    return standard_output_written(error) ? 0 : fail(error, 1);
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
      return fail(cl.message, 2);
    case CommandLine::run:
      break;
  }
  install_shutdown_signals();
  // A file-size limit is a full disk to us: the write that passes it fails
  // and is told, instead of the signal ending the run with nothing written.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return run(cl);
  } catch (const RunError& e) {
    return fail(e.what(), e.status);
  } catch (const std::exception& e) {
    return fail(std::string("internal error: ") + e.what(), 3);
  }
}

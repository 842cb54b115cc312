// vesko: the sailing-yacht simulator.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/cli.h"
#include "driver/driver.h"
#include "driver/voyage.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/key_script.h"
#include "platform/png_writer.h"
#include "platform/printable.h"
#include "scenery/scenery.h"
#include "setup/titel.h"
#ifdef VESKO_HAVE_WINDOW
#include "platform/window_host.h"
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

// A voyage to replay, read whole and checked before anything starts: it
// gives the run's scenery, start, seed, title and keys.
bool read_replay(const std::string& path, CommandLine& cl, std::vector<KeyToken>& tokens,
                 std::uint64_t& scenery_hash, std::string& error) {
  Voyage voyage;
  if (!read_voyage(path, voyage, error)) return false;
  const VoyageHeader& h = voyage.header;
  if (h.version != VESKO_VERSION) {
    error = path + ": recorded by vesko " + h.version + "; this vesko " + std::string(VESKO_VERSION) +
            " may sail it differently";
    return false;
  }
  cl.scenery = h.scenery;
  cl.start_x = h.start_x;
  cl.start_y = h.start_y;
  cl.seed = h.seed;
  cl.seed_given = true;
  cl.no_title = !h.title;
  scenery_hash = h.scenery_hash;
  tokens = std::move(voyage.keys);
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
  sim->world.filename = cl.scenery;
  const std::string scenery_path = find_scenery(cl.scenery);
  if (!laden(scenery_path, sim->world, error)) return fail(error, 1);
  std::uint64_t scenery_hash = 0;
  if (!cl.replay.empty() || !cl.record.empty()) {
    if (!hash_file(scenery_path, scenery_hash, error)) return fail(error, 1);
    if (!cl.replay.empty() && scenery_hash != replay_hash)
      return fail(cl.replay + ": sailed in another scenery " + cl.scenery + " (its bytes differ from " +
                      scenery_path + ")",
                  1);
  }
  // The name is a line of the voyage's header: one with a line break in it
  // would make a file no replay can read.
  if (!cl.record.empty() && cl.scenery.find_first_of("\r\n") != std::string::npos)
    return fail(cl.record + ": a voyage cannot name a scenery whose name holds a line break", 1);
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
    host = std::make_unique<WindowHost>(screen, std::move(options));
#else
    return fail("this vesko was built without a window; use --headless", 1);
#endif
  }
  screen.on_visual_page = [&host](int page) { host->show_page(page); };

  // A recorded voyage needs its seed, also the one that comes from the
  // clock; the generator takes it the same way either way.
  std::unique_ptr<RecordingHost> recording;
  if (recorder) {
    if (!cl.seed_given) cl.seed = static_cast<unsigned>(host->calendar_seconds() & 0xffff);
    cl.seed_given = true;
    recorder->begin({std::string(VESKO_VERSION), cl.scenery, scenery_hash, cl.start_x, cl.start_y, cl.seed,
                     !cl.no_title});
    recording = std::make_unique<RecordingHost>(*host, *recorder);
  }
  Host& program_host = recording ? static_cast<Host&>(*recording) : *host;

  RunConfig config;
  config.seed = cl.seed;
  config.seed_given = cl.seed_given;
  config.show_title = !cl.no_title;
  config.start_x = cl.start_x;
  config.start_y = cl.start_y;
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

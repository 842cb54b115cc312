#include "driver/session.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "chart/nmea_link.h"
#include "chart/trace.h"
#include "driver/driver.h"
#include "driver/live_race.h"
#include "driver/race_run.h"
#include "driver/voyage_run.h"
#include "hosts/decorators.h"
#include "hosts/recorders.h"
#include "hosts/shutdown.h"
#include "pc/key_script.h"
#include "pc/png_writer.h"
#include "scenery/georef.h"
#include "scenery/scenery.h"
#include "scenery/scenery_text.h"
#include "util/files.h"
#include "util/printable.h"

namespace vesko {

int report_failure(const std::string& message, int status) {
  std::fprintf(stderr, "vesko: %s\n", printable(message).c_str());
  return status;
}

namespace {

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

// Where the lookup looked, and what it would have found, on one line.
std::string scenery_not_found(const std::string& name) {
  std::string where = "the current directory";
  if (name.find('/') == std::string::npos)
    for (const std::string& dir : scenery_dirs()) where += ", " + dir;
  std::string names;
  for (const KnownScenery& k : known_sceneries()) names += (names.empty() ? "" : ", ") + k.name;
  std::string message = "scenery '" + name + "' not found (looked in " + where + "); ";
  message += names.empty() ? "no sceneries found there, set VESKO_SCENERY_PATH to their directory"
                           : "known sceneries: " + names + " (vesko --list-sceneries shows their starts)";
  return message;
}

// The key script of --keys, followed by that of --keys-file. A bad --keys
// is a bad option value (status 2); a keys file that cannot be read or
// parsed is an input that cannot be used (status 1).
bool read_key_script(const CommandLine& cl, std::vector<KeyToken>& tokens, std::string& error, int& status) {
  const bool from_file = !cl.keys_file.empty();
  status = from_file ? 1 : 2;
  std::string text = cl.keys;
  if (from_file) {
    std::string bytes;
    if (!read_small_file(cl.keys_file, bytes, error, max_key_script_bytes, "a key script")) return false;
    for (char ch : bytes)
      if (ch != '\n' && ch != '\r') text += ch;
  }
  std::string why;
  // A file's content is not shown in the error, the text of --keys is.
  if (!parse_key_script(text, tokens, why, !from_file)) {
    error = (from_file ? cl.keys_file : std::string("option --keys")) + ": " + why;
    return false;
  }
  return true;
}

// Everything a run needs from outside before anything opens: its keys, its
// scenery with the geographic reference, and the files it writes. A failure
// is the message and the exit status.
struct Failure {
  std::string message;
  int status;
};

struct Run {
  CommandLine cl;
  std::vector<KeyToken> keys;
  std::unique_ptr<Sim> sim = std::make_unique<Sim>();
  std::string scenery_path;
  GeoReference geo;
  std::uint64_t scenery_hash = 0;
  std::unique_ptr<NmeaLink> nmea;
  std::vector<VoyageSentence> replay_sentences;  // the route that steered the replayed voyage
  std::unique_ptr<VoyageRecorder> recorder;
  std::unique_ptr<SoundLog> sound_log;
  TraceFile trace;
  std::unique_ptr<Race> race;  // --course
  LiveJoin join;               // --race
  std::unique_ptr<LiveRace> live;
};

std::optional<Failure> read_inputs(Run& r, const Program& program) {
  std::string error;
  int status = 0;
  std::uint64_t replay_hash = 0;
  if (!r.cl.replay.empty()) {
    if (!program.replay_dir.empty() && chdir(program.replay_dir.c_str()) != 0)
      return Failure{"the voyage to replay is missing", 3};
    if (!read_replay(r.cl.replay, r.cl, r.keys, replay_hash, error, &r.replay_sentences)) return Failure{error, 1};
  } else if (!read_key_script(r.cl, r.keys, error, status)) {
    return Failure{error, status};
  }
  // A live race's announcement names the scenery, the seed and the course.
  if (!r.cl.race.empty() && !join_live_race(r.cl, r.join, error, status)) return Failure{error, status};
  if (!program.scenery_dir.empty() && chdir(program.scenery_dir.c_str()) != 0)
    return Failure{"the sceneries are missing", 3};
  // The scenery is read before anything opens, so that a bad one ends the
  // run with its message before a window appears.
  r.scenery_path = find_scenery(r.cl.scenery);
  if (!scenery_found(r.scenery_path)) return Failure{scenery_not_found(r.cl.scenery), 1};
  // A voyage may name any file as its scenery: its content is not shown.
  if (!load_scenery(r.scenery_path, r.sim->world, r.geo, error, r.cl.replay.empty())) return Failure{error, 1};
  r.sim->world.filename = r.cl.scenery;
  if (!take_stored_start(r.cl, r.geo, error)) return Failure{error, 2};
  // The race, its ghosts sailed beforehand (they may give the seed).
  if (!make_race(r.cl, r.sim->world, r.scenery_path, r.race, error)) return Failure{error, 1};
  if (r.join.feed) {
    if (!start_live_race(r.cl, r.join, r.scenery_path, r.race->course(), r.live, error)) return Failure{error, 1};
    r.race->set_live(r.live.get());
  }
  // The NMEA output needs to know where the scenery lies on the earth; a
  // scenery without a reference sails all the same.
  if ((!r.cl.nmea.empty() || r.cl.utc_given) && !r.geo.present)
    return Failure{r.scenery_path + ": no geographic reference (no " + georef_path(r.scenery_path) + "); " +
                       (r.cl.nmea.empty() ? "--utc" : "--nmea") + " needs one",
                   1};
  if (!voyage_scenery_hash(r.cl, r.scenery_path, replay_hash, r.scenery_hash, error)) return Failure{error, 1};
  return std::nullopt;
}

// The files and sockets the run writes, opened in this order: the NMEA
// output before the trace, because a test that reads the trace through a
// pipe connects its plotters while vesko waits for the pipe's reader.
std::optional<Failure> open_outputs(Run& r) {
  std::string error;
  // A voyage that a plotter's route steered takes the route from its file,
  // with or without outputs of its own.
  if (!r.cl.nmea.empty() || !r.cl.nmea_in.empty() || !r.replay_sentences.empty()) {
    r.nmea = std::make_unique<NmeaLink>();
    if (!r.nmea->open(nmea_options(r.cl, r.geo), error)) return Failure{error, 1};
    if (!r.cl.replay.empty()) r.nmea->replay(std::move(r.replay_sentences));
    // The other yachts of a live race go out as AIS beside the own burst.
    if (r.live) r.live->send_ais([link = r.nmea.get()](std::string_view s) { link->send_also(s); }, r.geo);
  }
  if (!r.cl.record.empty()) r.recorder = std::make_unique<VoyageRecorder>(r.cl.record);
  if (!r.cl.frames.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(r.cl.frames, ec);
    if (ec) return Failure{r.cl.frames + ": " + ec.message(), 1};
  }
  if (!r.cl.trace.empty() && !r.trace.open(r.cl.trace, error)) {
    // A signal while the open waits (a FIFO without a reader) ends in order.
    if (shutdown_requested()) throw ShutdownRequest();
    return Failure{error, 1};
  }
  r.sound_log = std::make_unique<SoundLog>(r.cl.sound_log);
  return std::nullopt;
}

// The hosts around the machine, from the inside out: the recorders, the key
// script (or the voyage replayed), the voyage recorded.
struct HostChain {
  std::unique_ptr<Host> machine;
  std::unique_ptr<RecordersHost> recorders;
  std::unique_ptr<ScriptedHost> scripted;
  std::unique_ptr<RecordingHost> recording;
  Host* linked = nullptr;  // the NMEA link's, around the others but the listener
  std::unique_ptr<RecordingHost> listened;  // the program's own key listener, outermost
  Host& top() {
    if (listened) return *listened;
    if (linked) return *linked;
    if (recording) return *recording;
    return *scripted;
  }
  // From the outside in, the machine last: the window closes.
  void close() {
    listened.reset();
    recording.reset();
    scripted.reset();
    recorders.reset();
    machine.reset();
  }
};

void build_hosts(Run& r, const Program& program, Screen& screen, HostChain& hosts) {
  hosts.machine = program.make_host(r.cl, screen);
  hosts.recorders = std::make_unique<RecordersHost>(*hosts.machine, screen, r.cl.frames, std::move(r.sound_log));
  const ScriptedHost::End end = r.cl.headless           ? ScriptedHost::End::stop
                                : !r.cl.replay.empty() ? ScriptedHost::End::replay
                                                       : ScriptedHost::End::keyboard;
  hosts.scripted = std::make_unique<ScriptedHost>(*hosts.recorders, KeyScript(std::move(r.keys)), end,
                                                  program.replay_over);
  if (r.recorder) hosts.recording = begin_recording(r.cl, *hosts.scripted, *r.recorder, r.scenery_hash);
  if (r.nmea) {
    hosts.linked = &r.nmea->host(hosts.top(), *r.sim);
    r.nmea->record_into(r.recorder.get());
  }
  if (program.key_listener) hosts.listened = std::make_unique<RecordingHost>(hosts.top(), *program.key_listener);
}

// The loop, then whatever can still end in order does so: the speaker
// silent, the recordings closed, the trace's end line, the screenshot. Only
// then is a failure told, the first one that came.
int sail_and_end(Run& r, const Program& program) {
  std::optional<RunError> failure;
  auto keep = [&failure](const RunError& e) {
    if (!failure) failure = e;
  };
  Screen screen;
  HostChain hosts;
  // A host that cannot be made (no window) ends the run at once, with nothing
  // more written.
  build_hosts(r, program, screen, hosts);
  try {
    screen.on_visual_page = [&hosts](int page) { hosts.top().show_page(page); };
    RunConfig config = run_config(r.cl, r.geo);
    config.race = r.race.get();
    config.utc = run_utc(r.cl, hosts.top());
    if (r.nmea) connect_nmea(*r.nmea, config);
    run_simulation(*r.sim, screen, hosts.top(), config, r.trace.trace.get());
  } catch (const ShutdownRequest&) {
    // The window closed, a signal arrived or the key script is used up: the
    // same orderly end as Escape.
  } catch (const RunError& e) {
    keep(e);  // a file that could not be written, the display lost, no window
  }
  if (r.race) r.race->leave(*r.sim);
  screen.on_visual_page = nullptr;
  try {
    hosts.top().finish();
  } catch (const RunError& e) {
    keep(e);
  }
  // The link lets its host go before the hosts inside it close.
  const std::string nmea_in = r.nmea ? r.nmea->finish() : "";
  hosts.linked = nullptr;
  hosts.close();
  if (r.recorder) {
    try {
      r.recorder->close();
    } catch (const RunError& e) {
      keep(e);
    }
  }
  std::string error;
  if (!r.trace.finish(error)) keep(RunError(error, 1));
  if (r.race && !r.cl.results.empty() && !write_whole_file(r.cl.results, r.race->results_csv(), error))
    keep(RunError(error, 1));
  if (!r.cl.screenshot.empty() && !write_page_png(r.cl.screenshot, screen.page_pixels(screen.visualpage()), error))
    keep(RunError(error, 1));
  if (!nmea_in.empty()) std::fprintf(stderr, "vesko: %s\n", nmea_in.c_str());
  if (r.live) std::fprintf(stderr, "vesko: %s\n", r.live->summary().c_str());
  if (failure) return report_failure(failure->what(), failure->status);
  return 0;
}

}  // namespace

int sail(CommandLine cl, const Program& program) {
  Run r;
  r.cl = std::move(cl);
  if (auto failure = read_inputs(r, program)) return report_failure(failure->message, failure->status);
  try {
    if (auto failure = open_outputs(r)) return report_failure(failure->message, failure->status);
  } catch (const ShutdownRequest&) {
    return 0;  // a signal before the run began: nothing to end
  }
  return sail_and_end(r, program);
}

}  // namespace vesko

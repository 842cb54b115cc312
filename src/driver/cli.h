#pragma once
// The command line: vesko [OPTIONS] [<scenerynaam> [<start_x> <start_y>]].

#include <cstdint>
#include <string>
#include <vector>

namespace vesko {

struct CommandLine {
  enum Outcome { run, usage, help, version, list_sceneries, error } outcome = run;
  std::string message;  // error: the one line naming the bad option

  // Without a scenery, NED; without a start, the scenery's own (its .geo
  // sidecar's start record), which the session puts here.
  std::string scenery = "NED";
  bool start_given = false;
  double start_x = 0, start_y = 0;
  bool seed_given = false;
  unsigned seed = 0;
  bool no_title = false;
  bool headless = false;
  std::string keys;       // --keys
  std::string keys_file;  // --keys-file
  std::string trace;
  std::string screenshot;
  std::string frames;
  std::string sound_log;
  std::vector<std::string> nmea;  // each --nmea URL, checked here, opened at start
  std::string nmea_in;            // --nmea-in udp://HOST:PORT
  bool nmea_real = false;         // --nmea-mode real
  double pace = 0;                // --pace: 0 as fast as possible, else N x real time
  bool utc_given = false;
  std::int64_t utc = 0;   // --utc, seconds since 1970
  std::string record;  // --record: the voyage file to write as the run goes
  std::string replay;  // --replay: the voyage file to sail
  int scale = 0;  // 0: the largest that fits
  bool fullscreen = false;
  bool grounding = false;
  // A race: the course file, the countdown to the start signal (s), the
  // voyages sailed beside the own as ghosts, the results as CSV.
  std::string course;
  // The hash of the course file's bytes: what a replayed voyage says it was
  // (its file must still have them), then the file's own once it is read.
  std::uint64_t course_hash = 0;
  int countdown = 300;
  bool countdown_given = false;
  std::vector<std::string> ghosts;
  std::string results;
  // A live race: its URL (--race), the own yacht's name (--name); the
  // course's text as the race's announcement gives it (then course names it
  // only for messages).
  std::string race;
  std::string yacht_name;
  std::string course_text;
};

// The most ghosts a race takes: one colour each.
constexpr std::size_t max_ghosts = 9;

CommandLine parse_command_line(const std::vector<std::string>& args);

// A start coordinate in km: optional blanks and sign, digits, and a fraction
// after a point or comma (to the millimetre), up to the first other
// character; no digits give 0, and beyond 100000 km it is held there. The
// old program read only the whole km (158.7 was 158): a whole number reads
// as it always did.
double read_coordinate(const std::string& text);

extern const char* const usage_line;
std::string help_text();

}  // namespace vesko

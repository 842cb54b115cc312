#include "driver/cli.h"

#include <cctype>
#include <charconv>

#include "chart/nmea.h"
#include "chart/voyage.h"

namespace vesko {

const char* const usage_line = "Usage: Vesko <scenerynaam> <start_x> <start_y>";

namespace {

// Start positions beyond this many km lie far outside any scenery (whose
// coordinates reach 327.67 km); the limit keeps every later conversion to
// scenery units inside the integers.
constexpr long coordinate_limit = 100000;

bool parse_int(const std::string& s, long lo, long hi, long& out) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

long read_coordinate(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (v < coordinate_limit) v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (v > coordinate_limit) v = coordinate_limit;
  return negative ? -v : v;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  std::vector<std::string> positional;
  bool keys_given = false;  // also an empty --keys clashes with --replay
  auto fail = [&cl](const std::string& m) {
    cl.outcome = CommandLine::error;
    cl.message = m;
    return cl;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      positional.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool has_value = false;
    if (std::size_t eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      has_value = true;
    }
    auto flag = [&](bool& target) {
      if (has_value) return false;
      target = true;
      return true;
    };
    auto take = [&](std::string& target) {
      if (!has_value) {
        if (i + 1 >= args.size()) return false;
        value = args[++i];
      }
      target = value;
      return true;
    };
    std::string v;
    if (name == "--help") {
      cl.outcome = CommandLine::help;
      return cl;
    } else if (name == "--version") {
      cl.outcome = CommandLine::version;
      return cl;
    } else if (name == "--list-sceneries") {
      if (has_value) return fail("option --list-sceneries takes no value");
      cl.outcome = CommandLine::list_sceneries;
      return cl;
    } else if (name == "--grounding") {
      if (!flag(cl.grounding)) return fail("option --grounding takes no value");
    } else if (name == "--no-title") {
      if (!flag(cl.no_title)) return fail("option --no-title takes no value");
    } else if (name == "--headless") {
      if (!flag(cl.headless)) return fail("option --headless takes no value");
    } else if (name == "--fullscreen") {
      if (!flag(cl.fullscreen)) return fail("option --fullscreen takes no value");
    } else if (name == "--seed") {
      long n;
      if (!take(v)) return fail("option --seed needs a value");
      if (!parse_int(v, 0, 65535, n)) return fail("option --seed: '" + v + "' is not a number 0 .. 65535");
      cl.seed = static_cast<unsigned>(n);
      cl.seed_given = true;
    } else if (name == "--scale") {
      long n;
      if (!take(v)) return fail("option --scale needs a value");
      if (!parse_int(v, 1, 16, n)) return fail("option --scale: '" + v + "' is not a number 1 .. 16");
      cl.scale = static_cast<int>(n);
    } else if (name == "--keys") {
      if (!take(cl.keys)) return fail("option --keys needs a value");
      keys_given = true;
    } else if (name == "--keys-file") {
      if (!take(cl.keys_file) || cl.keys_file.empty()) return fail("option --keys-file needs a file name");
    } else if (name == "--trace") {
      if (!take(cl.trace) || cl.trace.empty()) return fail("option --trace needs a file name");
    } else if (name == "--screenshot") {
      if (!take(cl.screenshot) || cl.screenshot.empty()) return fail("option --screenshot needs a file name");
    } else if (name == "--frames") {
      if (!take(cl.frames) || cl.frames.empty()) return fail("option --frames needs a directory");
    } else if (name == "--sound-log") {
      if (!take(cl.sound_log) || cl.sound_log.empty()) return fail("option --sound-log needs a file name");
    } else if (name == "--nmea") {
      NmeaAddress address;
      std::string problem;
      if (!take(cl.nmea) || cl.nmea.empty()) return fail("option --nmea needs udp://HOST:PORT or tcp://HOST:PORT");
      if (!parse_nmea_url(cl.nmea, address, problem)) return fail("option --nmea: " + problem);
    } else if (name == "--utc") {
      if (!take(v)) return fail("option --utc needs a time YYYY-MM-DDTHH:MM:SSZ");
      if (!parse_utc(v, cl.utc)) return fail("option --utc: '" + v + "' is not a UTC time YYYY-MM-DDTHH:MM:SSZ");
      cl.utc_given = true;
    } else if (name == "--record") {
      if (!take(cl.record) || cl.record.empty()) return fail("option --record needs a file name");
    } else if (name == "--replay") {
      if (!take(cl.replay) || cl.replay.empty()) return fail("option --replay needs a file name");
    } else if (name == "--course") {
      if (!take(cl.course) || cl.course.empty()) return fail("option --course needs a file name");
    } else if (name == "--countdown") {
      long n;
      if (!take(v)) return fail("option --countdown needs a value");
      if (!parse_int(v, 0, max_countdown, n))
        return fail("option --countdown: '" + v + "' is not a number of seconds 0 .. " + std::to_string(max_countdown));
      cl.countdown = static_cast<int>(n);
      cl.countdown_given = true;
    } else if (name == "--ghost") {
      if (!take(v) || v.empty()) return fail("option --ghost needs a voyage file");
      if (cl.ghosts.size() >= max_ghosts) return fail("option --ghost: a race takes at most " + std::to_string(max_ghosts) + " ghosts");
      cl.ghosts.push_back(v);
    } else if (name == "--results") {
      if (!take(cl.results) || cl.results.empty()) return fail("option --results needs a file name");
    } else {
      return fail("unknown option " + name);
    }
  }
  if (!cl.replay.empty()) {
    // A voyage sails from its own scenery, start, seed, title and grounding;
    // nothing may change them, and its keys are all the keys there are.
    const char* clash = cl.seed_given ? "--seed"
                        : cl.no_title ? "--no-title"
                        : keys_given ? "--keys"
                        : !cl.keys_file.empty() ? "--keys-file"
                        : cl.grounding ? "--grounding"
                        : !cl.course.empty() ? "--course"
                        : cl.countdown_given ? "--countdown"
                        : positional.size() == 3 ? "a scenery and start"
                                              : nullptr;
    if (clash)
      return fail(std::string("option --replay: the voyage file gives the scenery, start, seed, title, grounding, course and keys; ") +
                  clash + " cannot be added");
  } else if (cl.course.empty()) {
    // What belongs to a race needs one.
    const char* lone = cl.countdown_given ? "--countdown" : !cl.ghosts.empty() ? "--ghost" : !cl.results.empty() ? "--results" : nullptr;
    if (lone) return fail(std::string("option ") + lone + " needs --course");
  }
  if (positional.size() == 3) {
    cl.start_given = true;
    cl.start_x = static_cast<double>(read_coordinate(positional[1]));
    cl.start_y = static_cast<double>(read_coordinate(positional[2]));
  }
  if (positional.size() == 1 || positional.size() == 3) {
    if (!cl.replay.empty()) return fail("option --replay: the voyage file gives the scenery; a scenery cannot be added");
    cl.scenery = positional[0];
  } else if (!positional.empty()) {
    cl.outcome = CommandLine::usage;
  }
  return cl;
}

std::string help_text() {
  return std::string(usage_line) + R"(

Vesko sails a yacht with mainsail, jib and engine through a scenery of coasts
and islands. Without arguments it sails the scenery NED; a scenery named
without a start sails from the start stored with it (--list-sceneries).

Options:
  --help              this text
  --version           the version
  --seed N            seed the random generator with N (0 .. 65535)
  --no-title          skip the title screen and the dimension dialog
  --headless          no window and no sound: keys from the key script, virtual clock
  --keys TEXT         key script, typed before the keyboard takes over
  --keys-file FILE    the key script from a file (newlines ignored)
  --trace FILE        write a JSON Lines trace of every pass
  --screenshot FILE   write the visible page as PNG at the end
  --frames DIR        write every page shown as DIR/frame-NNNNNN.png
  --sound-log FILE    write every change of the engine tone
  --nmea URL          NMEA 0183 after every pass: udp://HOST:PORT sends there,
                      tcp://HOST:PORT serves every client there (port 10110
                      when left out); the scenery needs its NAME.geo
  --utc TIME          UTC at the start, YYYY-MM-DDTHH:MM:SSZ (the clock's time;
                      headless runs 2000-01-01T00:00:00Z)
  --record FILE       write the voyage (start, seed, every key) to FILE as it goes
  --replay FILE       sail a recorded voyage again: headless at once, in the window
                      at the real pace (Escape ends it; at its end the keyboard takes over)
  --scale N           window size N x (640 x 480), at most what the display holds
  --fullscreen        start in full screen (F11 or Alt+Enter toggles)
  --grounding         the boat runs aground on land instead of sailing through it
  --course FILE       race the course in FILE (NAME.course): a countdown, the
                      marks in the view's top line, a result at the end
  --countdown S       seconds to the start signal (300)
  --ghost VOYAGE      sail a recorded race of the same scenery, seed and course
                      beside your own (repeatable, at most 9)
  --results FILE      write the race's results as CSV at the end
  --list-sceneries    list the sceneries found, with their starts

A scenery name is tried as typed, then in capitals (vesko ned sails NED); a text
form (NAME.txt) sails as its scenery.

Keys while sailing:
  , .  < >   rudder 5 degrees / 1 degree to port, starboard     /  rudder amidships
  z          choose jib or mainsail for the trim keys
  ] [        let the sheet out / take it in by 10 degrees (0 .. 89)
  } {        the same by 2 degrees          =  sheet fully out (89)
  ) (        set more / less of the sail (steps of 0.2)
  s          engine on (600) or off     d a  slow ahead / astern     m  full power / slow
  x          engine sound off / on
  8 9 6 3 2 1 4 7   look ahead, 45 starboard, starboard, starboard quarter, astern,
                    port quarter, port, 45 port (numeric keypad layout)
  + - *      time step up / down / back to 1 s per pass
  v u        visibility up / down     V  automatic (drifting) visibility on / off
  g          bearing scale on / off   r then 1..9  radio bearing on that beacon (r 0 cancels)
  space      map (+ - zoom, 1..9 pan, 5 overview, 0 back to the boat, . move the boat, space back)
  l          rescan the scenery now     L  automatic rescan after 1 km on / off
  c          sea state (current, swell, heel) on / off     K  heading wander on / off
  w          reset the stopwatch     p  pause until the next key (a cursor key steps one pass)
  F1         help and instruments in the view until the next key; the voyage waits
  Esc        end after this pass
)";
}

}  // namespace vesko

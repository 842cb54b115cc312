/*
 * Turns the program's arguments into one CommandLine and holds the help text. A loop sorts each
 * argument: one that begins with two dashes goes through an OptionReader to the reader of its
 * group, which checks the value and stores it, and the rest are collected as positionals. The
 * first problem ends the reading with an error outcome and its message. Checks between options
 * wait until the loop is done, since options may come in any order, and the scenery and start are
 * taken from the positionals last.
 */
#include "driver/cli.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>

#include "chart/nmea.h"
#include "chart/race_message.h"
#include "chart/race_url.h"
#include "chart/voyage.h"
#include "driver/key_table.h"
#include "driver/race_feed.h"
#include "scenery/georef.h"
#include "util/number_text.h"

namespace vesko {

// Also the first line of help_text, so a change here shows there too.
const char* const usage_line = "Usage: Vesko <scenerynaam> <start_x> <start_y>";

namespace {

// The bound of every start, also a voyage's and a scenery's stored one.
constexpr long coordinate_limit = static_cast<long>(start_limit_km);
// Decimals of a start beyond the millimetre are dropped.
constexpr std::int64_t fraction_scale = 1000000;

// Takes the whole of s or nothing: from_chars stops at the first character it can't use, so "12x"
// leaves end short of the text and fails, as do "", " 5" and "+5". A number too large for long
// comes back as an error in ec, not as a wrapped value. out keeps its old value on failure.
bool parse_int(const std::string& s, long lo, long hi, long& out) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

// Reads a start coordinate in km and has no failure result: reading stops at the first character
// that doesn't fit, so "12abc" gives 12 and text without digits gives 0. The result stays within
// the start limit on both sides, which is also the bound a voyage's start line is held to when it
// is read back.
double read_coordinate(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long whole = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Digits are still consumed once the limit is reached but no longer added, so a very long
    // number can't overflow whole and the decimal point after it is still found.
    if (whole < coordinate_limit) whole = whole * 10 + (text[i] - '0');
    ++i;
  }
  // The fraction, to the millimetre: whole and fraction are then exact
  // integers below 2^53 and one division rounds their quotient correctly, so
  // "158.7" is the same double as the 158.7 a scenery's sidecar stores. A
  // comma is a decimal point, as in the dimension dialog.
  std::int64_t fraction = 0, scale = 1;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      // Once six decimals are in, scale equals fraction_scale and further digits are skipped:
      // "1.23456789" ends with fraction 234567 and scale 1000000. This keeps the numerator in the
      // exact range that the division below relies on.
      if (scale < fraction_scale) {
        fraction = fraction * 10 + (text[i] - '0');
        scale *= 10;
      }
    }
  }
  // "158.7" arrives as whole 158, fraction 7 and scale 10, so this is 1587 / 10. At or beyond the
  // limit the fraction is dropped as well, so the result is the limit itself and not a little
  // more.
  double v = whole >= coordinate_limit
                 ? static_cast<double>(coordinate_limit)
                 : static_cast<double>(static_cast<std::int64_t>(whole) * scale + fraction) / static_cast<double>(scale);
  return negative && v != 0 ? -v : v;  // "-0" is 0, as the whole km always were
}

namespace {

// One option of the command line as it is read: its name and, for
// --name=value, its value; a value may also be the next argument.
struct OptionReader {
  const std::vector<std::string>& args;
  // The index of the loop in parse_command_line, by reference: when take uses the next argument as
  // a value it moves this on, and the loop doesn't see that argument again.
  std::size_t& i;
  std::string name, value;
  bool has_value = false;

  OptionReader(const std::vector<std::string>& a, std::size_t& at) : args(a), i(at) {
    const std::string& arg = args[i];
    name = arg;
    // Split at the first equals sign, so a value may hold more of them: --keys=a=b has the value
    // "a=b". With "--seed=" has_value is true and value is empty, which is not the same as no
    // value.
    if (std::size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
  }
  // For options that are on or absent. A value is refused and not ignored, or --headless=no would
  // switch headless on.
  bool flag(bool& target) {
    if (has_value) return false;
    target = true;
    return true;
  }
  // The value after the equals sign comes first, else the next argument is used, whatever it
  // begins with: "--countdown -5" gets "-5" and leaves it to the range check to refuse. False
  // means the arguments ran out. An empty value counts as taken, so names go through take_named
  // instead.
  bool take(std::string& target) {
    if (!has_value) {
      if (i + 1 >= args.size()) return false;
      value = args[++i];
    }
    target = value;
    return true;
  }
};

// An option that names a file or a text: its value, which must not be empty.
bool take_named(OptionReader& r, std::string& target) { return r.take(target) && !target.empty(); }

// The options of a race, read as read_option reads the others.
std::optional<std::string> read_race_option(OptionReader& r, CommandLine& cl) {
  const std::string& name = r.name;
  std::string v;
  long n;
  if (name == "--course") {
    if (!take_named(r, cl.course)) return "option --course needs a file name";
  } else if (name == "--countdown") {
    if (!r.take(v)) return "option --countdown needs a value";
    if (!parse_int(v, 0, max_countdown, n))
      return "option --countdown: '" + v + "' is not a number of seconds 0 .. " + std::to_string(max_countdown);
    cl.countdown = static_cast<int>(n);
    cl.countdown_given = true;
  } else if (name == "--ghost") {
    if (!take_named(r, v)) return "option --ghost needs a voyage file";
    // Tested before the ghost is added, so the list holds at most max_ghosts entries.
    if (cl.ghosts.size() >= max_ghosts) return "option --ghost: a race takes at most " + std::to_string(max_ghosts) + " ghosts";
    cl.ghosts.push_back(v);
  } else if (name == "--results") {
    if (!take_named(r, cl.results)) return "option --results needs a file name";
  } else if (name == "--race") {
    if (!take_named(r, cl.race)) return "option --race needs mqtt://HOST[:PORT]/RACE";
    // The address is taken apart here just to refuse a bad one at once; what cl keeps is the text
    // as typed.
    RaceUrl url;
    std::string problem;
    if (!parse_race_url(cl.race, url, problem)) return "option --race: " + problem;
    if (const std::string refusal = race_url_refusal(url); !refusal.empty()) return "option --race: " + refusal;
  } else if (name == "--name") {
    if (!take_named(r, cl.yacht_name)) return "option --name needs a name";
    if (!valid_yacht_name(cl.yacht_name))
      return "option --name: a yacht's name is 1 .. 20 printable ASCII characters, no blank at either end";
  }
  return std::nullopt;
}

// The options of the boat's network (--nmea, which may come more than once,
// --nmea-in, --nmea-mode, --pace): nothing when good, else the one line
// that says what is wrong.
std::optional<std::string> read_network_option(OptionReader& r, CommandLine& cl) {
  const std::string& name = r.name;
  std::string v;
  NmeaAddress address;
  std::string problem;
  if (name == "--nmea") {
    if (!take_named(r, v)) return "option --nmea needs udp://HOST:PORT or tcp://HOST:PORT";
    // As with --race, parsing serves as a check and the text is what is stored. Each --nmea adds
    // an entry, while a repeated --nmea-in replaces the one before.
    if (!parse_nmea_url(v, address, problem)) return "option --nmea: " + problem;
    cl.nmea.push_back(v);
  } else if (name == "--nmea-in") {
    if (!take_named(r, cl.nmea_in)) return "option --nmea-in needs udp://HOST:PORT";
    if (!parse_nmea_url(cl.nmea_in, address, problem)) return "option --nmea-in: " + problem;
    if (address.kind != NmeaAddress::udp)
      return "option --nmea-in: '" + cl.nmea_in + "' is not udp://HOST:PORT (a TCP plotter sends to --nmea tcp://)";
  } else if (name == "--nmea-mode") {
    if (!r.take(v)) return "option --nmea-mode needs simulated or real";
    if (v != "simulated" && v != "real") return "option --nmea-mode: '" + v + "' is not simulated or real";
    cl.nmea_real = v == "real";
  } else {
    // The remaining case is --pace, because read_option calls this function for four names and the
    // other three are handled above.
    if (!r.take(v)) return "option --pace needs real or a number";
    double p = 1;
    if (v != "real") {
      auto [end, ec] = number_from_chars(v.data(), v.data() + v.size(), p);
      // Written as a negated range so that a NaN, for which both comparisons are false, is refused
      // too. The lower bound also keeps a given pace above 0, which the later checks use to tell
      // that --pace was given.
      if (ec != std::errc() || end != v.data() + v.size() || !(p >= 0.01 && p <= 1000))
        return "option --pace: '" + v + "' is not real or a number 0.01 .. 1000";
    }
    cl.pace = p;
  }
  return std::nullopt;
}

// Reads the option r stands on into cl: nothing when it is good, else the
// one line that says what is wrong. --help, --version and --list-sceneries
// set the outcome.
std::optional<std::string> read_option(OptionReader& r, CommandLine& cl, bool& keys_given) {
  const std::string& name = r.name;
  std::string v;
  long n;
  // A changed outcome makes parse_command_line return right after this option. What follows isn't
  // read: "--help --bogus" shows the help, while "--bogus --help" is an error.
  if (name == "--help") cl.outcome = CommandLine::help;
  else if (name == "--version") cl.outcome = CommandLine::version;
  else if (name == "--list-sceneries") {
    if (r.has_value) return "option --list-sceneries takes no value";
    cl.outcome = CommandLine::list_sceneries;
  } else if (name == "--grounding" || name == "--no-title" || name == "--headless" || name == "--fullscreen") {
    // The reference picks the field by name, so the four flags share one call and one message. A
    // new flag needs its name in both the condition and this choice.
    bool& target = name == "--grounding" ? cl.grounding
                   : name == "--no-title" ? cl.no_title
                   : name == "--headless" ? cl.headless
                                          : cl.fullscreen;
    if (!r.flag(target)) return "option " + name + " takes no value";
  } else if (name == "--seed") {
    if (!r.take(v)) return "option --seed needs a value";
    // The same range as the seed line of a voyage file, so a seed accepted here can be recorded
    // and read back.
    if (!parse_int(v, 0, 65535, n)) return "option --seed: '" + v + "' is not a number 0 .. 65535";
    cl.seed = static_cast<unsigned>(n);
    cl.seed_given = true;
  } else if (name == "--scale") {
    if (!r.take(v)) return "option --scale needs a value";
    if (!parse_int(v, 1, 16, n)) return "option --scale: '" + v + "' is not a number 1 .. 16";
    cl.scale = static_cast<int>(n);
  } else if (name == "--keys") {
    if (!r.take(cl.keys)) return "option --keys needs a value";
    keys_given = true;
  } else if (name == "--keys-file") {
    if (!take_named(r, cl.keys_file)) return "option --keys-file needs a file name";
  } else if (name == "--trace") {
    if (!take_named(r, cl.trace)) return "option --trace needs a file name";
  } else if (name == "--screenshot") {
    if (!take_named(r, cl.screenshot)) return "option --screenshot needs a file name";
  } else if (name == "--frames") {
    if (!take_named(r, cl.frames)) return "option --frames needs a directory";
  } else if (name == "--sound-log") {
    if (!take_named(r, cl.sound_log)) return "option --sound-log needs a file name";
  } else if (name == "--nmea" || name == "--nmea-in" || name == "--nmea-mode" || name == "--pace") {
    return read_network_option(r, cl);
  } else if (name == "--utc") {
    if (!r.take(v)) return "option --utc needs a time YYYY-MM-DDTHH:MM:SSZ";
    if (!parse_utc(v, cl.utc)) return "option --utc: '" + v + "' is not a UTC time YYYY-MM-DDTHH:MM:SSZ";
    cl.utc_given = true;
  } else if (name == "--record") {
    if (!take_named(r, cl.record)) return "option --record needs a file name";
  } else if (name == "--replay") {
    if (!take_named(r, cl.replay)) return "option --replay needs a file name";
  } else if (name == "--course" || name == "--countdown" || name == "--ghost" || name == "--results" ||
             name == "--race" || name == "--name") {
    return read_race_option(r, cl);
  } else {
    return "unknown option " + name;
  }
  return std::nullopt;
}

// A voyage sails from its own scenery, start, seed, title and grounding;
// nothing may change them, and its keys are all the keys there are.
std::optional<std::string> replay_clash(const CommandLine& cl, bool keys_given, std::size_t positional) {
  // The first match is the one named in the message. Seed and countdown are tested by their given
  // flags because 0 is a valid value for both. Two or more than three positionals aren't a clash
  // here; they end as a usage outcome in parse_command_line. --ghost and --results pass, since the
  // voyage itself may be a race.
  const char* clash = cl.seed_given             ? "--seed"
                      : cl.no_title             ? "--no-title"
                      : keys_given              ? "--keys"
                      : !cl.keys_file.empty()   ? "--keys-file"
                      : cl.grounding            ? "--grounding"
                      : !cl.course.empty()      ? "--course"
                      : cl.countdown_given      ? "--countdown"
                      : positional == 3         ? "a scenery and start"
                      : positional == 1         ? "a scenery"
                                                : nullptr;
  if (!clash) return std::nullopt;
  return std::string("option --replay: the voyage file gives the scenery, start, seed, title, grounding, course and keys; ") +
         clash + " cannot be added";
}

// A live race takes its world from its announcement: nothing may give
// another, and what a recording or a paced clock would add does not fit it.
std::optional<std::string> live_race_clash(const CommandLine& cl, std::size_t positional) {
  // --name isn't a clash, as it belongs to a live race. A pace above 0 means that --pace was
  // given.
  const char* clash = cl.seed_given           ? "--seed"
                      : !cl.course.empty()    ? "--course"
                      : cl.countdown_given    ? "--countdown"
                      : cl.utc_given          ? "--utc"
                      : !cl.replay.empty()    ? "--replay"
                      : !cl.record.empty()    ? "--record"
                      : cl.pace > 0           ? "--pace"
                      : positional == 3       ? "a scenery and start"
                      : positional == 1       ? "a scenery"
                                              : nullptr;
  if (!clash) return std::nullopt;
  return std::string("option --race: the race's announcement gives the scenery, seed, course, countdown and start; ") +
         clash + " cannot be added";
}

// What belongs to a race needs one.
std::optional<std::string> lone_race_option(const CommandLine& cl) {
  // Called when there is no --race, --replay or --course, so whatever is found here has no race to
  // belong to.
  const char* lone = cl.countdown_given    ? "--countdown"
                     : !cl.ghosts.empty()  ? "--ghost"
                     : !cl.results.empty() ? "--results"
                                           : nullptr;
  if (!lone) return std::nullopt;
  return std::string("option ") + lone + " needs --course";
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  std::vector<std::string> positional;
  bool keys_given = false;  // also an empty --keys clashes with --replay
  // Sets the error in cl and returns a copy of it, so that a check can leave parse_command_line in
  // one statement.
  auto fail = [&cl](const std::string& m) {
    cl.outcome = CommandLine::error;
    cl.message = m;
    return cl;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    // One dash isn't enough to make an option, so a negative start such as "-12.5" is a
    // positional.
    if (args[i].rfind("--", 0) != 0) {
      positional.push_back(args[i]);
      continue;
    }
    OptionReader r(args, i);
    if (auto problem = read_option(r, cl, keys_given)) return fail(*problem);
    if (cl.outcome != CommandLine::run) return cl;
  }
  if (cl.pace > 0 && !cl.headless) return fail("option --pace needs --headless (a window always runs at the real pace)");
  if (cl.nmea_real && cl.nmea.empty()) return fail("option --nmea-mode needs --nmea");
  // The order decides which message a mix of options gets: --race with --replay is reported as a
  // clash of the live race, and --name without --race fails before a replay is looked at. Options
  // that need a race are checked last, when neither a live race, a replay nor a course is there to
  // supply one.
  if (!cl.race.empty()) {
    if (auto problem = live_race_clash(cl, positional.size())) return fail(*problem);
  } else if (!cl.yacht_name.empty()) {
    return fail("option --name needs --race");
  } else if (!cl.replay.empty()) {
    if (auto problem = replay_clash(cl, keys_given, positional.size())) return fail(*problem);
  } else if (cl.course.empty()) {
    if (auto problem = lone_race_option(cl)) return fail(*problem);
  }
  if (positional.size() == 3) {
    cl.start_given = true;
    cl.start_x = read_coordinate(positional[1]);
    cl.start_y = read_coordinate(positional[2]);
  }
  // One positional is a scenery sailed from its stored start, three are a scenery with its start.
  // None leaves the outcome as run with no scenery set, and other counts give the usage outcome.
  if (positional.size() == 1 || positional.size() == 3)
    cl.scenery = positional[0];
  else if (!positional.empty())
    cl.outcome = CommandLine::usage;
  return cl;
}

// The ranges and defaults in this text are typed by hand. Changing max_ghosts, for example, alters
// the message of --ghost but not the "at most 9" here, so a changed limit must be changed in both
// places. The sailing keys come from key_table_help; the map keys are literal text too.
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
  --nmea URL          NMEA 0183 after every pass (and once a second while the
                      program waits for a key): udp://HOST:PORT sends there (a
                      broadcast address too), tcp://HOST:PORT serves every client
                      there and takes its route (port 10110 for UDP, 10111 for
                      TCP when left out); may be given more than once; the
                      scenery needs its NAME.geo
  --nmea-in URL       udp://HOST:PORT: take a plotter's route (APB, RMB, XTE) there
  --nmea-mode MODE    simulated (fixes marked as a simulator's, the default) or real
  --pace PACE         headless: real for passes at the real second, N for N times it
  --utc TIME          UTC at the start, YYYY-MM-DDTHH:MM:SSZ (the clock's time;
                      headless runs 2000-01-01T00:00:00Z); the trace records it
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
  --race URL          join the live race mqtt://HOST[:PORT]/RACE (or mqtts://) that
                      vesko-race announced: its scenery, seed, course and start,
                      the other programs' yachts beside your own
  --name NAME         your yacht's name in a live race (1 .. 20 characters)
  --list-sceneries    list the sceneries found, with their starts

A scenery name is tried as typed, then in capitals (vesko ned sails NED); a text
form (NAME.txt) sails as its scenery.

Keys while sailing:
)" + key_table_help() +
         "In the map: + - zoom, 1..9 pan, 5 overview, 0 back to the boat, . move the boat, space back.\n";
}

}  // namespace vesko

#include "driver/cli.h"

#include <cctype>
#include <charconv>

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
    } else {
      return fail("unknown option " + name);
    }
  }
  if (positional.size() == 3) {
    cl.scenery = positional[0];
    cl.start_x = static_cast<double>(read_coordinate(positional[1]));
    cl.start_y = static_cast<double>(read_coordinate(positional[2]));
  } else if (!positional.empty()) {
    cl.outcome = CommandLine::usage;
  }
  return cl;
}

std::string help_text() {
  return std::string(usage_line) + R"(

Vesko sails a yacht with mainsail, jib and engine through a scenery of coasts
and islands. Without arguments it sails the scenery NED from (158.7, 214.51) km.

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
  --scale N           window size N x (640 x 480)
  --fullscreen        start in full screen (F11 or Alt+Enter toggles)

Keys while sailing:
  , .  < >   rudder 5 degrees / 1 degree to port, starboard     /  rudder amidships
  z          choose jib or mainsail for the trim keys
  [ ]  { }   sheet out / in by 10 / 2 degrees      =  sheet fully out (89)
  ( )        set less / more of the sail (steps of 0.2)
  s          engine start (600) or stop     d a  slow ahead / astern     m  full / slow
  x          engine sound off / on
  8 9 6 3 2 1 4 7   look ahead, 45 starboard, starboard, ..., 45 port (numeric keypad layout)
  + - *      time step up / down / back to 1 s
  v u        visibility up / down     V  automatic visibility on / off
  g          bearing scale     r then 1..9  radio bearing on a beacon (r 0 cancels)
  space      map (+ - zoom, 1..9 pan, 5 overview, 0 back to the boat, . move the boat, space back)
  l          rescan the scenery now     L  automatic rescan after 1 km on / off
  c          sea state (current, swell, heel) on / off     K  heading wander on / off
  w          reset the stopwatch     p  pause until the next key
  Esc        end
)";
}

}  // namespace vesko

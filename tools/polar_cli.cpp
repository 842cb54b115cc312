/*
 * Turns the argument strings into a PolarCommand without opening a file or computing a point. One
 * pass over the arguments stores option values straight into the result, except the angle range,
 * which stays text until the end so that the default and a given range go through the same
 * parsing. Number texts go through two helpers that demand a full match. The first problem met
 * ends the parse, with its message in the result.
 */
#include "polar_cli.h"

#include <charconv>
#include <cmath>

namespace vesko::polar {
namespace {

// from_chars takes no leading plus sign, so one is stripped here. The number must use up the whole
// text: "10kn" and " 8" both fail.
bool to_double(std::string_view s, double& v) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// Comma-separated numbers.
bool to_list(std::string_view s, std::vector<double>& out) {
  // An empty item fails in to_double, so "6,,8" and a trailing comma are refused; out then still
  // holds the numbers read before it.
  out.clear();
  for (;;) {
    const std::size_t comma = s.find(',');
    double v;
    if (!to_double(s.substr(0, comma), v)) return false;
    out.push_back(v);
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// A point for every step: a polar of more angles than this is not read.
constexpr int max_angles = 1801;
// The messages below spell out 200, 64 and 1801 as text, so a changed cap needs its message
// changed too.
constexpr double max_wind_kn = 200;
// As many wind speeds as a table is read with; the angles have their cap.
constexpr std::size_t max_winds = 64;

}  // namespace

PolarCommand parse_polar_command(const std::vector<std::string>& args) {
  PolarCommand cmd;
  auto bad = [&](const std::string& problem) {
    cmd.outcome = PolarCommand::bad;
    cmd.problem = problem;
    return cmd;
  };
  std::string angles = "30:180:5";
  std::vector<std::string> plain;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      plain.push_back(a);
      continue;
    }
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const bool inline_value = eq != std::string::npos;
    // Answered at once: later arguments are not looked at, but a bad option before this one has
    // already ended the parse.
    if (name == "--help" || name == "--version") {
      if (inline_value) return bad("option " + name + " takes no value");
      cmd.outcome = name == "--help" ? PolarCommand::help : PolarCommand::version;
      return cmd;
    }
    if (name != "--dimensions" && name != "--wind" && name != "--angles" && name != "--png" && name != "--csv" &&
        name != "--format")
      return bad("unknown option " + name);
    std::string value;
    if (inline_value) {
      value = a.substr(eq + 1);
    } else {
      if (i + 1 >= args.size()) return bad("option " + name + " needs a value");
      value = args[++i];
    }
    if (name == "--dimensions") {
      std::vector<double> d;
      if (!to_list(value, d) || d.size() != 6)
        return bad("option --dimensions needs six numbers LW,WB,KD,MP,FF,FG, not '" + value + "'");
      cmd.dimensions.lw = d[0], cmd.dimensions.wb = d[1], cmd.dimensions.kd = d[2];
      cmd.dimensions.mp = d[3], cmd.dimensions.ff = d[4], cmd.dimensions.fg = d[5];
    } else if (name == "--wind") {
      std::vector<double> w;
      if (!to_list(value, w)) return bad("option --wind needs wind speeds in knots, not '" + value + "'");
      if (w.size() > max_winds) return bad("option --wind: at most 64 wind speeds");
      // The negated range also refuses NaN, which from_chars can read and which fails every
      // comparison.
      for (double v : w)
        if (!(v > 0 && v <= max_wind_kn))
          return bad("option --wind: each wind speed must lie above 0 and at most 200 knots");
      cmd.winds_kn = w;
    } else if (name == "--angles") {
      angles = value;
    } else if (name == "--format") {
      if (value != "tab" && value != "semicolon")
        return bad("option --format is tab or semicolon, not '" + value + "'");
      cmd.semicolon = value == "semicolon";
    } else if (name == "--png") {
      cmd.png = value;
    } else {
      cmd.csv = value;
    }
    if (value.empty()) return bad("option " + name + " needs a value");
  }

  double from, to, step;
  const std::size_t c1 = angles.find(':'), c2 = c1 == std::string::npos ? c1 : angles.find(':', c1 + 1);
  // In "30:180:5" the colons are at 2 and 6, so the middle text is the 3 characters from index 3.
  // A third colon lands in the step's text and makes it fail.
  if (c2 == std::string::npos || !to_double(std::string_view(angles).substr(0, c1), from) ||
      !to_double(std::string_view(angles).substr(c1 + 1, c2 - c1 - 1), to) ||
      !to_double(std::string_view(angles).substr(c2 + 1), step))
    return bad("option --angles needs FROM:TO:STEP in degrees, not '" + angles + "'");
  if (!(from >= 0 && to <= 180 && from <= to && step > 0))
    return bad("option --angles: FROM and TO must lie within 0 ... 180 with FROM <= TO, and STEP above 0");
  // 30:100:40 gives floor(1.75) + 1 = 2 angles, 30 and 70. The 1e-9 keeps a last step that
  // rounding puts just below a whole number. The count stays a double until the cap is checked,
  // since a tiny step could overflow an int.
  const double count = std::floor((to - from) / step + 1e-9) + 1;
  if (count > max_angles) return bad("option --angles: at most 1801 angles");
  for (int k = 0; k < static_cast<int>(count); ++k) cmd.angles.push_back(from + k * step);
  // The last angle asked for is a row even where the steps pass it.
  if (cmd.angles.back() < to - 1e-9) cmd.angles.push_back(to);

  if (plain.size() != 1) return bad(plain.empty() ? "no OUT.pol given" : "only one OUT.pol may be given");
  cmd.pol = plain[0];
  return cmd;
}

}  // namespace vesko::polar

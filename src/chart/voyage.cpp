#include "chart/voyage.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "scenery/georef.h"
#include "scenery/scenery_text.h"
#include "util/files.h"
#include "util/number_text.h"

namespace vesko {
namespace {

constexpr std::string_view magic = "vesko-voyage ";

std::string hex16(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The shortest text that reads back as exactly v.
std::string shortest(double v) {
  char text[32];
  auto [end, ec] = shortest_to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

bool read_double(std::string_view s, double& out) {
  auto [end, ec] = number_from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() && std::isfinite(out);
}

template <typename Int>
bool read_int(std::string_view s, Int& out, int base = 10) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool read_header_value(std::string_view key, std::string_view value, VoyageHeader& h) {
  if (key == "version" || key == "scenery" || key == "course") {
    // A carriage return left inside a value (only one is taken as a CRLF
    // ending) could never be written back: the recorder refuses such a name.
    if (value.empty() || value.find('\r') != std::string_view::npos) return false;
    (key == "version" ? h.version : key == "scenery" ? h.scenery : h.course) = std::string(value);
    return true;
  }
  if (key == "scenery-hash") return value.size() == 16 && read_int(value, h.scenery_hash, 16);
  if (key == "course-hash") return value.size() == 16 && read_int(value, h.course_hash, 16);
  if (key == "countdown") return read_int(value, h.countdown) && h.countdown >= 0 && h.countdown <= max_countdown;
  if (key == "start") {
    const std::size_t blank = value.find(' ');
    // Bounded as the command line bounds a start: no recording writes one
    // beyond, and the start-up turns it into scenery units of int.
    return blank != std::string_view::npos && read_double(value.substr(0, blank), h.start_x) &&
           read_double(value.substr(blank + 1), h.start_y) && std::fabs(h.start_x) <= start_limit_km &&
           std::fabs(h.start_y) <= start_limit_km;
  }
  if (key == "seed") return read_int(value, h.seed) && h.seed <= 65535;
  if (key == "title" || key == "grounding") {
    (key == "title" ? h.title : h.grounding) = value == "yes";
    return value == "yes" || value == "no";
  }
  return false;
}

// What a header line takes, for the error that says it is bad: the value
// itself is never shown (a file's content stays out of messages).
std::string what_it_takes(std::string_view key) {
  if (key == "version" || key == "scenery" || key == "course") return "a name on one line";
  if (key == "scenery-hash" || key == "course-hash") return "16 hex digits";
  if (key == "countdown") return "a whole number of seconds 0 .. " + std::to_string(max_countdown);
  if (key == "start") {
    const std::string limit = std::to_string(static_cast<long>(start_limit_km));
    return "two numbers within -" + limit + " .. " + limit + " km";
  }
  if (key == "seed") return "a whole number 0 .. 65535";
  return "yes or no";
}

constexpr std::string_view header_keys[] = {"version", "scenery", "scenery-hash", "start", "seed", "title"};
// Header lines a voyage may leave out.
constexpr std::string_view optional_keys[] = {"grounding", "course", "course-hash", "countdown"};

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

bool hash_file(const std::string& path, std::uint64_t& hash, std::string& error) {
  std::string bytes;
  if (!read_small_file(path, bytes, error, max_scenery_bytes, "a scenery")) return false;
  hash = fnv1a64(bytes);
  return true;
}

std::string voyage_header_text(const VoyageHeader& h) {
  return std::string(magic) + std::to_string(voyage_format) + "\n" + "version " + h.version + "\n" + "scenery " +
         h.scenery + "\n" + "scenery-hash " + hex16(h.scenery_hash) + "\n" + "start " + shortest(h.start_x) + " " +
         shortest(h.start_y) + "\n" + "seed " + std::to_string(h.seed) + "\n" + "title " + (h.title ? "yes" : "no") +
         "\n" + (h.grounding ? "grounding yes\n" : "") +
         (h.course.empty() ? std::string()
                           : "course " + h.course + "\ncourse-hash " + hex16(h.course_hash) + "\ncountdown " +
                                 std::to_string(h.countdown) + "\n") +
         "keys\n";
}

bool parse_voyage(std::string_view text, Voyage& out, std::string& error) {
  out = Voyage{};
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = nl + 1;
  }
  auto at_line = [](std::size_t i) { return "line " + std::to_string(i + 1) + ": "; };

  if (lines.empty() || !lines[0].starts_with(magic)) {
    error = "not a voyage file";
    return false;
  }
  int format = 0;
  if (!read_int(lines[0].substr(magic.size()), format)) {
    error = "line 1: damaged format line";
    return false;
  }
  if (format != voyage_format) {
    error = "a voyage of format " + std::to_string(format) + "; this vesko reads format " +
            std::to_string(voyage_format);
    return false;
  }

  // A file cut short anywhere has lost its end line: said first, whatever
  // the cut left half a line of.
  bool ended = false;
  for (std::string_view line : lines) ended = ended || line == "end";
  if (!ended) {
    error = "cut short: no end line";
    return false;
  }

  std::size_t i = 1;
  std::map<std::string, bool> seen;
  for (; i < lines.size() && lines[i] != "keys"; ++i) {
    const std::string_view line = lines[i];
    const std::size_t blank = line.find(' ');
    const std::string key(line.substr(0, blank));
    const std::string_view value = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
    bool known = false;
    for (std::string_view k : header_keys) known = known || k == key;
    for (std::string_view k : optional_keys) known = known || k == key;
    if (!known) {
      error = at_line(i) + "unknown header line";
      return false;
    }
    if (seen[key]) {
      error = at_line(i) + "a second '" + key + "' line";
      return false;
    }
    seen[key] = true;
    if (!read_header_value(key, value, out.header)) {
      error = at_line(i) + "bad " + key + " (it takes " + what_it_takes(key) + ")";
      return false;
    }
  }
  if (i >= lines.size()) {
    error = "cut short: no end line";
    return false;
  }
  for (std::string_view k : header_keys) {
    if (!seen[std::string(k)]) {
      error = at_line(i) + "the header has no '" + std::string(k) + "' line";
      return false;
    }
  }
  // A race's three lines come together.
  if (seen["course"] != seen["course-hash"] || seen["course"] != seen["countdown"]) {
    error = at_line(i) + "a race needs its 'course', 'course-hash' and 'countdown' lines";
    return false;
  }
  long taken = 0;  // key tests and reads before this line
  for (++i; i < lines.size() && lines[i] != "end"; ++i) {
    if (lines[i].starts_with("{nmea ")) {
      if (!lines[i].ends_with('}') || lines[i].size() < 8) {
        error = at_line(i) + "a {nmea ...} line that does not end in }";
        return false;
      }
      out.sentences.push_back({taken, std::string(lines[i].substr(6, lines[i].size() - 7))});
      continue;
    }
    std::vector<KeyToken> tokens;
    std::string why;
    if (!parse_key_script(lines[i], tokens, why, false)) {
      error = at_line(i) + why;
      return false;
    }
    // Held at the largest count: a wait may be as long as a long.
    for (const KeyToken& t : tokens) {
      const long n = t.kind == KeyToken::key ? 1 : t.kind == KeyToken::wait ? t.count : 0;
      taken = n > std::numeric_limits<long>::max() - taken ? std::numeric_limits<long>::max() : taken + n;
    }
    out.keys.insert(out.keys.end(), tokens.begin(), tokens.end());
  }
  if (i >= lines.size()) {
    error = "cut short: no end line";
    return false;
  }
  if (i + 1 < lines.size()) {
    error = at_line(i + 1) + "text after the end line";
    return false;
  }
  return true;
}

bool read_voyage(const std::string& path, Voyage& out, std::string& error) {
  std::string text;
  if (!read_small_file(path, text, error, max_voyage_bytes, "a voyage")) return false;
  if (!parse_voyage(text, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

VoyageRecorder::VoyageRecorder(const std::string& path) : path_(path) {
  std::string error;
  if (!file_.open(path, error)) throw RunError(error, 1);
}

void VoyageRecorder::begin(const VoyageHeader& h) { change(voyage_header_text(h)); }

VoyageRecorder::~VoyageRecorder() = default;

// The end of the file that changes as the run goes: the waits since the
// last key and the end line.
std::string VoyageRecorder::tail() const {
  if (waits_ > 0) return "{wait " + std::to_string(waits_) + "}\nend\n";
  return line_has_keys_ ? "\nend\n" : "end\n";
}

// The file gains addition for good and a new tail, in one write over the
// old tail, so that it is whole after every call (and after a write that
// failed, which puts the old tail back).
void VoyageRecorder::change(const std::string& addition) {
  std::string error;
  if (!file_.rewrite(kept_, addition + tail(), error)) throw RunError(error, 1);
  kept_ += addition.size();
}

void VoyageRecorder::asking() {
  if (!pending_) return;
  pending_ = false;
  std::string addition;
  if (waits_ == 0 && line_has_keys_) {
    // A line is the keys read after one stretch of passes without a key.
    addition = "\n";
    line_has_keys_ = false;
  }
  ++waits_;
  change(addition);
}

void VoyageRecorder::found_none() { pending_ = true; }

void VoyageRecorder::read(int code) {
  std::string addition;
  if (waits_ > 0) addition = "{wait " + std::to_string(waits_) + "}";
  addition += key_script_text(code);
  waits_ = 0;
  line_has_keys_ = true;
  change(addition);
}

void VoyageRecorder::sentence(const std::string& text) {
  if (pending_) {
    // The key test before it found no key, and the run went on.
    pending_ = false;
    ++waits_;
  }
  std::string lines;
  if (waits_ > 0)
    lines = "{wait " + std::to_string(waits_) + "}\n";
  else if (line_has_keys_)
    lines = "\n";
  lines += "{nmea " + text + "}\n";
  waits_ = 0;
  line_has_keys_ = false;
  change(lines);
}

void VoyageRecorder::close() {
  std::string error;
  if (!file_.close(error)) throw RunError(error, 1);
}

}  // namespace vesko

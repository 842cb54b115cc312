#include "chart/voyage.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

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

// A text from the file as a message shows it: on one line whatever it holds.
std::string printable(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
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
    return blank != std::string_view::npos && read_double(value.substr(0, blank), h.start_x) &&
           read_double(value.substr(blank + 1), h.start_y);
  }
  if (key == "seed") return read_int(value, h.seed) && h.seed <= 65535;
  if (key == "title" || key == "grounding") {
    (key == "title" ? h.title : h.grounding) = value == "yes";
    return value == "yes" || value == "no";
  }
  return false;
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
  if (!read_whole_file(path, bytes, error)) return false;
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
      error = at_line(i) + "unknown header line '" + printable(line) + "'";
      return false;
    }
    if (seen[key]) {
      error = at_line(i) + "a second '" + key + "' line";
      return false;
    }
    seen[key] = true;
    if (!read_header_value(key, value, out.header)) {
      error = at_line(i) + "bad " + key + " '" + printable(value) + "'";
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
  for (++i; i < lines.size() && lines[i] != "end"; ++i) {
    std::vector<KeyToken> tokens;
    std::string why;
    if (!parse_key_script(lines[i], tokens, why)) {
      error = at_line(i) + why;
      return false;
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
  if (!read_whole_file(path, text, error)) return false;
  if (!parse_voyage(text, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

VoyageRecorder::VoyageRecorder(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) throw RunError(path + ": " + std::strerror(errno), 1);
}

void VoyageRecorder::begin(const VoyageHeader& h) {
  put(voyage_header_text(h));
  tail_at_ = std::ftell(file_);
  write_tail();
}

VoyageRecorder::~VoyageRecorder() {
  if (file_) std::fclose(file_);
}

void VoyageRecorder::seek_tail() {
  if (std::fseek(file_, tail_at_, SEEK_SET) != 0) throw RunError(path_ + ": " + std::strerror(errno), 1);
}

void VoyageRecorder::put(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    throw RunError(path_ + ": " + std::strerror(errno), 1);
}

// The end of the file that changes as the run goes: the waits since the last
// key and the end line. It is written over in place and the file cut behind
// it, then handed to the system, so the file is whole after every call.
void VoyageRecorder::write_tail() {
  std::string tail;
  if (waits_ > 0)
    tail = "{wait " + std::to_string(waits_) + "}\nend\n";
  else
    tail = line_has_keys_ ? "\nend\n" : "end\n";
  seek_tail();
  put(tail);
  if (std::fflush(file_) != 0 || ftruncate(fileno(file_), std::ftell(file_)) != 0)
    throw RunError(path_ + ": " + std::strerror(errno), 1);
}

void VoyageRecorder::asking() {
  if (!pending_) return;
  pending_ = false;
  if (waits_ == 0 && line_has_keys_) {
    // A line is the keys read after one stretch of passes without a key.
    seek_tail();
    put("\n");
    tail_at_ = std::ftell(file_);
    line_has_keys_ = false;
  }
  ++waits_;
  write_tail();
}

void VoyageRecorder::found_none() { pending_ = true; }

void VoyageRecorder::read(int code) {
  std::string text;
  if (waits_ > 0) text = "{wait " + std::to_string(waits_) + "}";
  text += key_script_text(code);
  waits_ = 0;
  line_has_keys_ = true;
  seek_tail();
  put(text);
  tail_at_ = std::ftell(file_);
  write_tail();
}

void VoyageRecorder::close() {
  if (!file_) return;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) throw RunError(path_ + ": " + std::strerror(errno), 1);
}

}  // namespace vesko

#include "scenery/text_reader.h"

#include <charconv>
#include <cmath>

#include "util/number_text.h"

namespace vesko {
namespace {

std::string_view without_plus(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  return s;
}

template <class T>
bool read_all(std::string_view s, T& v) {
  auto [end, ec] = number_from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::vector<std::string_view> split_fields(std::string_view line, bool commas_separate) {
  std::size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  auto blank = [commas_separate](char c) {
    return c == ' ' || c == '\t' || c == '\r' || (commas_separate && c == ',');
  };
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool read_number(std::string_view field, double& value) {
  return read_all(without_plus(field), value) && std::isfinite(value);
}

bool read_whole(std::string_view field, long& value) { return read_all(without_plus(field), value); }
bool read_whole(std::string_view field, int& value) { return read_all(without_plus(field), value); }

std::string at_line(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

}  // namespace vesko

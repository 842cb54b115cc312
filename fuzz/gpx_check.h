#pragma once
// What must hold for the GPX of any trace, on a scenery whose names come
// from the input too: the first line of the input names the scenery and
// its beacon's point, the rest is the trace.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chart/gpx.h"

namespace vesko::fuzz {

// True when text is UTF-8 in which every character is one XML 1.0 takes.
inline bool xml_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : c & (0xff >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = cp << 6 | (d & 0x3f);
    }
    const bool shortest = n == 1 || (n == 2 && cp >= 0x80) || (n == 3 && cp >= 0x800) || (n == 4 && cp >= 0x10000);
    const bool allowed = (cp >= 0x20 || cp == 0x9 || cp == 0xa || cp == 0xd) && !(cp >= 0xd800 && cp <= 0xdfff) &&
                         cp != 0xfffe && cp != 0xffff && cp <= 0x10ffff;
    if (!shortest || !allowed) return false;
    i += n;
  }
  return true;
}

// "" when every rule holds, else the first rule broken.
inline std::string check_gpx(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  std::string name(input.substr(0, nl == std::string_view::npos ? input.size() : nl));
  for (char& c : name)
    if (c == ' ' || c == '\t' || c == '\r' || c == '#' || c == '\0') c = '_';
  if (name.empty() || (name[0] >= '0' && name[0] <= '9') || name[0] == '-' || name[0] == '+' || name[0] == '.')
    name = "n" + name;
  const std::string_view trace = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
  TextScenery s;
  std::string error, gpx;
  // Near the pole, so that a trace easily leaves the earth.
  const std::string text = "scenery " + name + "\nreference-latitude 80\norigin 170 85\npoint 0 0 0 5\npoint 1 1000 "
                           "32767 5 " + name + "\nline 0 1\nbeacon 1 " + name + "\n";
  if (!parse_scenery_text(text, "s.txt", s, error)) return {};  // a name the text form does not take
  if (!voyage_gpx(s, s.geo, trace, "t.jsonl", 946684800, gpx, error)) {
    if (error.empty()) return "refused without a reason";
    if (error.find_first_of("\n\r") != std::string::npos) return "the reason is more than one line";
    return {};
  }
  if (!xml_utf8(gpx)) return "the GPX is not UTF-8 that XML takes";
  // Every position in range, as GPX 1.1 has them.
  for (std::size_t at = gpx.find(" lat=\""); at != std::string::npos; at = gpx.find(" lat=\"", at + 1)) {
    const double lat = std::strtod(gpx.c_str() + at + 6, nullptr);
    const std::size_t lon_at = gpx.find(" lon=\"", at);
    if (lon_at == std::string::npos) return "a latitude without a longitude";
    const double lon = std::strtod(gpx.c_str() + lon_at + 6, nullptr);
    if (!(lat >= -90 && lat <= 90)) return "a latitude of " + std::to_string(lat);
    if (!(lon >= -180 && lon < 180)) return "a longitude of " + std::to_string(lon);
  }
  // The markup is the program's own: every name's text escaped.
  std::size_t open = 0, close = 0;
  for (std::size_t at = gpx.find('<'); at != std::string::npos; at = gpx.find('<', at + 1)) ++open;
  for (std::size_t at = gpx.find('>'); at != std::string::npos; at = gpx.find('>', at + 1)) ++close;
  if (open != close) return "unbalanced markup";
  return {};
}

}  // namespace vesko::fuzz

#pragma once
// What must hold for any text given as --utc (or to vesko-scenery gpx), and
// for the calendar both ways.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/utc.h"

namespace vesko::fuzz {

// "" when every rule holds, else the first rule broken.
inline std::string check_utc(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::int64_t s = -12345;
  if (parse_utc(text, s)) {
    // Only the one form, for years 1970 .. 9999: it is what is written back.
    if (format_utc(s) != text) return "accepted " + text + " but it is written " + format_utc(s);
    const UtcTime t = utc_time(s);
    if (t.year < 1970 || t.year > 9999) return "a year of " + std::to_string(t.year);
  } else if (s != -12345) {
    return "a refused time changed the seconds";
  }
  // Any second of those years is written as a text that reads back to it.
  if (size >= 8) {
    std::uint64_t raw;
    std::memcpy(&raw, data, 8);
    const std::int64_t last = 253402300799;  // 9999-12-31T23:59:59Z
    const std::int64_t second = static_cast<std::int64_t>(raw % static_cast<std::uint64_t>(last + 1));
    std::int64_t back = -1;
    if (!parse_utc(format_utc(second), back) || back != second)
      return "second " + std::to_string(second) + " written as " + format_utc(second) + " reads back otherwise";
  }
  return {};
}

}  // namespace vesko::fuzz

#pragma once
// UTC calendar times, for what the program tells the outside world about
// when a voyage sails (NMEA sentences, GPX tracks): seconds since
// 1970-01-01T00:00:00Z, no leap seconds, proleptic Gregorian calendar.

#include <cstdint>
#include <string>

namespace vesko {

struct UtcTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

UtcTime utc_time(std::int64_t seconds);

// Exactly YYYY-MM-DDTHH:MM:SSZ (years 1970 .. 9999, real dates only) to
// seconds; false for anything else.
bool parse_utc(const std::string& text, std::int64_t& seconds);

// YYYY-MM-DDTHH:MM:SSZ.
std::string format_utc(std::int64_t seconds);

}  // namespace vesko

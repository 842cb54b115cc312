/*
 * Converts between seconds since 1970 and calendar dates with integer arithmetic alone, so no time
 * zone or locale enters. Both directions meet at a day number plus a second of the day. No state
 * is kept between calls.
 */
#include "util/utc.h"

#include <cstdio>
#include <string_view>

#include "util/number_text.h"

namespace vesko {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls last and shifts no later month.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0, 29 February gives 337 + 28 = 365.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days first; the last term keeps day 146096 in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

UtcTime utc_time(std::int64_t seconds) {
  // Rounds down, not toward zero: -1 gives day -1 and second 86399, which is 1969-12-31T23:59:59.
  std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int secs = static_cast<int>(seconds - day * 86400);
  UtcTime t;
  civil_from_days(day, t.year, t.month, t.day);
  t.hour = secs / 3600;
  t.minute = secs / 60 % 60;
  t.second = secs % 60;
  return t;
}

bool parse_utc(const std::string& t, std::int64_t& seconds) {
  // Exactly YYYY-MM-DDTHH:MM:SSZ: a plotter shows this date, so nothing is guessed.
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
    return false;
  int y, mo, d, h, mi, s;
  std::string_view v = t;
  if (!read_digits(v.substr(0, 4), y) || !read_digits(v.substr(5, 2), mo) ||
      !read_digits(v.substr(8, 2), d) || !read_digits(v.substr(11, 2), h) ||
      !read_digits(v.substr(14, 2), mi) || !read_digits(v.substr(17, 2), s))
    return false;
  static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month's range is tested before it indexes the table.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > month_days[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 ||
      mi > 59 || s > 59)
    return false;
  // Written only on success; a rejected text leaves the caller's value untouched.
  seconds = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
  return true;
}

std::string format_utc(std::int64_t seconds) {
  UtcTime t = utc_time(seconds);
  char buf[64];
  // The widths are minimums: a year past 9999 prints longer, and parse_utc then refuses it.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

}  // namespace vesko

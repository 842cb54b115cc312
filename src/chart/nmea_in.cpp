#include "chart/nmea_in.h"

#include <charconv>
#include <cstdio>

#include "util/number_text.h"

namespace vesko {
namespace {

std::vector<std::string_view> split_fields(std::string_view body) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t comma = body.find(',');
    out.push_back(body.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    body.remove_prefix(comma + 1);
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The body between "$" and "*HH" of a sound sentence, or empty.
std::string_view checked_body(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.size() + 2 > nmea_max_line || line.size() < 10 || line[0] != '$') return {};
  const std::size_t star = line.size() - 3;
  if (line[star] != '*') return {};
  const int hi = hex_digit(line[star + 1]), lo = hex_digit(line[star + 2]);
  if (hi < 0 || lo < 0) return {};
  unsigned sum = 0;
  const std::string_view body = line.substr(1, star - 1);
  for (char ch : body) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Printable ASCII only, and none of the characters that delimit.
    if (c < 0x20 || c > 0x7e || c == '$' || c == '*' || c == '!' || c == '\\' || c == '^' || c == '~') return {};
    sum ^= c;
  }
  if (sum != static_cast<unsigned>(hi * 16 + lo)) return {};
  // Two letters of talker, three of sentence.
  for (int i = 0; i < 5; ++i)
    if (body[i] < 'A' || body[i] > 'Z') return {};
  if (body.size() > 5 && body[5] != ',') return {};
  return body;
}

// A plain decimal number (digits with at most one point), within 0 .. most.
bool number(std::string_view s, double most, double& out) {
  if (s.empty() || s.size() > 12) return false;
  int points = 0;
  for (char c : s) {
    if (c == '.')
      ++points;
    else if (c < '0' || c > '9')
      return false;
  }
  if (points > 1 || s == ".") return false;
  auto [end, ec] = number_from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= 0 && out <= most;
}

bool one_of(std::string_view s, std::string_view letters) {
  return s.size() == 1 && letters.find(s[0]) != std::string_view::npos;
}

// A cross-track error of magnitude, direction to steer and units (N or K)
// as nautical miles, positive when the route lies to starboard.
bool cross_track(std::string_view magnitude, std::string_view steer, std::string_view units, double& out) {
  double x = 0;
  if (!number(magnitude, 1000, x) || !one_of(steer, "LR") || !one_of(units, "NK")) return false;
  if (units == "K") x /= 1.852;
  out = steer == "R" ? x : -x;
  return true;
}

// A bearing with its reference (T or M: the simulator's world has no
// magnetic variation, so the two are one).
bool bearing(std::string_view value, std::string_view reference, double& out) {
  return number(value, 360, out) && one_of(reference, "TM");
}

// The mode indicator of NMEA 2.3 and later, when there: N is void.
bool void_mode(const std::vector<std::string_view>& f, std::size_t at) { return f.size() > at && f[at] == "N"; }

RouteParse apb(const std::vector<std::string_view>& f, RouteFix& fix) {
  if (f.size() != 15 && f.size() != 16) return RouteParse::damaged;
  if (!one_of(f[1], "AV") || !one_of(f[2], "AV") || !one_of(f[6], "AV") || !one_of(f[7], "AV"))
    return RouteParse::damaged;
  if (f[1] == "V" || f[2] == "V" || void_mode(f, 15)) return RouteParse::other;
  RouteFix r;
  if (!cross_track(f[3], f[4], f[5], r.xte_nm)) return RouteParse::damaged;
  r.has_xte = true;
  // The bearing from the boat to the destination; the heading to steer or
  // the route's own bearing when a plotter leaves it out.
  for (std::size_t at : {11u, 13u, 8u}) {
    if (f[at].empty()) continue;
    if (!bearing(f[at], f[at + 1], r.bearing)) return RouteParse::damaged;
    r.has_bearing = true;
    break;
  }
  r.arrival = f[6] == "A";
  fix = r;
  return RouteParse::route;
}

RouteParse rmb(const std::vector<std::string_view>& f, RouteFix& fix) {
  if (f.size() != 14 && f.size() != 15) return RouteParse::damaged;
  if (!one_of(f[1], "AV") || (!f[13].empty() && !one_of(f[13], "AV"))) return RouteParse::damaged;
  if (f[1] == "V" || void_mode(f, 14)) return RouteParse::other;
  RouteFix r;
  if (!f[2].empty()) {
    if (!cross_track(f[2], f[3], "N", r.xte_nm)) return RouteParse::damaged;
    r.has_xte = true;
  }
  if (!f[10].empty()) {
    if (!number(f[10], 100000, r.range_nm)) return RouteParse::damaged;
    r.has_range = true;
  }
  if (!f[11].empty()) {
    if (!number(f[11], 360, r.bearing)) return RouteParse::damaged;
    r.has_bearing = true;
  }
  r.arrival = f[13] == "A";
  fix = r;
  return RouteParse::route;
}

RouteParse xte(const std::vector<std::string_view>& f, RouteFix& fix) {
  if (f.size() != 6 && f.size() != 7) return RouteParse::damaged;
  if (!one_of(f[1], "AV") || !one_of(f[2], "AV")) return RouteParse::damaged;
  if (f[1] == "V" || f[2] == "V" || void_mode(f, 6)) return RouteParse::other;
  RouteFix r;
  if (!cross_track(f[3], f[4], f[5], r.xte_nm)) return RouteParse::damaged;
  r.has_xte = true;
  fix = r;
  return RouteParse::route;
}

}  // namespace

void LineAssembler::feed(std::string_view bytes, std::vector<std::string>& lines, NmeaInputCounts& counts) {
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, nl);
    if (!skipping_) {
      if (partial_.size() + piece.size() + 1 > nmea_max_line) {
        skipping_ = true;
        partial_.clear();
        ++counts.too_long;
      } else {
        partial_.append(piece);
      }
    }
    if (nl == std::string_view::npos) return;
    if (!skipping_ && !partial_.empty() && partial_ != "\r") lines.push_back(partial_);
    partial_.clear();
    skipping_ = false;
    bytes.remove_prefix(nl + 1);
  }
}

void LineAssembler::end(std::vector<std::string>& lines, NmeaInputCounts& counts) {
  (void)counts;
  if (!skipping_ && !partial_.empty() && partial_ != "\r") lines.push_back(partial_);
  partial_.clear();
  skipping_ = false;
}

RouteParse parse_route_sentence(std::string_view line, RouteFix& fix) {
  const std::string_view body = checked_body(line);
  if (body.empty()) return RouteParse::damaged;
  const std::vector<std::string_view> f = split_fields(body);
  const std::string_view kind = body.substr(2, 3);
  if (kind == "APB") return apb(f, fix);
  if (kind == "RMB") return rmb(f, fix);
  if (kind == "XTE") return xte(f, fix);
  return RouteParse::other;
}

}  // namespace vesko

#pragma once
// What a strict NMEA 0183 reader demands of one sentence, including what the
// common clients forgive: the checksum in upper-case hex, CRLF, at most 82
// characters, the field count of each sentence, and positions as zero-padded
// ddmm.mmmm / dddmm.mmmm with minutes below 60.

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::nmea_check {

inline std::vector<std::string> fields(std::string_view sentence) {
  std::vector<std::string> out;
  std::size_t star = sentence.find('*');
  std::string_view body = sentence.substr(1, star == std::string_view::npos ? std::string_view::npos : star - 1);
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = body.find(',', start);
    out.emplace_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

inline bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "" when the degrees-minutes field is well formed, else the problem.
inline std::string position_problem(std::string_view v, std::size_t degree_digits, std::string_view hemi,
                                    std::string_view allowed) {
  if (v.size() != degree_digits + 7 || v[degree_digits + 2] != '.' || !all_digits(v.substr(0, degree_digits + 2)) ||
      !all_digits(v.substr(degree_digits + 3)))
    return "position '" + std::string(v) + "' is not zero-padded " + std::string(degree_digits, 'd') + "mm.mmmm";
  if (std::stoi(std::string(v.substr(degree_digits, 2))) >= 60) return "minutes of 60 or more in '" + std::string(v) + "'";
  if (hemi.size() != 1 || allowed.find(hemi[0]) == std::string_view::npos)
    return "hemisphere '" + std::string(hemi) + "'";
  return "";
}

// "" when the sentence (with its CRLF) is sound, else what is wrong.
inline std::string problem(std::string_view s) {
  if (s.size() < 6 || s[0] != '$') return "does not start with $";
  if (s.size() > 82) return "longer than 82 characters";
  if (s.substr(s.size() - 2) != "\r\n") return "does not end in CRLF";
  std::size_t star = s.find('*');
  if (star == std::string_view::npos || star + 5 != s.size()) return "no *HH checksum before the CRLF";
  unsigned sum = 0;
  for (std::size_t i = 1; i < star; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c > 0x7e || c == '$' || c == '*') return "a character a sentence may not hold";
    sum ^= c;
  }
  char want[3];
  std::snprintf(want, sizeof want, "%02X", sum);
  if (s.substr(star + 1, 2) != want) return "checksum " + std::string(s.substr(star + 1, 2)) + ", not " + want;
  static const std::map<std::string, std::size_t> counts = {
      {"GPRMC", 13}, {"GPGGA", 15}, {"GPVTG", 10}, {"IIHDT", 3}, {"IIHDG", 6}, {"IIVHW", 9},
      {"IIVBW", 7},  {"IIVLW", 5},  {"IIROT", 3},  {"IIXDR", 5}, {"WIMWV", 6}, {"WIMWD", 9},
      {"WIMDA", 21}, {"IIRSA", 5},  {"IIRPM", 6},
  };
  auto f = fields(s);
  auto it = counts.find(f[0]);
  if (it == counts.end()) return "unknown sentence " + f[0];
  if (f.size() != it->second)
    return f[0] + " has " + std::to_string(f.size() - 1) + " fields, not " + std::to_string(it->second - 1);
  if (f[0] == "GPRMC" || f[0] == "GPGGA") {
    std::size_t at = f[0] == "GPRMC" ? 3 : 2;
    std::string p = position_problem(f[at], 2, f[at + 1], "NS");
    if (p.empty()) p = position_problem(f[at + 2], 3, f[at + 3], "EW");
    if (!p.empty()) return f[0] + ": " + p;
  }
  return "";
}

// The sentences of a stream, each with its CRLF.
inline std::vector<std::string> split(std::string_view stream) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < stream.size()) {
    std::size_t nl = stream.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? stream.size() : nl + 1;
    out.emplace_back(stream.substr(start, end - start));
    start = end;
  }
  return out;
}

}  // namespace vesko::nmea_check

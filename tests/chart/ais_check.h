#pragma once
// An AIS reader of the test's own, written from the bit layout of ITU-R
// M.1371 and not from the encoder: the sentence's form and checksum, the
// payload's armouring and fill bits, the fields of messages 18 and 24.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::ais_check {

struct Sentence {
  std::string problem;  // "" when the sentence is sound
  std::vector<int> bits;
};

inline Sentence read(std::string_view s) {
  Sentence out;
  auto bad = [&](const std::string& why) {
    out.problem = why;
    return out;
  };
  if (s.size() > 82) return bad("longer than 82 characters");
  if (!s.starts_with("!AIVDM,1,1,,A,")) return bad("not a one-part !AIVDM on channel A");
  if (!s.ends_with("\r\n")) return bad("no CRLF");
  const std::size_t star = s.find('*');
  if (star == std::string_view::npos || star + 5 != s.size()) return bad("no *HH before the CRLF");
  unsigned sum = 0;
  for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
  char want[3];
  std::snprintf(want, sizeof want, "%02X", sum);
  if (s.substr(star + 1, 2) != want) return bad("checksum " + std::string(s.substr(star + 1, 2)) + ", not " + want);
  const std::string_view body = s.substr(14, star - 14);
  const std::size_t comma = body.find(',');
  if (comma == std::string_view::npos || comma + 2 != body.size()) return bad("no fill-bit field");
  const int fill = body[comma + 1] - '0';
  if (fill < 0 || fill > 5) return bad("fill bits of " + std::string(1, body[comma + 1]));
  for (char c : body.substr(0, comma)) {
    int v = c - 48;
    if (v > 40) v -= 8;
    if (c < '0' || c > 'w' || (c > 'W' && c < '`')) return bad(std::string("a payload character '") + c + "'");
    for (int i = 5; i >= 0; --i) out.bits.push_back((v >> i) & 1);
  }
  for (int i = 0; i < fill; ++i) {
    if (out.bits.empty() || out.bits.back() != 0) return bad("fill bits that are not zero");
    out.bits.pop_back();
  }
  return out;
}

inline std::uint64_t field(const std::vector<int>& bits, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = at; i < at + width && i < bits.size(); ++i) v = v << 1 | static_cast<unsigned>(bits[i]);
  return v;
}

inline std::int64_t signed_field(const std::vector<int>& bits, std::size_t at, std::size_t width) {
  const std::uint64_t v = field(bits, at, width);
  return (v >> (width - 1)) ? static_cast<std::int64_t>(v) - (std::int64_t{1} << width) : static_cast<std::int64_t>(v);
}

// Six-bit text, with the '@' padding taken off the end.
inline std::string text(const std::vector<int>& bits, std::size_t at, std::size_t chars) {
  std::string s;
  for (std::size_t i = 0; i < chars; ++i) {
    const unsigned v = static_cast<unsigned>(field(bits, at + 6 * i, 6));
    s += static_cast<char>(v < 32 ? v + 64 : v);
  }
  while (!s.empty() && s.back() == '@') s.pop_back();
  return s;
}

}  // namespace vesko::ais_check

#include "chart/ais.h"

#include <algorithm>
#include <cmath>

namespace vesko {
namespace {

constexpr double knots_per_ms = 3600.0 / 1852.0;

// The message's bits, most significant first, as the radio sends them,
// armoured six to a character as they come (0 .. 39 as '0' .. 'W', 40 .. 63
// as '`' .. 'w').
class Bits {
 public:
  // width at most 30: with the five bits that may wait, it fits.
  void put(std::uint64_t value, int width) {
    acc_ = acc_ << width | (value & ((std::uint64_t{1} << width) - 1));
    held_ += width;
    while (held_ >= 6 && chars_ < sizeof out_) {
      held_ -= 6;
      out_[chars_++] = armour(static_cast<unsigned>(acc_ >> held_) & 63);
    }
    acc_ &= (std::uint64_t{1} << held_) - 1;
    size_ += static_cast<std::size_t>(width);
  }
  void put_signed(std::int64_t value, int width) {
    put(static_cast<std::uint64_t>(value) & ((std::uint64_t{1} << width) - 1), width);
  }
  // Six-bit text, padded with '@' (0) to chars characters.
  void put_text(std::string_view text, std::size_t chars) {
    const std::string t = ais_text(text);
    for (std::size_t i = 0; i < chars; ++i) {
      const unsigned char c = i < t.size() ? static_cast<unsigned char>(t[i]) : '@';
      put(c >= 64 ? c - 64 : c, 6);
    }
  }
  std::size_t size() const { return size_; }

  // The payload, its last character filled up with zero bits.
  std::string armoured(int& fill) const {
    std::string out(out_, chars_);
    fill = held_ ? 6 - held_ : 0;
    if (held_) out += armour(static_cast<unsigned>(acc_ << fill) & 63);
    return out;
  }

 private:
  static char armour(unsigned v) { return static_cast<char>(v < 40 ? v + 48 : v + 56); }

  char out_[32];  // a message of 192 bits at most: the longest here is 168
  std::size_t chars_ = 0;
  std::uint64_t acc_ = 0;
  int held_ = 0;
  std::size_t size_ = 0;
};

std::string sentence(const Bits& b) {
  int fill = 0;
  std::string s = "!AIVDM,1,1,,A," + b.armoured(fill);
  s += ',';
  s += static_cast<char>('0' + fill);
  // The checksum: the XOR of everything between '!' and '*'.
  unsigned sum = 0;
  for (std::size_t i = 1; i < s.size(); ++i) sum ^= static_cast<unsigned char>(s[i]);
  static constexpr char hex[] = "0123456789ABCDEF";
  s += '*';
  s += hex[(sum >> 4) & 15];
  s += hex[sum & 15];
  s += "\r\n";
  return s;
}

// Degrees to 1/10000 minute, the unit of AIS positions.
std::int64_t ten_thousandths_of_a_minute(double degrees) { return std::llround(degrees * 600000); }

double compass(double a) {
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360 : a;
}

void put_header(Bits& b, int type, std::uint32_t mmsi) {
  b.put(static_cast<unsigned>(type), 6);
  b.put(0, 2);  // not repeated
  b.put(mmsi, 30);
}

}  // namespace

std::uint32_t ais_mmsi(std::string_view race, std::string_view id) {
  // FNV-1a of "race/id": a different race gives a yacht another number, so
  // that two races seen on one plotter do not mix.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
  };
  mix(race);
  mix("/");
  mix(id);
  return 980000000u + static_cast<std::uint32_t>(h % 10000000u);
}

std::string ais_text(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // '@' is the text's padding: a reader ends the name there.
    out += c >= 32 && c <= 95 && c != '@' ? static_cast<char>(c) : '?';
  }
  return out;
}

std::string ais_position_report(const AisTarget& t) {
  Bits b;
  put_header(b, 18, t.mmsi);
  b.put(0, 8);  // reserved
  // Speed in 0.1 knot; 1022 is "102.2 knots or more", 1023 "not known".
  const long long sog = std::llround(std::max(0.0, t.sog) * knots_per_ms * 10);
  b.put(static_cast<std::uint64_t>(std::min(sog, 1022LL)), 10);
  b.put(0, 1);  // position accuracy: not the 10 m of a differential fix
  const double lon = std::remainder(t.position.lon, 360.0);
  const double lat = std::max(-90.0, std::min(90.0, t.position.lat));
  b.put_signed(ten_thousandths_of_a_minute(lon), 28);
  b.put_signed(ten_thousandths_of_a_minute(lat), 27);
  b.put(static_cast<std::uint64_t>(std::llround(compass(t.cog) * 10) % 3600), 12);
  b.put(static_cast<std::uint64_t>(std::llround(compass(t.heading)) % 360), 9);
  b.put(static_cast<unsigned>(t.second >= 0 && t.second <= 59 ? t.second : 60), 6);
  b.put(0, 2);  // regional
  b.put(1, 1);  // a carrier-sense unit, as small craft carry
  b.put(0, 1);  // no display
  b.put(0, 1);  // no DSC
  b.put(1, 1);  // the whole marine band
  b.put(0, 1);  // no channel management (message 22)
  b.put(0, 1);  // autonomous, not assigned
  b.put(0, 1);  // no RAIM
  // The radio status a carrier-sense unit sends: ITDMA selected, the fixed
  // pattern that unit type fills it with.
  b.put(0xE0006, 20);
  return sentence(b);
}

std::string ais_static_data(const AisTarget& t) {
  Bits a;
  put_header(a, 24, t.mmsi);
  a.put(0, 2);  // part A
  a.put_text(t.name.substr(0, std::min<std::size_t>(t.name.size(), 20)), 20);

  Bits b;
  put_header(b, 24, t.mmsi);
  b.put(1, 2);       // part B
  b.put(36, 8);      // sailing vessel
  b.put_text("VSK", 3);  // the maker's code, then unit model and serial number
  b.put(1, 4);
  b.put(0, 20);
  b.put_text("", 7);  // no call sign
  // For craft associated with a parent ship this field is the parent's
  // MMSI instead of the dimensions: none.
  b.put(0, 30);
  b.put(1, 4);  // position from GPS
  b.put(0, 2);
  return sentence(a) + sentence(b);
}

std::string AisReporter::report(const std::vector<AisTarget>& targets, std::int64_t utc) {
  std::string out;
  for (const AisTarget& t : targets) {
    auto it = static_sent_.find(t.mmsi);
    if (it == static_sent_.end() || utc - it->second >= ais_static_interval || utc < it->second) {
      out += ais_static_data(t);
      static_sent_[t.mmsi] = utc;
    }
    out += ais_position_report(t);
  }
  return out;
}

}  // namespace vesko

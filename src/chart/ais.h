#pragma once
// AIS out: the other yachts of a race as a chart plotter's targets. Each is
// a class B transponder: a position report (message 18) every pass, and its
// static data (message 24, part A with the name, part B with the kind of
// craft) when it is first seen and every few minutes after, as !AIVDM
// sentences that go out through the NMEA output beside the own yacht's
// burst. Nothing here changes the simulation.
//
// A yacht has no MMSI of its own, so each gets a made-up one from the range
// for craft associated with a parent ship, 98 followed by seven digits: a
// hash of its race and its id, the same in every program of the race, so
// that each plotter knows it by the same number.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/georef.h"

namespace vesko {

// 98xxxxxxx from the race and the yacht's id.
std::uint32_t ais_mmsi(std::string_view race, std::string_view id);

struct AisTarget {
  std::uint32_t mmsi = 0;
  std::string name;  // upper-cased into AIS's six-bit text; cut at 20 characters
  LatLon position;
  double sog = 0;      // speed over the ground, m/s
  double cog = 0;      // course over the ground, degrees
  double heading = 0;  // true heading, degrees
  int second = 60;     // the UTC second of the fix, 60 for none
};

// One sentence, CRLF and all: "!AIVDM,1,1,,A,payload,fill*HH".
std::string ais_position_report(const AisTarget& t);
// Part A then part B: two sentences.
std::string ais_static_data(const AisTarget& t);

// A target's static data goes out again after this many seconds, as a class
// B transponder sends it.
constexpr std::int64_t ais_static_interval = 360;

// Which sentences the fleet of each pass gets: every target's position, and
// its static data at first sight and every ais_static_interval seconds (A
// straight before B: a decoder pairs the two parts by MMSI from a short
// memory).
class AisReporter {
 public:
  std::string report(const std::vector<AisTarget>& targets, std::int64_t utc);

 private:
  std::map<std::uint32_t, std::int64_t> static_sent_;
};

// The six-bit text AIS sends: A .. Z, digits, blank and the punctuation of
// ASCII 32 .. 95 but '@' (the padding, where a reader ends the text); lower
// case is raised, anything else becomes '?'.
std::string ais_text(std::string_view text);

}  // namespace vesko

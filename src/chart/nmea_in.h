#pragma once
// NMEA 0183 in: what a chart plotter sends back. Only the route sentences
// the autopilot steers by are used (APB, RMB, XTE); every line is checked
// (length, characters, checksum, fields) before anything of it is believed,
// and what is not used is counted.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sim/autopilot.h"

namespace vesko {

// A sentence is at most 82 characters with its "$" and its CR LF.
constexpr std::size_t nmea_max_line = 82;

struct NmeaInputCounts {
  long used = 0;       // route sentences handed to the autopilot
  long ignored = 0;    // sound sentences of other kinds, or void route sentences
  long damaged = 0;    // no checksum, a wrong one, bad characters or fields
  long too_long = 0;   // lines longer than a sentence may be
  long total() const { return used + ignored + damaged + too_long; }
};

// Cuts the bytes of one stream into lines. A line longer than nmea_max_line
// is dropped whole, up to its line break, and counted; nothing held grows
// beyond one line.
class LineAssembler {
 public:
  void feed(std::string_view bytes, std::vector<std::string>& lines, NmeaInputCounts& counts);
  // The end of a datagram ends its last line too.
  void end(std::vector<std::string>& lines, NmeaInputCounts& counts);

 private:
  std::string partial_;
  bool skipping_ = false;
};

enum class RouteParse { route, other, damaged };

// One line (its CR LF, if any, cut off already or not): a route sentence
// gives route and fills fix; a sound sentence of another kind, or a route
// sentence that says it is void, gives other; anything malformed damaged.
RouteParse parse_route_sentence(std::string_view line, RouteFix& fix);

}  // namespace vesko

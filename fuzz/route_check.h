#pragma once
// What must hold for any bytes a plotter sends to the autopilot's input:
// the lines are cut at most a sentence long, a route sentence is believed
// only with values in range, and the helmsman steering by it keeps the
// rudder and his heading where they belong. The fuzz target aborts on the
// first broken rule; the regression test replays every stored input
// through the same rules.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/nmea_in.h"
#include "sim/autopilot.h"

namespace vesko::fuzz {

// "" when every rule holds, else the first rule broken.
inline std::string check_route(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The stream in two pieces, cut where its first byte says: a socket's
  // reads may end anywhere.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  LineAssembler assembler;
  std::vector<std::string> lines;
  NmeaInputCounts counts;
  assembler.feed(bytes.substr(0, cut), lines, counts);
  assembler.feed(bytes.substr(cut), lines, counts);
  assembler.end(lines, counts);

  auto sim = std::make_unique<Sim>();
  sim->boat.vl = 2;
  sim->ship.lw = 10;
  for (const std::string& line : lines) {
    if (line.size() + 1 > nmea_max_line) return "a line of " + std::to_string(line.size()) + " characters";
    RouteFix fix;
    if (parse_route_sentence(line, fix) != RouteParse::route) continue;
    if (fix.has_bearing && !(fix.bearing >= 0 && fix.bearing <= 360)) return "a bearing of " + std::to_string(fix.bearing);
    if (fix.has_xte && !(std::fabs(fix.xte_nm) <= 1000)) return "a cross-track error of " + std::to_string(fix.xte_nm);
    if (fix.has_range && !(fix.range_nm >= 0 && fix.range_nm <= 100000)) return "a range of " + std::to_string(fix.range_nm);
    take_route(*sim, fix);
    if (sim->helm.mode == Autopilot::off) toggle_route(*sim);
    helm_pass(*sim);
    if (sim->ctl.rud < -80 || sim->ctl.rud > 80) return "a rudder of " + std::to_string(sim->ctl.rud);
    if (sim->helm.mode != Autopilot::off && !(sim->helm.target >= 0 && sim->helm.target < 360))
      return "a heading to hold of " + std::to_string(sim->helm.target);
  }
  return {};
}

}  // namespace vesko::fuzz

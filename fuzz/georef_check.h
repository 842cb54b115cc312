#pragma once
// What must hold for any text given as a scenery's .geo sidecar.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scenery/georef.h"

namespace vesko::fuzz {

// "" when every rule holds, else the first rule broken.
inline std::string check_georef(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  GeoReference g{true, 1, 2, 3};
  std::string error;
  if (!parse_georef(text, g, error)) {
    if (error.empty()) return "refused without a reason";
    if (error.find_first_of("\n\r") != std::string::npos) return "the reason is more than one line: " + error;
    if (!g.present || g.lat_ref != 1 || g.lon0 != 2 || g.lat0 != 3) return "a refused sidecar changed the reference";
    return {};
  }
  // Bounded as the text form's header bounds them.
  if (!g.present) return "accepted without a reference";
  if (!(g.lat_ref > -90 && g.lat_ref < 90)) return "a reference latitude of " + std::to_string(g.lat_ref);
  if (!(std::fabs(g.lat0) <= 90 && std::fabs(g.lon0) <= 360)) return "an origin out of range";
  if (g.has_start && !(std::fabs(g.start_x) <= start_limit_km && std::fabs(g.start_y) <= start_limit_km))
    return "a start beyond the command line's bound";
  // Written out again it reads back the same.
  GeoReference back;
  if (!parse_georef(format_georef(g, "fuzz"), back, error)) return "written out again it is refused: " + error;
  if (back.lat_ref != g.lat_ref || back.lon0 != g.lon0 || back.lat0 != g.lat0 || back.has_start != g.has_start ||
      (g.has_start && (back.start_x != g.start_x || back.start_y != g.start_y)))
    return "written out again it reads back otherwise";
  // Every corner of the largest scenery has a finite place on the earth
  // and, where it lies less than half a turn east or west of the origin (so
  // that its longitude names one place), comes back to itself; near a pole a
  // scenery may reach round the earth more than once.
  for (double x : {0.0, 327.67, -327.67})
    for (double y : {0.0, 327.67, -327.67}) {
      const LatLon p = to_latlon(g, x, y);
      if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return "a point of the scenery has no place on the earth";
      if (std::fabs(x / east_km_per_degree(g)) >= 179.999) continue;
      double bx, by;
      to_km(g, p, bx, by);
      if (std::fabs(bx - x) > 1e-6 || std::fabs(by - y) > 1e-6) return "km -> latitude, longitude -> km moved a point";
    }
  return {};
}

}  // namespace vesko::fuzz

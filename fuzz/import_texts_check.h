#pragma once
// What must hold for any text given to vesko-scenery import or make as a
// coast (gmt coast -W -M), a zones file or a features file. The first byte
// chooses which ('c', 'z', anything else: features).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "coast_import.h"

namespace vesko::fuzz {

inline bool lonlat_in_range(const scenery_tool::LonLat& p) {
  return std::fabs(p.lon) <= 360 && std::fabs(p.lat) <= 90;
}

// "" when every rule holds, else the first rule broken.
inline std::string check_import_texts(const std::uint8_t* data, std::size_t size) {
  using namespace scenery_tool;
  if (size == 0) return {};
  const char which = static_cast<char>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  auto refused = [&error]() -> std::string {
    if (error.empty()) return "refused without a reason";
    if (error.rfind("in.txt", 0) != 0) return "the reason does not name the file: " + error;
    return {};
  };
  if (which == 'c') {
    std::vector<std::vector<LonLat>> pieces;
    if (!read_coast(text, "in.txt", pieces, error)) return refused();
    for (const auto& piece : pieces)
      for (const LonLat& p : piece)
        if (!lonlat_in_range(p)) return "a coast point out of range";
    return {};
  }
  if (which == 'z') {
    Zones z;
    if (!read_zones(text, "in.txt", z, error)) return refused();
    if (z.default_height < 0 || z.default_height > 32767) return "a default height of " + std::to_string(z.default_height);
    for (const Zone& zone : z.zones) {
      if (zone.height < 0 || zone.height > 32767) return "a zone height of " + std::to_string(zone.height);
      if (zone.polygon.size() < 3) return "a zone of fewer than three corners";
      for (const LonLat& p : zone.polygon)
        if (!lonlat_in_range(p)) return "a zone corner out of range";
      (void)z.height_at(zone.polygon[0]);
    }
    return {};
  }
  std::vector<Feature> features;
  if (!read_features(text, "in.txt", features, error)) return refused();
  std::set<int> slots;
  std::set<std::string> names;
  for (const Feature& f : features) {
    if (!(f.height >= 0 && f.height <= 32767)) return "a feature height out of range";
    if (f.name.empty() || !names.insert(f.name).second) return "an empty or second name";
    if (f.path.empty() || (f.kind == Feature::dam && f.path.size() < 2)) return "a feature without its positions";
    for (const LonLat& p : f.path)
      if (!lonlat_in_range(p)) return "a feature position out of range";
    if (f.kind == Feature::light) {
      if (f.slot < 1 || f.slot > 9 || !slots.insert(f.slot).second) return "a light's slot is bad or taken";
      if (f.range_km < 1 || f.range_km > 32767) return "a light's range out of range";
    }
  }
  return {};
}

}  // namespace vesko::fuzz

#pragma once
// What must hold for anything vesko-scenery is given to compile or decompile.
// An input that looks like the text form goes through the text compiler, any
// other through the loader and the decompiler, as load_any takes them. The
// fuzz target aborts on the first broken rule; the regression test replays
// every stored input through the same rules.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/scenery.h"
#include "scenery_check.h"
#include "scenery/scenery_text.h"

namespace vesko::fuzz {

inline std::vector<std::uint8_t> compiled(const TextScenery& s) {
  return serialise_scenery(*s.world);
}

// The checks report every pair of crossing walls, so on a scenery of many
// overlapping walls their cost grows with the square of the lines; beyond
// 600 lines a fuzz run would spend its time sorting crossings.
inline void run_checks(const TextScenery& s) {
  if (s.world->nlyn <= 600) scenery_tool::check_scenery(s);
}

inline std::string check_text_form(std::string_view text) {
  using namespace scenery_tool;
  TextScenery s;
  std::string error;
  if (!parse_scenery_text(text, "in.txt", s, error)) {
    if (!error.starts_with("in.txt:")) return "the reason does not name the file: " + error;
    if (error.find('\n') != std::string::npos) return "the reason is more than one line: " + error;
    return {};
  }
  const Scenery& w = *s.world;
  if (s.point_names.size() != static_cast<std::size_t>(w.npunt) ||
      s.point_source.size() != static_cast<std::size_t>(w.npunt) ||
      s.line_source.size() != static_cast<std::size_t>(w.nlyn))
    return "the sources do not match the counts";
  if (s.geo.present && !(s.geo.lat_ref > -90 && s.geo.lat_ref < 90 && s.geo.lat0 >= -90 && s.geo.lat0 <= 90 &&
                         s.geo.lon0 >= -360 && s.geo.lon0 <= 360))
    return "accepted a reference outside the earth's degrees";

  // What the compiler writes, the program loads, as it was written.
  const std::vector<std::uint8_t> bytes = compiled(s);
  auto loaded = std::make_unique<Scenery>();
  if (!parse_scenery(bytes.data(), bytes.size(), *loaded, error))
    return "the compiled scenery does not load: " + error;
  if (serialise_scenery(*loaded) != bytes) return "the compiled scenery loads as another";

  // Decompiled, it compiles to the same bytes, and decompiles to the same text.
  const std::string text1 = scenery_to_text(s);
  TextScenery s2;
  if (!parse_scenery_text(text1, "out.txt", s2, error)) return "the decompiled text does not compile: " + error;
  if (compiled(s2) != bytes) return "the decompiled text compiles to other bytes";
  if (s2.point_names != s.point_names || s2.name != s.name || s2.geo.present != s.geo.present)
    return "the decompiled text lost names or the reference";
  if (scenery_to_text(s2) != text1) return "decompiling twice gives another text";

  run_checks(s);
  return {};
}

inline std::string check_binary_form(const std::uint8_t* data, std::size_t size) {
  using namespace scenery_tool;
  TextScenery s;
  std::string error;
  if (!parse_scenery(data, size, *s.world, error)) return {};  // the loader's own target covers refusals
  const std::vector<std::uint8_t> bytes = compiled(s);
  // Any file the program loads decompiles to a text that compiles back to it.
  const std::string text = scenery_to_text(s);
  TextScenery s2;
  if (!parse_scenery_text(text, "out.txt", s2, error)) return "the decompiled text does not compile: " + error;
  if (compiled(s2) != bytes) return "the decompiled text compiles to other bytes";
  run_checks(s);
  return {};
}

// "" when every rule holds, else the first rule broken.
inline std::string check_scenery_text(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (looks_like_text(bytes)) return check_text_form(bytes);
  return check_binary_form(data, size);
}

}  // namespace vesko::fuzz

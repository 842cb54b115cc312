#pragma once
// What must hold for any text given as a voyage file. The fuzz target
// aborts on the first broken rule; the regression test replays every stored
// input through the same rules.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/voyage.h"
#include "scenery/georef.h"
#include "key_script_check.h"

namespace vesko::fuzz {

// "" when every rule holds, else the first rule broken.
inline std::string check_voyage(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Voyage v;
  std::string error;
  if (!parse_voyage(text, v, error)) {
    if (error.empty()) return "refused without a reason";
    if (error.find_first_of("\n\r") != std::string::npos) return "the reason is more than one line: " + error;
    return {};
  }
  const VoyageHeader& h = v.header;
  if (h.version.empty() || h.scenery.empty()) return "an empty version or scenery";
  if ((h.version + h.scenery).find('\n') != std::string::npos) return "a header value with a line break";
  if (h.seed > 65535) return "a seed of " + std::to_string(h.seed);
  if (!std::isfinite(h.start_x) || !std::isfinite(h.start_y)) return "a start that is not finite";
  // Bounded as the command line bounds a start; the start-up then turns it
  // into scenery units of int, as here (the sanitizers' float-cast-overflow
  // check ends the run on a start that does not fit).
  if (std::fabs(h.start_x) > start_limit_km || std::fabs(h.start_y) > start_limit_km)
    return "a start beyond the command line's bound";
  volatile int units_x = static_cast<int>(h.start_x * 100), units_y = static_cast<int>(h.start_y * 100);
  (void)units_x;
  (void)units_y;
  for (const KeyToken& t : v.keys) {
    if (t.kind == KeyToken::key && (t.code < 0 || t.code > 255) && t.code != key_f1)
      return "a key with code " + std::to_string(t.code);
    if (t.kind == KeyToken::wait && t.count < 1) return "a wait of " + std::to_string(t.count);
  }

  // Written out again as a recording writes it, it reads back the same.
  const std::string again_text = voyage_header_text(h) + recorded_keys(v.keys) + "\nend\n";
  Voyage again;
  if (!parse_voyage(again_text, again, error)) return "written out again it is refused: " + error;
  const VoyageHeader& g = again.header;
  if (g.version != h.version || g.scenery != h.scenery || g.scenery_hash != h.scenery_hash ||
      g.start_x != h.start_x || g.start_y != h.start_y || g.seed != h.seed || g.title != h.title ||
      g.grounding != h.grounding)
    return "written out again the header reads back otherwise";
  if (!same_tokens(again.keys, v.keys)) return "written out again the keys read back otherwise";
  return {};
}

}  // namespace vesko::fuzz

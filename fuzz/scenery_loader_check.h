#pragma once
// What must hold for any bytes handed to the scenery loader. The fuzz target
// aborts on the first broken rule; the regression test replays every stored
// input through the same rules.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenery/scenery.h"

namespace vesko::fuzz {

inline bool same_world(const Scenery& a, const Scenery& b) {
  return a.filename == b.filename && a.path == b.path && a.npunt == b.npunt && a.nlyn == b.nlyn &&
         a.x == b.x && a.y == b.y && a.h == b.h && a.p1 == b.p1 && a.p2 == b.p2 && a.bak == b.bak;
}

// "" when every rule holds, else the first rule broken.
inline std::string check_scenery_loader(const std::uint8_t* data, std::size_t size) {
  // A world that already holds a scenery, so that a refused file can be seen
  // to leave it alone and an accepted one to keep the names.
  auto world = std::make_unique<Scenery>();
  world->filename = "OUD";
  world->path = "ergens/OUD";
  world->npunt = 2;
  world->nlyn = 1;
  world->x[1] = 77;
  world->h[0] = 5;
  world->p2[0] = 1;
  world->bak[3] = 1;
  const auto before = std::make_unique<Scenery>(*world);

  std::string error;
  if (!parse_scenery(data, size, *world, error)) {
    if (error.empty()) return "refused without a reason";
    if (error.find('\n') != std::string::npos) return "the reason is more than one line: " + error;
    if (!same_world(*world, *before)) return "a refused file changed the world (" + error + ")";
    return {};
  }

  const Scenery& w = *world;
  if (w.filename != "OUD" || w.path != "ergens/OUD") return "loading changed the file's name or path";
  if (w.npunt < 1 || w.npunt > max_points) return "accepted point count " + std::to_string(w.npunt);
  if (w.nlyn < 0 || w.nlyn > max_lines) return "accepted line count " + std::to_string(w.nlyn);
  const std::size_t announced = 24 + 6 * static_cast<std::size_t>(w.npunt) + 4 * static_cast<std::size_t>(w.nlyn);
  if (size < announced) return "accepted a file shorter than its counts announce";
  // Every field is read as it stands: written back, the file is its own
  // bytes up to the announced end.
  const std::vector<std::uint8_t> back = serialise_scenery(w);
  if (back.size() != announced || !std::equal(back.begin(), back.end(), data))
    return "written back, the scenery is not the bytes it was read from";

  auto in_table = [&](int p) { return p >= 0 && p < w.npunt; };
  for (int n = 1; n < beacon_slots; ++n)
    if (!in_table(w.bak[n])) return "beacon slot " + std::to_string(n) + " names no point of the table";
  for (int i = 0; i < w.nlyn; ++i) {
    // Every kind of line uses |p2|; only ordinary and bare lines use p1.
    const int a = w.p1[i], b = w.p2[i] < 0 ? -w.p2[i] : w.p2[i];
    if (!in_table(b) || (a >= 0 && !in_table(a)))
      return "line " + std::to_string(i) + " names a point outside the table";
  }
  for (int i = w.npunt; i < max_points; ++i)
    if (w.x[i] != 0 || w.y[i] != 0 || w.h[i] != 0) return "a point beyond the count is not 0";
  for (int i = w.nlyn; i < max_lines; ++i)
    if (w.p1[i] != 0 || w.p2[i] != 0) return "a line beyond the count is not 0";
  return {};
}

}  // namespace vesko::fuzz

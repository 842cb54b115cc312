#pragma once
// Hull and rig: every ship quantity derived from the six main dimensions.

#include <optional>
#include <string>

#include "state/sim.h"

namespace vesko {

// Derives every output of Ship from lw, wb, kd, mp, ff, fg, in order; may
// reduce ff and fg to what the rig can carry. Expects a usable yacht
// (check_yacht): for other dimensions the results are not meaningful, but it
// always returns.
void calc(Ship& ship, const Constants& k = {});
void vrijboord(Ship& ship, const Constants& k = {});
void drukpunt(Ship& ship);
void grootzeil(Ship& ship);
void fokkezeil(Ship& ship);

// Which of the six dimensions makes a yacht unusable, and why (in Dutch, one
// line, for the dimension dialog).
struct YachtFault {
  enum Dimension { lw, wb, kd, mp, ff, fg } dimension;
  std::string message;
};

// Empty when the six dimensions of ship make a yacht that calc can derive
// (every division defined, a waterline exists, the mast within 0 .. 1, no
// negative length, area or weight).
std::optional<YachtFault> check_yacht(const Ship& ship);

}  // namespace vesko

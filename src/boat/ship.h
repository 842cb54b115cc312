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
// negative length, area or weight). Looks at the dimensions in the dialog's
// order and names the first one at fault. Every dimension must be a finite
// number; the two lengths are also held to at most max_length, far beyond
// any yacht but well inside the range where every derived product stays
// finite.
std::optional<YachtFault> check_yacht(const Ship& ship);

constexpr double max_length = 10000;  // m, for lw and kd

// The freeboard iteration on its own, for a hull section of radius rd that
// must carry the submerged area fn. Newton's method from h = rd / 2, ending
// at the first correction of at most 0.001 in magnitude. For a yacht the
// hull cannot carry it never settles, so it gives up after
// freeboard_max_steps or as soon as h leaves the section; every usable yacht
// settles in a dozen steps at most.
struct Freeboard {
  double vb;     // the last h
  int steps;     // corrections applied
  bool settled;  // ended by the 0.001 rule
};
constexpr int freeboard_max_steps = 100;
Freeboard freeboard(double rd, double fn, double pi);

// One correction of that iteration at height h: (fn - S(h)) / c / 2.
double freeboard_correction(double rd, double fn, double h, double pi);

}  // namespace vesko

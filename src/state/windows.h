#pragma once
// Window selection: every piece of code that draws into the view window or
// the panel selects it with raam, draws, and selects window 0 again.

#include "platform/screen.h"
#include "state/sim.h"

namespace vesko {

inline void raam(Screen& screen, const WindowTable& rmcoor, int nr) {
  const auto& r = rmcoor[static_cast<std::size_t>(nr)];
  screen.setviewport(r[0], r[1], r[2], r[3], 1);
}

}  // namespace vesko

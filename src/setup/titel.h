#pragma once
// The title screen, the defaults screen and the dimension dialog.

#include "platform/host.h"
#include "platform/screen.h"
#include "state/sim.h"

namespace vesko {

// Runs the three screens; may replace sim.ship's six dimensions with a usable
// yacht the user entered. Returns with the screen cleared.
void titel(Sim& sim, Screen& screen, Host& host);

// Waits for J or N in either case: 1 for yes, 0 for no.
int ja(Host& host);

// Reads a line with echo at (x, y): at most n characters into s (room for
// n + 1). Returns the number of characters.
int geta(Screen& screen, Host& host, int x, int y, int n, char* s);

}  // namespace vesko

#pragma once
// The title screen, the defaults screen and the dimension dialog.

#include <string_view>

#include "pc/host.h"
#include "pc/screen.h"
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

// An entry as a number: optional leading blanks and sign, digits with an
// optional decimal point and exponent, up to the first character that does
// not fit; 0 when the text starts with no number. Independent of the locale.
// A decimal comma counts as a decimal point.
double entry_value(std::string_view text);

// True when the whole entry is one number as entry_value reads it, with
// blanks around it at most; "", "abc" and "1x22" are not.
bool entry_is_number(std::string_view text);

}  // namespace vesko

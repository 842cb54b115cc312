#include <algorithm>
#include <cstdio>

#include "panel/panel.h"

namespace vesko {

void uittextxy(Screen& screen, int x, int y, std::string_view s) {
  // The block is the text's own width plus one column, 9 rows: the glyphs
  // never reach that last column or row, so a field of fixed width always
  // wipes its previous contents and nothing beside it.
  const long long w = 8LL * static_cast<long long>(s.size());
  const long long right = std::min<long long>(x + w, screen_width - 1);
  const int bottom = std::min(y + 8, screen_height - 1);
  // A block that lies off the screen has nothing to clear; one that
  // reaches past an edge is cut there.
  if (x <= right && y <= bottom && right >= 0 && bottom >= 0) {
    screen.setviewport(std::max(x, 0), std::max(y, 0), static_cast<int>(right), bottom, 0);
    screen.clearviewport();
  }
  screen.setviewport(0, 0, screen_width - 1, screen_height - 1, 1);
  screen.outtextxy(x, y, s);
}

std::string tconv(long tsec) {
  // A clock never runs backwards; should a negative time ever arrive it
  // reads as 0 rather than as digits with minus signs in them.
  if (tsec < 0) tsec = 0;
  char tt[32];
  // Two digits with a leading zero for each part; from 100 hours on the
  // hours are written in full instead of losing their leading digits.
  std::snprintf(tt, sizeof tt, "%02ld:%02ld:%02ld", tsec / 3600, tsec % 3600 / 60, tsec % 60);
  return tt;
}

}  // namespace vesko

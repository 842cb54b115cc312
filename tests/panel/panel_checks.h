#pragma once
// Helpers shared by the panel tests: a fresh screen, a page painted in one
// colour so that whatever a call clears shows, and a check that a text block
// looks exactly like the text written with outtextxy.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "pc/screen.h"

namespace vesko::panel_checks {

inline std::unique_ptr<Screen> screen() { return std::make_unique<Screen>(); }

inline void paint(Screen& s, int colour) {
  s.setfillstyle(solid_fill, colour);
  s.bar(0, 0, screen_width - 1, screen_height - 1);
}

inline int at(const Screen& s, int x, int y) { return s.pixel(s.activepage(), x, y); }

// The text's block (8 per character plus one column, 9 rows) looks exactly
// like the text written with outtextxy in the colour on a black screen, and
// a text with a visible character has at least one pixel set.
inline ::testing::AssertionResult shows_text(const Screen& s, int x, int y, std::string_view text,
                                             int colour) {
  auto ref = screen();
  ref->setcolor(colour);
  ref->outtextxy(x, y, text);
  const int w = 8 * static_cast<int>(text.size());
  int set = 0;
  for (int yy = y; yy <= y + 8; ++yy)
    for (int xx = x; xx <= x + w; ++xx) {
      if (at(s, xx, yy) != ref->pixel(0, xx, yy))
        return ::testing::AssertionFailure()
               << '"' << text << "\" at (" << x << ", " << y << "): pixel (" << xx << ", " << yy
               << ") is " << at(s, xx, yy) << ", expected " << ref->pixel(0, xx, yy);
      set += at(s, xx, yy) == colour;
    }
  if (text.find_first_not_of(' ') != std::string_view::npos && set == 0)
    return ::testing::AssertionFailure() << '"' << text << "\" left no pixel set";
  return ::testing::AssertionSuccess();
}

}  // namespace vesko::panel_checks

// Text fields, the static instrument frames and the full panel.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "panel/panel.h"
#include "panel_checks.h"

namespace vesko {
namespace {

using namespace panel_checks;

// Two characters of 8 pixels make w 16, so the cleared block spans x 100 to 116 and y 100 to 108.
// The magenta ground makes each cleared pixel visible.
TEST(Uittextxy, ClearsItsBlockAndWritesInTheCurrentColour) {
  auto s = screen();
  paint(*s, magenta);
  s->setcolor(light_cyan);
  uittextxy(*s, 100, 100, "A7");
  EXPECT_TRUE(shows_text(*s, 100, 100, "A7", light_cyan));
  // Exactly w + 1 by 9: the pixels just outside are untouched.
  EXPECT_EQ(at(*s, 117, 100), magenta);
  // The block's last column, one row below its last row.
  EXPECT_EQ(at(*s, 116, 109), magenta);
  EXPECT_EQ(at(*s, 99, 104), magenta);
  EXPECT_EQ(at(*s, 100, 99), magenta);
}

// The block is as wide as the new text, not the old one: "ab" clears x 200 to 216, and what
// "12345" drew from 217 on stays. A caller that wants a field wiped must pad its text.
TEST(Uittextxy, ShorterTextLeavesTheLongerTail) {
  auto s = screen();
  s->setcolor(light_cyan);
  uittextxy(*s, 200, 50, "12345");
  uittextxy(*s, 200, 50, "ab");
  EXPECT_TRUE(shows_text(*s, 200, 50, "ab", light_cyan));
  // A second screen gets the long text by plain outtextxy and serves as the pattern for the tail.
  auto ref = screen();
  ref->setcolor(light_cyan);
  ref->outtextxy(200, 50, "12345");
  int tail = 0;
  for (int y = 50; y <= 58; ++y)
    for (int x = 217; x <= 240; ++x) {
      ASSERT_EQ(at(*s, x, y), ref->pixel(0, x, y)) << x << ", " << y;
      // Counts coloured pixels so that the comparison cannot pass on an area that is black on both
      // screens.
      tail += ref->pixel(0, x, y) == light_cyan;
    }
  EXPECT_GT(tail, 0);
}

// With w 0 the rule of w + 1 columns still clears one column, 9 rows high.
TEST(Uittextxy, EmptyTextClearsOneColumn) {
  auto s = screen();
  paint(*s, magenta);
  uittextxy(*s, 300, 200, "");
  for (int y = 200; y <= 208; ++y) EXPECT_EQ(at(*s, 300, y), black) << y;
  EXPECT_EQ(at(*s, 301, 200), magenta);
  EXPECT_EQ(at(*s, 299, 200), magenta);
  EXPECT_EQ(at(*s, 300, 209), magenta);
  EXPECT_EQ(at(*s, 300, 199), magenta);
}

// Callers may have a viewport set, but it is not given back to them: after the call they draw in
// absolute coordinates. Only the colour survives.
TEST(Uittextxy, RestoresViewportZeroAndKeepsTheColour) {
  auto s = screen();
  s->setviewport(16, 8, 624, 228, 1);
  s->setcolor(yellow);
  uittextxy(*s, 10, 10, "x");
  EXPECT_EQ(s->getcolor(), yellow);
  // Viewport 0: absolute coordinates, nothing cut away.
  s->putpixel(2, 3, white);
  // With the old viewport, whose corner is at 16, 8, this point would fall off the screen and the
  // one before it would land at 18, 11.
  s->putpixel(639, 349, white);
  EXPECT_EQ(at(*s, 2, 3), white);
  EXPECT_EQ(at(*s, 639, 349), white);
}

// From x 632 only one 8-pixel character fits before the edge at 639, and from y 345 only five of
// the nine rows, down to 349.
TEST(Uittextxy, TextAtTheScreenEdgeIsCut) {
  auto s = screen();
  paint(*s, magenta);
  s->setcolor(white);
  uittextxy(*s, 632, 345, "long text past the edge");
  EXPECT_NE(at(*s, 639, 349), magenta);
  EXPECT_NE(at(*s, 632, 345), magenta);
  EXPECT_EQ(at(*s, 631, 345), magenta);
}

// Hours have at least two digits and are never wrapped to a day: 360000 / 3600 gives 100, printed
// in full. 3725 is 1 hour, 2 minutes and 5 seconds. A negative time shows as zero.
TEST(Tconv, HoursMinutesSeconds) {
  struct Case {
    long tsec;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},          {59, "00:00:59"},          {60, "00:01:00"},
      {3600, "01:00:00"},       {3725, "01:02:05"},        {86399, "23:59:59"},
      {359999, "99:59:59"},     {360000, "100:00:00"},     {3599999, "999:59:59"},
      {3600000, "1000:00:00"},  {-5, "00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(tconv(c.tsec), c.text) << c.tsec;
}

// Corners are inclusive pixel positions, so right and bottom lie on the line itself.
struct Frame {
  const char* name;
  void (*draw)(Screen&);
  int left, top, right, bottom;
  bool twice;  // a double frame
};

// Shared with the test of the full panel, which looks for the corners of each entry; a frame that
// moves has to be changed here for both.
const Frame frames[] = {
    {"toeren", toeren, 24, 250, 104, 338, true},
    {"res1", res1, 120, 250, 200, 290, true},
    {"res2", res2, 120, 298, 200, 338, true},
    {"typeblok", typeblok, 208, 250, 303, 264, false},
    {"klokken", klokken, 208, 266, 304, 338, true},
    {"navsat", navsat, 312, 280, 430, 338, true},
    {"kompas", kompas, 438, 250, 518, 290, true},
    {"logmet", logmet, 438, 298, 518, 338, true},
    {"rudder", rudder, 534, 250, 614, 290, true},
    {"visib", visib, 534, 298, 614, 338, true},
};

TEST(Frames, OuterRectangleAndTheInsetOne) {
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    auto s = screen();
    s->setcolor(cyan);
    f.draw(*s);
    // Midpoints of the sides, so that a frame with only its corners drawn would fail: for toeren
    // they are x 64 and y 294.
    const int mx = (f.left + f.right) / 2, my = (f.top + f.bottom) / 2;
    // The second round checks the inner line of a double frame, one pixel further in on every
    // side.
    for (int inset = 0; inset < 2; ++inset) {
      if (inset == 1 && !f.twice) break;
      const int l = f.left + inset, t = f.top + inset, r = f.right - inset, b = f.bottom - inset;
      EXPECT_EQ(at(*s, l, t), cyan);
      EXPECT_EQ(at(*s, r, t), cyan);
      EXPECT_EQ(at(*s, l, b), cyan);
      EXPECT_EQ(at(*s, r, b), cyan);
      EXPECT_EQ(at(*s, l, my), cyan);
      EXPECT_EQ(at(*s, r, my), cyan);
      EXPECT_EQ(at(*s, mx, t), cyan);
      EXPECT_EQ(at(*s, mx, b), cyan);
    }
    // Distance from the outer line to the first pixel inside the frame: toeren, a double one, is
    // black at 26, 252.
    const int gap = f.twice ? 2 : 1;
    EXPECT_EQ(at(*s, f.left + gap, f.top + gap), black);
    EXPECT_EQ(at(*s, f.right - gap, f.bottom - gap), black);
    // One pixel out from the corner nothing may be drawn.
    EXPECT_EQ(at(*s, f.left - 1, f.top - 1), black);
    EXPECT_EQ(at(*s, f.right + 1, f.bottom + 1), black);
  }
}

// Each label is drawn by its frame's function on a fresh screen, so the position and text are tied
// to that function alone.
TEST(Frames, LabelsInTheirClearedCells) {
  struct Label {
    void (*draw)(Screen&);
    int x, y;
    const char* text;
  } labels[] = {
      {res1, 128, 254, "afstand"}, {res2, 128, 302, "Reserve"}, {klokken, 232, 270, "Timing"},
      {klokken, 216, 290, "T"},    {klokken, 216, 306, "I"},    {klokken, 216, 322, "S"},
      {navsat, 352, 286, "NAVSAT"}, {navsat, 344, 302, "X      Y"},
      {kompas, 448, 254, "Heading"}, {logmet, 448, 302, "Knots"}, {rudder, 552, 254, "Rudder"},
      {visib, 544, 302, "Vis. km"},
  };
  for (const Label& l : labels) {
    SCOPED_TRACE(l.text);
    auto s = screen();
    // A magenta ground, unlike a black one, tells a cell that was cleared from one that was never
    // touched.
    paint(*s, magenta);
    s->setcolor(cyan);
    l.draw(*s);
    EXPECT_TRUE(shows_text(*s, l.x, l.y, l.text, cyan));
    // The first glyph itself is drawn, in its own 8 x 9 cell.
    int first = 0;
    for (int y = l.y; y <= l.y + 8; ++y)
      for (int x = l.x; x < l.x + 8; ++x) first += at(*s, x, y) == cyan;
    EXPECT_GT(first, 0);
    // The labels are drawn without changing the caller's colour.
    EXPECT_EQ(s->getcolor(), cyan);
  }
}

// These are the smaller boxes within the frames; a frame can have two, as navsat does, or one.
TEST(Frames, InnerBoxes) {
  struct Box {
    void (*draw)(Screen&);
    int left, top, right, bottom;
  } boxes[] = {
      {res1, 134, 266, 186, 286},   {res2, 134, 314, 186, 334},   {klokken, 226, 284, 300, 334},
      {navsat, 316, 314, 370, 334}, {navsat, 374, 314, 426, 334}, {kompas, 452, 266, 504, 286},
      {logmet, 444, 314, 496, 334}, {rudder, 540, 266, 608, 286}, {visib, 548, 314, 600, 334},
  };
  for (const Box& b : boxes) {
    SCOPED_TRACE(::testing::Message() << b.left << ", " << b.top);
    auto s = screen();
    s->setcolor(cyan);
    b.draw(*s);
    EXPECT_EQ(at(*s, b.left, b.top), cyan);
    EXPECT_EQ(at(*s, b.right, b.bottom), cyan);
    EXPECT_EQ(at(*s, b.left, b.bottom), cyan);
    EXPECT_EQ(at(*s, b.right, b.top), cyan);
    // One pixel in and one pixel out from the bottom left corner are black, so the box is a thin
    // outline and not filled: for res1 these are 135, 285 and 133, 287.
    EXPECT_EQ(at(*s, b.left + 1, b.bottom - 1), black);
    EXPECT_EQ(at(*s, b.left - 1, b.bottom + 1), black);
  }
}

TEST(Frames, RudderScaleTicks) {
  auto s = screen();
  s->setcolor(cyan);
  rudder(*s);
  // Seven ticks, 10 pixels apart, each four rows high. They start on the top line of the inner box
  // at y 266 and end at 269.
  for (int x = 544; x <= 604; x += 10) {
    for (int y = 266; y <= 269; ++y) EXPECT_EQ(at(*s, x, y), cyan) << x << ", " << y;
    EXPECT_EQ(at(*s, x, 270), black) << x;
    // Row 268 is below the box's top line, so black neighbours here mean that a tick is one pixel
    // wide.
    EXPECT_EQ(at(*s, x + 1, 268), black) << x;
    EXPECT_EQ(at(*s, x - 1, 268), black) << x;
  }
  // These are x 539 and 609, just beyond the inner box's sides at 540 and 608.
  EXPECT_EQ(at(*s, 534 + 5, 268), black);  // no tick outside 544 ... 604
  EXPECT_EQ(at(*s, 614 - 5, 268), black);
}

TEST(Instr, ClearsThePanelAndDrawsItComplete) {
  Sim sim;
  sim.sight.smin = 320.0;
  auto s = screen();
  paint(*s, magenta);
  // White is set on purpose different from the panel's cyan: the frames below still come out cyan,
  // so instr chooses its own colour.
  s->setcolor(white);
  instr(sim, *s);
  // The window is cleared, the frame around it is not the panel's.
  EXPECT_EQ(at(*s, 16, 244), black);
  // The cleared window runs from 16, 244 to 624, 343, both corners included; the next three points
  // lie one pixel outside it.
  EXPECT_EQ(at(*s, 624, 343), black);
  EXPECT_EQ(at(*s, 15, 244), magenta);
  EXPECT_EQ(at(*s, 625, 343), magenta);
  EXPECT_EQ(at(*s, 624, 243), magenta);
  for (const Frame& f : frames) {
    EXPECT_EQ(at(*s, f.left, f.top), cyan) << f.name;
    EXPECT_EQ(at(*s, f.right, f.bottom), cyan) << f.name;
  }
  // Readouts are in cyan too; only the sail dial keeps its own colours.
  EXPECT_TRUE(shows_text(*s, 232, 254, " Jacht", cyan));
  // The blanks belong to the expected text: numbers are padded to a fixed width, which is what
  // wipes a longer earlier value, as uittextxy clears no more than its own text.
  EXPECT_TRUE(shows_text(*s, 456, 274, "  270", cyan));
  EXPECT_TRUE(shows_text(*s, 448, 322, "  0.0", cyan));
  // Six blanks: this readout has nothing to show here, and its field is expected to be empty.
  EXPECT_TRUE(shows_text(*s, 136, 274, "      ", cyan));
  EXPECT_TRUE(shows_text(*s, 144, 322, "  0.0", cyan));
  EXPECT_TRUE(shows_text(*s, 552, 322, "  2.0", cyan));
  EXPECT_TRUE(shows_text(*s, 232, 290, "00:00:00", cyan));
  EXPECT_TRUE(shows_text(*s, 256, 306, "    1", cyan));
  EXPECT_TRUE(shows_text(*s, 328, 322, "  0.0", cyan));
  // A point inside the rudder's inner box, below the ticks.
  EXPECT_EQ(at(*s, 573, 278), cyan);
  EXPECT_EQ(at(*s, 64, 297), light_blue);  // furled mainsail, ztog 0
  EXPECT_EQ(at(*s, 45, 305), light_blue);  // hull
  EXPECT_EQ(at(*s, 1, 1), magenta);
  // Unlike uittextxy, instr does not give the caller's white back.
  EXPECT_EQ(s->getcolor(), cyan);
  // Lands in the absolute corner only if the panel's drawing left no viewport set.
  s->putpixel(0, 0, white);
  EXPECT_EQ(at(*s, 0, 0), white);
}

TEST(Instr, DrawsOnTheActivePageOnly) {
  Sim sim;
  auto s = screen();
  // The panel must follow the active page: the corner of toeren appears on page 1, while page 0
  // stays black at the same place.
  s->setactivepage(1);
  instr(sim, *s);
  EXPECT_EQ(s->pixel(1, 24, 250), cyan);
  EXPECT_EQ(s->pixel(0, 24, 250), black);
}

}  // namespace
}  // namespace vesko

#pragma once
// The EGA screen of the old PC: two pages of 640 x 350 pixels in 16 colours,
// with the drawing operations of the graphics library the program was written
// against. Pure and deterministic: pages are plain arrays of colour indices
// that a host converts only when it shows them.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vesko {

constexpr int screen_width = 640;
constexpr int screen_height = 350;
constexpr int page_count = 2;

enum Colour : int {
  black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
  light_grey = 7, dark_grey = 8, light_blue = 9, light_green = 10,
  light_cyan = 11, light_red = 12, light_magenta = 13, yellow = 14, white = 15,
};

enum FillPattern : int { empty_fill = 0, solid_fill = 1, hatch_fill = 7 };

using Page = std::array<std::uint8_t, screen_width * screen_height>;

class Screen;

// A fixed picture recorded once: exactly the pixels a drawing wrote, kept as
// runs of a row, so that putting it down again is a few copies. What it
// holds does not depend on what lay under the drawing, since every drawing
// operation writes its colours whatever is below.
class Stamp {
 public:
  // Runs the drawing on a fresh screen (its state right after initgraph) and
  // keeps every pixel it wrote on the page that is active when it ends.
  static Stamp record(const std::function<void(Screen&)>& draw);

 private:
  friend class Screen;
  struct Run {
    int at;      // index into the page of the run's first pixel
    int length;  // pixels
    int from;    // index of its first colour in colours_
  };
  std::vector<Run> runs_;
  std::vector<std::uint8_t> colours_;
};

class Screen {
 public:
  // The state right after initgraph: both pages black, page 0 active and
  // visible, viewport the whole screen with clipping on, colour 15, solid fill
  // in colour 15.
  Screen();

  void setactivepage(int page);
  // Shows the page: on_visual_page (below) is how a host presents it, so a
  // flip in the program is what the user sees next.
  void setvisualpage(int page);
  int activepage() const { return active_; }
  int visualpage() const { return visual_; }

  // Whole active page to colour 0; the viewport is reset to the whole screen.
  void cleardevice();
  // Absolute, inclusive corners; later coordinates are relative to
  // (left, top). With clip != 0 drawing is cut at the rectangle.
  void setviewport(int left, int top, int right, int bottom, int clip);
  // The viewport rectangle of the active page becomes colour 0.
  void clearviewport();

  void setcolor(int colour);
  int getcolor() const { return colour_; }
  void setfillstyle(int pattern, int colour);

  void putpixel(int x, int y, int colour);
  void line(int x1, int y1, int x2, int y2);          // both ends drawn
  void rectangle(int left, int top, int right, int bottom);
  void bar(int left, int top, int right, int bottom);  // fill only, no outline
  // points holds n (x, y) pairs: 2 * n ints.
  void drawpoly(int n, const int* points);             // n - 1 joined lines
  void fillpoly(int n, const int* points);             // closed, filled, outlined
  // fillpoly drawn only inside the absolute rectangle (and the viewport's
  // clip, as ever): there exactly the pixels fillpoly draws, nothing
  // elsewhere. Painting a figure a part at a time costs only the parts.
  void fillpoly_within(int n, const int* points, int left, int top, int right, int bottom);
  // 8 x 8 glyphs in the drawing colour, top-left of the first at (x, y);
  // pixels between strokes are left as they were.
  void outtextxy(int x, int y, std::string_view text);
  // The recorded pixels onto the active page at the absolute places they
  // were drawn at; the viewport plays no part.
  void stamp(const Stamp& picture);

  // Counts the drawing operations that went to the visible page (active and
  // visual the same), so that a host sees a change of what is shown without
  // comparing pages: the value moves whenever the shown pixels may have.
  std::uint64_t visible_drawing() const { return visible_drawing_; }

  // Absolute pixel of a page, for hosts and tests.
  int pixel(int page, int x, int y) const;
  const Page& page_pixels(int page) const { return pages_[page]; }

  // Called with the page number whenever setvisualpage runs: the host's
  // show_page, which presents the page (and, headless, writes its frame).
  std::function<void(int)> on_visual_page;

 private:
  friend class Stamp;
  void plot(int x, int y, int colour);  // viewport-relative, clipped
  // The active page, about to be drawn on.
  Page& drawn_page() {
    if (active_ == visual_) ++visible_drawing_;
    return pages_[static_cast<std::size_t>(active_)];
  }
  std::uint64_t visible_drawing_ = 0;
  std::array<Page, page_count> pages_{};
  int active_ = 0;
  int visual_ = 0;
  int vp_left_ = 0, vp_top_ = 0, vp_right_ = screen_width - 1, vp_bottom_ = screen_height - 1;
  bool clip_ = true;
  int colour_ = white;
  int fill_pattern_ = solid_fill;
  int fill_colour_ = white;
};

// The 8 x 8 glyph of a character: row r (0 = top) is glyph[r], bit 7 the
// leftmost pixel. Characters without a glyph give a blank cell.
const std::array<std::uint8_t, 8>& font_glyph(unsigned char ch);

// Window selection: every piece of code that draws into the view window or
// the panel selects it with raam, draws, and selects window 0 again. rmcoor
// is the program's window table: rows of left, top, right, bottom (absolute,
// inclusive).
inline void raam(Screen& screen, const std::array<std::array<int, 4>, 6>& rmcoor, int nr) {
  const auto& r = rmcoor[static_cast<std::size_t>(nr)];
  screen.setviewport(r[0], r[1], r[2], r[3], 1);
}

}  // namespace vesko

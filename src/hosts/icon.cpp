#include "hosts/icon.h"

#include "pc/screen.h"

namespace vesko {
namespace {

// A yacht under main and jib on the EGA sea, laid out on a 256 x 256 grid
// and scaled to the size drawn.
struct Icon {
  Screen& s;
  int size;
  int at(int v) const { return (v * size + 128) / 256; }
  void poly(std::vector<int> pts, int fill, int outline) {
    for (int& v : pts) v = at(v);
    s.setfillstyle(solid_fill, fill);
    s.setcolor(outline);
    s.fillpoly(static_cast<int>(pts.size() / 2), pts.data());
  }
  void band(int top, int bottom, int colour) {
    s.setfillstyle(solid_fill, colour);
    s.bar(0, at(top), size - 1, at(bottom) - 1);
  }
  void stroke(int x1, int y1, int x2, int y2, int colour) {
    s.setcolor(colour);
    s.line(at(x1), at(y1), at(x2), at(y2));
  }
};

}  // namespace

std::vector<std::uint8_t> draw_icon(int size) {
  if (size < smallest_icon || size > largest_icon) return {};
  Screen screen;
  screen.setviewport(0, 0, size - 1, size - 1, 1);
  Icon i{screen, size};
  i.band(0, 176, light_blue);   // sky
  i.band(176, 256, blue);       // sea
  // Mast, then the mainsail abaft it and the jib before it, as seen abeam.
  i.poly({128, 28, 128, 164, 212, 164}, white, light_grey);
  i.poly({120, 40, 120, 164, 50, 164}, yellow, brown);
  i.stroke(124, 20, 124, 172, black);
  if (size >= 64) i.stroke(125, 20, 125, 172, black);
  // Hull and its waterline.
  i.poly({30, 170, 228, 170, 204, 206, 58, 206}, white, black);
  i.poly({58, 196, 212, 196, 204, 206, 58, 206}, red, red);
  // Swell in the light cyan of the readouts.
  i.stroke(20, 226, 84, 226, light_cyan);
  i.stroke(140, 238, 220, 238, light_cyan);
  if (size >= 64) i.stroke(60, 246, 110, 246, light_cyan);

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      pixels[static_cast<std::size_t>(y) * size + x] = static_cast<std::uint8_t>(screen.pixel(0, x, y));
  return pixels;
}

}  // namespace vesko

// The own foredeck over the bottom middle of the view window: deck, cabin
// top, hatch, guard rails and the bow pulpit, mirror-symmetric about column
// 319 (every column c has its partner 638 - c).

#include "view/view.h"

namespace vesko {
namespace {

constexpr int dek[14] = {140, 228, 205, 195, 293, 173, 345, 173, 433, 195, 498, 228, 140, 228};
constexpr int kajuit[10] = {185, 228, 210, 203, 428, 203, 453, 228, 185, 228};
constexpr int luik[10] = {298, 188, 303, 180, 335, 180, 340, 188, 298, 188};

// Guard rails from the window edge to the stanchion tops, on to the pulpit,
// the pulpit's top, then the stanchions and the pulpit's legs down to deck.
constexpr int rails[9][4] = {
    {69, 228, 200, 177},  {569, 228, 438, 177}, {200, 177, 289, 158},
    {438, 177, 349, 158}, {289, 158, 349, 158}, {200, 177, 205, 195},
    {438, 177, 433, 195}, {289, 158, 293, 173}, {349, 158, 345, 173},
};

}  // namespace

void draw_boeg(Screen& screen) {
  screen.setcolor(white);
  screen.setfillstyle(hatch_fill, brown);
  screen.fillpoly(7, dek);
  screen.setfillstyle(solid_fill, light_grey);
  screen.fillpoly(5, kajuit);
  screen.setfillstyle(solid_fill, light_grey);
  screen.fillpoly(5, luik);
  for (const auto& r : rails) screen.line(r[0], r[1], r[2], r[3]);
}

void boeg(Screen& screen) {
  // The deck never changes and every piece of it is drawn whatever lies
  // below, so it is drawn once and put down as recorded in every pass.
  static const Stamp deck = Stamp::record(draw_boeg);
  screen.stamp(deck);
}

}  // namespace vesko

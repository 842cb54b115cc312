#include "panel/panel.h"
#include "pc/screen.h"

namespace vesko {

namespace {

// An instrument's double frame: the rectangle and a second one a pixel
// inside it.
void double_frame(Screen& s, int left, int top, int right, int bottom) {
  s.rectangle(left, top, right, bottom);
  s.rectangle(left + 1, top + 1, right - 1, bottom - 1);
}

}  // namespace

void window_frames(Screen& s) {
  double_frame(s, 14, 6, 626, 230);
  double_frame(s, 14, 242, 626, 345);
}

void typeblok(Screen& s) { s.rectangle(208, 250, 303, 264); }

void toeren(Screen& s) { double_frame(s, 24, 250, 104, 338); }

void res1(Screen& s) {
  double_frame(s, 120, 250, 200, 290);
  uittextxy(s, 128, 254, "afstand");
  s.rectangle(134, 266, 186, 286);
}

void res2(Screen& s) {
  double_frame(s, 120, 298, 200, 338);
  uittextxy(s, 128, 302, "Reserve");
  s.rectangle(134, 314, 186, 334);
}

void klokken(Screen& s) {
  double_frame(s, 208, 266, 304, 338);
  uittextxy(s, 232, 270, "Timing");
  uittextxy(s, 216, 290, "T");
  uittextxy(s, 216, 306, "I");
  uittextxy(s, 216, 322, "S");
  s.rectangle(226, 284, 300, 334);
}

void navsat(Screen& s) {
  double_frame(s, 312, 280, 430, 338);
  uittextxy(s, 352, 286, "NAVSAT");
  uittextxy(s, 344, 302, "X      Y");
  s.rectangle(316, 314, 370, 334);
  s.rectangle(374, 314, 426, 334);
}

void kompas(Screen& s) {
  double_frame(s, 438, 250, 518, 290);
  uittextxy(s, 448, 254, "Heading");
  s.rectangle(452, 266, 504, 286);
}

void logmet(Screen& s) {
  double_frame(s, 438, 298, 518, 338);
  uittextxy(s, 448, 302, "Knots");
  s.rectangle(444, 314, 496, 334);
}

void rudder(Screen& s) {
  double_frame(s, 534, 250, 614, 290);
  uittextxy(s, 552, 254, "Rudder");
  s.rectangle(540, 266, 608, 286);
  // One tick every 10 pixels: the rudder bar moves one tick per 30 units.
  for (int x = 544; x <= 604; x += 10) s.line(x, 266, x, 269);
}

void visib(Screen& s) {
  double_frame(s, 534, 298, 614, 338);
  uittextxy(s, 544, 302, "Vis. km");
  s.rectangle(548, 314, 600, 334);
}

void instr(const Sim& sim, Screen& screen) {
  raam(screen, sim.rmcoor, 2);
  screen.clearviewport();
  raam(screen, sim.rmcoor, 0);
  screen.setcolor(cyan);
  typeblok(screen);
  ztypeblok(sim, screen);
  toeren(screen);
  ztoeren(sim, screen);
  logmet(screen);
  zlogmet(sim, screen, sim.boat.vl * 3.6);
  res1(screen);
  zres1(sim, screen, sim.sight.smin);
  res2(screen);
  zres2(sim, screen, 0.0);
  kompas(screen);
  zkompas(sim, screen, sim.boat.skoers);
  visib(screen);
  zvisib(sim, screen, sim.sight.vis);
  rudder(screen);
  zrudder(sim, screen, sim.ctl.rud);
  klokken(screen);
  zklokken(sim, screen);
  navsat(screen);
  znavsat(sim, screen);
}

}  // namespace vesko

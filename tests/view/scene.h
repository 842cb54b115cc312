#pragma once
// A hand-made scenery around a boat at (100, 100) km that looks due north
// with an exact view frame (skoers = view, so cc = 1 and ss = 0: x' is km
// east of the boat, y' km north). Points are placed in km relative to the
// boat; each adder returns the index of the line it made.

#include <cmath>
#include <memory>

#include "hosts/headless_host.h"
#include "state/sim.h"
#include "view/view.h"

namespace vesko {

struct Scene {
  std::unique_ptr<Sim> sim = std::make_unique<Sim>();
  Scene() {
    sim->boat.xloc = 100;
    sim->boat.yloc = 100;
    sim->boat.skoers = 90;
    sim->ctl.view = 90;
  }
  int point(double east, double north, int h) {
    Scenery& w = sim->world;
    int n = w.npunt++;
    w.x[n] = static_cast<int>(std::lround((100 + east) * 100));
    w.y[n] = static_cast<int>(std::lround((100 + north) * 100));
    w.h[n] = h;
    return n;
  }
  int add(int p1, int p2) {
    Scenery& w = sim->world;
    int i = w.nlyn++;
    w.p1[i] = p1;
    w.p2[i] = p2;
    return i;
  }
  int line(double e1, double n1, int h1, double e2, double n2, int h2) {
    int a = point(e1, n1, h1);
    return add(a, point(e2, n2, h2));
  }
  int bare(double e1, double n1, int h1, double e2, double n2, int h2) {
    int a = point(e1, n1, h1);
    return add(a, -point(e2, n2, h2));
  }
  int object(double east, double north, int h) { return add(-1, point(east, north, h)); }
};

// The boat of a Scene (looking due north with skoers = view = 90, so the
// deck is not drawn unless a test looks ahead with view 360), on a screen
// painted light red so that whatever the pass leaves alone shows.
struct Pass : Scene {
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  HeadlessHost host{*screen, KeyScript{}, HeadlessOptions{}};
  Rng rng{1};
  Pass() {
    screen->setfillstyle(solid_fill, light_red);
    screen->bar(0, 0, screen_width - 1, screen_height - 1);
  }
  void run() { lscape(*sim, *screen, host, rng); }
  int at(int x, int y) const { return screen->pixel(screen->activepage(), x, y); }
  int count(int colour, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += at(x, y) == colour;
    return n;
  }
};

}  // namespace vesko

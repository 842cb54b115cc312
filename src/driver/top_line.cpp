/*
 * Draws short Dutch status texts in framed boxes at the top of the window held in rmcoor[1]. The
 * aground notice takes row 0; the autopilot's text takes row 0 too, or row 1 while the boat is
 * aground, so that neither covers the other.
 */
#include <cmath>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "panel/panel.h"
#include "pc/screen.h"

namespace vesko {

void draw_top_line(const Sim& sim, Screen& screen, std::string_view text, int row) {
  const int colour = screen.getcolor();
  const auto& w = sim.rmcoor[1];
  const int width = 8 * static_cast<int>(text.size());
  // At 8 pixels a character, 13 characters in a window from 0 to 639 are 104 wide and start at x =
  // 268.
  const int x = (w[0] + w[2] + 1 - width) / 2, y = w[1] + 12 + 16 * row;
  screen.setviewport(x - 4, y - 3, x + width + 3, y + 10, 1);
  screen.clearviewport();
  raam(screen, sim.rmcoor, 0);
  screen.setcolor(light_red);
  screen.rectangle(x - 4, y - 3, x + width + 3, y + 10);
  screen.setcolor(yellow);
  screen.outtextxy(x, y, text);
  screen.setcolor(colour);
}

namespace {

std::string heading_text(double h) {
  // Rounds before the wrap, so that 359.6 becomes 360 and then shows as 0.
  int whole = static_cast<int>(std::lround(h));
  if (whole >= 360) whole -= 360;
  return std::to_string(whole);
}

}  // namespace

void draw_aground(const Sim& sim, Screen& screen) { draw_top_line(sim, screen, "Aan de grond!", 0); }

bool draw_autopilot(const Sim& sim, Screen& screen) {
  const Autopilot& a = sim.helm;
  std::string text;
  // An arrival also has mode heading, so it is tested before the plain heading text.
  if (a.mode == Autopilot::heading && a.notice == Autopilot::arrived)
    text = "Stuurautomaat: aangekomen, koers " + heading_text(a.target);
  else if (a.mode == Autopilot::heading)
    text = "Stuurautomaat: koers " + heading_text(a.target);
  else if (a.mode == Autopilot::route)
    text = "Stuurautomaat: route, koers " + heading_text(a.target);
  else if (a.notice == Autopilot::no_route)
    text = "Stuurautomaat: geen route van de plotter";
  else if (a.notice == Autopilot::route_lost)
    text = "Stuurautomaat uit: de plotter zwijgt";
  if (text.empty()) return false;
  draw_top_line(sim, screen, text, sim.boat.aground ? 1 : 0);
  return true;
}

}  // namespace vesko

#include <string_view>

#include "driver/driver.h"
#include "panel/panel.h"
#include "pc/screen.h"

namespace vesko {

void draw_aground(const Sim& sim, Screen& screen) { draw_top_line(sim, screen, "Aan de grond!", 0); }

void draw_top_line(const Sim& sim, Screen& screen, std::string_view text, int line) {
  const int colour = screen.getcolor();
  const auto& w = sim.rmcoor[1];
  const int width = 8 * static_cast<int>(text.size());
  const int x = (w[0] + w[2] + 1 - width) / 2, y = w[1] + 12 + 16 * line;
  screen.setviewport(x - 4, y - 3, x + width + 3, y + 10, 1);
  screen.clearviewport();
  raam(screen, sim.rmcoor, 0);
  screen.setcolor(light_red);
  screen.rectangle(x - 4, y - 3, x + width + 3, y + 10);
  screen.setcolor(yellow);
  screen.outtextxy(x, y, text);
  screen.setcolor(colour);
}

}  // namespace vesko

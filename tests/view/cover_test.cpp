// The walls painted without what nearer walls cover give the very page that
// painting every wall whole gives, byte for byte: on random draw tables of
// every shape a wall can take, and on the benchmark scenes.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "scenes.h"
#include "view/view.h"

namespace vesko {
namespace {

// The painter's order with every wall whole: the reference.
void paint_every_wall(const DrawTable& table, Screen& screen) {
  screen.setcolor(brown);
  for (int k = 0; k < table.np; ++k) {
    const Wall& w = table.walls[static_cast<std::size_t>(table.nptab[static_cast<std::size_t>(k)])];
    if (w.yyb1 < 0) {
      screen.setcolor(yellow);
      screen.line(w.xx1t, w.yyt1, w.xx2t, w.yyt2);
      screen.setcolor(brown);
    } else {
      const int plot[10] = {w.xx1t, w.yyb1, w.xx1t, w.yyt1, w.xx2t, w.yyt2,
                            w.xx2t, w.yyb2, w.xx1t, w.yyb1};
      screen.setfillstyle(solid_fill, w.kleur);
      screen.fillpoly(5, plot);
    }
  }
}

const WindowTable windows{{{0, 0, 639, 349}, {16, 8, 624, 228}, {16, 244, 624, 343}}};

// Both paintings over the same sky and sea; "" when the pages agree, else
// the first pixel that differs.
std::string compare(const DrawTable& table, int yh1, int yh2) {
  auto whole = std::make_unique<Screen>(), covered = std::make_unique<Screen>();
  for (Screen* s : {whole.get(), covered.get()}) sky_and_sea(*s, yh1, yh2);
  paint_every_wall(table, *whole);
  paint_walls(table, *covered, windows);
  const Page &a = whole->page_pixels(0), &b = covered->page_pixels(0);
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "pixel (" + std::to_string(i % screen_width) + ", " + std::to_string(i / screen_width) +
             "): " + std::to_string(b[i]) + " instead of " + std::to_string(a[i]);
  // The window is put back for what is drawn after the walls.
  covered->putpixel(0, 0, white);
  if (covered->pixel(0, 0, 0) != white) return "the viewport was not put back";
  return "";
}

// Walls of every kind the view can make and some it cannot: tall and low,
// wide and one column wide, sloped tops and bottoms, steep edges, tops
// below their bottoms, tops and bottoms that cross, flat walls on one row,
// bare lines, keys with many ties.
Wall random_wall(std::mt19937& gen) {
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  Wall w;
  w.xx1t = any(16, 623);
  switch (any(0, 3)) {
    case 0: w.xx2t = any(16, 623); break;                            // anywhere
    case 1: w.xx2t = std::clamp(w.xx1t + any(-12, 12), 16, 623); break;  // narrow, often steep
    case 2: w.xx2t = w.xx1t; break;                                  // one column
    default: w.xx2t = w.xx1t < 320 ? any(560, 623) : any(16, 80);    // across the window
  }
  const int horizon = any(100, 130);
  switch (any(0, 4)) {
    case 0:  // standing on the sea, tops anywhere above
      w.yyb1 = horizon + any(0, 40), w.yyb2 = horizon + any(0, 40);
      w.yyt1 = any(8, w.yyb1), w.yyt2 = any(8, w.yyb2);
      break;
    case 1:  // tall, clipped at the top of the window
      w.yyb1 = horizon + any(0, 10), w.yyb2 = horizon + any(0, 10);
      w.yyt1 = any(0, 3) ? 8 : any(8, 30), w.yyt2 = any(0, 3) ? 8 : any(8, 30);
      break;
    case 2:  // low, all four rows on or near the horizon
      w.yyb1 = horizon + any(0, 1), w.yyb2 = horizon + any(0, 1);
      w.yyt1 = w.yyb1 - any(0, 1), w.yyt2 = w.yyb2 - any(0, 1);
      break;
    case 3:  // any rows: tops below bottoms, crossing edges
      w.yyb1 = any(8, 228), w.yyb2 = any(8, 228), w.yyt1 = any(8, 228), w.yyt2 = any(8, 228);
      break;
    default:  // on one row
      w.yyb1 = w.yyb2 = w.yyt1 = w.yyt2 = horizon;
  }
  w.key = any(0, 40);
  w.kleur = any(0, 1) ? green : red;
  w.bare = any(0, 15) == 0;
  return w;
}

TEST(WallCover, RandomTablesPaintTheSamePage) {
  std::mt19937 gen(19);
  for (int round = 0; round < 1500; ++round) {
    DrawTable table;
    const int n = round % 3 == 0 ? 200 : std::uniform_int_distribution<int>(1, 60)(gen);
    for (int i = 0; i < n; ++i) table.insert(random_wall(gen));
    table.order();
    const int yh1 = std::uniform_int_distribution<int>(8, 228)(gen);
    const int yh2 = std::clamp(yh1 + std::uniform_int_distribution<int>(-30, 30)(gen), 8, 228);
    const std::string diff = compare(table, yh1, yh2);
    ASSERT_EQ(diff, "") << "round " << round;
  }
}

TEST(WallCover, BenchmarkScenesPaintTheSamePage) {
  for (const bench::Scene& scene : bench::scenes()) {
    // The scene's heading and the seven other looking directions, level and
    // heeled.
    for (int turn = 0; turn < 8; ++turn) {
      auto sim = std::make_unique<Sim>();
      sim->world = *scene.world;
      sim->boat.xloc = scene.x;
      sim->boat.yloc = scene.y;
      sim->boat.skoers = scene.skoers + 45 * turn;
      sim->ctl.view = 360;
      sim->sight.vis = scene.vis;
      sim->ctl.ltog = 1;
      sim->vw.rol = turn % 2 ? 6 : 0;
      DrawTable table;
      build_walls(*sim, table);
      const std::string diff = compare(table, 110 + turn, 118 - turn);
      ASSERT_EQ(diff, "") << scene.name << ", turned " << 45 * turn;
    }
  }
}

}  // namespace
}  // namespace vesko

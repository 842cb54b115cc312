// The start of a made scenery, on a hand-made region of 40 by 30 km: the
// open sea in its west up to a straight coast at x = 15 km, and (in most
// cases) a fjord 2 km wide running from that coast east out of the region.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "start_choice.h"

namespace vesko::scenery_tool {
namespace {

constexpr double width = 40, height = 30;

void add_line(Scenery& w, double ax, double ay, double bx, double by) {
  w.x[w.npunt] = static_cast<int>(std::lround(ax * 100));
  w.y[w.npunt] = static_cast<int>(std::lround(ay * 100));
  w.x[w.npunt + 1] = static_cast<int>(std::lround(bx * 100));
  w.y[w.npunt + 1] = static_cast<int>(std::lround(by * 100));
  w.h[w.npunt] = w.h[w.npunt + 1] = 10;
  w.p1[w.nlyn] = w.npunt;
  w.p2[w.nlyn++] = w.npunt + 1;
  w.npunt += 2;
}

Scenery coast(bool fjord) {
  Scenery w;
  if (fjord) {
    add_line(w, 15, 0, 15, 14);
    add_line(w, 15, 14, 40, 14);
    add_line(w, 15, 16, 40, 16);
    add_line(w, 15, 16, 15, 30);
  } else {
    add_line(w, 15, 0, 15, 30);
  }
  return w;
}

// Water west of the coast and in the fjord; every position asked is kept.
struct Water {
  bool fjord;
  std::vector<std::pair<double, double>>* asked;
  bool operator()(double x0, double y0, double step, int nx, int ny, std::vector<char>& wet, std::string&) const {
    wet.clear();
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        double x = x0 + i * step, y = y0 + j * step;
        if (asked) asked->push_back({x, y});
        wet.push_back(x < 15 || (fjord && y > 14 && y < 16));
      }
    return true;
  }
};

TEST(StartChoice, PrefersWaterTheCoastEnclosesOverTheOpenSea) {
  Scenery w = coast(true);
  Start s;
  std::string error;
  ASSERT_TRUE(choose_start(w, width, height, Water{true, nullptr}, s, error)) << error;
  // The open sea west of the coast holds points 5 km from it in the middle
  // of the region; the fjord is 1 km from its walls at best.
  EXPECT_TRUE(s.enclosed);
  EXPECT_GT(s.x, 15);
  EXPECT_NEAR(s.y, 15, 0.1);
  EXPECT_NEAR(s.shore_km, 1, 0.1);
  EXPECT_EQ(s.x, std::round(s.x * 100) / 100) << "to the scenery unit";
}

TEST(StartChoice, WithoutEnclosedWaterTakesTheFarthestFromShoreInTheMiddle) {
  Scenery w = coast(false);
  std::vector<std::pair<double, double>> asked;
  Start s;
  std::string error;
  ASSERT_TRUE(choose_start(w, width, height, Water{false, &asked}, s, error)) << error;
  EXPECT_FALSE(s.enclosed);
  // The middle of the region is 10 .. 30 km east, 7.5 .. 22.5 km north:
  // 2 km from the coast is far enough, and of those points the nearest to
  // the region's centre (20, 15) is due west of it.
  EXPECT_NEAR(s.x, 13, 0.11);
  EXPECT_NEAR(s.y, 15, 0.11);
  EXPECT_GE(s.shore_km, clear_enough_km);
  for (auto [x, y] : asked) EXPECT_GE(x, 10 - 0.5) << "asked about water outside the middle";
}

TEST(StartChoice, AWishKeepsItsDecimalsOrMovesJustClearOfTheShore) {
  Scenery w = coast(true);
  std::string error;
  Start s;
  ASSERT_TRUE(start_near(w, width, height, 12.34, 5.67, Water{true, nullptr}, s, error)) << error;
  EXPECT_EQ(s.x, 12.34);
  EXPECT_EQ(s.y, 5.67);
  // 30 m off the coast: moved to the nearest position 150 m clear of it.
  ASSERT_TRUE(start_near(w, width, height, 14.97, 5, Water{true, nullptr}, s, error)) << error;
  EXPECT_GE(s.shore_km, least_clearance_km);
  EXPECT_LE(std::hypot(s.x - 14.97, s.y - 5), 0.2);
  // A wish in the fjord's narrow end with no clear water near is refused:
  // here a region that is land but for a strip 200 m wide.
  Scenery narrow;
  add_line(narrow, 0, 5, 40, 5);
  add_line(narrow, 0, 5.2, 40, 5.2);
  auto strip = [](double x0, double y0, double step, int nx, int ny, std::vector<char>& wet, std::string&) {
    wet.clear();
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) wet.push_back(y0 + j * step > 5 && y0 + j * step < 5.2 && x0 + i * step > -1);
    return true;
  };
  EXPECT_FALSE(start_near(narrow, width, height, 20, 5.1, strip, s, error));
  EXPECT_NE(error.find("no position within 2 km"), std::string::npos) << error;
  EXPECT_FALSE(choose_start(narrow, width, height, strip, s, error));
  EXPECT_NE(error.find("no open water 150 m from the shore"), std::string::npos) << error;
}

}  // namespace
}  // namespace vesko::scenery_tool

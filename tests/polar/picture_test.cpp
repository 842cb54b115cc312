#include <gtest/gtest.h>

#include "polar.h"

namespace vesko::polar {
namespace {

// An unsailable angle leaves a mark of its wind's colour in the picture: the
// catboat's polar with 30 degrees (unsailable) against the same without it
// differs only there, and only in that colour.
TEST(PolarPicture, UnsailableAngleIsMarkedInItsWindsColour) {
  Ship catboat;
  catboat.ff = 0;
  const Polar with = compute_polar(catboat, {6, 12}, {30, 40, 50});
  const Polar without = compute_polar(catboat, {6, 12}, {40, 50});
  ASSERT_FALSE(with.points[1][0].sailable);
  const Picture a = draw_polar(with), b = draw_polar(without);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  int marked[2] = {0, 0}, other = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      if (a.at(x, y) == curve_colour(0))
        ++marked[0];
      else if (a.at(x, y) == curve_colour(1))
        ++marked[1];
      else
        ++other;
    }
  EXPECT_GT(marked[0], 10);
  EXPECT_GT(marked[1], 10);
  EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace vesko::polar

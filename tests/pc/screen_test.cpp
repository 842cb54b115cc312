#include "pc/screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vesko {
namespace {

using Points = std::vector<std::pair<int, int>>;

int at(const Screen& s, int x, int y) { return s.pixel(s.activepage(), x, y); }

// How many pixels of the active page have colour c (inside the absolute
// rectangle, inclusive).
int count(const Screen& s, int c, int l = 0, int t = 0, int r = screen_width - 1,
          int b = screen_height - 1) {
  int n = 0;
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) n += at(s, x, y) == c;
  return n;
}

bool page_blank(const Screen& s, int page) {
  for (std::uint8_t v : s.page_pixels(page))
    if (v != 0) return false;
  return true;
}

TEST(Screen, StartsAsAfterInitgraph) {
  Screen s;
  EXPECT_TRUE(page_blank(s, 0));
  EXPECT_TRUE(page_blank(s, 1));
  EXPECT_EQ(s.activepage(), 0);
  EXPECT_EQ(s.visualpage(), 0);
  EXPECT_EQ(s.getcolor(), white);

  // Viewport is the whole screen with clipping on: a line far past both
  // sides fills exactly its row; a bar is solid in colour 15.
  s.line(-50, 3, 700, 3);
  EXPECT_EQ(count(s, white, 0, 3, 639, 3), 640);
  EXPECT_EQ(count(s, white), 640);
  s.bar(10, 10, 19, 14);
  EXPECT_EQ(count(s, white, 10, 10, 19, 14), 50);
  s.putpixel(0, 0, light_red);
  EXPECT_EQ(at(s, 0, 0), light_red);
}

TEST(Screen, PixelOutsideThePageIsMinusOne) {
  Screen s;
  for (auto [page, x, y] : {std::tuple{0, -1, 0}, {0, 640, 0}, {0, 0, -1}, {0, 0, 350}, {2, 0, 0},
                            {-1, 0, 0}})
    EXPECT_EQ(s.pixel(page, x, y), -1) << page << " " << x << " " << y;
  EXPECT_EQ(s.pixel(1, 639, 349), 0);
}

// The pixels a line of the screen sets, as (x, y), in page order.
Points drawn(const Screen& s, int c) {
  Points p;
  const Page& page = s.page_pixels(s.activepage());
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      if (page[static_cast<std::size_t>(y * screen_width + x)] == c) p.emplace_back(x, y);
  return p;
}

TEST(ScreenLine, ExactPixelsOfShortLines) {
  struct Case {
    int x1, y1, x2, y2;
    Points pixels;  // in page order
  } cases[] = {
      {10, 5, 14, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},
      {7, 9, 7, 6, {{7, 6}, {7, 7}, {7, 8}, {7, 9}}},
      {3, 3, 3, 3, {{3, 3}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      // A half-way pixel steps at the half: 2 down over 4 across.
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {20, 10, 21, 15, {{20, 10}, {20, 11}, {20, 12}, {21, 13}, {21, 14}, {21, 15}}},
  };
  for (const Case& c : cases) {
    Screen s;
    s.setcolor(yellow);
    s.line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(drawn(s, yellow), c.pixels) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(ScreenLine, BothEndsOnePixelPerStepAndTheSameEitherWay) {
  // Lines in every octant, with and without half-way pixels.
  const int lines[][4] = {{100, 100, 300, 137}, {100, 100, 137, 300}, {300, 100, 100, 137},
                          {137, 100, 100, 300}, {5, 340, 630, 2},     {320, 10, 321, 340},
                          {50, 60, 58, 64},     {600, 20, 20, 21},    {12, 300, 12, 299}};
  for (const auto& l : lines) {
    Screen a, b;
    a.line(l[0], l[1], l[2], l[3]);
    b.line(l[2], l[3], l[0], l[1]);
    SCOPED_TRACE(testing::Message() << l[0] << "," << l[1] << " - " << l[2] << "," << l[3]);
    EXPECT_EQ(a.page_pixels(0), b.page_pixels(0));
    EXPECT_EQ(at(a, l[0], l[1]), white);
    EXPECT_EQ(at(a, l[2], l[3]), white);

    int dx = l[2] - l[0], dy = l[3] - l[1];
    bool steep = std::abs(dy) > std::abs(dx);
    int steps = std::max(std::abs(dx), std::abs(dy));
    EXPECT_EQ(count(a, white), steps + 1);
    for (auto [x, y] : drawn(a, white)) {
      // Each pixel within half a pixel of the true line, across the major axis.
      double t = steep ? double(y - l[1]) / dy : double(x - l[0]) / dx;
      double off = steep ? x - (l[0] + t * dx) : y - (l[1] + t * dy);
      EXPECT_LE(std::abs(off), 0.5) << x << "," << y;
    }
  }
}

// Every line, clipped or not: at i steps along its major axis from the end
// with the smaller major coordinate, round(i * dm / d) steps across it with
// halves rounded up, and of those pixels exactly the ones inside the
// viewport's clip. Long shallow lines are drawn run by run, the rest pixel
// by pixel; lines far off the page start their pixels part way along.
TEST(ScreenLine, PixelsOfTheRoundingRuleInsideTheClip) {
  struct Line {
    long long x1, y1, x2, y2;
  };
  std::vector<Line> lines = {
      {0, 0, 639, 0},          {5, 10, 630, 60},        {630, 61, 5, 11},      {20, 300, 619, 290},
      {0, 0, 639, 79},         {0, 0, 639, 80},         {0, 0, 639, 81},       {100, 100, 101, 300},
      {7, 3, 7, 340},          {50, 50, 50, 50},        {-5000, 170, 7000, 180}, {-100000, -99000, 100000, 99500},
      {INT_MIN, 3, INT_MAX, 5}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-300, 400, 900, -60}};
  std::mt19937 gen(11);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  for (int i = 0; i < 3000; ++i) {
    const int x1 = any(-200, 840), y1 = any(-100, 450);
    const int len = std::array{8, 40, 700, 3000}[i % 4];
    lines.push_back({x1, y1, x1 + any(-len, len), y1 + any(-len / (1 + i % 9), len / (1 + i % 9))});
  }
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const Line& l = lines[n];
    const bool whole = n < 15 || n % 3 == 0;
    const int vl = whole ? 0 : any(-20, 400), vt = whole ? 0 : any(-20, 250);
    const int vr = whole ? 639 : vl + any(-2, 300), vb = whole ? 349 : vt + any(-2, 150);
    Screen s;
    s.setviewport(vl, vt, vr, vb, 1);
    // Viewport coordinates where they fit an int.
    const auto rel = [](long long v, int o) {
      return static_cast<int>(std::clamp(v - o, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
    };
    const int x1 = rel(l.x1, vl), y1 = rel(l.y1, vt), x2 = rel(l.x2, vl), y2 = rel(l.y2, vt);
    s.line(x1, y1, x2, y2);
    // The rule on the absolute ends actually drawn.
    const long long ax1 = x1 + static_cast<long long>(vl), ay1 = y1 + static_cast<long long>(vt);
    const long long ax2 = x2 + static_cast<long long>(vl), ay2 = y2 + static_cast<long long>(vt);
    const bool steep = std::llabs(ay2 - ay1) > std::llabs(ax2 - ax1);
    long long a0 = steep ? ay1 : ax1, b0 = steep ? ax1 : ay1, a1 = steep ? ay2 : ax2, b1 = steep ? ax2 : ay2;
    if (a1 < a0) std::swap(a0, a1), std::swap(b0, b1);
    const long long d = a1 - a0, dm = std::llabs(b1 - b0), step = b1 >= b0 ? 1 : -1;
    Points want;
    const long long amin = steep ? std::max(vt, 0) : std::max(vl, 0);
    const long long amax = steep ? std::min(vb, 349) : std::min(vr, 639);
    for (long long a = std::max(a0, amin); a <= std::min(a1, amax); ++a) {
      const __int128 i = a - a0;
      const long long off = d == 0 ? 0 : static_cast<long long>((2 * i * dm + d) / (2 * static_cast<__int128>(d)));
      const long long b = b0 + step * off;
      const long long x = steep ? b : a, y = steep ? a : b;
      if (x >= std::max(vl, 0) && x <= std::min(vr, 639) && y >= std::max(vt, 0) && y <= std::min(vb, 349))
        want.emplace_back(static_cast<int>(x), static_cast<int>(y));
    }
    std::sort(want.begin(), want.end(), [](auto p, auto q) { return std::pair(p.second, p.first) < std::pair(q.second, q.first); });
    ASSERT_EQ(drawn(s, white), want) << "line " << n << ": " << l.x1 << "," << l.y1 << " - " << l.x2 << ","
                                     << l.y2 << " in " << vl << "," << vt << " - " << vr << "," << vb;
  }
}

TEST(ScreenRectangle, OutlineOnExactlyThoseRowsAndColumns) {
  Screen s;
  s.setcolor(light_red);
  s.rectangle(10, 20, 30, 40);
  for (int x = 10; x <= 30; ++x) {
    EXPECT_EQ(at(s, x, 20), light_red);
    EXPECT_EQ(at(s, x, 40), light_red);
  }
  for (int y = 20; y <= 40; ++y) {
    EXPECT_EQ(at(s, 10, y), light_red);
    EXPECT_EQ(at(s, 30, y), light_red);
  }
  EXPECT_EQ(count(s, light_red), 2 * 21 + 2 * 19);
  EXPECT_EQ(count(s, 0, 11, 21, 29, 39), 19 * 19);
}

TEST(ScreenBar, FillsInTheFillColourWithoutOutline) {
  Screen s;
  s.setcolor(red);
  s.setfillstyle(solid_fill, green);
  s.bar(30, 20, 10, 25);  // corners in either order
  EXPECT_EQ(count(s, green, 10, 20, 30, 25), 21 * 6);
  EXPECT_EQ(count(s, green), 21 * 6);
  EXPECT_EQ(count(s, red), 0);

  s.setfillstyle(empty_fill, yellow);  // pattern 0 fills with the background
  s.bar(12, 21, 13, 22);
  EXPECT_EQ(count(s, 0), 640 * 350 - 21 * 6 + 4);
  EXPECT_EQ(count(s, yellow), 0);
}

TEST(ScreenBar, HatchSetsFillColourAndBackgroundAlignedToThePage) {
  Screen s;
  s.setfillstyle(solid_fill, white);
  s.bar(0, 0, 639, 349);
  s.setfillstyle(hatch_fill, brown);
  s.bar(100, 100, 163, 163);
  s.bar(203, 101, 266, 164);  // another origin, same pattern per page pixel
  int set = count(s, brown, 100, 100, 163, 163), clear = count(s, 0, 100, 100, 163, 163);
  EXPECT_EQ(set + clear, 64 * 64);
  EXPECT_GT(set, 64 * 64 / 5);
  EXPECT_GT(clear, 64 * 64 / 5);
  EXPECT_EQ(count(s, white, 100, 100, 163, 163), 0);
  // The hatch is a cross-hatch: every row and every column of it has both.
  for (int i = 0; i < 8; ++i) {
    EXPECT_GT(count(s, brown, 100, 100 + i, 163, 100 + i), 0);
    EXPECT_GT(count(s, 0, 100, 100 + i, 163, 100 + i), 0);
    EXPECT_GT(count(s, brown, 100 + i, 100, 100 + i, 163), 0);
  }
  for (int y = 109; y <= 164; ++y)
    for (int x = 204; x <= 266; ++x) ASSERT_EQ(at(s, x, y), at(s, x - 104, y - 8)) << x << "," << y;
}

TEST(ScreenDrawpoly, DrawsNMinusOneLinesNotClosed) {
  Screen s;
  s.setcolor(light_cyan);
  const int pts[] = {10, 10, 50, 10, 50, 50};
  s.drawpoly(3, pts);
  EXPECT_EQ(count(s, light_cyan, 10, 10, 50, 10), 41);
  EXPECT_EQ(count(s, light_cyan, 50, 10, 50, 50), 41);
  EXPECT_EQ(count(s, light_cyan), 81);
  EXPECT_EQ(at(s, 30, 30), 0);  // on the closing diagonal: not drawn

  Screen one;
  one.drawpoly(1, pts);  // no line at all
  EXPECT_TRUE(page_blank(one, 0));
}

TEST(ScreenFillpoly, InteriorInFillStyleOutlineInDrawingColour) {
  Screen s;
  s.setcolor(yellow);
  s.setfillstyle(solid_fill, blue);
  const int square[] = {10, 10, 50, 10, 50, 50, 10, 50};  // not closed by the caller
  s.fillpoly(4, square);
  EXPECT_EQ(count(s, blue, 11, 11, 49, 49), 39 * 39);
  EXPECT_EQ(count(s, yellow), 4 * 40);
  EXPECT_EQ(count(s, yellow, 10, 50, 50, 50), 41);  // the closing side, back to the start
  EXPECT_EQ(count(s, blue) + count(s, yellow), 41 * 41);

  // A triangle: the interior near its slanted side is filled up to the
  // outline and nothing lies past it.
  Screen t;
  t.setcolor(white);
  t.setfillstyle(solid_fill, green);
  const int tri[] = {100, 100, 200, 100, 100, 200};
  t.fillpoly(3, tri);
  for (int y = 101; y < 199; ++y) {
    int edge = 300 - y;  // the hypotenuse x + y = 300
    EXPECT_EQ(at(t, edge, y), white) << y;
    EXPECT_EQ(at(t, edge - 1, y), green) << y;
    EXPECT_EQ(at(t, edge + 1, y), 0) << y;
  }
}

TEST(ScreenFillpoly, FillsOnlyPixelsWhoseCentreIsInside) {
  // Steep and shallow sides at odd slopes, where a crossing falls between
  // pixel centres: no fill colour may show outside the triangle.
  const int tris[][6] = {{100, 40, 113, 300, 97, 300}, {50, 50, 600, 77, 80, 90}, {400, 10, 390, 340, 600, 200}};
  for (const auto& p : tris) {
    Screen s;
    s.setcolor(white);
    s.setfillstyle(solid_fill, green);
    s.fillpoly(3, p);
    auto side = [&](int i, int x, int y) {
      int j = (i + 1) % 3;
      return static_cast<long long>(p[2 * j] - p[2 * i]) * (y - p[2 * i + 1]) -
             static_cast<long long>(p[2 * j + 1] - p[2 * i + 1]) * (x - p[2 * i]);
    };
    int filled = 0;
    for (auto [x, y] : drawn(s, green)) {
      long long a = side(0, x, y), b = side(1, x, y), c = side(2, x, y);
      bool inside = (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
      EXPECT_TRUE(inside) << x << "," << y;
      ++filled;
    }
    EXPECT_GT(filled, 100);
  }
}

TEST(ScreenFillpoly, HatchInterior) {
  Screen s;
  s.setcolor(white);
  s.setfillstyle(hatch_fill, brown);
  const int pts[] = {100, 100, 180, 100, 180, 180, 100, 180};
  s.fillpoly(4, pts);
  Screen bar;
  bar.setfillstyle(hatch_fill, brown);
  bar.bar(101, 101, 179, 179);
  for (int y = 101; y <= 179; ++y)
    for (int x = 101; x <= 179; ++x) ASSERT_EQ(at(s, x, y), at(bar, x, y)) << x << "," << y;
}

TEST(ScreenFillpoly, OverlappingLoopsAreFilledByWinding) {
  // A pentagram: its inner pentagon is wound twice and is filled (nonzero).
  Screen s;
  s.setcolor(white);
  s.setfillstyle(solid_fill, red);
  const int star[] = {200, 50, 259, 231, 105, 119, 295, 119, 141, 231};
  s.fillpoly(5, star);
  EXPECT_EQ(at(s, 200, 150), red);
  EXPECT_EQ(at(s, 200, 100), red);  // a point of the star
  EXPECT_EQ(at(s, 120, 200), 0);    // between two points
}

TEST(ScreenFillpoly, DegeneratePolygonsStillShowTheirOutline) {
  struct Case {
    const char* name;
    std::vector<int> pts;
    int outline_pixels;
  } cases[] = {
      {"flat", {10, 5, 20, 5, 30, 5}, 21},
      {"collinear slope", {10, 10, 20, 20, 30, 30}, 21},
      {"two points", {10, 10, 10, 40}, 31},
      {"one point", {77, 88}, 1},
  };
  for (const Case& c : cases) {
    Screen s;
    s.setcolor(light_green);
    s.setfillstyle(solid_fill, magenta);
    s.fillpoly(static_cast<int>(c.pts.size() / 2), c.pts.data());
    EXPECT_EQ(count(s, light_green), c.outline_pixels) << c.name;
    EXPECT_EQ(count(s, magenta), 0) << c.name;
    EXPECT_EQ(at(s, c.pts[0], c.pts[1]), light_green) << c.name;
  }
}

TEST(ScreenFillpoly, WallsSharingEdgesLeaveNoGaps) {
  // A strip of quadrilaterals with slanted shared sides, as the outside view
  // paints walls, each filled and outlined in its own colour: together they
  // cover their hull without a hole.
  Screen s;
  const int tops[] = {60, 47, 81, 30, 66, 52};
  const int xs[] = {20, 77, 141, 200, 263, 331, 400};
  for (int i = 0; i < 6; ++i) {
    int top0 = tops[i], top1 = tops[(i + 1) % 6];
    const int q[] = {xs[i], 200 + i * 3, xs[i], top0, xs[i + 1], top1, xs[i + 1], 200 + (i + 1) * 3};
    s.setcolor(1 + i);
    s.setfillstyle(solid_fill, 9 + i);
    s.fillpoly(4, q);
  }
  for (int x = 20; x <= 400; ++x) {
    int i = 0;
    while (xs[i + 1] < x) ++i;
    // Strictly inside the strip at this column.
    double f = double(x - xs[i]) / (xs[i + 1] - xs[i]);
    double top = tops[i] + f * (tops[(i + 1) % 6] - tops[i]);
    double bottom = 200 + 3 * (i + f);
    for (int y = static_cast<int>(std::ceil(top + 1)); y < bottom - 1; ++y)
      ASSERT_NE(at(s, x, y), 0) << x << "," << y;
  }
}

// Upright walls as the outside view paints them, (x1, b1), (x1, t1),
// (x2, t2), (x2, b2), closed: fillpoly takes a shorter way for them, which
// must give the very pixels of the general fill. The same polygon started at
// its second corner is not in that form and takes the general way.
struct WallCase {
  int x1, b1, t1, x2, t2, b2;
};

std::vector<int> wall_points(const WallCase& w) {
  return {w.x1, w.b1, w.x1, w.t1, w.x2, w.t2, w.x2, w.b2, w.x1, w.b1};
}

std::vector<int> general_points(const WallCase& w) {
  return {w.x1, w.t1, w.x2, w.t2, w.x2, w.b2, w.x1, w.b1, w.x1, w.t1};
}

// Where pages differ, or "".
std::string first_difference(const Screen& a, const Screen& b) {
  const Page &pa = a.page_pixels(0), &pb = b.page_pixels(0);
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (pa[i] != pb[i])
      return "pixel (" + std::to_string(i % screen_width) + ", " + std::to_string(i / screen_width) +
             "): " + std::to_string(pa[i]) + " against " + std::to_string(pb[i]);
  return "";
}

TEST(ScreenFillpoly, WallsGiveThePixelsOfTheGeneralFillWholeAndWithinARectangle) {
  constexpr int big = 1 << 29;  // about where the shorter way stops taking walls
  const WallCase edge_cases[] = {
      {100, 200, 50, 300, 80, 190},      // plain
      {300, 190, 80, 100, 200, 50},      // given right to left
      {100, 50, 200, 300, 190, 80},      // tops below bottoms
      {100, 120, 120, 300, 120, 120},    // one row
      {100, 150, 100, 101, 100, 150},    // two columns
      {200, 150, 100, 200, 90, 160},     // no width: a line
      {100, 300, 100, 300, 300, 301},    // a top falling by the width, the bottom nearly level
      {100, 150, 100, 140, 140, 190},    // both edges as steep as they may be
      {100, 150, 100, 130, 190, 100},    // a steep top: the general way
      {100, 150, 100, 140, 141, 150},    // a top one row steeper than the width
      {100, 200, 50, 300, 220, 40},      // the long edges cross
      {100, 100, 100, 300, 50, 200},     // a point on the left, widening
      {-500, 400, -80, 900, 10, 500},    // past every side of the page
      {-100000, 90000, -70000, 100000, -100000, 80000},
      {-big + 1, 0, 1, big - 1, 2, 3},   // at the limit
      {-big, -big, 5, big, 7, big},      // just past it
      {INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX},
  };
  std::mt19937 gen(5);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  std::vector<WallCase> walls(std::begin(edge_cases), std::end(edge_cases));
  for (int i = 0; i < 3000; ++i) {
    WallCase w;
    w.x1 = any(-40, 680);
    w.x2 = i % 5 == 0 ? w.x1 + any(-6, 6) : any(-40, 680);
    const int spread = i % 3 == 0 ? 400 : 40;
    w.b1 = any(-20, 370), w.b2 = w.b1 + any(-spread, spread);
    w.t1 = w.b1 - any(-10, spread), w.t2 = w.b2 - any(-10, spread);
    walls.push_back(w);
  }
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const WallCase& w = walls[i];
    // The whole screen (as the view paints), and odd viewports, clipping or not.
    const bool whole_screen = i < std::size(edge_cases) || i % 2 == 0;
    const int vl = whole_screen ? 0 : any(-20, 300), vt = whole_screen ? 0 : any(-20, 200);
    const int vr = whole_screen ? 639 : vl + any(-5, 400), vb = whole_screen ? 349 : vt + any(-5, 200);
    const int clip = whole_screen || any(0, 3) != 0;
    const int pattern = std::array{solid_fill, solid_fill, hatch_fill, empty_fill}[i % 4];
    const int l = any(-20, 660), t = any(-20, 360);
    const int r = l + any(-3, 80), b = t + any(-3, 60);
    auto screen = [&] {
      auto s = std::make_unique<Screen>();
      s->setfillstyle(solid_fill, cyan);
      s->bar(0, 0, 639, 349);  // what was not drawn stays cyan
      s->setviewport(vl, vt, vr, vb, clip);
      s->setcolor(brown);
      s->setfillstyle(pattern, 1 + static_cast<int>(i % 14));
      return s;
    };
    // Viewport coordinates: the wall moved by the viewport's origin (none
    // for the edge cases, which keep their far coordinates).
    const auto shifted = [&](std::vector<int> p) {
      for (std::size_t k = 0; k < p.size(); k += 2) p[k] -= vl, p[k + 1] -= vt;
      return p;
    };
    const std::vector<int> fast = shifted(wall_points(w)), general = shifted(general_points(w));
    auto a = screen(), g = screen(), part = screen();
    a->fillpoly(5, fast.data());
    g->fillpoly(5, general.data());
    const std::string whole = first_difference(*a, *g);
    ASSERT_EQ(whole, "") << "wall " << i;
    a = screen();
    a->fillpoly(4, fast.data());  // not closed by the caller
    ASSERT_EQ(first_difference(*a, *g), "") << "wall " << i << " of four points";

    // Within a rectangle: the general fill's pixels inside it, cyan outside.
    part->fillpoly_within(5, fast.data(), l, t, r, b);
    const Page &pp = part->page_pixels(0), &pg = g->page_pixels(0);
    for (int y = 0; y < screen_height; ++y)
      for (int x = 0; x < screen_width; ++x) {
        const std::size_t k = static_cast<std::size_t>(y * screen_width + x);
        const bool inside = x >= l && x <= r && y >= t && y <= b;
        if (pp[k] != (inside ? pg[k] : std::uint8_t{cyan}))
          FAIL() << "wall " << i << " within " << l << "," << t << " - " << r << "," << b << " at " << x
                 << "," << y;
      }
  }
}

TEST(ScreenText, GlyphsInDrawingColourPixelsBetweenStrokesUntouched) {
  Screen s;
  s.setfillstyle(solid_fill, green);
  s.bar(0, 0, 100, 30);
  s.setcolor(yellow);
  s.setviewport(10, 5, 300, 100, 1);
  s.outtextxy(3, 4, "Ag");  // absolute top-left (13, 9)
  const char text[] = "Ag";
  for (int k = 0; k < 2; ++k) {
    const auto& g = font_glyph(static_cast<unsigned char>(text[k]));
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        bool on = g[r] & (0x80 >> c);
        EXPECT_EQ(at(s, 13 + 8 * k + c, 9 + r), on ? yellow : green) << text[k] << " " << r << "," << c;
      }
  }
  // The first pixel of 'A' is on its top row.
  int first = 0;
  while (!(font_glyph('A')[0] & (0x80 >> first))) ++first;
  EXPECT_EQ(at(s, 13 + first, 9), yellow);
  EXPECT_EQ(count(s, yellow, 0, 0, 639, 8), 0);
  EXPECT_EQ(count(s, yellow, 29, 0, 639, 349), 0);  // nothing past the two cells
}

// Clipping at each edge of the viewport (100, 50) - (199, 149), for every
// kind of figure, drawn across that edge: with clip on it stops at the edge,
// with clip off it goes through.
TEST(ScreenClip, EachOperationAtEachViewportEdge) {
  struct Edge {
    const char* name;
    int inside_x, inside_y, outside_x, outside_y;  // absolute, either side of the edge
  } edges[] = {
      {"left", 100, 100, 99, 100},
      {"right", 199, 100, 200, 100},
      {"top", 150, 50, 150, 49},
      {"bottom", 150, 149, 150, 150},
  };
  // Each figure covers the four probe pixels of every edge (viewport
  // coordinates; the viewport's origin is (100, 50)).
  struct Op {
    const char* name;
    std::function<void(Screen&)> draw;
  } ops[] = {
      {"putpixel",
       [](Screen& s) {
         for (const auto& [x, y] : Points{{0, 50}, {-1, 50}, {99, 50}, {100, 50}, {50, 0}, {50, -1},
                                          {50, 99}, {50, 100}})
           s.putpixel(x, y, white);
       }},
      {"line",
       [](Screen& s) {
         s.line(-20, 50, 120, 50);
         s.line(50, 120, 50, -20);
       }},
      {"rectangle",
       [](Screen& s) {
         s.rectangle(-1, 50, 100, 200);  // its top side across left and right
         s.rectangle(50, -1, 300, 100);  // its left side across top and bottom
       }},
      {"bar", [](Screen& s) { s.bar(-30, -30, 130, 130); }},
      {"fillpoly",
       [](Screen& s) {
         const int p[] = {-60, 50, 50, -60, 160, 50, 50, 160};
         s.fillpoly(4, p);
       }},
      {"drawpoly",
       [](Screen& s) {
         const int p[] = {-20, 50, 120, 50, 50, 50, 50, -20, 50, 120};
         s.drawpoly(5, p);
       }},
      {"outtextxy",
       [](Screen& s) {
         // '_' fills its row 7 and '|' its column 3.
         s.outtextxy(-16, 50 - 7, std::string(20, '_'));
         for (int y = -20; y < 120; y += 8) s.outtextxy(50 - 3, y, "|");
       }},
  };
  for (const Op& op : ops) {
    for (int clip : {1, 0}) {
      Screen s;
      s.setcolor(white);
      s.setfillstyle(solid_fill, white);
      s.setviewport(100, 50, 199, 149, clip);
      op.draw(s);
      for (const Edge& e : edges) {
        SCOPED_TRACE(testing::Message() << op.name << " clip " << clip << " " << e.name);
        EXPECT_EQ(at(s, e.inside_x, e.inside_y), white);
        EXPECT_EQ(at(s, e.outside_x, e.outside_y), clip ? 0 : white);
      }
      if (clip) {
        EXPECT_EQ(count(s, white, 100, 50, 199, 149), count(s, white)) << op.name;
      }
    }
  }
}

TEST(ScreenClip, ClearviewportClearsTheRectangleEvenWithClipOff) {
  for (int clip : {1, 0}) {
    Screen s;
    s.setfillstyle(solid_fill, cyan);
    s.bar(0, 0, 639, 349);
    s.setviewport(100, 50, 199, 149, clip);
    s.clearviewport();
    EXPECT_EQ(count(s, 0), 100 * 100) << clip;
    EXPECT_EQ(count(s, 0, 100, 50, 199, 149), 100 * 100) << clip;
  }
}

TEST(ScreenClip, CleardeviceClearsTheActivePageAndResetsTheViewport) {
  Screen s;
  s.setfillstyle(solid_fill, cyan);
  s.bar(0, 0, 639, 349);
  s.setactivepage(1);
  s.bar(0, 0, 639, 349);
  s.setviewport(100, 50, 199, 149, 1);
  s.cleardevice();
  EXPECT_TRUE(page_blank(s, 1));
  EXPECT_EQ(count(s, 0), 640 * 350);
  EXPECT_EQ(s.pixel(0, 320, 175), cyan);  // the other page kept
  s.putpixel(0, 0, red);
  s.putpixel(639, 349, red);
  EXPECT_EQ(at(s, 0, 0), red);
  EXPECT_EQ(at(s, 639, 349), red);
}

// Coordinates far off the page, even at the limits of int, never write
// outside the page (the sanitizer build checks the memory) and still give
// the right pixels where the figure crosses the page.
TEST(ScreenClip, FarCoordinatesStayOnThePage) {
  for (int clip : {1, 0}) {
    Screen s;
    s.setviewport(0, 0, 639, 349, clip);
    s.line(-100000, 175, 100000, 175);
    EXPECT_EQ(count(s, white, 0, 175, 639, 175), 640);
    s.setcolor(red);
    s.line(-100000, -100000, 100000, 100000);
    for (int i = 0; i < 350; ++i) ASSERT_EQ(at(s, i, i), red) << i;
    EXPECT_EQ(count(s, red), 350);
    s.setcolor(green);
    s.line(INT_MIN, 3, INT_MAX, 3);
    s.line(7, INT_MAX, 7, INT_MIN);
    s.line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    s.rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(count(s, green, 0, 3, 639, 3), 640);
    s.setcolor(light_blue);
    s.outtextxy(INT_MAX - 3, 10, "abc");
    s.outtextxy(INT_MIN, INT_MIN, "abc");
    s.outtextxy(-100000, 20, std::string(12600, '#'));  // runs across the page
    EXPECT_GT(count(s, light_blue, 0, 20, 639, 27), 0);
    s.setfillstyle(hatch_fill, yellow);
    s.bar(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(count(s, yellow) + count(s, 0), 640 * 350);
    s.setfillstyle(solid_fill, magenta);
    const int tri[] = {INT_MIN, INT_MIN, INT_MAX, 0, INT_MIN, INT_MAX};
    s.setcolor(magenta);
    s.fillpoly(3, tri);
    EXPECT_EQ(count(s, magenta), 640 * 350);
    const int far[] = {-100000, -100000, 100000, -100000, 100000, 100000, -100000, 100000};
    s.setfillstyle(solid_fill, white);
    s.fillpoly(4, far);
    EXPECT_EQ(count(s, white), 640 * 350);
  }
  // A viewport origin near the limits of int: drawing relative to it.
  Screen s;
  s.setviewport(INT_MAX - 5, INT_MIN + 5, INT_MAX, INT_MIN + 9, 0);
  s.line(INT_MIN, INT_MAX, INT_MAX, INT_MIN);
  s.bar(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  s.outtextxy(INT_MIN, INT_MAX, "x");
  s.clearviewport();
}

TEST(ScreenPages, DrawingOnThePageBeingDrawnLeavesTheOtherAlone) {
  Screen s;
  std::vector<int> shown;
  s.on_visual_page = [&](int p) { shown.push_back(p); };
  s.setactivepage(1);
  s.line(0, 0, 639, 349);
  s.setfillstyle(solid_fill, red);
  s.bar(10, 10, 20, 20);
  s.outtextxy(100, 100, "Vesko");
  EXPECT_TRUE(page_blank(s, 0));
  EXPECT_EQ(s.pixel(1, 0, 0), white);
  EXPECT_EQ(s.visualpage(), 0);
  EXPECT_TRUE(shown.empty());

  s.setvisualpage(1);
  s.setvisualpage(0);
  s.setvisualpage(2);  // no such page: ignored
  s.setactivepage(-1);
  EXPECT_EQ(shown, (std::vector<int>{1, 0}));
  EXPECT_EQ(s.visualpage(), 0);
  EXPECT_EQ(s.activepage(), 1);

  s.setactivepage(0);
  s.putpixel(0, 0, yellow);
  EXPECT_EQ(s.pixel(0, 0, 0), yellow);
  EXPECT_EQ(s.pixel(1, 0, 0), white);
}

// A host sees from the count alone that the shown pixels may have changed:
// every operation that draws moves it when it draws on the visible page, and
// none moves it when it draws on the other.
TEST(ScreenPages, DrawingOnTheVisiblePageIsCounted) {
  const Stamp dot = Stamp::record([](Screen& r) { r.putpixel(5, 5, red); });
  const int tri[6] = {10, 10, 40, 10, 20, 30};
  const std::pair<const char*, std::function<void(Screen&)>> ops[] = {
      {"cleardevice", [](Screen& s) { s.cleardevice(); }},
      {"clearviewport", [](Screen& s) { s.clearviewport(); }},
      {"putpixel", [](Screen& s) { s.putpixel(1, 1, red); }},
      {"line", [](Screen& s) { s.line(0, 0, 9, 3); }},
      {"rectangle", [](Screen& s) { s.rectangle(0, 0, 9, 3); }},
      {"bar", [](Screen& s) { s.bar(0, 0, 9, 3); }},
      {"drawpoly", [&](Screen& s) { s.drawpoly(3, tri); }},
      {"fillpoly", [&](Screen& s) { s.fillpoly(3, tri); }},
      {"outtextxy", [](Screen& s) { s.outtextxy(8, 8, "V"); }},
      {"stamp", [&](Screen& s) { s.stamp(dot); }},
  };
  for (const auto& [name, draw] : ops) {
    Screen s;
    const std::uint64_t before = s.visible_drawing();
    s.setactivepage(1);
    draw(s);
    EXPECT_EQ(s.visible_drawing(), before) << name << " on the page not shown";
    s.setactivepage(0);
    draw(s);
    EXPECT_NE(s.visible_drawing(), before) << name << " on the page shown";
  }
}

}  // namespace
}  // namespace vesko

// The walls of the draw table, painted far to near as the painter's order
// has it, but without the parts that a nearer wall paints over anyway.
//
// Walls stand upright: in each column a wall's fill is one run of rows
// between its top and bottom edge, and its outline adds a few pixels at the
// ends of that run. Going from near to far, each column keeps one run of
// rows known to be covered by the fills of the nearer walls (only pixels
// that are surely filled: a row's margin is left out of it). A wall is then
// painted, in the painter's order as before, only inside the boxes around
// its columns that may still show. Everything left out is painted over by a
// nearer wall later in the same pass, so the page comes out exactly as if
// every wall were painted whole.

#include <algorithm>
#include <array>
#include <cmath>

#include "view/view.h"

namespace vesko {
namespace {

// A box of absolute screen pixels, inclusive.
struct Box {
  int left, top, right, bottom;
};

// Floor and ceiling by truncation of a shifted value: without SSE4.1 the
// library calls would cost more than the rest of a column. Rows here lie
// well within +-4096.
inline int floor_row(double v) { return static_cast<int>(v + 4096.0) - 4096; }
inline int ceil_row(double v) { return 4096 - static_cast<int>(4096.0 - v); }

// The screen's columns in blocks of eight; each block keeps one run of rows
// that the nearer walls surely fill in every column of the block. Eight
// columns at once keep the work per wall small, and walls are wide.
constexpr int block = 8;
constexpr int blocks = screen_width / block;

// Eight blocks make a group, whose run is what all its blocks cover: a wall
// that lies inside it is passed over a group at a time, as most walls of a
// crowded view are.
constexpr int group = 8;
constexpr int groups = blocks / group;

struct Cover {
  std::array<short, blocks> top, bottom;  // empty when top > bottom
  std::array<short, groups> group_top, group_bottom;
  Cover() {
    top.fill(1);
    bottom.fill(0);
    group_top.fill(1);
    group_bottom.fill(0);
  }
  void regroup(int g) {
    short t = top[static_cast<std::size_t>(g * group)], b = bottom[static_cast<std::size_t>(g * group)];
    for (int i = g * group + 1; i < (g + 1) * group; ++i) {
      t = std::max(t, top[static_cast<std::size_t>(i)]);
      b = std::min(b, bottom[static_cast<std::size_t>(i)]);
    }
    group_top[static_cast<std::size_t>(g)] = t;
    group_bottom[static_cast<std::size_t>(g)] = b;
  }
};
static_assert(blocks % group == 0);

// At most this many boxes a wall; blocks that show with fewer than
// min_gap hidden blocks between them share a box.
constexpr int max_boxes = 8;
constexpr int min_gap = 2;

// Where a wall's boxes lie in the pass's list of boxes.
struct WallBoxes {
  int count = 0;  // 0: the wall is hidden, -1: a bare line, drawn whole
  int first = 0;
};

// The row of a shallow line's pixel in column x, as the screen's line draws
// it: at i columns from the left end, round(i dm / d) rows from that end,
// halves rounded up (left end (xa, ya), right end (xb, yb), xa < xb, the
// rows apart by at most xb - xa). Asked for columns from left to right, it
// steps to the next column or the next block's end without a division.
class EdgeRows {
 public:
  EdgeRows(int xa, int ya, int xb, int yb)
      : xa_(xa), ya_(ya), step_(yb >= ya ? 1 : -1), den_(2LL * (xb - xa)),
        inc_(2LL * std::abs(yb - ya)), d_(xb - xa) {}
  int row(int x) {
    if (x == x_ + 1) {
      carry(inc_);
    } else if (x == x_ + block - 1) {
      if (q7_ < 0) {
        q7_ = 7 * inc_ / den_;
        r7_ = 7 * inc_ % den_;
      }
      q_ += q7_;
      carry(r7_);
    } else if (x == xa_) {
      q_ = 0, r_ = d_;
    } else if (x != x_) {
      const long long num = 2LL * (x - xa_) * (inc_ / 2) + d_;
      q_ = num / den_;
      r_ = num % den_;
    }
    x_ = x;
    return ya_ + step_ * static_cast<int>(q_);
  }

 private:
  void carry(long long add) {
    r_ += add;  // add <= den_ and r_ < den_: at most one carry
    if (r_ >= den_) {
      ++q_;
      r_ -= den_;
    }
  }
  int xa_, ya_, step_;
  long long den_, inc_, d_;
  long long q7_ = -1, r7_ = 0;  // the step over a block's seven columns, once needed
  int x_ = -1000000;
  long long q_ = 0, r_ = 0;  // quotient and remainder of the offset at x_
};

// Whether rows lo .. hi lie inside the cover in every block from b0 to b1:
// most walls of a crowded view do, and are found so before any edge is
// worked out.
bool covered(const Cover& cov, int b0, int b1, int lo, int hi) {
  for (int bi = b0; bi <= b1; ++bi) {
    const auto g = static_cast<std::size_t>(bi / group);
    if ((bi == b0 || bi % group == 0) && cov.group_top[g] <= lo && hi <= cov.group_bottom[g]) {
      bi = (bi / group + 1) * group - 1;
      continue;
    }
    if (!(cov.top[static_cast<std::size_t>(bi)] <= lo && hi <= cov.bottom[static_cast<std::size_t>(bi)]))
      return false;
  }
  return true;
}

void grow(Box& b, int right, int top, int bottom) {
  b.right = right;
  b.top = std::min(b.top, top);
  b.bottom = std::max(b.bottom, bottom);
}

// The boxes of wall w (absolute coordinates) that may show past the cover,
// then the rows it surely fills added to the cover.
int visible_boxes(const Wall& w, const Box& window, Cover& cov, Box* box) {
  int count = 0;
  const int xl = std::min(w.xx1t, w.xx2t), xr = std::max(w.xx1t, w.xx2t);
  const int row_lo = std::min({w.yyb1, w.yyt1, w.yyb2, w.yyt2});
  const int row_hi = std::max({w.yyb1, w.yyt1, w.yyb2, w.yyt2});
  const int x0 = std::max(xl, 0), x1 = std::min(xr, screen_width - 1);
  if (x0 > x1 || row_hi < 0 || row_lo >= screen_height) return 0;
  if (covered(cov, x0 / block, x1 / block, row_lo, row_hi)) return 0;
  if (xl == xr) {
    box[count++] = {xl, row_lo, xl, row_hi};  // an upright line, shown whole
    return count;
  }
  // Left end to right end, whichever way the wall was given.
  const bool flip = w.xx1t > w.xx2t;
  const int at = flip ? w.yyt2 : w.yyt1, bt = flip ? w.yyt1 : w.yyt2;
  const int ab = flip ? w.yyb2 : w.yyb1, bb = flip ? w.yyb1 : w.yyb2;
  const int d = xr - xl;
  // Both edges shallow and the top never below the bottom: in every column
  // the wall is exactly the rows from its top outline pixel to its bottom
  // one (the fill lies between them, the sides join them at the ends).
  const bool exact = std::abs(bt - at) <= d && std::abs(bb - ab) <= d && at <= ab && bt <= bb;
  EdgeRows top_edge(xl, at, xr, bt), bottom_edge(xl, ab, xr, bb);
  // Otherwise, bounds from the edges' lines: outline pixels of a steep edge
  // in column x lie within half a column of it on either side; two rows
  // more of margin for rounding.
  double st = 0, sb = 0, reach = 0;
  if (!exact) {
    st = static_cast<double>(bt - at) / d, sb = static_cast<double>(bb - ab) / d;
    reach = 0.5 * std::max(std::fabs(st), std::fabs(sb)) + 2;
  }

  // What shows of a block lies above its cover, below it, or both: two
  // tracks of boxes, each grown over neighbouring blocks.
  int open[2] = {-1, -1};
  int last_shown[2] = {-1000, -1000};
  auto show = [&](int track, int bi, int c0, int c1, int vlo, int vhi) {
    if (vlo > vhi) return;
    int& o = open[track];
    if (o >= 0 && (bi - last_shown[track] <= min_gap || count == max_boxes)) {
      grow(box[o], c1, vlo, vhi);
    } else if (count < max_boxes) {
      o = count++;
      box[o] = {c0, vlo, c1, vhi};
    } else {
      o = count - 1;  // out of boxes: the last one takes it
      Box& b = box[o];
      b.left = std::min(b.left, c0);
      grow(b, std::max(b.right, c1), vlo, vhi);
    }
    last_shown[track] = bi;
  };
  int changed_from = blocks, changed_to = -1;  // blocks whose cover grew
  for (int bi = x0 / block; bi <= x1 / block; ++bi) {
    if (bi == x0 / block || bi % group == 0) {
      const int g = bi / group;
      if (cov.group_top[static_cast<std::size_t>(g)] <= row_lo &&
          row_hi <= cov.group_bottom[static_cast<std::size_t>(g)]) {
        bi = (g + 1) * group - 1;  // all of the wall there is covered
        continue;
      }
    }
    const int c0 = std::max(bi * block, x0), c1 = std::min(bi * block + block - 1, x1);
    // lo .. hi holds every pixel of the wall in the block's columns; ft .. fb
    // (when not empty) only pixels it surely draws in every one of them.
    int lo, hi, ft, fb;
    if (exact) {
      const int t0 = top_edge.row(c0), t1 = top_edge.row(c1);
      const int b0 = bottom_edge.row(c0), b1 = bottom_edge.row(c1);
      lo = std::min({t0, t1, b0, b1});
      hi = std::max({t0, t1, b0, b1});
      ft = std::max(t0, t1);
      fb = std::min(b0, b1);
    } else {
      const double t0 = at + (c0 - xl) * st, t1 = at + (c1 - xl) * st;
      const double b0 = ab + (c0 - xl) * sb, b1 = ab + (c1 - xl) * sb;
      lo = std::max(row_lo, floor_row(std::min(std::min(t0, t1), std::min(b0, b1)) - reach));
      hi = std::min(row_hi, ceil_row(std::max(std::max(t0, t1), std::max(b0, b1)) + reach));
      // Pixel centres strictly between the two sides, and more than a row
      // inside both edges, which do not cross within the block.
      ft = 1, fb = 0;
      if (c0 > xl && c1 < xr && (t0 <= b0) == (t1 <= b1)) {
        ft = floor_row(std::max(std::min(t0, b0), std::min(t1, b1))) + 2;
        fb = ceil_row(std::min(std::max(t0, b0), std::max(t1, b1))) - 2;
      }
    }
    const int ct = cov.top[bi], cb = cov.bottom[bi];
    if (ct > cb) {
      show(0, bi, c0, c1, lo, hi);
    } else {
      show(0, bi, c0, c1, lo, std::min(hi, ct - 1));
      show(1, bi, c0, c1, std::max(lo, cb + 1), hi);
    }
    // The cover of a block holds for all its columns, and only what the
    // window lets be drawn counts.
    if (c0 != bi * block || c1 != bi * block + block - 1 || c0 < window.left || c1 > window.right)
      continue;
    ft = std::max(ft, window.top);
    fb = std::min(fb, window.bottom);
    if (ft > fb) continue;
    int nt = ct, nb = cb;
    if (ct > cb || (fb - ft > cb - ct && !(ft <= cb + 1 && fb >= ct - 1))) {
      nt = ft, nb = fb;  // none yet, or a longer run apart from it
    } else if (ft <= cb + 1 && fb >= ct - 1) {
      nt = std::min(ct, ft), nb = std::max(cb, fb);  // touching: joined
    }
    if (nt != ct || nb != cb) {
      cov.top[bi] = static_cast<short>(nt);
      cov.bottom[bi] = static_cast<short>(nb);
      changed_from = std::min(changed_from, bi);
      changed_to = bi;
    }
  }
  for (int g = changed_from / group; g <= changed_to / group && changed_to >= 0; ++g) cov.regroup(g);
  return count;
}

void paint_yacht(const YachtSprite& y, Screen& screen, const WindowTable& rmcoor) {
  // In the view window, clipped to it: a yacht close by reaches past it.
  raam(screen, rmcoor, 1);
  const int ox = rmcoor[1][0], oy = rmcoor[1][1];
  const int sail[6] = {y.sail[0] - ox, y.sail[1] - oy, y.sail[2] - ox, y.sail[3] - oy, y.sail[4] - ox, y.sail[5] - oy};
  screen.setcolor(white);
  screen.setfillstyle(solid_fill, white);
  screen.fillpoly(3, sail);
  screen.setcolor(y.colour);
  for (int d = 0; d <= 1; ++d) screen.line(y.hull[0] - ox, y.hull[1] - oy + d, y.hull[2] - ox, y.hull[3] - oy + d);
  raam(screen, rmcoor, 0);
}

}  // namespace

void paint_walls(const DrawTable& table, Screen& screen, const WindowTable& rmcoor,
                 std::span<const YachtSprite> yachts) {
  // The walls are drawn in the whole-screen window, each only inside its
  // boxes (absolute), where the pixels are exactly those of the whole wall.
  const auto& whole = rmcoor[0];
  const int ox = whole[0], oy = whole[1];
  const Box window{whole[0], whole[1], whole[2], whole[3]};

  static thread_local std::array<WallBoxes, max_walls> shown;
  static thread_local std::array<Box, max_walls * max_boxes> boxes;
  Cover cov;
  int used = 0;
  for (int k = table.np - 1; k >= 0; --k) {
    const Wall& w = table.walls[static_cast<std::size_t>(table.nptab[static_cast<std::size_t>(k)])];
    WallBoxes& b = shown[static_cast<std::size_t>(k)];
    if (w.yyb1 < 0) {
      b.count = -1;  // a bare line: drawn whole, covers nothing
      continue;
    }
    // Absolute columns and rows for the cover.
    Wall a = w;
    a.xx1t += ox, a.xx2t += ox;
    a.yyb1 += oy, a.yyt1 += oy, a.yyb2 += oy, a.yyt2 += oy;
    b.first = used;
    b.count = visible_boxes(a, window, cov, &boxes[static_cast<std::size_t>(used)]);
    used += b.count;
  }

  screen.setcolor(brown);
  std::size_t yacht = 0;
  for (int k = 0; k < table.np; ++k) {
    const Wall& w = table.walls[static_cast<std::size_t>(table.nptab[static_cast<std::size_t>(k)])];
    const WallBoxes& b = shown[static_cast<std::size_t>(k)];
    // A yacht farther off than this wall goes down before it. Painting it
    // leaves the walls' cover as it was: what a nearer wall hides of it,
    // that wall paints over.
    if (yacht < yachts.size() && yachts[yacht].key > table.stab[static_cast<std::size_t>(k)]) {
      for (; yacht < yachts.size() && yachts[yacht].key > table.stab[static_cast<std::size_t>(k)]; ++yacht)
        paint_yacht(yachts[yacht], screen, rmcoor);
      screen.setcolor(brown);
    }
    if (b.count < 0) {
      screen.setcolor(yellow);
      screen.line(w.xx1t, w.yyt1, w.xx2t, w.yyt2);
      screen.setcolor(brown);
      continue;
    }
    if (b.count == 0) continue;
    screen.setfillstyle(solid_fill, w.kleur);
    const int plot[10] = {w.xx1t, w.yyb1, w.xx1t, w.yyt1, w.xx2t, w.yyt2, w.xx2t, w.yyb2, w.xx1t, w.yyb1};
    for (int i = b.first; i < b.first + b.count; ++i) {
      const Box& c = boxes[static_cast<std::size_t>(i)];
      screen.fillpoly_within(5, plot, c.left, c.top, c.right, c.bottom);
    }
  }
  if (yacht < yachts.size()) {
    for (; yacht < yachts.size(); ++yacht) paint_yacht(yachts[yacht], screen, rmcoor);
    screen.setcolor(brown);
  }
}

}  // namespace vesko

#pragma once
// The outside view: the panorama from the boat on the active page.

#include <array>
#include <span>
#include <vector>

#include "pc/host.h"
#include "pc/rng.h"
#include "pc/screen.h"
#include "state/sim.h"

namespace vesko {

// One wall of the draw table (screen columns and rows, distance key, colour).
struct Wall {
  int xx1t = 0, yyb1 = 0, yyt1 = 0, xx2t = 0, yyb2 = 0, yyt2 = 0;
  int key = 0;     // sgem: larger is farther
  int kleur = 2;   // 2 line wall, 4 point-object face, 14 bare line
  bool bare = false;
};

// The draw table: at most max_walls entries in the order they came, and,
// once order() has run, the painting order (far to near; of equal keys the
// later one first). build_walls leaves it ordered.
struct DrawTable {
  std::array<Wall, max_walls> walls{};
  std::array<int, max_walls> stab{};   // keys in painting order
  std::array<int, max_walls> nptab{};  // entry painted at each position
  int np = 0;
  bool full() const { return np >= max_walls; }
  // Adds an entry (a bare line marked as such); a full table takes no more.
  void insert(const Wall& w);
  // Sets stab and nptab for the entries so far.
  void order();
};

// Another yacht of a race as the view paints it: a white sail (a triangle
// of the mast top, the mast's foot and the boom's end) over a hull line in
// the yacht's colour at the waterline, from bow to stern. Columns and rows
// are the screen's; key is a wall's distance key for where the yacht is, so
// that it is painted in among the walls, behind the nearer ones.
struct YachtSprite {
  int key = 0;
  int colour = 0;
  std::array<int, 6> sail{};  // column, row of mast top, mast foot, boom end
  std::array<int, 4> hull{};  // column, row of bow, stern
};

// Pieces of build_walls, each exact as the pass uses it. line_distance is
// the distance from the eye to a segment in the view frame (x to the right,
// y ahead, km) as the shore distance takes it; may_be_nearer is false only
// when that distance is surely no less than s. sunk tells whether height h
// (m) at distance s (km) is at or below the sea horizon that starts at shor
// km: h <= (s - shor)^2 / 12.4 beyond it, h <= 0 before it.
double line_distance(double x1, double y1, double x2, double y2);
bool may_be_nearer(double x1, double y1, double x2, double y2, double s);
bool sunk(double shor, double s, double h);

// Geometry of one pass: camera set-up, then every line into walls. Sets
// sim.sight.smin, sim.vw.cc and sim.vw.ss, rewrites sim.vw.stat (a full scan
// when sim.ctl.ltog is set; lscape clears it afterwards). Does not draw.
void build_walls(Sim& sim, DrawTable& table);

// The rivals of sim.fleet that are afloat and within sight, as this pass's
// view (after build_walls) shows them, farthest first. Their size is their
// size at that distance, but never less than a few pixels.
void yacht_sprites(const Sim& sim, std::vector<YachtSprite>& out);

// The whole outside view of a pass (lscape): walls, painting, deck picture,
// bearing scale; clears ltog and sets tel. May hold the pass 2 s for a radio
// bearing (through host) and draws one or two random numbers for it.
void lscape(Sim& sim, Screen& screen, Host& host, Rng& rng);

// The walls of the table in painting order, each filled in its colour and
// outlined in brown, a bare line in yellow, on the window rmcoor[0] (the
// viewport when called, and again afterwards). Parts that a nearer wall
// paints over are left out; the page is the same as with every wall whole.
// The yachts (farthest first) are painted in among them inside the view
// window rmcoor[1]: after every wall farther off, before every nearer one.
void paint_walls(const DrawTable& table, Screen& screen, const WindowTable& rmcoor,
                 std::span<const YachtSprite> yachts = {});

// Sky, sea and the horizon line in blue for horizon rows yh1 (column 16) and
// yh2 (column 620), each in 8 .. 228, with the whole screen as viewport.
void sky_and_sea(Screen& screen, int yh1, int yh2);

// The own foredeck, drawn when looking ahead. boeg puts down the picture
// draw_boeg draws with the whole screen as viewport (as the view calls it),
// recorded at its first use; draw_boeg draws it afresh, piece by piece.
void boeg(Screen& screen);
void draw_boeg(Screen& screen);

// The bearing scale with row yp as its centre line, and a pending radio
// bearing. A request for a slot outside 1 .. 9 is taken as no request: it
// reads nothing and stays in baknr until cancelled. The hold goes through
// host.sleep_s, so a ShutdownRequest from the host passes through.
void grid(Sim& sim, Screen& screen, Host& host, Rng& rng, int yp);

}  // namespace vesko

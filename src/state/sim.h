#pragma once
// The whole simulation state as plain aggregates. Members keep the names the
// program has always used for them (skoers, vl, alfmaxg, ...): they are its
// vocabulary. The state is in two values and the program's own parts:
//   - World: what every boat of a run shares (the scenery, the constants and
//     rules of the run, the weather, the clocks);
//   - Yacht: one boat (hull and rig, motion, controls, and what it alone sees
//     of the world: its visibility and its distance to the shore);
//   - Sim: one World and the own Yacht, with the view, the map, the driver's
//     flags and the engine sound.
// Each struct is written by the subsystem named above it; every other
// subsystem only reads it, with these exceptions, each a hand-over:
//   - the driver's start-up gives every struct its starting values;
//   - Controls::ltog and Controls::baknr are one-shot requests to the view:
//     keys (and, for ltog, the world update after 1 km) set them, and the
//     view clears them once it has served them;
//   - the view measures the shore distance (Sight::smin) that the world
//     update weakens the current by;
//   - the world update shortens Controls::dt to its step limits and moves
//     the picture's swell and roll (ViewState::dein, rol); the main loop
//     keeps the pass's pause in ViewState::tel;
//   - the map view's "." key moves the boat (Motion::xloc, yloc).
// A test builds a fresh Sim in one line; the default member values are those
// of the program's start.

#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace vesko {

constexpr int max_points = 2700;
constexpr int max_lines = 2700;
constexpr int beacon_slots = 10;
constexpr int max_walls = 200;

// The scenery: written once by the loader, read-only afterwards.
struct Scenery {
  std::string filename;  // as the user typed it
  std::string path;      // where it was found
  int npunt = 0;
  int nlyn = 0;
  std::array<int, max_points> x{}, y{}, h{};  // scenery units of 10 m; h metres (a beacon: range km)
  std::array<int, max_lines> p1{}, p2{};     // signs give the kind of line
  std::array<int, beacon_slots> bak{};       // beacon slot n: index of its point; slot 0 unused
};

// Angle constants and fixed values of the run (set by the initialisation).
struct Constants {
  double pi = 4 * std::atan(1.0);
  double rad = 180 / (4 * std::atan(1.0));  // degrees per radian
  double kyk = 4;                           // eye height above the water, m
  double shor = 7;                          // horizon distance, km: sqrt(kyk) * 7 / 2
  int dmax = 16;                            // largest swell offset of the picture, pixels
  double rmax = 20;                         // heel (radians) to roll of the picture
  bool grounding = false;                   // --grounding: land stops a boat
};

// The six main dimensions and everything derived from them (boat model).
// The dimensions' defaults are the yacht every run starts with.
struct Ship {
  double lw = 10, wb = 2000, kd = 1, mp = 0.4, ff = 30, fg = 35;
  double rd = 0, wl = 0, wt = 0, zr = 0, zs = 0, fn = 0, vb = 0, dp = 0, mo = 0, mt = 0;
  double vmax = 0, my = 0, mh = 0, gx = 0, gy = 0, fx = 0, fy = 0, fdwars = 0;
};

// The boat's motion and the forces on it (force model and world update).
struct Motion {
  double xloc = 0, yloc = 0;  // km, x east, y north
  double skoers = 270;        // heading, compass degrees
  double vl = 0, vd = 0;      // speed along the axis, leeway speed, m/s
  double omega = 0;           // turn rate, degrees/s
  double thet = 0, vx = 0, vy = 0;
  double langs = 0, dwars = 0, momh = 0, momv = 0, helling = 0;
  double roer = 0;
  double alfag = 0, alfaf = 0;  // sail angles to the centreline, degrees
  double zkoers = 0, inval = 0;
  double xcor = 0, ycor = 0;  // current applied in the last step, m/s east, north
  bool aground = false;       // stopped by land (--grounding), and not yet away from it
  int aground_line = -1;      // the scenery line it ran onto
};

// What the keys set.
struct Controls {
  int view = 360;  // looking direction: 360 minus the bearing from the bow
  int rud = 0;     // rudder, -80 .. 80
  int rpm = 0;     // 0, 600, 1200
  int mot = 0;     // 1 ahead, -1 astern, 0 neutral
  int mtog = 0;    // full power
  int ztog = 0;    // sail the trim keys act on: 0 jib, 1 mainsail
  double alfmaxf = 0, alfmaxg = 0;  // sheet limits, 0 .. 89
  double ffc = 0, fgc = 0;          // set fractions, 0 .. 1
  int dt = 1;                       // simulated seconds per pass, at least 1
  int vtog = 0, stog = 1, gtog = 0, kvtog = 1;
  int ltog = 1;   // full scan request, cleared by the view after the scan
  int lltog = 1;  // automatic full scan after 1 km
  int baknr = 0;  // radio bearing request: beacon slot 1 .. 9, 0 none; cleared by the view
};

// Wind and current.
struct Weather {
  double wind = 12;    // mean wind speed, m/s, 10 .. 16
  double wkoers = 0;   // compass direction the wind blows from (disturbed within a pass)
  double wres = 0;     // undisturbed wind direction of this pass
  int gust = 0;        // this pass's gust draw, 0 .. 32767: the wind is (gust mod 5) - 2 m/s off its mean
  double ua = 0;       // direction the current flows to, from x towards y, degrees
  double ux = 0, uy = 0;
};

// What one boat sees of the world: how far (its visibility, which its keys
// set or which drifts as it sails) and the nearest shore.
struct Sight {
  double vis = 2;      // visibility, km, at least 0.1
  double tvis = 2;     // target of the drifting visibility
  double smin = 0;     // distance to the nearest shore line, km; 320 = not measured
  double xoud = 0, youd = 0;  // position of the last full scan
};

// The outside view's state that lives from pass to pass.
struct ViewState {
  std::array<int, max_lines> stat{};  // candidate flag per scenery line
  int tel = 0;                        // walls of the last pass, then the pass's pause in ms
  int dein = 0;                       // swell offset of the picture, pixels
  double rol = 0;                     // roll of the picture, degrees
  double cc = 1, ss = 0;              // view rotation of the last pass
};

// The map view's window, kept between calls (scenery units).
struct MapState {
  int wx = 600;
  int xm = 0, ym = 0;
  int wxorg = 0;
  int xc = 0, yc = 0;
  std::array<int, 10> ins{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// The run's time; the stopwatch beside it is the one the panel shows and "w"
// resets.
struct Clocks {
  long iter = 0;  // simulated passes
  long tod = 0;   // simulated time of day, s
  long sw = 0;    // stopwatch, s
};

// The driver's own flags and working values.
struct Driver {
  int kk = 0;      // key of this pass
  int ind = 0;     // paused: the next key read waits
  int geluid = 1;  // engine sound allowed
  double et = 0.1;            // smallest visibility and finest step, km
  double fuel = 0;            // reserve: nothing changes it
};

// The autopilot: off, steering the chart plotter's route (key A) or holding
// a heading (key H). Its helmsman moves the rudder as the rudder keys do; a
// rudder key takes over by hand. The route is what the plotter last said,
// handed over by the chart side once checked.
struct Autopilot {
  enum Mode { off, route, heading };
  // A line the view shows for a few passes after the autopilot gave up or
  // would not engage.
  enum Notice { none, no_route, route_lost, arrived };
  Mode mode = off;
  bool used = false;       // engaged at least once in this voyage
  double target = 0;       // the heading to hold, compass degrees
  double integral = 0;     // the helmsman's memory of a standing error, degrees of rudder
  bool route_known = false;  // a route came and has not gone stale
  bool has_bearing = false;
  double bearing = 0;      // to the destination from the boat, compass degrees
  double xte_nm = 0;       // cross-track error; > 0: the route lies to starboard
  double range_nm = -1;    // to the destination; -1 unknown
  bool arrival = false;    // the plotter says the boat has arrived
  Notice notice = none;
  int notice_passes = 0;
};

// The two words the timer tick reads while the main loop writes them.
struct EngineSound {
  std::atomic<int> sounds{1};
  std::atomic<int> rrpm{300};
  int freq = 0;          // pulse phase, owned by the tick
  bool playing = false;  // the tick's last act was a tone, owned by the tick
};

// A race as the view, the map and the help page show it: the other yachts
// where they are this pass, the course, and how the race stands. The race
// writes it after every pass; without a race it stays empty.
struct Fleet {
  struct Rival {
    int number = 0;  // 2, 3, ...: the own yacht is 1
    int colour = 0;  // its marker's and hull line's
    std::string name;
    double xloc = 0, yloc = 0, skoers = 0;  // km, compass degrees
    double alfag = 0;                       // its mainsail's angle, degrees
    double lw = 10, mh = 15, boom = 5;      // waterline, mast height, boom length, m
    bool afloat = false;  // false before its voyage's first pass and after its last
    bool lost = false;    // a live race's yacht not heard from lately (not afloat meanwhile)
    int place = 0;        // in the race as it stands
  };
  std::vector<Rival> rivals;
  struct Mark {
    double x = 0, y = 0;  // km
    bool to_port = true;
  };
  bool racing = false;  // a course is sailed
  std::vector<Mark> marks;
  std::array<double, 4> start{}, finish{};  // port end x, y, starboard end x, y (km)
  int next = 0;   // the own yacht's next mark (marks.size(): the finish)
  int place = 0;  // the own yacht's place in the race as it stands
};

// The window table: rows of left, top, right, bottom (absolute, inclusive);
// 0 the whole screen, 1 the view, 2 the panel, the rest unused.
using WindowTable = std::array<std::array<int, 4>, 6>;
constexpr WindowTable start_windows{{{0, 0, 639, 349}, {16, 8, 624, 228}, {16, 244, 624, 343}}};

// What every boat of a run shares: one scenery, one set of rules, one wind
// and current, one time. The world part of a pass advances it.
struct World {
  Scenery world;
  Constants k;
  Weather weather;
  Clocks clock;
};

// One boat: what the boat part of a pass moves, given the world.
struct Yacht {
  Ship ship;
  Motion boat;
  Controls ctl;
  Sight sight;
};

// The program's own run: one world, the own yacht in it, and what the
// program shows and plays of them.
struct Sim : World, Yacht {
  ViewState vw;
  MapState map;
  Fleet fleet;
  Driver drv;
  EngineSound sound;
  Autopilot helm;
  WindowTable rmcoor = start_windows;
  int page = 0;  // page being drawn; the other is shown
};

}  // namespace vesko

#pragma once
// The polar diagram of a yacht: its steady speed at each angle to the true
// wind, for each wind speed, from the simulator's own force model and world
// update.
//
// A polar point is sailed in a wind of exactly its speed (no gust), with no
// current, no swell and the engine stopped, on a straight course at its angle
// off the true wind (the wind from starboard), held by the rudder angle that
// makes the yaw moment zero. Its speed is the steady speed through the water
// at the best trim the keys can set: both sheet limits 0 ... 89 and both set
// fractions 0, 0.2, ... 1. The sails lie on the side they fall to when the
// boat bears away from a reach (to port, the leeward side).

#include <optional>
#include <string>
#include <vector>

#include "state/sim.h"

namespace vesko::polar {

constexpr double metres_per_knot = 1852.0 / 3600.0;

// One sail's setting: sheet limit m (degrees) and set fraction c.
struct SailSetting {
  double m = 0, c = 0;
};

// The settings searched for each sail: every sheet limit the keys reach
// (0 ... 89) with every set fraction (0 and the sums of 0.2 the key makes).
std::vector<SailSetting> key_settings();

struct Trim {
  double alfmaxg = 0, alfmaxf = 0, fgc = 0, ffc = 0;
};

// The steady state of one trim on one course, or nothing when no rudder
// within +-80 degrees holds the course or the sails give no drive.
struct Steady {
  double vl = 0;    // speed through the water along the axis, m/s
  double roer = 0;  // rudder angle, degrees
};

// Sets sim up for a point: the ship derived from its dimensions, the true
// wind wind_ms from twa degrees to starboard of the heading, sea state,
// heading wander, drifting visibility and engine off.
void set_point(Sim& sim, const Ship& dimensions, double wind_ms, double twa);

// The steady state of the trim in sim.ctl on the course of sim.
std::optional<Steady> steady_state(Sim& sim);

struct Point {
  // The angle off the true wind: of the heading for best_point, of the
  // course through the water in a polar's table.
  double twa = 0, tws_kn = 0;
  bool sailable = false;
  double heading = 0;  // the heading's angle off the true wind
  double course = 0;   // the course through the water's: the heading and the leeway
  double speed = 0;    // through the water along that course, m/s (0 when unsailable)
  double vl = 0;       // along the boat's axis (the log), m/s
  double vd = 0;       // leeway speed, m/s
  double helling = 0;  // heel, degrees
  double roer = 0;     // rudder, degrees
  Trim trim;
};

// The best point over the given settings of mainsail and jib (key_settings
// for a polar; fewer for a test that searches them one by one).
Point best_point(const Ship& ship, double tws_kn, double twa, const std::vector<SailSetting>& main,
                 const std::vector<SailSetting>& jib);

// The same by trying every pair of settings (slow; the proof that the
// search of best_point finds the same trim).
Point best_point_exhaustive(const Ship& ship, double tws_kn, double twa,
                            const std::vector<SailSetting>& main, const std::vector<SailSetting>& jib);

// The point of a course through the water at course degrees off the true
// wind: the heading it takes is found among those the boat holds, on either
// tack (a course past 180 on one tack is the other tack's). Of several
// headings that make the course the fastest is taken. No heading makes a
// course closer to the wind than the leeway allows: that course is
// unsailable (the no-go zone). headings are best points every 2 degrees
// from 0 to 180 (heading_grid), worked out once per wind.
std::vector<Point> heading_grid(const Ship& ship, double tws_kn);
Point course_point(const Ship& ship, double tws_kn, double course, const std::vector<Point>& headings);

// The best angle for speed made good towards (upwind) or away from the wind
// (downwind), among a wind speed's sailable points; none when no point makes
// good in that direction.
struct Vmg {
  bool found = false;
  double twa = 0, speed = 0, vmg = 0;  // the course's angle, m/s
};

struct Polar {
  Ship ship;  // dimensions as given (a sail too large for the rig reduced) and derived
  std::vector<double> winds_kn, angles;
  std::vector<std::vector<Point>> points;  // [wind][angle]
  std::vector<Vmg> upwind, downwind;      // per wind
};

// Expects a yacht check_yacht accepts.
Polar compute_polar(const Ship& dimensions, const std::vector<double>& winds_kn,
                    const std::vector<double>& angles);

// The TWA\TWS table of routing programs: the wind speeds in the first row,
// the courses' angles in the first column, speeds in knots, an unsailable
// point empty. Tab-separated (.pol) or with semicolons.
enum class TableFormat { tab, semicolon };
std::string pol_text(const Polar& polar, TableFormat format = TableFormat::tab);

// One row per point, then the best upwind and downwind angles per wind.
std::string csv_text(const Polar& polar);

// The half-polar picture as colour numbers of the 16-colour palette.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Picture draw_polar(const Polar& polar);

// Colour of wind speed number n in the picture and its legend.
int curve_colour(std::size_t n);

}  // namespace vesko::polar

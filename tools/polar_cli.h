/*
 * Holds the usage and help texts and the result that parse_polar_command fills from the arguments.
 * The outcome is to be read first: run comes with the settings for a polar, bad with a problem
 * text, and help and version return before the angles are worked out. Settings the arguments leave
 * alone keep the defaults of the struct, but the default angle range lives in the parser.
 */
#pragma once
// The command line of vesko-polar.

#include <string>
#include <vector>

#include "state/sim.h"

namespace vesko::polar {

inline constexpr const char* polar_usage_line =
    "Usage: vesko-polar [--dimensions LW,WB,KD,MP,FF,FG] [--wind KNOTS,...] [--angles FROM:TO:STEP]\n"
    "                   [--format tab|semicolon] OUT.pol [--png OUT.png] [--csv OUT.csv]\n";

// The first two lines repeat polar_usage_line, and the defaults quoted here are set elsewhere
// (winds_kn below, the angle range in the parser), so a change in one place needs the other.
inline constexpr const char* polar_help_text =
    "Usage: vesko-polar [--dimensions LW,WB,KD,MP,FF,FG] [--wind KNOTS,...] [--angles FROM:TO:STEP]\n"
    "                   [--format tab|semicolon] OUT.pol [--png OUT.png] [--csv OUT.csv]\n"
    "\n"
    "The polar diagram of a Vesko yacht: its steady speed through the water on each\n"
    "course off the true wind, for each wind speed, from the simulator's own boat\n"
    "model. The angle is that of the course through the water (the heading and the\n"
    "leeway), as routers read it. Each point is sailed in a wind of exactly that\n"
    "speed (no gust), with no current, no swell and the engine stopped, on a straight\n"
    "course held by the rudder that balances the yaw moment, at the best trim the\n"
    "keys can set. A course that no heading makes (the no-go zone close to the\n"
    "wind) is left empty.\n"
    "\n"
    "Options:\n"
    "  --dimensions LW,WB,KD,MP,FF,FG  waterline length (m), ballast (kg), keel depth (m),\n"
    "                      mast position (0 bow ... 1 stern), jib and mainsail area (m2);\n"
    "                      the default yacht 10,2000,1,0.4,30,35 when left out\n"
    "  --wind KNOTS,...    true wind speeds in knots (default 6,8,10,12,16,20,25,30)\n"
    "  --angles FROM:TO:STEP  angles off the true wind in degrees, 0 ... 180 (default 30:180:5);\n"
    "                      TO is always a row\n"
    "  --format FORMAT     OUT.pol tab-separated (tab, the default) or with semicolons\n"
    "                      (semicolon)\n"
    "  --png FILE          the half-polar picture\n"
    "  --csv FILE          every point's speed, heading, leeway, heel, rudder and best trim, and the\n"
    "                      best upwind and downwind angles per wind speed\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "\n"
    "OUT.pol is the TWA\\TWS table of chart-plotter routing (speeds in knots, empty\n"
    "where the course cannot be held). A sail larger than the rig carries is cut to\n"
    "it, with a line saying so. Options take their value as the next argument or\n"
    "after '='.\n"
    "\n"
    "Exit status: 0 done; 1 a yacht the dimension dialog refuses (with its message)\n"
    "or a file that cannot be written; 2 a bad option.\n";

// A bad outcome may carry values stored before the problem was met, so only its problem text
// counts.
struct PolarCommand {
  enum Outcome { run, help, version, bad } outcome = run;
  std::string problem;  // for bad
  Ship dimensions;      // lw ... fg; the default yacht
  // A --wind list replaces this one as a whole, in the order given and with duplicates kept.
  std::vector<double> winds_kn{6, 8, 10, 12, 16, 20, 25, 30};
  std::vector<double> angles;  // 30, 35, ... 180 unless given
  // After a run, an empty png or csv means that its option was not given, as the parser refuses an
  // empty value for either.
  std::string pol, png, csv;
  bool semicolon = false;  // --format semicolon
};

// Expects the arguments without the program's name: one that neither starts with two dashes nor
// serves as an option's value counts as OUT.pol, and a run needs exactly one.
PolarCommand parse_polar_command(const std::vector<std::string>& args);

}  // namespace vesko::polar

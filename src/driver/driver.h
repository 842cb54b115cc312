#pragma once
// The simulation driver: start-up, the key commands, the world update of one
// pass, the engine sound and the main loop.

#include <cstdio>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/trace.h"
#include "driver/cli.h"
#include "pc/host.h"
#include "pc/rng.h"
#include "pc/screen.h"
#include "state/sim.h"

namespace vesko {

// Applies the command of key kk. Returns true when the command ends the pass
// at once (no step, drawing, pause or flip). Space holds control in the map
// view and "r" waits for its digit, both through host.
bool apply_command(Sim& sim, Screen& screen, Host& host, int kk);

// The visibility key grid, used when automatic visibility is switched off.
double vis_on_grid(double vis);

// The help page of F1: the key commands and the instruments of the last
// pass, in the view window.
struct Instruments {
  double wind_from, wind_kn;  // true wind: compass direction it comes from, speed
  int beaufort;
  double apparent_angle, apparent_kn;  // off the bow, -180 .. 180, positive from starboard
  bool current_on;
  double current_to, current_kn;  // the current applied at the boat
  double sog_kn, cog;             // speed and course over the ground
  double water_kn;                // speed through the water along the heading
  double log_reading;             // what the panel's log shows for it
};
Instruments instruments(const Sim& sim);
int beaufort(double m_per_s);
// A number as Dutch readers write it, with a decimal comma.
std::string dutch_number(double v, int decimals);

// Latitude and longitude as the help page writes them (empty when the
// scenery has no geographic reference).
struct LatLonText {
  std::string latitude, longitude;
};

std::vector<std::string> instrument_lines(const Sim& sim, const LatLonText* where);
// The help page's short Dutch lines of the key commands.
const std::vector<std::string>& help_key_lines();
// In a race, the page's lines of the fleet: the own place and next mark,
// then every other yacht's bearing, distance and place.
std::vector<std::string> fleet_lines(const Sim& sim);
// Draws the help page into window 1 of the active page.
void draw_help(const Sim& sim, Screen& screen, const LatLonText* where);
// Shows the help page until the next key, which only closes it; the screen
// is then exactly as before.
void show_help(const Sim& sim, Screen& screen, Host& host, const LatLonText* where);

// "Aan de grond!" at the top of the view window of the active page.
void draw_aground(const Sim& sim, Screen& screen);
// The autopilot's line at the top of the view window while it is engaged
// or has something to say (below "Aan de grond!" when both show); true
// when it drew one.
bool draw_autopilot(const Sim& sim, Screen& screen);
// A text framed as "Aan de grond!" is, centred on row 0 of the view
// window's top line or a row below it.
void draw_top_line(const Sim& sim, Screen& screen, std::string_view text, int row);

// The timer-tick handler of the engine tone.
void timer_tick(EngineSound& sound, Host& host);

// Installs timer_tick on the host's user tick for its lifetime (setint(1) and
// setint(0)); the end always leaves the speaker silent.
class TickGuard {
 public:
  TickGuard(EngineSound& sound, Host& host);
  ~TickGuard();
  TickGuard(const TickGuard&) = delete;
  TickGuard& operator=(const TickGuard&) = delete;

 private:
  Host& host_;
};

// The starting state: constants, wind, dimensions (title screen unless
// skipped), ship, frames, map values, panel on both pages.
void init(Sim& sim, Screen& screen, Host& host, Rng& rng, bool show_title);

// What a race adds to the loop, none of it changing the voyage: told of
// every step the world update makes, it judges it and moves the other
// yachts to this pass; it draws its texts over the view, writes its events
// to the trace, and shows the results at the end.
class RaceHooks {
 public:
  virtual ~RaceHooks() = default;
  // After the world update: the boat was at (x0, y0) km at run time t0 s.
  virtual void stepped(Sim& sim, double x0, double y0, double t0) = 0;
  // After the view and its top lines ("Aan de grond!", the autopilot's), on
  // the active page; row is the top line's first free row.
  virtual void drawn(const Sim& sim, Screen& screen, int row) { (void)sim, (void)screen, (void)row; }
  // After the pass's trace line.
  virtual void traced(const Sim& sim, Trace& trace) { (void)sim, (void)trace; }
  // A key was read (key code, not 0).
  virtual void key(int kk) { (void)kk; }
  // After the pass of Escape.
  virtual void ended(const Sim& sim, Screen& screen, Host& host) { (void)sim, (void)screen, (void)host; }
  // Before the first pass (after the title and the dialog): a live race
  // waits there for its world's first pass to be due.
  virtual void before_passes(const Sim& sim, Host& host) { (void)sim, (void)host; }
  // The pass's pause of ms (what is left of its second); a live race keeps
  // to the race's clock instead.
  virtual void pause(const Sim& sim, Host& host, int ms) {
    (void)sim;
    host.delay_ms(ms);
  }
};

struct RunConfig {
  unsigned seed = 0;
  bool seed_given = false;
  bool show_title = true;
  double start_x = 0, start_y = 0;
  bool grounding = false;  // --grounding
  // Called after every pass that ran the world update, before the page flip
  // (where the trace line is written). For soak runs and tests.
  std::function<void(const Sim&)> after_pass;
  // Called in every pass before its command (not in the pass of F1): what
  // came from outside for the autopilot is handed over here.
  std::function<void(Sim&)> before_command;
  // The UTC time at the start when the run tells the outside world the
  // time (--nmea, --utc), for the trace's start line; unset otherwise.
  std::optional<std::int64_t> utc;
  // The latitude and longitude of a position in km, for the help page;
  // unset or false when the scenery has no geographic reference.
  std::function<bool(double x_km, double y_km, LatLonText&)> latlon;
  // --course: the race (not owned).
  RaceHooks* race = nullptr;
};

// Start-up after the scenery is loaded, then passes until Escape. Returns
// normally at Escape; a ShutdownRequest from the host ends it early, and the
// caller's RAII ends the run in order either way.
void run_simulation(Sim& sim, Screen& screen, Host& host, const RunConfig& config, Trace* trace);

// The UTC time at the start of a run that tells the outside world the time
// (--nmea, --utc): given, a headless run's fixed start, or the host's clock.
std::optional<std::int64_t> run_utc(const CommandLine& cl, Host& host);

struct GeoReference;
struct NmeaLinkOptions;
class NmeaLink;
// The outputs, the input and the mode of --nmea, --nmea-in and --nmea-mode.
NmeaLinkOptions nmea_options(const CommandLine& cl, const GeoReference& geo);
// The link wired into the run: its bursts after each pass, the plotter's
// route before each command, the start's UTC.
void connect_nmea(NmeaLink& link, RunConfig& config);

// The run that the command line asks for, on a scenery placed on the earth
// by geo (or not, when it is absent): the part every host's main shares.
RunConfig run_config(const CommandLine& cl, const GeoReference& geo);

}  // namespace vesko

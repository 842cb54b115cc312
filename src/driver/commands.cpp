#include <cmath>
#include <optional>

#include "driver/driver.h"
#include "pc/keyboard.h"
#include "scenery/map.h"
#include "sim/autopilot.h"

namespace vesko {
namespace {

// The sheet limit or the set fraction of the sail the trim keys act on.
double& sheet_limit(Controls& c) { return c.ztog == 0 ? c.alfmaxf : c.alfmaxg; }
double& set_fraction(Controls& c) { return c.ztog == 0 ? c.ffc : c.fgc; }

int clamp_rudder(int r) { return r < -80 ? -80 : (r > 80 ? 80 : r); }
// Kept: a sheet stops at 89 degrees, not 90.
double clamp_sheet(double m) { return m < 0 ? 0 : (m > 89 ? 89 : m); }

}  // namespace

double vis_on_grid(double vis) {
  int i = static_cast<int>(vis);
  if (vis > 10) return i + (i % 2);
  if (vis > 1) return i;
  return std::trunc(10 * vis + 1) / 10;
}

namespace {

// Each group of commands answers whether the pass ends at once, or nothing
// when the key is not one of its own.
using Outcome = std::optional<bool>;

// The autopilot's keys; a hand on the rudder takes over from it, and the
// rudder key then acts as always.
Outcome autopilot(Sim& sim, int kk) {
  switch (kk) {
    case 'A': toggle_route(sim); return false;
    case 'H': toggle_heading(sim); return false;
    case ',': case '.': case '<': case '>': case '/': hand_over(sim); return std::nullopt;
    default: return std::nullopt;
  }
}

// The rudder, the sheets and how much of the sails is set.
Outcome helm_and_sails(Controls& c, int kk) {
  switch (kk) {
    case ',': c.rud = clamp_rudder(c.rud - 5); return true;
    case '.': c.rud = clamp_rudder(c.rud + 5); return true;
    case '<': c.rud = clamp_rudder(c.rud - 1); return true;
    case '>': c.rud = clamp_rudder(c.rud + 1); return true;
    case '/': c.rud = 0; return false;
    case 'z': c.ztog = 1 - c.ztog; return true;
    case '=': sheet_limit(c) = 89; return false;
    case ']': sheet_limit(c) = clamp_sheet(sheet_limit(c) + 10); return true;
    case '[': sheet_limit(c) = clamp_sheet(sheet_limit(c) - 10); return true;
    case '}': sheet_limit(c) = clamp_sheet(sheet_limit(c) + 2); return true;
    case '{': sheet_limit(c) = clamp_sheet(sheet_limit(c) - 2); return true;
    case ')': {
      double& f = set_fraction(c);
      f = f + 0.2;
      if (f > 1) f = 1;
      return true;
    }
    case '(': {
      double& f = set_fraction(c);
      f = f - 0.2;
      if (f < 0) f = 0;
      return true;
    }
    default: return std::nullopt;
  }
}

Outcome engine(Controls& c, Driver& d, int kk) {
  switch (kk) {
    case 's':
      if (c.rpm != 0) {
        c.rpm = 0;
        c.mot = 0;
        c.mtog = 0;
      } else {
        c.rpm = 600;
      }
      return false;
    case 'd': c.rpm = 600; c.mot = 1; c.mtog = 0; return false;
    case 'a': c.rpm = 600; c.mot = -1; c.mtog = 0; return false;
    case 'm':
      c.mtog = 1 - c.mtog;
      c.rpm = 600 + 600 * c.mtog;
      return false;
    case 'x': d.geluid = 1 - d.geluid; return false;
    default: return std::nullopt;
  }
}

Outcome visibility(Controls& c, Sight& w, int kk) {
  switch (kk) {
    case 'V':
      if (c.vtog == 1) {
        c.vtog = 0;
        w.vis = vis_on_grid(w.vis);
      } else {
        c.vtog = 1;
      }
      return false;
    case 'v':
      if (c.vtog != 0) return false;
      c.ltog = 1;
      if (w.vis < 1)
        w.vis = w.vis + 0.1;
      else if (w.vis < 10)
        w.vis = w.vis + 1;
      else
        w.vis = w.vis + 2;
      return true;
    case 'u':
      if (w.vis > 10) {
        w.vis = w.vis - 2;
      } else if (w.vis > 1) {
        w.vis = w.vis - 1;
      } else if (w.vis > 0.1) {
        w.vis = w.vis - 0.1;
      } else {
        return false;
      }
      // Every step, not only the smallest: steps of 0.1 added in floating
      // point can leave 1.1 a hair below 1.1, and 1 less is then a hair
      // below the smallest visibility.
      if (w.vis < 0.1) w.vis = 0.1;
      return true;
    default: return std::nullopt;
  }
}

// The time step and the stopwatch.
Outcome clocks(Sim& sim, int kk) {
  Controls& c = sim.ctl;
  switch (kk) {
    case '-':
      c.dt = c.dt - 1;
      if (c.dt < 1) c.dt = 1;
      return true;
    case '+':
      // No upper limit here: the world update lowers dt when the motion
      // needs it. Kept from wrapping past the int range.
      if (c.dt < 1000000) c.dt = c.dt + 1;
      return true;
    case '*': c.dt = 1; return false;
    case 'w': sim.clock.sw = 0; return false;
    default: return std::nullopt;
  }
}

// Where to look, the map, the scans, the bearing, the switches and the pause.
Outcome looking(Sim& sim, Screen& screen, Host& host, int kk) {
  Controls& c = sim.ctl;
  Driver& d = sim.drv;
  switch (kk) {
    case '8': c.view = 360; return false;
    case '9': c.view = 315; return false;
    case '6': c.view = 270; return false;
    case '3': c.view = 225; return false;
    case '2': c.view = 180; return false;
    case '1': c.view = 135; return false;
    case '4': c.view = 90; return false;
    case '7': c.view = 45; return false;
    case ' ':
      screen.setvisualpage(sim.page);
      mapper(sim, screen, host);
      return false;
    case 'L': c.lltog = 1 - c.lltog; return false;
    case 'l':
      c.ltog = 1;
      sim.sight.xoud = sim.boat.xloc;
      sim.sight.youd = sim.boat.yloc;
      return false;
    case 'c': c.stog = 1 - c.stog; return false;
    case 'r': {
      int k = getk(host);
      // Only a digit changes the request: the beacon table has slots 0 .. 9.
      if (k >= '0' && k <= '9') c.baknr = k - 48;
      return false;
    }
    case 'p': d.ind = 1; return false;
    case 'g': c.gtog = 1 - c.gtog; return false;
    case 'K': c.kvtog = 1 - c.kvtog; return false;
    default: return std::nullopt;
  }
}

}  // namespace

bool apply_command(Sim& sim, Screen& screen, Host& host, int kk) {
  if (Outcome o = autopilot(sim, kk)) return *o;
  if (Outcome o = helm_and_sails(sim.ctl, kk)) return *o;
  if (Outcome o = engine(sim.ctl, sim.drv, kk)) return *o;
  if (Outcome o = visibility(sim.ctl, sim.sight, kk)) return *o;
  if (Outcome o = clocks(sim, kk)) return *o;
  if (Outcome o = looking(sim, screen, host, kk)) return *o;
  return false;  // Escape and keys outside the table: no command
}

}  // namespace vesko

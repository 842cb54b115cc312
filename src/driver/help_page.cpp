#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "pc/keyboard.h"
#include "pc/screen.h"

namespace vesko {
namespace {

constexpr double knots_per_m_s = 3600.0 / 1852.0;
// Kept on the panel: its log, under "Knots", shows the speed through the
// water in m/s times 3.6 / 2 = 1.8, the old program's own scale, some 7 %
// below the true knots (1.944 to the m/s) that this page, the polar and
// NMEA give. The page shows both, so that the two figures can be told apart.
constexpr double old_log_per_m_s = 36.0 / 10 / 2;

// Lower limits in m/s of Beaufort 1 .. 12.
constexpr double beaufort_from[] = {0.3, 1.6, 3.4, 5.5, 8.0, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.7};

// Compass direction (0 north, 90 east) of a vector (east, north), 0 .. 360.
double compass(double east, double north, double rad) {
  double a = std::atan2(east, north) * rad;
  if (a < 0) a += 360;
  if (a >= 359.5) a -= 360;  // so that it prints as 0, not 360
  return a;
}

std::string dutch(double v, int decimals) { return dutch_number(v, decimals); }
std::string whole(double v) { return dutch(v, 0); }

// The key commands, short, in the window's width (at most 74 characters).
const std::vector<std::string> key_lines = {
    ", .  < >  roer 5 / 1 graad naar bakboord / stuurboord   /  roer recht",
    "z  fok of grootzeil trimmen      =  schoot helemaal uit (89 graden)",
    "] [  schoot 10 graden uit / in   } {  schoot 2 graden uit / in",
    ") (  meer / minder zeil, per 0,2   A  stuurautomaat: route   H  koers",
    "s  motor aan / uit   d a  langzaam vooruit / achteruit   m  vol / half",
    "x  motorgeluid uit / aan   + - *  tijdstap groter / kleiner / 1 seconde",
    "8 9 6 3 2 1 4 7  kijkrichting, zoals op het numerieke toetsenblok",
    "v u  zicht verder / korter   V  zicht vanzelf aan / uit   g  peilschaal",
    "r 1..9  radiopeiling op een baken (r 0: geen)    w  stopwatch op nul",
    "spatie  kaart (+ - zoom, 1..9 schuif, 5 overzicht, 0 boot, . boot hier)",
    "l  nu opnieuw aftasten   L  vanzelf na 1 km   c  zeegang aan / uit",
    "K  koersafwijking aan / uit   p  pauze tot de volgende toets   Esc  einde",
};

constexpr int left = 8;     // inside window 1
constexpr int line_h = 10;

}  // namespace

const std::vector<std::string>& help_key_lines() { return key_lines; }

std::string dutch_number(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  for (char& ch : s)
    if (ch == '.') ch = ',';
  return s;
}

int beaufort(double m_per_s) {
  int b = 0;
  for (double from : beaufort_from)
    if (m_per_s >= from) ++b;
  return b;
}

Instruments instruments(const Sim& sim) {
  const double rad = sim.k.rad;
  const Motion& b = sim.boat;
  const Weather& w = sim.weather;
  Instruments in{};
  in.wind_from = w.wkoers;
  while (in.wind_from < 0) in.wind_from += 360;
  while (in.wind_from >= 360) in.wind_from -= 360;
  in.wind_kn = w.wind * knots_per_m_s;
  in.beaufort = beaufort(w.wind);

  // The current as the world update applies it: none with the sea state
  // off, weakening within 1 km of the shore.
  double f = 0;
  if (sim.ctl.stog != 0) f = sim.sight.smin > 1 ? 1 : sim.sight.smin;
  const double cx = f * w.ux, cy = f * w.uy;
  in.current_on = sim.ctl.stog != 0;
  in.current_kn = std::hypot(cx, cy) * knots_per_m_s;
  in.current_to = compass(cx, cy, rad);

  const double gx = b.vx + cx, gy = b.vy + cy;
  in.sog_kn = std::hypot(gx, gy) * knots_per_m_s;
  in.cog = compass(gx, gy, rad);
  in.water_kn = b.vl * knots_per_m_s;
  in.log_reading = b.vl * old_log_per_m_s;

  // The apparent wind is the true wind as felt on board: the wind's
  // velocity less the boat's over the ground. Its angle is taken off the
  // bow, positive from starboard.
  const double from = w.wkoers / rad;
  const double ax = -w.wind * std::sin(from) - gx, ay = -w.wind * std::cos(from) - gy;
  in.apparent_kn = std::hypot(ax, ay) * knots_per_m_s;
  double rel = compass(-ax, -ay, rad) - b.skoers;
  while (rel > 180) rel -= 360;
  while (rel <= -180) rel += 360;
  in.apparent_angle = rel;
  return in;
}

std::vector<std::string> instrument_lines(const Sim& sim, const LatLonText* where) {
  const Instruments in = instruments(sim);
  std::vector<std::string> out;
  out.push_back("Ware wind      : uit " + whole(in.wind_from) + " graden, " + dutch(in.wind_kn, 1) +
                " knopen, " + std::to_string(in.beaufort) + " Beaufort");
  std::string side = in.apparent_angle >= 0 ? "stuurboord" : "bakboord";
  out.push_back("Schijnbare wind: " + whole(std::fabs(in.apparent_angle)) + " graden van " + side + ", " +
                dutch(in.apparent_kn, 1) + " knopen");
  if (in.current_on)
    out.push_back("Stroom         : naar " + whole(in.current_to) + " graden, " + dutch(in.current_kn, 1) +
                  " knopen");
  else
    out.push_back("Stroom         : uit (zeegang uit)");
  out.push_back("Door het water : " + dutch(in.water_kn, 1) + " knopen (log 'Knots' " + dutch(in.log_reading, 1) +
                ": oude schaal, m/s x 1,8)");
  out.push_back("Over de grond  : " + dutch(in.sog_kn, 1) + " knopen, koers " + whole(in.cog) + " graden");
  out.push_back("Positie        : x " + dutch(sim.boat.xloc, 2) + " km, y " + dutch(sim.boat.yloc, 2) + " km");
  if (where) out.push_back("                 " + where->latitude + "  " + where->longitude);
  return out;
}

std::vector<std::string> fleet_lines(const Sim& sim) {
  const Fleet& f = sim.fleet;
  std::vector<std::string> out;
  const int yachts = 1 + static_cast<int>(f.rivals.size());
  const std::string next = f.next < static_cast<int>(f.marks.size())
                               ? "boei " + std::to_string(f.next + 1) + " van " + std::to_string(f.marks.size())
                               : "de finish";
  out.push_back("RACE: plaats " + std::to_string(f.place) + " van " + std::to_string(yachts) + ", op weg naar " + next);
  out.push_back(" nr  boot           peiling   afstand   plaats");
  for (const Fleet::Rival& r : f.rivals) {
    char buf[96];
    if (!r.afloat) {
      std::snprintf(buf, sizeof buf, "%3d  %-13s  %s", r.number, r.name.c_str(),
                    r.lost ? "(geen bericht)" : "(reis voorbij)");
    } else {
      const double dx = r.xloc - sim.boat.xloc, dy = r.yloc - sim.boat.yloc;
      const std::string bearing = whole(compass(dx, dy, sim.k.rad)) + " gr";
      const std::string distance = dutch(std::hypot(dx, dy), 2) + " km";
      std::snprintf(buf, sizeof buf, "%3d  %-13s  %-8s  %-8s  %d", r.number, r.name.c_str(), bearing.c_str(),
                    distance.c_str(), r.place);
    }
    out.push_back(buf);
  }
  return out;
}

void draw_help(const Sim& sim, Screen& screen, const LatLonText* where) {
  raam(screen, sim.rmcoor, 1);
  screen.clearviewport();
  int y = 6;
  screen.setcolor(yellow);
  screen.outtextxy(left, y, "HULP                          een toets: terug naar het zeilen");
  y += line_h + 4;
  if (sim.fleet.racing) {
    // In a race the fleet takes the keys' place: the keys are in --help.
    bool first = true;
    for (const std::string& l : fleet_lines(sim)) {
      screen.setcolor(first ? yellow : white);
      screen.outtextxy(left, y, l);
      y += line_h;
      first = false;
    }
    y = std::max(y, 6 + line_h + 4 + static_cast<int>(key_lines.size()) * line_h);
  } else {
    screen.setcolor(white);
    for (const std::string& l : key_lines) {
      screen.outtextxy(left, y, l);
      y += line_h;
    }
  }
  y += 6;
  screen.setcolor(light_cyan);
  for (const std::string& l : instrument_lines(sim, where)) {
    screen.outtextxy(left, y, l);
    y += line_h;
  }
  raam(screen, sim.rmcoor, 0);
}

void show_help(const Sim& sim, Screen& screen, Host& host, const LatLonText* where) {
  // Drawn over the view of the page being shown, so that the panel below
  // keeps the readouts of the last pass; put back exactly as it was,
  // colour and all, so that the voyage goes on as if F1 had never been
  // pressed.
  const int active = screen.activepage();
  const int shown = screen.visualpage();
  const int colour = screen.getcolor();
  const auto& r = sim.rmcoor[1];
  std::vector<std::uint8_t> saved;
  saved.reserve(static_cast<std::size_t>((r[2] - r[0] + 1) * (r[3] - r[1] + 1)));
  for (int y = r[1]; y <= r[3]; ++y)
    for (int x = r[0]; x <= r[2]; ++x) saved.push_back(static_cast<std::uint8_t>(screen.pixel(shown, x, y)));

  screen.setactivepage(shown);
  draw_help(sim, screen, where);
  host.show_page(shown);
  host.read_key();  // any key, also F1 or Escape: it only closes the page

  raam(screen, sim.rmcoor, 0);
  std::size_t i = 0;
  for (int y = r[1]; y <= r[3]; ++y)
    for (int x = r[0]; x <= r[2]; ++x) screen.putpixel(x, y, saved[i++]);
  screen.setcolor(colour);
  screen.setactivepage(active);
  host.show_page(shown);
}

}  // namespace vesko

#pragma once
// The instrument panel: text fields, the static frames and the readouts.

#include <string>
#include <string_view>

#include "pc/screen.h"
#include "state/sim.h"

namespace vesko {

// Clears the text's block (8 pixels a character plus one, 9 rows) and writes
// it in the current colour; leaves viewport 0 selected.
void uittextxy(Screen& screen, int x, int y, std::string_view s);

// The whole panel on the active page, frames and readouts, in cyan.
void instr(const Sim& sim, Screen& screen);

// Frames. window_frames: the double frames round the view and the panel
// windows, drawn once on each page at the start.
void window_frames(Screen& s);
void typeblok(Screen& s);
void toeren(Screen& s);
void logmet(Screen& s);
void res1(Screen& s);
void res2(Screen& s);
void kompas(Screen& s);
void visib(Screen& s);
void rudder(Screen& s);
void klokken(Screen& s);
void navsat(Screen& s);

// Readouts, in the current colour.
void ztypeblok(const Sim& sim, Screen& s);
void zklokken(const Sim& sim, Screen& s);
void zlogmet(const Sim& sim, Screen& s, double snel);
void zkompas(const Sim& sim, Screen& s, double koers);
void zvisib(const Sim& sim, Screen& s, double vis);
void zrudder(const Sim& sim, Screen& s, int rud);
void znavsat(const Sim& sim, Screen& s);
void zres1(const Sim& sim, Screen& s, double var);
void zres2(const Sim& sim, Screen& s, double var);
// The sail dial; leaves colour 3 set.
void ztoeren(const Sim& sim, Screen& s);

// The readout pass of the main loop: colour 11, then zlogmet, zres1, zres2,
// zkompas, zvisib, zrudder, zklokken, znavsat and ztoeren; leaves colour 3.
void readouts(const Sim& sim, Screen& s);

// hh:mm:ss of tsec seconds (hours in full from 100 on; a negative time reads
// as 0).
std::string tconv(long tsec);

// The largest time the clock fields show: 999:59:59. A later time shows this.
constexpr long max_clock_seconds = 1000L * 3600 - 1;

}  // namespace vesko

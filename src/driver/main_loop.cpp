#include <cmath>

#include "driver/driver.h"
#include "panel/panel.h"
#include "pc/keyboard.h"
#include "sim/autopilot.h"
#include "sim/world.h"
#include "view/view.h"

namespace vesko {

void run_simulation(Sim& sim, Screen& screen, Host& host, const RunConfig& config, Trace* trace) {
  Driver& d = sim.drv;
  sim.k.grounding = config.grounding;
  sim.ctl.lltog = 1;
  d.geluid = 1;
  // Kept: the old pause service calibrated itself on its first use.
  host.delay_ms(1);

  sim.boat.xloc = config.start_x;
  sim.boat.yloc = config.start_y;
  sim.sight.xoud = sim.boat.xloc;
  sim.sight.youd = sim.boat.yloc;
  sim.clock.iter = 0;

  unsigned seed = config.seed_given ? config.seed
                                    : static_cast<unsigned>(host.calendar_seconds() & 0xffff);
  Rng rng(static_cast<std::uint16_t>(seed));

  TickGuard tick(sim.sound, host);
  sim.sound.sounds.store(0);
  host.nosound();

  init(sim, screen, host, rng, config.show_title);
  d.ind = 0;
  d.et = 0.1;
  sim.sight.smin = 0.0;
  if (trace) trace->start(sim, seed, config.utc);
  if (config.race) config.race->before_passes(sim, host);

  for (;;) {
    double pass_start = host.clock_ms();
    const int stroke = d.ind == 1 ? host.read_key() : get_stroke(host);
    if (stroke == key_f1) {
      // The help page holds the voyage: the pass ends here, as a command
      // that ends the pass does, and the key that closes the page is no
      // command. A voyage's trace is the same with or without the two.
      LatLonText where;
      const bool known = config.latlon && config.latlon(sim.boat.xloc, sim.boat.yloc, where);
      show_help(sim, screen, host, known ? &where : nullptr);
      continue;
    }
    int kk = key_code(stroke);
    if (kk != 0) d.ind = 0;
    d.kk = kk;
    if (kk != 0 && config.race) config.race->key(kk);
    if (config.before_command) config.before_command(sim);

    if (!apply_command(sim, screen, host, kk)) {
      helm_pass(sim);
      const double x0 = sim.boat.xloc, y0 = sim.boat.yloc, t0 = static_cast<double>(sim.clock.tod);
      world_update(sim, rng);
      if (config.race) config.race->stepped(sim, x0, y0, t0);
      // The engine off or silenced: the tone stops with the pass, not at
      // the next tick.
      if (sim.sound.sounds.load() == 0) host.nosound();
      lscape(sim, screen, host, rng);
      if (sim.boat.aground) draw_aground(sim, screen);
      int free_row = sim.boat.aground ? 1 : 0;
      if (draw_autopilot(sim, screen)) ++free_row;
      if (config.race) config.race->drawn(sim, screen, free_row);
      readouts(sim, screen);
      int walls = sim.vw.tel;

      // The pass lasts about one second: pause for what is left of it.
      double left = 1000 - (host.clock_ms() - pass_start);
      sim.vw.tel = left > 0 ? static_cast<int>(left) : 0;
      if (config.race)
        config.race->pause(sim, host, sim.vw.tel);
      else
        host.delay_ms(sim.vw.tel);
      if (trace) trace->pass(sim, walls);
      if (trace && config.race) config.race->traced(sim, *trace);
      if (config.after_pass) config.after_pass(sim);

      screen.setvisualpage(sim.page);
      sim.page = 1 - sim.page;
      screen.setactivepage(sim.page);
      sim.weather.wkoers = sim.weather.wres;
    }
    if (kk == 27) break;
  }
  if (config.race) config.race->ended(sim, screen, host);
}

}  // namespace vesko

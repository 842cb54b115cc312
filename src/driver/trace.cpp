/*
 * Writes a voyage as one JSON object per line: the starting state, the state at each pass, and at
 * the end the number of passes. Each record is a temporary Line: its constructor opens the object,
 * the chained calls append fields, and its destructor closes it when the statement ends. The
 * simulation is only read.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "driver/driver.h"

namespace vesko {
namespace {

// One JSON object on one line; reals with 17 significant digits so that
// they read back exactly.
class Line {
 public:
  // The event field comes first, so that each later field can begin with a comma. Event names and
  // keys are written unescaped and must hold no quote or backslash.
  Line(std::FILE* out, const char* event) : out_(out) { std::fprintf(out_, "{\"event\": \"%s\"", event); }
  ~Line() { std::fputs("}\n", out_); }
  Line& num(const char* key, double v) {
    // JSON has no form for NaN or infinity, so these become null and the line can still be parsed.
    if (std::isfinite(v))
      std::fprintf(out_, ", \"%s\": %.17g", key, v);
    else
      std::fprintf(out_, ", \"%s\": null", key);
    return *this;
  }
  Line& num(const char* key, long v) {
    std::fprintf(out_, ", \"%s\": %ld", key, v);
    return *this;
  }
  // Without this overload and the next, an int or unsigned argument would be ambiguous between
  // double and long.
  Line& num(const char* key, int v) { return num(key, static_cast<long>(v)); }
  Line& num(const char* key, unsigned v) { return num(key, static_cast<long>(v)); }
  // A field that belongs to an option: absent without it, so that a voyage
  // without the option keeps its trace.
  Line& flag_if(bool present, const char* key, bool v) {
    if (present) num(key, v ? 1 : 0);
    return *this;
  }
  Line& str(const char* key, const std::string& v) {
    std::fprintf(out_, ", \"%s\": \"", key);
    for (unsigned char ch : v) {
      if (ch == '"' || ch == '\\')
        std::fprintf(out_, "\\%c", ch);
      else if (ch < 0x20)
        std::fprintf(out_, "\\u%04x", ch);
      else
        std::fputc(ch, out_);
    }
    std::fputc('"', out_);
    return *this;
  }

 private:
  std::FILE* out_;
};

}  // namespace

// The ship's constants are written only here. vmax is the value at the call: move_boat sets it
// again from lw, and the pass records do not repeat it.
void Trace::start(const Sim& sim, unsigned seed) {
  const Ship& s = sim.ship;
  Line(out_, "start")
      .num("seed", seed)
      .str("scenery", sim.world.filename)
      .num("npunt", sim.world.npunt)
      .num("nlyn", sim.world.nlyn)
      .num("xloc", sim.boat.xloc)
      .num("yloc", sim.boat.yloc)
      .num("wind", sim.weather.wind)
      .num("wkoers", sim.weather.wkoers)
      .num("ua", sim.weather.ua)
      .num("ux", sim.weather.ux)
      .num("uy", sim.weather.uy)
      .num("lw", s.lw).num("wb", s.wb).num("kd", s.kd).num("mp", s.mp).num("ff", s.ff).num("fg", s.fg)
      .num("rd", s.rd).num("wl", s.wl).num("wt", s.wt).num("zr", s.zr).num("zs", s.zs).num("fn", s.fn)
      .num("vb", s.vb).num("dp", s.dp).num("mo", s.mo).num("mt", s.mt).num("vmax", s.vmax)
      .num("my", s.my).num("mh", s.mh).num("gx", s.gx).num("gy", s.gy).num("fx", s.fx).num("fy", s.fy)
      .num("fdwars", s.fdwars)
      .num("xc", sim.map.xc)
      .num("yc", sim.map.yc)
      .num("wxorg", sim.map.wxorg);
}

void Trace::pass(const Sim& sim, int walls) {
  // The end record gives this count, so a reader can check that no pass line is missing.
  ++passes_;
  const Motion& b = sim.boat;
  const Controls& c = sim.ctl;
  Line(out_, "pass")
      .num("iter", sim.clock.iter)
      .num("kk", sim.drv.kk)
      .num("tod", sim.clock.tod)
      .num("sw", sim.clock.sw)
      .num("dt", c.dt)
      .num("xloc", b.xloc).num("yloc", b.yloc).num("skoers", b.skoers)
      .num("vl", b.vl).num("vd", b.vd).num("omega", b.omega)
      .num("wkoers", sim.weather.wkoers)
      .num("langs", b.langs).num("dwars", b.dwars).num("momh", b.momh).num("momv", b.momv)
      .num("helling", b.helling).num("alfag", b.alfag).num("alfaf", b.alfaf)
      .num("rud", c.rud).num("rpm", c.rpm).num("mot", c.mot).num("mtog", c.mtog)
      .num("ffc", c.ffc).num("fgc", c.fgc).num("alfmaxf", c.alfmaxf).num("alfmaxg", c.alfmaxg)
      .num("ztog", c.ztog).num("view", c.view)
      .num("vis", sim.weather.vis)
      .num("smin", sim.vw.smin)
      .num("walls", walls)
      .num("dein", sim.vw.dein)
      .num("rol", sim.vw.rol)
      .num("sounds", sim.sound.sounds.load())
      .num("rrpm", sim.sound.rrpm.load())
      .num("baknr", c.baknr)
      .num("stog", c.stog).num("vtog", c.vtog).num("kvtog", c.kvtog).num("gtog", c.gtog)
      .flag_if(sim.drv.grounding, "aground", sim.drv.aground);
}

void Trace::end() {
  Line(out_, "end").num("passes", passes_);
  // The closing brace is already written, since the temporary Line is destroyed at the semicolon
  // above.
  std::fflush(out_);
}

}  // namespace vesko

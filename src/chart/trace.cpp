/*
 * Writes a run as a trace of one JSON object a line, and reads numbers, texts and positions back
 * out of such lines. A Line gathers its fields and hands the text to write_ when it is destroyed.
 * That is why pass, race, rival and end close a block around it before they call end_of_pass_,
 * which must find the line already written; start makes no such call. The readers search the text
 * of a line for a key instead of parsing the JSON, so they depend on the form Line gives it.
 */
#include "chart/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "scenery/text_reader.h"
#include "util/utc.h"
#include "util/number_text.h"

namespace vesko {
namespace {

// One JSON object on one line; reals with 17 significant digits so that
// they read back exactly. The line goes out whole, so a file cut short
// still ends with a whole line.
class Line {
 public:
  Line(std::function<void(std::string_view)>& out, const char* event) : out_(out) {
    text_ = "{\"event\": \"";
    text_ += event;
    text_ += '"';
  }
  // The end of the object's life is what writes the line, so its scope decides when. An exception
  // from out_ would end the program, as destructors are noexcept by default.
  ~Line() {
    text_ += "}\n";
    out_(text_);
  }
  // A copy would write the line a second time.
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  // JSON has no infinity or NaN, so these become null, which trace_number later reports as no
  // number.
  Line& num(const char* key, double v) {
    if (std::isfinite(v))
      add(", \"%s\": %.17g", key, v);
    else
      add(", \"%s\": null", key);
    return *this;
  }
  Line& num(const char* key, long v) {
    add(", \"%s\": %ld", key, v);
    return *this;
  }
  // Without the int and unsigned forms such a call would be ambiguous between double and long.
  Line& num(const char* key, int v) { return num(key, static_cast<long>(v)); }
  Line& num(const char* key, unsigned v) { return num(key, static_cast<long>(v)); }
  // A field that belongs to an option: absent without it, so that a voyage
  // without the option keeps its trace.
  Line& flag_if(bool present, const char* key, bool v) {
    if (present) num(key, v ? 1 : 0);
    return *this;
  }
  Line& str(const char* key, const std::string& v) {
    add(", \"%s\": \"", key);
    // Unsigned, so that bytes from 0x80 up are not taken for control characters; they go out
    // unchanged. Characters are added one by one, so the buffer in add does not limit the length
    // of a text.
    for (unsigned char ch : v) {
      if (ch == '"' || ch == '\\')
        add("\\%c", ch);
      else if (ch < 0x20)
        add("\\u%04x", ch);
      else
        text_ += static_cast<char>(ch);
    }
    text_ += '"';
    return *this;
  }

 private:
  template <typename... A>
  void add(const char* format, A... values) {
    char buf[96];
    // snprintf returns the length the whole text would have had, so min keeps the append inside
    // buf. A real takes up to 24 characters and the punctuation 6, which leaves 65 of the 95 for
    // the key.
    const int n = std::snprintf(buf, sizeof buf, format, values...);
    if (n > 0) text_.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
  }

  std::function<void(std::string_view)>& out_;
  std::string text_;
};

}  // namespace

void Trace::start(const Sim& sim, unsigned seed, std::optional<std::int64_t> utc) {
  const Ship& s = sim.ship;
  Line line(write_, "start");
  line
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
  // Last and optional: without a time the field is absent, not null.
  if (utc) line.str("utc", format_utc(*utc));
}

void Trace::pass(const Sim& sim, int walls) {
  // Counted here for the line that end writes; race and rival lines do not add to it.
  ++passes_;
  const Motion& b = sim.boat;
  const Controls& c = sim.ctl;
  {
  Line line(write_, "pass");
  line.num("iter", sim.clock.iter)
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
      .num("vis", sim.sight.vis)
      .num("smin", sim.sight.smin)
      .num("walls", walls)
      .num("dein", sim.vw.dein)
      .num("rol", sim.vw.rol)
      .num("sounds", sim.sound.sounds.load())
      .num("rrpm", sim.sound.rrpm.load())
      .num("baknr", c.baknr)
      .num("stog", c.stog).num("vtog", c.vtog).num("kvtog", c.kvtog).num("gtog", c.gtog)
      .flag_if(sim.k.grounding, "aground", sim.boat.aground);
  // From the first time the autopilot is engaged: 0 off, 1 on the route, 2
  // holding a heading.
  if (sim.helm.used) line.num("autopilot", static_cast<int>(sim.helm.mode));
  }  // the line is written here, before the end of the pass
  // May be unset, so it is tested first. race, rival and end call it too, so it runs more often
  // than passes_ counts.
  if (end_of_pass_) end_of_pass_();
}

void Trace::race(long iter, const std::string& what, int mark, double time, double x, double y) {
  {
    Line line(write_, "race");
    line.num("iter", iter).str("what", what);
    // Marks count from 1 here; 0 or less means the event has no mark, and the field is left out.
    if (mark > 0) line.num("mark", mark);
    line.num("time", time).num("x", x).num("y", y);
  }
  if (end_of_pass_) end_of_pass_();
}

void Trace::rival(long iter, const std::string& id, const std::string& name, long pass, double x, double y) {
  {
    Line line(write_, "rival");
    // str escapes the name: one with a quote in it keeps the line valid JSON, but trace_text then
    // returns false for it.
    line.num("iter", iter).str("id", id).str("name", name).num("pass", pass).num("x", x).num("y", y);
  }
  if (end_of_pass_) end_of_pass_();
}

void Trace::end() {
  {
    Line line(write_, "end");
    line.num("passes", passes_);
    // Without a result the line holds the passes alone. A place of 0 or an elapsed time below 0
    // means there is none, and the field is left out.
    if (result_) {
      line.str("race", result_->outcome).num("marks", result_->marks);
      if (result_->place > 0) line.num("place", result_->place);
      if (result_->elapsed >= 0) line.num("elapsed", result_->elapsed);
      line.num("false_start", result_->false_start ? 1 : 0);
    }
  }
  if (end_of_pass_) end_of_pass_();
}

bool trace_number(std::string_view line, std::string_view key, double& v) {
  std::size_t k = line.find("\"" + std::string(key) + "\"");
  if (k == std::string_view::npos) return false;
  std::size_t s = k + key.size() + 2;
  while (s < line.size() && (line[s] == ' ' || line[s] == ':')) ++s;
  auto [end, ec] = number_from_chars(line.data() + s, line.data() + line.size(), v);
  return ec == std::errc() && end != line.data() + s && std::isfinite(v);
}

// Wants exactly one blank after the colon, as Line writes it. Escapes are not undone: a value with
// a backslash gives false, though v has been overwritten by then.
bool trace_text(std::string_view line, std::string_view key, std::string& v) {
  const std::string open = "\"" + std::string(key) + "\": \"";
  const std::size_t k = line.find(open);
  if (k == std::string_view::npos) return false;
  const std::size_t s = k + open.size(), e = line.find('"', s);
  if (e == std::string_view::npos) return false;
  v = std::string(line.substr(s, e - s));
  return v.find('\\') == std::string::npos;
}

bool read_track(std::string_view text, const std::string& file, std::vector<std::pair<double, double>>& track,
                std::string& error) {
  track.clear();
  bool ok = each_line(text, [&](std::string_view line, int n) {
    bool has_x = line.find("\"xloc\"") != std::string_view::npos;
    bool has_y = line.find("\"yloc\"") != std::string_view::npos;
    // Lines with neither key are passed over, such as those of race and rival. A start line has
    // both, so the track begins with the starting position.
    if (!has_x && !has_y) return true;
    double x, y;
    // The tests run in this order because x and y have no value until both reads succeed.
    if (!trace_number(line, "xloc", x) || !trace_number(line, "yloc", y) || std::fabs(x) > 1e5 || std::fabs(y) > 1e5) {
      error = at_line(file, n, "expected numbers for xloc and yloc");
      return false;
    }
    track.push_back({x, y});
    return true;
  });
  // error was set where the line was refused; track may still hold the positions before it.
  if (!ok) return false;
  if (track.empty()) {
    error = file + ": no positions (xloc, yloc) in it";
    return false;
  }
  return true;
}

}  // namespace vesko

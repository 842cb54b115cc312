// vesko_soak: a long headless run under a random key script, checking after
// every pass that every value of the simulation is finite and every limit
// the commands and the world update promise holds.
//
//   vesko_soak PASSES SEED [--scenery FILE|generated] [--trace FILE]
//
// Without --scenery the bundled NED is sailed when it is there, otherwise a
// generated archipelago of 2700 points and 2700 lines. The key script comes
// from SEED alone, and the simulation is seeded with it too, so a run that
// fails is repeated exactly by the same two numbers. Exit status 0 when all
// PASSES passes ran and every check held, 1 on the first broken check (its
// seed, pass and values on standard error), 2 on bad arguments.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

#include "driver/driver.h"
#include "hosts/shutdown.h"
#include "hosts/headless_host.h"
#include "pc/key_script.h"
#include "scenery/scenery.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using namespace vesko;

// ---------------------------------------------------------------------------
// The generated scenery: islands of 12 to 60 points around the built-in
// start, every seventh island of bare lines, and sixty point objects of which
// nine carry the beacons of slots 1 .. 9.

void generated_scenery(Scenery& w, std::uint32_t seed) {
  std::mt19937 gen(seed ^ 0x5eed5eedu);
  auto uniform = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  w = Scenery{};
  w.filename = "generated";
  w.path = "generated";
  constexpr int objects = 60;
  constexpr int ring_points = max_points - objects;
  constexpr int cx = 15870, cy = 21451;  // the built-in start, scenery units
  const double pi = 4 * std::atan(1.0);

  int n = 0, island = 0;
  while (n < ring_points) {
    int size = std::min(uniform(12, 60), ring_points - n);
    if (ring_points - n - size < 12) size = ring_points - n;  // no ring of fewer than 12
    const int ox = cx + uniform(-2500, 2500), oy = cy + uniform(-2500, 2500);
    const int radius = uniform(20, 300);
    const bool bare = island % 7 == 6;
    for (int k = 0; k < size; ++k) {
      const double a = 2 * pi * k / size;
      const double r = radius * (0.7 + 0.3 * uniform(0, 100) / 100.0);
      w.x[n + k] = ox + static_cast<int>(std::lround(r * std::cos(a)));
      w.y[n + k] = oy + static_cast<int>(std::lround(r * std::sin(a)));
      w.h[n + k] = uniform(1, 60);
      const int next = n + (k + 1) % size;
      w.p1[n + k] = n + k;
      w.p2[n + k] = bare ? -next : next;
    }
    n += size;
    ++island;
  }
  for (int k = 0; k < objects; ++k) {
    const int p = ring_points + k;
    w.x[p] = cx + uniform(-3000, 3000);
    w.y[p] = cy + uniform(-3000, 3000);
    w.h[p] = uniform(3, 40);
    w.p1[p] = -1;
    w.p2[p] = k % 4 == 3 ? -p : p;  // some left off the map
  }
  for (int slot = 1; slot < beacon_slots; ++slot) w.bak[slot] = ring_points + slot;
  w.npunt = max_points;
  w.nlyn = max_lines;
}

// ---------------------------------------------------------------------------
// The key script.

KeyToken key(int code) { return KeyToken{KeyToken::key, code, 0, {}}; }

// Every command of the key table that stands alone (space, "r" and "p" get
// their own sequences below).
constexpr const char command_keys[] = "8963214" "7" "LlcxsdamgVvuw-+*K,.<>/z=][}{)(";
// Keys the table does not know: letters, a control code, a key without a
// character code (0) and codes 128 .. 255, which arrive negative.
constexpr int stray_keys[] = {'q', 'Z', '#', '?', 9, 13, 127, 0, 0, 128, 200, 255};
// The map view's own keys, space and "." excepted (those leave the map).
constexpr const char map_keys[] = "+-123456789" "0" "5" "5" "00";

struct Script {
  std::vector<KeyToken> tokens;
  long guaranteed_passes = 0;  // passes the waits alone give
};

// Keys and waits until the waits alone make `passes` passes. Every wait
// unit is a key test that finds no key, so it is one full pass; no wait is
// ever placed where a waiting read would pass over it (inside the map, after
// "r", while paused).
Script make_script(long passes, std::uint32_t seed) {
  std::mt19937 gen(seed);
  auto uniform = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  auto pick = [&](const char* keys) { return static_cast<unsigned char>(keys[uniform(0, static_cast<int>(std::strlen(keys)) - 1)]); };
  Script s;
  auto& t = s.tokens;
  const int ncommands = static_cast<int>(std::strlen(command_keys));
  while (s.guaranteed_passes < passes) {
    const int roll = uniform(0, 99);
    if (roll < 55) {
      t.push_back(key(pick(command_keys)));
    } else if (roll < 63) {
      // A burst of one command, long enough to run into its limit.
      const int k = static_cast<unsigned char>(command_keys[uniform(0, ncommands - 1)]);
      for (int i = uniform(5, 60); i > 0; --i) t.push_back(key(k));
    } else if (roll < 71) {
      // The map: a few of its keys, then back by space or by moving the boat.
      t.push_back(key(' '));
      for (int i = uniform(0, 10); i > 0; --i)
        t.push_back(key(uniform(0, 9) == 0 ? 'q' : pick(map_keys)));
      t.push_back(key(uniform(0, 2) == 0 ? '.' : ' '));
    } else if (roll < 72) {
      // Home: the boat back to the middle of the scenery, however far it went.
      t.push_back(key(' '));
      t.push_back(key('5'));
      t.push_back(key('.'));
    } else if (roll < 77) {
      // Somewhere in the scenery: from the overview, zoomed in and panned,
      // so that the boat also sails among the coasts and not only at sea.
      t.push_back(key(' '));
      t.push_back(key('5'));
      for (int i = uniform(1, 5); i > 0; --i) t.push_back(key('+'));
      for (int i = uniform(0, 6); i > 0; --i) t.push_back(key("12346789"[uniform(0, 7)]));
      t.push_back(key('.'));
    } else if (roll < 78) {
      // Fast forward: the world update lowers dt again as the motion needs.
      for (int i = uniform(20, 300); i > 0; --i) t.push_back(key('+'));
    } else if (roll < 84) {
      // A radio bearing, now and then with a key that is not a digit.
      t.push_back(key('r'));
      t.push_back(key(uniform(0, 7) == 0 ? stray_keys[uniform(0, 11)] : '0' + uniform(0, 9)));
    } else if (roll < 89) {
      // Pause; keys without a character code keep it, one pass each.
      t.push_back(key('p'));
      for (int i = uniform(0, 2); i > 0; --i) t.push_back(key(0));
      t.push_back(key(pick(command_keys)));
    } else {
      t.push_back(key(stray_keys[uniform(0, 11)]));
    }
    const int wait = uniform(0, 3) == 0 ? uniform(0, 30) : uniform(0, 4);
    if (wait > 0) {
      t.push_back(KeyToken{KeyToken::wait, 0, wait, {}});
      s.guaranteed_passes += wait;
    }
  }
  t.push_back(key(27));
  return s;
}

// ---------------------------------------------------------------------------
// The trace of the run goes through a stream of our own that keeps the
// "walls" of the last pass line and notes any value printed as null (the
// trace prints a real that is not finite as null).

struct TraceSink {
  std::string line;
  long walls = -1;
  bool null_seen = false;
  std::FILE* copy = nullptr;  // --trace FILE
};

ssize_t sink_write(void* cookie, const char* buf, size_t size) {
  auto& s = *static_cast<TraceSink*>(cookie);
  if (s.copy) std::fwrite(buf, 1, size, s.copy);
  for (size_t i = 0; i < size; ++i) {
    if (buf[i] != '\n') {
      s.line += buf[i];
      continue;
    }
    if (s.line.find("null") != std::string::npos) s.null_seen = true;
    const auto at = s.line.find("\"walls\": ");
    if (at != std::string::npos) s.walls = std::strtol(s.line.c_str() + at + 9, nullptr, 10);
    s.line.clear();
  }
  return static_cast<ssize_t>(size);
}

// ---------------------------------------------------------------------------
// The checks.

std::uint64_t scenery_hash(const Scenery& w) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](long long v) { h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull; };
  mix(w.npunt);
  mix(w.nlyn);
  for (int i = 0; i < max_points; ++i) {
    mix(w.x[i]);
    mix(w.y[i]);
    mix(w.h[i]);
  }
  for (int i = 0; i < max_lines; ++i) {
    mix(w.p1[i]);
    mix(w.p2[i]);
  }
  for (int b : w.bak) mix(b);
  return h;
}

class Checker {
 public:
  Checker(const Sim& sim, const Screen& screen, TraceSink& sink) : screen_(screen), sink_(sink) {
    world_hash_ = scenery_hash(sim.world);
    xc_ = sim.map.xc;
    yc_ = sim.map.yc;
    wxorg_ = sim.map.wxorg;
  }

  // The first broken check of this pass, or empty.
  std::string check(const Sim& sim, long pass) {
    problems_.str("");
    problems_.precision(17);
    problems_.clear();
    const Ship& s = sim.ship;
    const Motion& b = sim.boat;
    const Controls& c = sim.ctl;
    const Weather& w = sim.weather;
    const Sight& sight = sim.sight;
    const ViewState& v = sim.vw;
    const MapState& m = sim.map;
    const Driver& d = sim.drv;

    const std::pair<const char*, double> reals[] = {
        {"pi", sim.k.pi}, {"rad", sim.k.rad}, {"kyk", sim.k.kyk}, {"shor", sim.k.shor},
        {"rmax", sim.k.rmax},
        {"lw", s.lw}, {"wb", s.wb}, {"kd", s.kd}, {"mp", s.mp}, {"ff", s.ff}, {"fg", s.fg},
        {"rd", s.rd}, {"wl", s.wl}, {"wt", s.wt}, {"zr", s.zr}, {"zs", s.zs}, {"fn", s.fn},
        {"vb", s.vb}, {"dp", s.dp}, {"mo", s.mo}, {"mt", s.mt}, {"vmax", s.vmax}, {"my", s.my},
        {"mh", s.mh}, {"gx", s.gx}, {"gy", s.gy}, {"fx", s.fx}, {"fy", s.fy},
        {"fdwars", s.fdwars},
        {"xloc", b.xloc}, {"yloc", b.yloc}, {"skoers", b.skoers}, {"vl", b.vl}, {"vd", b.vd},
        {"omega", b.omega}, {"thet", b.thet}, {"vx", b.vx}, {"vy", b.vy}, {"langs", b.langs},
        {"dwars", b.dwars}, {"momh", b.momh}, {"momv", b.momv}, {"helling", b.helling},
        {"roer", b.roer}, {"alfag", b.alfag}, {"alfaf", b.alfaf}, {"zkoers", b.zkoers},
        {"inval", b.inval},
        {"alfmaxf", c.alfmaxf}, {"alfmaxg", c.alfmaxg}, {"ffc", c.ffc}, {"fgc", c.fgc},
        {"wind", w.wind}, {"wkoers", w.wkoers}, {"ua", w.ua}, {"ux", w.ux}, {"uy", w.uy},
        {"vis", sight.vis}, {"tvis", sight.tvis},
        {"smin", sight.smin}, {"rol", v.rol}, {"cc", v.cc}, {"ss", v.ss},
        {"xoud", sight.xoud}, {"youd", sight.youd}, {"et", d.et}, {"wres", w.wres}, {"fuel", d.fuel},
    };
    for (const auto& [name, value] : reals)
      if (!std::isfinite(value)) fail(name, value, "not finite");

    range("rud", c.rud, -80, 80);
    range("alfmaxf", c.alfmaxf, 0, 89);
    range("alfmaxg", c.alfmaxg, 0, 89);
    range("ffc", c.ffc, 0, 1);
    range("fgc", c.fgc, 0, 1);
    // The world update lowers dt to what the motion allows, never above 1000.
    range("dt", c.dt, 1, 1000);
    if (!(sight.vis >= 0.1)) fail("vis", sight.vis, "below 0.1");
    if (!(sight.tvis >= 0.1)) fail("tvis", sight.tvis, "below 0.1");
    range("skoers", b.skoers, 0, 360);
    range("baknr", c.baknr, 0, 9);
    const std::pair<const char*, int> toggles[] = {
        {"ztog", c.ztog}, {"mtog", c.mtog}, {"vtog", c.vtog}, {"ltog", c.ltog},
        {"stog", c.stog}, {"gtog", c.gtog}, {"kvtog", c.kvtog}, {"ind", d.ind},
        {"lltog", c.lltog}, {"geluid", d.geluid}, {"page", sim.page},
    };
    for (const auto& [name, value] : toggles) range(name, value, 0, 1);
    // The outside view clears ltog in every pass it draws.
    if (c.ltog != 0) fail("ltog", c.ltog, "still set after the view");
    if (c.rpm != 0 && c.rpm != 600 && c.rpm != 1200) fail("rpm", c.rpm, "not 0, 600 or 1200");
    range("mot", c.mot, -1, 1);
    // Only "s" stops the engine, and it puts the gear in neutral; only "m"
    // gives full power, and 1200 revolutions with it.
    if (c.rpm == 0 && (c.mot != 0 || c.mtog != 0)) fail("mot", c.mot, "gear or full power with the engine stopped");
    if ((c.rpm == 1200) != (c.mtog == 1)) fail("mtog", c.mtog, "does not match rpm");
    const int views[] = {360, 315, 270, 225, 180, 135, 90, 45};
    if (std::find(std::begin(views), std::end(views), c.view) == std::end(views))
      fail("view", c.view, "not one of the eight directions");
    // After the pacing, tel holds the pause of the pass.
    range("tel", v.tel, 0, 1000);
    if (sink_.walls < 0 || sink_.walls > max_walls) fail("walls", static_cast<double>(sink_.walls), "outside 0 .. 200");
    if (sink_.null_seen) fail("trace", 0, "printed a value that is not finite");
    range("dein", v.dein, -sim.k.dmax, sim.k.dmax);
    if (!(sight.smin >= 0)) fail("smin", sight.smin, "negative");
    if (std::fabs(v.cc) > 1 || std::fabs(v.ss) > 1) fail("cc", v.cc, "not a cosine");

    // "-" stops at 31500; the overview ("5") may be wider.
    range("wx", m.wx, 2, std::max(31500, wxorg_));
    if (m.xc != xc_ || m.yc != yc_ || m.wxorg != wxorg_) fail("xc", m.xc, "overview changed");
    for (int i : m.ins)
      if (i != 1) fail("ins", i, "display switch changed");

    const int sounds = sim.sound.sounds.load();
    const int want = c.rpm != 0 && d.geluid == 1 ? 1 : 0;
    if (sounds != want) fail("sounds", sounds, "does not follow rpm and geluid");
    const int rrpm = sim.sound.rrpm.load();
    if (rrpm != 300 && rrpm != 600) fail("rrpm", rrpm, "not 300 or 600");

    if (sim.clock.iter != pass) fail("iter", static_cast<double>(sim.clock.iter), "not the pass number");
    if (sim.clock.tod != tod_ + c.dt) fail("tod", static_cast<double>(sim.clock.tod), "did not advance by dt");
    if (sim.clock.sw < 0 || sim.clock.sw > sim.clock.tod) fail("sw", static_cast<double>(sim.clock.sw), "outside 0 .. tod");
    tod_ = sim.clock.tod;

    for (int i = 0; i < max_lines; ++i)
      if (v.stat[static_cast<std::size_t>(i)] != 0 && v.stat[static_cast<std::size_t>(i)] != 1) {
        fail("stat", v.stat[static_cast<std::size_t>(i)], "candidate flag not 0 or 1");
        break;
      }
    if (screen_.activepage() != sim.page) fail("page", sim.page, "not the active page");

    if (pass % 1000 == 0) {
      if (scenery_hash(sim.world) != world_hash_) fail("world", 0, "scenery arrays changed");
      for (int p = 0; p < page_count; ++p) {
        const Page& px = screen_.page_pixels(p);
        if (std::any_of(px.begin(), px.end(), [](std::uint8_t c) { return c > 15; }))
          fail("page", p, "holds a colour above 15");
      }
    }
    return problems_.str();
  }

 private:
  void fail(const char* name, double value, const char* why) {
    problems_ << "  " << name << " = " << value << ": " << why << "\n";
  }
  template <typename T>
  void range(const char* name, T value, double lo, double hi) {
    if (!(value >= lo && value <= hi)) {
      problems_ << "  " << name << " = " << value << ": outside " << lo << " .. " << hi << "\n";
    }
  }

  const Screen& screen_;
  TraceSink& sink_;
  std::ostringstream problems_;
  std::uint64_t world_hash_ = 0;
  int xc_ = 0, yc_ = 0, wxorg_ = 0;
  long tod_ = 0;
};

// The pass being run, for the sanitizers' last words.
long current_pass = 0;
unsigned current_seed = 0;
#if defined(__SANITIZE_ADDRESS__)
void say_where() {
  std::fprintf(stderr, "vesko_soak: stopped by a sanitizer report at seed %u, pass %ld\n", current_seed,
               current_pass + 1);
}
#endif

// Ends the run from inside the pass hook, through the same orderly end as a
// used-up script.
struct Stop : ShutdownRequest {};

int usage() {
  std::fprintf(stderr, "usage: vesko_soak PASSES SEED [--scenery FILE|generated] [--trace FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  char* end = nullptr;
  const long passes = std::strtol(argv[1], &end, 10);
  if (*end || passes < 1) return usage();
  const unsigned long seed = std::strtoul(argv[2], &end, 10);
  if (*end || seed > 65535) return usage();
  std::string scenery_arg, trace_file;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--scenery") == 0)
      scenery_arg = argv[i + 1];
    else if (std::strcmp(argv[i], "--trace") == 0)
      trace_file = argv[i + 1];
    else
      return usage();
  }
  if ((argc - 3) % 2 != 0) return usage();

  auto sim = std::make_unique<Sim>();
  if (scenery_arg.empty()) {
    const std::string ned = std::string(VESKO_SOURCE_DIR) + "/sceneries/NED";
    if (std::FILE* f = std::fopen(ned.c_str(), "rb")) {
      std::fclose(f);
      scenery_arg = ned;
    } else {
      scenery_arg = "generated";
    }
  }
  if (scenery_arg == "generated") {
    generated_scenery(sim->world, static_cast<std::uint32_t>(seed));
  } else {
    std::string error;
    sim->world.filename = scenery_arg;
    if (!laden(scenery_arg, sim->world, error)) {
      std::fprintf(stderr, "vesko_soak: %s\n", error.c_str());
      return 1;
    }
  }

  Script script = make_script(passes, static_cast<std::uint32_t>(seed));
  std::printf("vesko_soak: %ld passes, seed %lu, scenery %s (%d points, %d lines), %zu key-script tokens\n",
              passes, seed, scenery_arg.c_str(), sim->world.npunt, sim->world.nlyn, script.tokens.size());
  std::fflush(stdout);

  TraceSink sink;
  if (!trace_file.empty()) {
    sink.copy = std::fopen(trace_file.c_str(), "w");
    if (!sink.copy) {
      std::fprintf(stderr, "vesko_soak: %s: %s\n", trace_file.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::FILE* trace_stream = fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sink_write, nullptr, nullptr});
  Trace trace([trace_stream](std::string_view line) { std::fwrite(line.data(), 1, line.size(), trace_stream); });

  current_seed = static_cast<unsigned>(seed);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(say_where);
#endif
  install_shutdown_signals();

  auto screen = std::make_unique<Screen>();
  HeadlessHost host(*screen, KeyScript(std::move(script.tokens)), HeadlessOptions{});
  screen->on_visual_page = [&host](int page) { host.show_page(page); };

  std::unique_ptr<Checker> checker;
  std::string failure;
  long done = 0;
  const auto t0 = std::chrono::steady_clock::now();
  RunConfig config;
  config.seed = static_cast<unsigned>(seed);
  config.seed_given = true;
  config.show_title = false;
  config.after_pass = [&](const Sim& s) {
    current_pass = ++done;
    std::fflush(trace_stream);
    if (!checker) checker = std::make_unique<Checker>(s, *screen, sink);
    failure = checker->check(s, done);
    if (!failure.empty() || done >= passes) throw Stop();
    if (done % 100000 == 0) {
      const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::printf("vesko_soak: %ld passes, %.0f s\n", done, sec);
      std::fflush(stdout);
    }
  };
  bool stopped_early = false;
  try {
    run_simulation(*sim, *screen, host, config, &trace);
  } catch (const Stop&) {
  } catch (const ShutdownRequest&) {
    stopped_early = true;  // Ctrl-C, or the script ran out
  }
  trace.end();
  std::fclose(trace_stream);
  if (sink.copy) std::fclose(sink.copy);
  screen->on_visual_page = nullptr;
  const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  if (!failure.empty()) {
    std::fprintf(stderr, "vesko_soak: seed %lu, pass %ld (kk %d, x %.17g, y %.17g): checks broken:\n%s",
                 seed, done, sim->drv.kk, sim->boat.xloc, sim->boat.yloc, failure.c_str());
    return 1;
  }
  if (done < passes) {
    std::fprintf(stderr, "vesko_soak: seed %lu: the run ended after %ld of %ld passes%s\n", seed, done,
                 passes, stopped_early ? " (interrupted)" : "");
    return 1;
  }
  std::printf("vesko_soak: %ld passes, every check held, %.1f s (%.1f us a pass)\n", done, sec,
              1e6 * sec / static_cast<double>(done));
  return 0;
}

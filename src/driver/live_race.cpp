#include "driver/live_race.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

#include "chart/voyage.h"
#include "hosts/shutdown.h"
#include "util/utc.h"
#include "util/version.h"

namespace vesko {
namespace {

constexpr double pi = 3.14159265358979323846;
// A live race's yachts start this far behind the start line's middle.
constexpr double start_behind_km = 0.2;

double compass(double a) {
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360;
  return a >= 360 ? 0 : a;
}

// The race a report tells, as the race rules keep it, in run seconds.
Racer racer_of(const YachtReport& r, const RaceTimes& times) {
  Racer x;
  switch (r.stage) {
    case RaceStage::waiting: x.stage = Racer::waiting; break;
    case RaceStage::over_early: x.stage = Racer::over_early; break;
    case RaceStage::ready: x.stage = Racer::ready; break;
    case RaceStage::racing:
    case RaceStage::stopped: x.stage = Racer::racing; break;
    case RaceStage::finished: x.stage = Racer::done; break;
    case RaceStage::out_of_time: x.stage = Racer::timed_out; break;
  }
  x.false_start = r.false_start;
  for (double t : r.marks) x.rounded_at.push_back(t + times.signal);
  x.next = static_cast<int>(r.marks.size());
  if (r.finish >= 0) x.finished_at = r.finish + times.signal;
  return x;
}

RaceStage stage_of(const Racer& r) {
  switch (r.stage) {
    case Racer::waiting: return RaceStage::waiting;
    case Racer::over_early: return RaceStage::over_early;
    case Racer::ready: return RaceStage::ready;
    case Racer::racing: return RaceStage::racing;
    case Racer::done: return RaceStage::finished;
    case Racer::timed_out: return RaceStage::out_of_time;
  }
  return RaceStage::racing;
}

}  // namespace

std::string live_yacht_id(const std::string& name, unsigned random) {
  std::string id;
  for (char c : name) {
    if (id.size() >= 12) break;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) id += c;
    if (c >= 'A' && c <= 'Z') id += static_cast<char>(c - 'A' + 'a');
  }
  char tail[8];
  std::snprintf(tail, sizeof tail, "%04x", random & 0xffff);
  return (id.empty() ? std::string("jacht") : id) + "-" + tail;
}

bool join_live_race(CommandLine& cl, LiveJoin& join, std::string& error, int& status) {
  RaceUrl url;
  if (!parse_race_url(cl.race, url, error)) {
    status = 2;
    return false;
  }
  const unsigned random = std::random_device{}();
  join.name = cl.yacht_name.empty() ? "Jacht " + live_yacht_id("", random).substr(6) : cl.yacht_name;
  join.id = live_yacht_id(cl.yacht_name, random);
  join.feed = join_race(url, join.id, join.announcement, error, status);
  if (!join.feed) {
    error = "--race: " + error;
    return false;
  }
  const RaceAnnouncement& a = join.announcement;
  if (a.version != VESKO_VERSION) {
    error = "--race: race " + url.race + " is sailed with vesko " + a.version + "; this vesko " +
            std::string(VESKO_VERSION) + " would sail another world";
    status = 1;
    return false;
  }
  cl.scenery = a.scenery;
  cl.seed = a.seed;
  cl.seed_given = true;
  cl.countdown = a.countdown;
  cl.countdown_given = true;
  cl.course = url.race + ".course";
  cl.course_text = a.course;
  cl.utc = a.start - a.countdown;
  cl.utc_given = true;
  return true;
}

bool start_live_race(CommandLine& cl, LiveJoin& join, const std::string& scenery_path, const Course& course,
                     std::unique_ptr<LiveRace>& live, std::string& error) {
  const RaceAnnouncement& a = join.announcement;
  std::uint64_t hash = 0;
  if (!hash_file(scenery_path, hash, error)) return false;
  if (hash != a.scenery_hash) {
    error = "--race: the scenery " + a.scenery + " found here (" + scenery_path +
            ") is not the race's: its bytes differ";
    return false;
  }
  // Behind the start line, on the side a yacht starts from.
  const double dx = course.start.starboard.x - course.start.port.x, dy = course.start.starboard.y - course.start.port.y;
  const double length = std::hypot(dx, dy);
  // To the millimetre, as a start on the command line is: the same voyage
  // sails from "vesko ... X Y" with these.
  auto as_given = [](double km) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", km);
    return read_coordinate(text);
  };
  // Along the line by the yacht's offset, within its middle three fifths, so
  // that the fleet does not start in one spot.
  const double along = (report_offset(join.id) / 0.9 - 0.5) * 0.6;
  cl.start_x = as_given(middle_x(course.start) + along * dx + start_behind_km * dy / length);
  cl.start_y = as_given(middle_y(course.start) + along * dy - start_behind_km * dx / length);
  cl.start_given = true;
  LiveOptions o;
  o.race = a.race;
  o.id = join.id;
  o.name = join.name;
  o.world_start = a.start - a.countdown;
  o.offset = report_offset(join.id);
  o.sleeps = cl.headless;
  // Who joined and where it starts: the voyage the same keys sail alone.
  std::fprintf(stderr, "vesko: race %s: %s (%s) starts at %.6f %.6f; the start signal at %s\n", a.race.c_str(),
               join.name.c_str(), join.id.c_str(), cl.start_x, cl.start_y, format_utc(a.start).c_str());
  live = std::make_unique<LiveRace>(std::move(join.feed), o);
  return true;
}

LiveRace::LiveRace(std::unique_ptr<RaceFeed> feed, LiveOptions options)
    : feed_(std::move(feed)), o_(std::move(options)) {}

YachtReport LiveRace::own_report(const Sim& sim, const Racer& own, const RaceTimes& times, bool leaving) const {
  const Motion& b = sim.boat;
  YachtReport r;
  r.race = o_.race;
  r.id = o_.id;
  r.name = o_.name;
  r.pass = std::clamp(sim.clock.iter, 0L, max_race_pass);
  r.x = std::clamp(b.xloc, -max_race_km, max_race_km);
  r.y = std::clamp(b.yloc, -max_race_km, max_race_km);
  r.heading = compass(b.skoers);
  r.speed = std::clamp(b.vl, -50.0, 50.0);
  // Over the ground: through the water along the heading and the leeway,
  // and the current the step applied.
  const double gx = b.vx + b.xcor, gy = b.vy + b.ycor;
  r.sog = std::min(std::hypot(gx, gy), 100.0);
  r.cog = r.sog > 0 ? compass(std::atan2(gx, gy) * 180 / pi) : r.heading;
  r.heel = std::clamp(b.helling, -90.0, 90.0);
  r.jib = std::clamp(sim.ctl.ffc, 0.0, 1.0);
  r.main = std::clamp(sim.ctl.fgc, 0.0, 1.0);
  r.jib_angle = std::clamp(b.alfaf, -180.0, 180.0);
  r.main_angle = std::clamp(b.alfag, -180.0, 180.0);
  r.lw = std::clamp(sim.ship.lw, 0.1, 200.0);
  r.mast = std::clamp(sim.ship.mh, 0.0, 300.0);
  r.boom = std::clamp(3 * sim.ship.gx, 0.0, 300.0);  // the mainsail's foot: its centre of effort a third along it
  r.stage = stage_of(own);
  if (leaving && r.stage != RaceStage::finished && r.stage != RaceStage::out_of_time) r.stage = RaceStage::stopped;
  r.false_start = own.false_start;
  for (std::size_t i = 0; i < own.rounded_at.size() && i < max_report_marks; ++i)
    r.marks.push_back(std::max(0.0, own.rounded_at[i] - times.signal));
  if (r.stage == RaceStage::finished) r.finish = std::max(r.marks.empty() ? 0.0 : r.marks.back(), own.finished_at - times.signal);
  return r;
}

void LiveRace::pass(const Sim& sim, const Racer& own, const RaceTimes& times) {
  const YachtReport me = own_report(sim, own, times, false);
  // The result goes out again, retained, whenever the race changed.
  YachtReport key = me;
  key.pass = 0;
  key.x = key.y = key.heading = key.speed = key.cog = key.sog = key.heel = 0;
  key.jib = key.main = key.jib_angle = key.main_angle = 0;
  const std::string result = report_message(key);
  const bool changed = result != last_result_;
  feed_->publish(me, true, changed);
  last_result_ = result;

  for (LiveRival& r : rivals_) r.heard = false;
  feed_->fresh(fresh_);
  for (YachtReport& rep : fresh_) {
    auto [at, fresh] = index_.try_emplace(rep.id, rivals_.size());
    if (fresh) rivals_.emplace_back();
    LiveRival& r = rivals_[at->second];
    if (!fresh && rep.pass < r.last.pass) continue;
    r.last = std::move(rep);
    r.racer = racer_of(r.last, times);
    r.heard = true;
  }
  const long now = sim.clock.iter;
  for (LiveRival& r : rivals_) {
    const long age = std::max(0L, now - r.last.pass);
    // A yacht that left the race is shown no more.
    r.afloat = age <= live_moved_on_passes && r.last.stage != RaceStage::stopped;
    const double run_km = r.last.sog * static_cast<double>(age) / 1000;
    r.x = r.last.x + run_km * std::sin(r.last.cog * pi / 180);
    r.y = r.last.y + run_km * std::cos(r.last.cog * pi / 180);
  }

  if (ais_out_ && geo_.present) {
    std::vector<AisTarget> targets;
    const std::int64_t utc = o_.world_start + sim.clock.tod;
    for (const LiveRival& r : rivals_) {
      if (!r.afloat) continue;
      AisTarget t;
      t.mmsi = ais_mmsi(o_.race, r.last.id);
      t.name = r.last.name;
      t.position = to_latlon(geo_, r.x, r.y);
      t.sog = r.last.sog;
      t.cog = r.last.cog;
      t.heading = r.last.heading;
      t.second = static_cast<int>(((utc % 60) + 60) % 60);
      targets.push_back(t);
    }
    if (!targets.empty()) ais_out_(ais_.report(targets, utc));
  }
}

void LiveRace::pause(Host& host, long iter, int ms) {
  using namespace std::chrono;
  const double due_s = static_cast<double>(o_.world_start) + static_cast<double>(iter) + o_.offset;
  const double now_s = duration<double>(system_clock::now().time_since_epoch()).count();
  const double left_s = due_s - now_s;
  if (!o_.sleeps) {
    // The window's pause is a real one, and keeps the window answering.
    if (left_s > 0) host.delay_ms(static_cast<int>(std::ceil(left_s * 1000)));
    return;
  }
  // Headless: the virtual clock takes the pass's pause as always, and the
  // race's clock is kept by sleeping.
  host.delay_ms(ms);
  const auto due = system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(due_s)));
  while (system_clock::now() < due) {
    std::this_thread::sleep_until(std::min(due, system_clock::now() + milliseconds(250)));
    if (shutdown_requested()) throw ShutdownRequest();
  }
}

void LiveRace::trace(Trace& trace, long iter) const {
  for (const LiveRival& r : rivals_)
    if (r.heard) trace.rival(iter, r.last.id, r.last.name, r.last.pass, r.last.x, r.last.y);
}

void LiveRace::finish(const Sim& sim, const Racer& own, const RaceTimes& times) {
  // The result alone: the pass was reported when it was sailed.
  feed_->publish(own_report(sim, own, times, true), false, true);
}

}  // namespace vesko

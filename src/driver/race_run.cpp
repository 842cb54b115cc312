/*
 * Runs a race on top of a simulation: it judges the own yacht, the ghosts and any live yachts
 * against one course and shows how they stand. make_race checks the course and the ghosts'
 * voyages, then sails each voyage to its end in a Sim of its own and keeps the passes. During the
 * race Race::stepped comes once per pass, moves each ghost to the same pass of its track and fills
 * sim.fleet for the view. Drawing and tracing read what stepped left behind, so they come after
 * it. Places on the screen, in the CSV and in the trace all come from standings().
 */
#include "driver/race_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/nmea_link.h"
#include "chart/voyage.h"
#include "hosts/headless_host.h"
#include "panel/panel.h"
#include "pc/screen.h"
#include "scenery/scenery.h"
#include "util/files.h"
#include "util/version.h"

namespace vesko {
namespace {

// A rival's colour by its place in the fleet: bright on the blue sea and on
// the black map, and none of the coast's or the marks' (red to port, green
// to starboard); white, as the sail is, last.
constexpr int rival_colours[max_ghosts] = {yellow,     light_magenta, light_cyan, red,  magenta,
                                           light_grey, brown,         light_blue, white};

// How long a told event stays in the top line, s.
constexpr double told_for = 8;

// A time after the start signal as h:mm:ss (and tenths when asked for).
std::string clock_text(double s, bool tenths) {
  // A moment before the signal shows as zero.
  if (s < 0) s = 0;
  // Rounded to whole units before it is split, so that 59.96 s becomes 600 tenths and prints as
  // 0:01:00,0, never with 60 in the seconds.
  const long whole = tenths ? static_cast<long>(std::floor(s * 10 + 0.5)) : static_cast<long>(std::floor(s + 0.5));
  const long secs = tenths ? whole / 10 : whole;
  char buf[48];
  if (tenths)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld,%ld", secs / 3600, secs / 60 % 60, secs % 60, whole % 10);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", secs / 3600, secs / 60 % 60, secs % 60);
  return buf;
}

// Seconds with one decimal, for the CSV.
std::string seconds_text(double s) {
  char buf[48];
  // Rounds halves up as clock_text does for its tenths, so the CSV and the results on the screen
  // agree.
  std::snprintf(buf, sizeof buf, "%.1f", std::floor(s * 10 + 0.5) / 10);
  return buf;
}

// "123 gr, 1,25 km" from the boat to (x, y).
std::string heading_to(double bx, double by, double x, double y) {
  const double dx = x - bx, dy = y - by;
  double b = compass_bearing(dx, dy);
  // From 359.5 on, the bearing would round to 360 without decimals; below zero it rounds to
  // north's 0.
  if (b >= 359.5) b -= 360;
  return dutch_number(b, 0) + " gr, " + dutch_number(std::hypot(dx, dy), 2) + " km";
}

// "2 van 3 (baken 5) bakboord": which mark, and the side it is left to.
std::string mark_text(const Course& c, int i) {
  // i counts from 0 and must be below the number of marks; the text counts from 1.
  std::string s = std::to_string(i + 1) + " van " + std::to_string(c.marks.size());
  const CourseMark& m = c.marks[static_cast<std::size_t>(i)];
  if (m.at.beacon > 0) s += " (baken " + std::to_string(m.at.beacon) + ")";
  return s + (m.to_port ? " bakboord" : " stuurboord");
}

// A ghost's name from its voyage file's: without directories and the last
// extension, printable, at most 12 characters.
std::string ghost_name(const std::string& path) {
  std::string n = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  // A dot in first place is no extension, so ".ghost" keeps its name; "runs/fast.one.voy" becomes
  // "fast.one".
  if (const std::size_t dot = n.find_last_of('.'); dot != std::string::npos && dot > 0) n.resize(dot);
  std::string out;
  // Commas and quotes go too, because results_csv writes the name without quoting it.
  for (unsigned char ch : n)
    if (ch >= 0x20 && ch < 0x7f && ch != ',' && ch != '"') out += static_cast<char>(ch);
  if (out.size() > 12) out.resize(12);
  return out.empty() ? "spook" : out;
}

// These words go into the CSV and the trace, and draw_results compares with them to choose its
// Dutch text, so a change here needs one there.
const char* status_of(const Racer& r) {
  switch (r.stage) {
    case Racer::done: return "finished";
    case Racer::racing: return "racing";
    case Racer::timed_out: return "out of time";
    default: return "not started";
  }
}

// The passes of a voyage sailed for a ghost, as its steps come.
class TrackRecorder : public RaceHooks {
 public:
  // Keeps references: the track, course and times must outlive the recorder. Since the track is
  // filled in place, it is complete up to the last pass even when an exception ends the voyage.
  TrackRecorder(GhostTrack& track, const Course& course, const RaceTimes& times)
      : track_(track), course_(course), times_(times) {}
  struct Enough {};  // thrown to end the voyage early: the ghost has had its race

  void stepped(Sim& sim, double x0, double y0, double t0) override {
    // The ship's measures are taken at the first step, from the Sim that is being sailed, and hold
    // for the whole track.
    if (track_.passes.empty()) {
      track_.lw = sim.ship.lw;
      track_.mh = sim.ship.mh;
      track_.boom = 3 * sim.ship.gx;  // the mainsail's foot: its centre of effort lies a third along it
    }
    const double t1 = static_cast<double>(sim.clock.tod);
    // Both ends of the step are kept, with their times, so that Race::stepped can judge it again
    // later exactly as it is judged here.
    track_.passes.push_back({x0, y0, t0, sim.boat.xloc, sim.boat.yloc, t1, sim.boat.skoers, sim.boat.alfag});
    // This judging only tells when the ghost's race is over; its racer and events do not go into
    // the track.
    judge_step(course_, times_, racer_, x0, y0, t0, sim.boat.xloc, sim.boat.yloc, t1, events_);
    events_.clear();
    if (racer_.stage == Racer::done || racer_.stage == Racer::timed_out) ++after_;
    // The finishing pass already makes after_ 1, so ghost_passes_after_finish more passes are kept
    // after it. The second limit ends a voyage that never finishes.
    if (after_ > ghost_passes_after_finish || track_.passes.size() >= max_ghost_passes) throw Enough{};
  }

 private:
  GhostTrack& track_;
  const Course& course_;
  const RaceTimes& times_;
  Racer racer_;
  std::vector<RaceEvent> events_;
  std::size_t after_ = 0;
};

}  // namespace

// Sails the voyage afresh from its keys and header instead of reading positions from it, so the
// result depends on the same program, scenery and settings; make_race compares these first. A
// voyage without a single step gives an empty track.
GhostTrack sail_ghost(const Scenery& world, const Voyage& voyage, const Course& course, const RaceTimes& times) {
  GhostTrack track;
  auto sim = std::make_unique<Sim>();
  sim->world = world;
  sim->world.filename = voyage.header.scenery;
  // A ghost writes nothing: a picture asked for in its keys is left out.
  std::vector<KeyToken> keys;
  for (const KeyToken& k : voyage.keys)
    if (k.kind != KeyToken::shot) keys.push_back(k);
  Screen screen;
  HeadlessHost host(screen, KeyScript(std::move(keys)), HeadlessOptions{});
  // A voyage that a plotter's route steered takes the route from its file,
  // as its replay does.
  NmeaLink link;
  std::string error;
  Host* top = &host;
  // Without sentences, or when the link does not open, top stays the plain host and the keys alone
  // steer.
  if (!voyage.sentences.empty() && link.open(NmeaLinkOptions{}, error)) {
    link.replay(voyage.sentences);
    top = &link.host(host, *sim);
  }
  RunConfig config;
  // Seed, title, start position and grounding all come from the voyage's header, not from the race
  // now being set up.
  config.seed = voyage.header.seed;
  config.seed_given = true;
  config.show_title = voyage.header.title;
  config.start_x = voyage.header.start_x;
  config.start_y = voyage.header.start_y;
  config.grounding = voyage.header.grounding;
  TrackRecorder recorder(track, course, times);
  config.race = &recorder;
  // The link's hook is set only when the link is also the host in use.
  if (top != &host) config.before_command = [&link](Sim& s) { link.before_command(s); };
  try {
    // Both exceptions below are ordinary endings, and the track holds the passes up to them.
    run_simulation(*sim, screen, *top, config, nullptr);
  } catch (const ShutdownRequest&) {
    // its keys used up: the voyage is over
  } catch (const TrackRecorder::Enough&) {
  }
  return track;
}

// True with a null race means that no course was asked for; false comes with error set. On the way
// cl receives the course's hash and, where not given, the first ghost's seed and countdown, so the
// caller must use cl after this call and not before. The headers are all compared before the first
// ghost is sailed.
bool make_race(CommandLine& cl, const Scenery& world, const std::string& scenery_path,
               std::unique_ptr<Race>& race, std::string& error) {
  race.reset();
  if (cl.course.empty()) {
    if (!cl.ghosts.empty() || !cl.results.empty()) {
      error = cl.replay + ": the voyage sailed no course; --ghost and --results need a race";
      return false;
    }
    return true;
  }
  // A live race's course comes with its announcement.
  const bool announced = !cl.course_text.empty();
  // For an announced course the name serves only in messages; its text is already in
  // cl.course_text.
  const std::string path = announced ? cl.course : find_scenery(cl.course);
  Course course;
  std::string bytes = cl.course_text;
  // A file is read into bytes first and then parsed; an announced course skips the reading.
  if ((!announced && !read_small_file(path, bytes, error, max_course_bytes, "a course")) ||
      !parse_course(bytes, path, world, course, error))
    return false;
  // Taken over the raw bytes, so even a changed space makes it another course.
  const std::uint64_t hash = fnv1a64(bytes);
  if (!cl.replay.empty() && hash != cl.course_hash) {
    error = cl.replay + ": raced on another course " + cl.course + " (its bytes differ from " + path + ")";
    return false;
  }
  cl.course_hash = hash;
  // The scenery a course is made for, by name: the file's name the lookup
  // found, without a text form's extension.
  std::string stem = scenery_path.substr(scenery_path.find_last_of('/') == std::string::npos
                                             ? 0
                                             : scenery_path.find_last_of('/') + 1);
  // The length test keeps a file that is named just ".txt" from ending up without a name.
  if (stem.size() > 4 && stem.ends_with(".txt")) stem.resize(stem.size() - 4);
  // Changes only the letters a to z, so the comparison does not depend on the locale.
  auto upper = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    return s;
  };
  if (upper(stem) != upper(course.scenery)) {
    error = path + ": a course made for another scenery than " + stem;
    return false;
  }

  std::vector<Voyage> voyages(cl.ghosts.size());
  std::uint64_t scenery_hash = 0;
  // The scenery file is hashed only when there is a ghost to compare it with.
  if (!cl.ghosts.empty() && !hash_file(scenery_path, scenery_hash, error)) return false;
  for (std::size_t i = 0; i < cl.ghosts.size(); ++i) {
    const std::string& g = cl.ghosts[i];
    if (!read_voyage(g, voyages[i], error)) return false;
    const VoyageHeader& h = voyages[i].header;
    // Returns false itself, so that each test below can set the message and leave in one
    // statement.
    auto refuse = [&](const std::string& why) {
      error = g + ": " + why;
      return false;
    };
    if (h.version != VESKO_VERSION)
      return refuse("recorded by vesko " + h.version + "; this vesko " + std::string(VESKO_VERSION) +
                    " may sail it differently");
    if (h.scenery_hash != scenery_hash) return refuse("sailed in another scenery (" + h.scenery + ")");
    if (h.course.empty()) return refuse("sailed no course; a ghost is a race sailed on this one");
    if (h.course_hash != hash) return refuse("raced on another course (" + h.course + ")");
    if (h.grounding != cl.grounding)
      return refuse(std::string("sailed ") + (h.grounding ? "with" : "without") + " --grounding, this race " +
                    (cl.grounding ? "with" : "without") + " it");
    // The first ghost gives the seed and the countdown when the command
    // line gives none: the same wind and the same start for all.
    if (!cl.seed_given) {
      cl.seed = h.seed;
      cl.seed_given = true;
    }
    // The ghost that has just given the seed passes; a later one with another seed is refused. The
    // countdown below works the same way.
    if (h.seed != cl.seed)
      return refuse("sailed with seed " + std::to_string(h.seed) + ", this race " + std::to_string(cl.seed) +
                    ": another wind");
    if (!cl.countdown_given) {
      cl.countdown = h.countdown;
      cl.countdown_given = true;
    }
    if (h.countdown != cl.countdown)
      return refuse("started after a countdown of " + std::to_string(h.countdown) + " s, this race " +
                    std::to_string(cl.countdown) + " s");
  }

  // The signal falls at the countdown's end on the simulation's clock, the clock that the passes'
  // times are read from.
  const RaceTimes times{static_cast<double>(cl.countdown), course.time_limit};
  std::vector<GhostTrack> ghosts;
  for (std::size_t i = 0; i < voyages.size(); ++i) {
    ghosts.push_back(sail_ghost(world, voyages[i], course, times));
    ghosts.back().name = ghost_name(cl.ghosts[i]);
  }
  // The course is moved only now, because sail_ghost needed it for each ghost above.
  race = std::make_unique<Race>(std::move(course), times, std::move(ghosts));
  return true;
}

Race::Race(Course course, RaceTimes times, std::vector<GhostTrack> ghosts)
    : course_(std::move(course)), times_(times) {
  // Each ghost starts with a fresh racer, not afloat and at 0, 0, until the first step places it.
  for (GhostTrack& t : ghosts) ghosts_.push_back({std::move(t), {}, false, 0, 0});
}

// The order matters: yachts are judged and moved first, then the fleet is filled, and the places
// come last because they need the positions of this pass. Each call moves every racer on by one
// step, so it must come exactly once per pass.
void Race::stepped(Sim& sim, double x0, double y0, double t0) {
  iter_ = sim.clock.iter;
  now_ = static_cast<double>(sim.clock.tod);
  own_x_ = sim.boat.xloc;
  own_y_ = sim.boat.yloc;
  // events_ holds this pass's events alone, for traced; last_ outlives the pass, so that top_text
  // can go on telling it.
  events_.clear();
  judge_step(course_, times_, own_, x0, y0, t0, own_x_, own_y_, now_, events_);
  if (!events_.empty()) last_ = events_.back();
  // Set only on the pass that finishes, so the results do not come back once a key has hidden
  // them.
  if (own_.stage == Racer::done && !events_.empty() && events_.back().kind == RaceEvent::finished)
    results_shown_ = true;

  // Every ghost to the same pass of its own voyage.
  std::vector<RaceEvent> ignored;
  // iter is 1 after the first pass while the track counts from 0: iteration 1 takes passes[0].
  const auto at = static_cast<std::size_t>(sim.clock.iter > 0 ? sim.clock.iter - 1 : 0);
  for (Ghost& g : ghosts_) {
    // Past the end of its track a ghost is no longer afloat; its racer and position stay as they
    // were last.
    g.afloat = at < g.track.passes.size();
    if (!g.afloat) continue;
    const GhostPass& p = g.track.passes[at];
    // Judged with the times recorded in its own voyage but against this race's signal and limit.
    judge_step(course_, times_, g.racer, p.x0, p.y0, p.t0, p.x1, p.y1, p.t1, ignored);
    ignored.clear();
    g.x = p.x1;
    g.y = p.y1;
  }

  // The other programs' yachts to this pass, the own one published.
  if (live_) live_->pass(sim, own_, times_);

  // What the view, the map and the help page show.
  Fleet& f = sim.fleet;
  // Done on the first call only: marks, lines and the ghosts' names and measures do not change
  // during a race.
  if (!f.racing) {
    f.racing = true;
    for (const CourseMark& m : course_.marks) f.marks.push_back({m.at.x, m.at.y, m.to_port});
    f.start = {course_.start.port.x, course_.start.port.y, course_.start.starboard.x, course_.start.starboard.y};
    f.finish = {course_.finish.port.x, course_.finish.port.y, course_.finish.starboard.x,
                course_.finish.starboard.y};
    for (std::size_t i = 0; i < ghosts_.size(); ++i) {
      Fleet::Rival r;
      // The own yacht is 1, so ghost i is yacht i + 2 and sits at rivals[i]; the places below rely
      // on this.
      r.number = static_cast<int>(i) + 2;
      r.colour = rival_colours[i % max_ghosts];
      r.name = ghosts_[i].track.name;
      r.lw = ghosts_[i].track.lw;
      r.mh = ghosts_[i].track.mh;
      r.boom = ghosts_[i].track.boom;
      f.rivals.push_back(r);
    }
  }
  // Once finished, next is one past the last mark; before the start and when out of time it is 0.
  f.next = own_.stage == Racer::racing ? own_.next : own_.stage == Racer::done ? static_cast<int>(course_.marks.size()) : 0;
  for (std::size_t i = 0; i < ghosts_.size(); ++i) {
    Fleet::Rival& r = f.rivals[i];
    const Ghost& g = ghosts_[i];
    r.afloat = g.afloat;
    if (g.afloat) {
      const GhostPass& p = g.track.passes[at];
      r.xloc = p.x1;
      r.yloc = p.y1;
      r.skoers = p.skoers;
      r.alfag = p.alfag;
    }
  }
  if (live_) {
    // The live yachts after the ghosts, in the order they were first heard.
    const std::vector<LiveRival>& lives = live_->rivals();
    for (std::size_t i = 0; i < lives.size(); ++i) {
      const std::size_t at_fleet = ghosts_.size() + i;
      // Only a newcomer's index can equal the size, because the list keeps its order. With two
      // ghosts, the first live yacht gets index 2 and number 4.
      if (at_fleet == f.rivals.size()) {
        Fleet::Rival r;
        r.number = static_cast<int>(at_fleet) + 2;
        r.colour = rival_colours[at_fleet % max_ghosts];
        f.rivals.push_back(r);
      }
      Fleet::Rival& r = f.rivals[at_fleet];
      const YachtReport& rep = lives[i].last;
      // Copied anew on each pass, so the view follows the yacht's latest report.
      r.name = rep.name;
      r.lw = rep.lw;
      r.mh = rep.mast;
      r.boom = rep.boom;
      r.afloat = lives[i].afloat;
      // Not afloat without having reported that it stopped: its reports stayed away.
      r.lost = !r.afloat && rep.stage != RaceStage::stopped;
      r.xloc = lives[i].x;
      r.yloc = lives[i].y;
      r.skoers = rep.heading;
      r.alfag = rep.main_angle;
    }
  }
  const std::vector<Row> rows = standings();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // The position in the order, given to yachts still racing too; Row::place counts finishers
    // only.
    const int place = static_cast<int>(k) + 1;
    if (rows[k].yacht == 1)
      f.place = place;
    else
      f.rivals[static_cast<std::size_t>(rows[k].yacht - 2)].place = place;
  }
}

// The rows point at the racers of this object and of live_, so they are for use at once and not
// for keeping across a pass.
std::vector<Race::Row> Race::standings() const {
  struct Entry {
    Row row;
    Standing standing;
  };
  std::vector<Entry> all;
  auto add = [&](int yacht, const std::string& name, const Racer& r, double x, double y, bool stopped) {
    double tx = 0, ty = 0;
    next_target(course_, r, tx, ty);
    // A yacht that finished and then stopped still counts as finished; "stopped" replaces only the
    // other stages.
    Row row{yacht, name, &r, r.stage == Racer::done, 0, stopped && r.stage != Racer::done ? "stopped" : status_of(r)};
    // The distance to the racer's next target goes along for ahead to compare.
    all.push_back({row, {&r, std::hypot(tx - x, ty - y)}});
  };
  add(1, "jij", own_, own_x_, own_y_, false);
  for (std::size_t i = 0; i < ghosts_.size(); ++i) {
    const Ghost& g = ghosts_[i];
    // A ghost whose voyage ended without a finish has stopped racing.
    const bool over = !g.afloat && !g.track.passes.empty() && iter_ > static_cast<long>(g.track.passes.size());
    // With 100 passes a ghost is afloat up to iteration 100 and over from 101 on.
    add(static_cast<int>(i) + 2, g.track.name, g.racer, g.x, g.y, over);
  }
  if (live_) {
    const std::vector<LiveRival>& lives = live_->rivals();
    for (std::size_t i = 0; i < lives.size(); ++i)
      add(static_cast<int>(ghosts_.size() + i) + 2, lives[i].last.name, lives[i].racer, lives[i].x, lives[i].y,
          lives[i].last.stage == RaceStage::stopped);
  }
  // Stopped yachts go behind all others, whatever they had rounded. Being stable, the sort leaves
  // equals in the order added: own, ghosts, live.
  std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
    const bool sa = a.row.status == "stopped", sb = b.row.status == "stopped";
    if (sa != sb) return sb;
    return ahead(a.standing, b.standing);
  });
  std::vector<Row> rows;
  int place = 0;
  for (Entry& e : all) {
    // Yachts that have not finished keep place 0, which the CSV and the results screen leave
    // blank.
    if (e.row.finished) e.row.place = ++place;
    rows.push_back(e.row);
  }
  return rows;
}

std::string Race::results_csv() const {
  std::string out = "place,yacht,name,finished,status,elapsed";
  for (std::size_t i = 0; i < course_.marks.size(); ++i) out += ",mark" + std::to_string(i + 1);
  out += "\n";
  for (const Row& r : standings()) {
    // One line per yacht in order of standing; names go in as they are.
    out += (r.place > 0 ? std::to_string(r.place) : std::string()) + "," + std::to_string(r.yacht) + "," + r.name +
           "," + (r.finished ? "yes" : "no") + "," + r.status + ",";
    if (r.finished) out += seconds_text(r.racer->finished_at - times_.signal);
    for (std::size_t i = 0; i < course_.marks.size(); ++i) {
      out += ",";
      // A mark not rounded leaves its field empty, so the columns stay in line with the heading.
      // Times count from the signal.
      if (i < r.racer->rounded_at.size()) out += seconds_text(r.racer->rounded_at[i] - times_.signal);
    }
    out += "\n";
  }
  return out;
}

Trace::RaceResult Race::result() const {
  Trace::RaceResult r;
  r.outcome = status_of(own_);
  r.marks = static_cast<int>(own_.rounded_at.size());
  r.false_start = own_.false_start;
  for (const Row& row : standings())
    if (row.yacht == 1) r.place = row.place;
  // elapsed is filled only for a finisher; otherwise it stays as RaceResult starts it.
  if (own_.stage == Racer::done) r.elapsed = own_.finished_at - times_.signal;
  return r;
}

// A recent event of the own yacht goes first; failing that, the line tells what the yacht has to
// do at its present stage.
std::string Race::top_text(const Sim& sim) const {
  const double x = sim.boat.xloc, y = sim.boat.yloc;
  const double t = static_cast<double>(sim.clock.tod);
  // What just happened, for a few seconds.
  if (last_.time >= 0 && t - last_.time < told_for) {
    // Kinds without a text of their own, such as the false start and the finish, fall through to
    // the stage's text below. An event at 100 s is told up to 107 s.
    switch (last_.kind) {
      case RaceEvent::signal:
        // A yacht that is over the line too early at the signal skips this and gets the false
        // start's text.
        if (own_.stage == Racer::ready) return "Startsein! Over de startlijn: " + heading_to(x, y, middle_x(course_.start), middle_y(course_.start));
        break;
      case RaceEvent::back: return "Terug achter de lijn: start opnieuw";
      case RaceEvent::started: return "Gestart! " + clock_text(last_.time - times_.signal, true) + " na het startsein";
      case RaceEvent::rounded:
        return "Boei " + std::to_string(last_.mark) + " gerond na " + clock_text(last_.time - times_.signal, false);
      default: break;
    }
  }
  double tx = 0, ty = 0;
  next_target(course_, own_, tx, ty);
  switch (own_.stage) {
    case Racer::waiting: {
      const double left = std::max(0.0, times_.signal - t);
      // Rounded up, so the count reaches 0:00 only at the signal itself; 75 s left shows as 1:15.
      const long s = static_cast<long>(std::ceil(left));
      char buf[32];
      std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
      return std::string("Start over ") + buf + ", lijn " + heading_to(x, y, tx, ty);
    }
    case Racer::over_early: return "Valse start! Terug achter de lijn: " + heading_to(x, y, tx, ty);
    case Racer::ready: return "Over de startlijn: " + heading_to(x, y, tx, ty);
    case Racer::racing:
      // When the last mark is rounded, next equals the number of marks and the finish is the
      // target.
      if (own_.next < static_cast<int>(course_.marks.size()))
        return "Boei " + mark_text(course_, own_.next) + ": " + heading_to(x, y, tx, ty);
      return "Finish: " + heading_to(x, y, tx, ty);
    case Racer::done: {
      int place = 0;
      for (const Row& r : standings())
        if (r.yacht == 1) place = r.place;
      // The own yacht, the ghosts and the live yachts heard so far make up the total.
      return "Finish! " + clock_text(own_.finished_at - times_.signal, true) + ", plaats " + std::to_string(place) +
             " van " + std::to_string(1 + ghosts_.size() + (live_ ? live_->rivals().size() : 0));
    }
    case Racer::timed_out: return "Tijd voorbij: niet gefinisht";
  }
  return "";
}

void Race::drawn(const Sim& sim, Screen& screen, int row) {
  // While the results show, they stand in for the top line and for the connection's line as well.
  if (results_shown_) {
    draw_results(sim, screen, "verder");
    return;
  }
  draw_top_line(sim, screen, top_text(sim), row);
  // A live race that has lost its broker says so, and sails on.
  if (live_) {
    const std::string link = live_->connection_text();
    if (!link.empty()) draw_top_line(sim, screen, link, row + 1);
  }
}

void Race::before_passes(const Sim& sim, Host& host) {
  // A wait of 0 ms, which gives the live race a turn before the passes begin; without one there is
  // nothing to do.
  if (live_) live_->pause(host, sim.clock.iter, 0);
}

void Race::pause(const Sim& sim, Host& host, int ms) {
  // The live race is given the host and does the pausing itself; otherwise the host waits.
  if (live_)
    live_->pause(host, sim.clock.iter, ms);
  else
    host.delay_ms(ms);
}

void Race::traced(const Sim& sim, Trace& trace) {
  (void)sim;
  for (const RaceEvent& e : events_) {
    // Indexed by the event's kind, so the names must stay in the order of RaceEvent's kinds. Kinds
    // other than a rounding get mark 0.
    static constexpr const char* names[] = {"signal", "false start", "back", "start", "mark", "finish", "out of time"};
    trace.race(iter_, names[e.kind], e.kind == RaceEvent::rounded ? e.mark : 0, e.time, e.x, e.y);
  }
  if (live_) live_->trace(trace, iter_);
  // Handed over on each call, so the trace has a result up to date with this pass, however the run
  // ends.
  trace.race_result(result());
}

void Race::key(int kk) {
  (void)kk;
  results_shown_ = false;
}

// Draws on the active page and puts back the colour; the closing raam call pairs with the first
// one.
void Race::draw_results(const Sim& sim, Screen& screen, const char* footer) const {
  raam(screen, sim.rmcoor, 1);
  screen.clearviewport();
  const int colour = screen.getcolor();
  int y = 6;
  screen.setcolor(yellow);
  screen.outtextxy(8, y, "UITSLAG  " + course_.name.substr(0, 60));
  y += 14;
  // As many marks as the window's width holds; the CSV has them all.
  const std::size_t marks = std::min<std::size_t>(course_.marks.size(), 4);
  std::string head = "pl  boot            tijd          ";
  for (std::size_t i = 0; i < marks; ++i) {
    char buf[32];
    // Nine characters wide, as the times under it are; the fixed heading before it is 34 wide,
    // like the first three columns of a row.
    std::snprintf(buf, sizeof buf, "boei %-4zu", i + 1);
    head += buf;
  }
  screen.setcolor(white);
  screen.outtextxy(8, y, head);
  y += 12;
  for (const Row& r : standings()) {
    // Rows start at 32 and step by 10, so 17 fit above the footer at 206; yachts further down are
    // left out here.
    if (y > 200) break;
    char buf[96];
    const std::string name = std::to_string(r.yacht) + " " + r.name;
    // A finisher gets its time; the others get the Dutch word for the status that standings()
    // gave.
    std::string time = r.finished ? clock_text(r.racer->finished_at - times_.signal, true)
                       : r.status == "racing" ? "onderweg"
                       : r.status == "out of time" ? "te laat"
                       : r.status == "stopped" ? "gestopt"
                                               : "niet gestart";
    std::snprintf(buf, sizeof buf, "%-3s %-15s %-13s ", r.place > 0 ? std::to_string(r.place).c_str() : "",
                  name.c_str(), time.c_str());
    std::string line = buf;
    for (std::size_t i = 0; i < marks; ++i) {
      std::string m = i < r.racer->rounded_at.size() ? clock_text(r.racer->rounded_at[i] - times_.signal, false) : "-";
      std::snprintf(buf, sizeof buf, "%-9s", m.c_str());
      line += buf;
    }
    // The same sum as in stepped, so a yacht has one colour in the view and in this list.
    screen.setcolor(r.yacht == 1 ? white : rival_colours[(r.yacht - 2) % max_ghosts]);
    screen.outtextxy(8, y, line);
    y += 10;
  }
  screen.setcolor(light_grey);
  screen.outtextxy(8, 206, std::string("tijden na het startsein      een toets: ") + footer);
  screen.setcolor(colour);
  raam(screen, sim.rmcoor, 0);
}

void Race::leave(const Sim& sim) {
  // left_ lets this happen once, though ended calls leave again after an earlier call.
  if (live_ && !left_) live_->finish(sim, own_, times_);
  left_ = true;
}

void Race::ended(const Sim& sim, Screen& screen, Host& host) {
  // Before the wait for a key, so the other yachts' programs are told without delay.
  leave(sim);
  // The results on the page being shown, until a key.
  const int active = screen.activepage();
  // Drawing goes to the page already in view, and the active page is put back afterwards.
  screen.setactivepage(screen.visualpage());
  draw_results(sim, screen, "einde");
  host.show_page(screen.visualpage());
  screen.setactivepage(active);
  // Holds the results on the screen; which key it was does not matter.
  host.read_key();
}

}  // namespace vesko

#pragma once
// What a live race (--race) adds to the race of a course: the own yacht's
// report published after every pass, the other programs' yachts shown as
// the ghosts are (each at its last report, moved on by its speed for a few
// seconds, then lost), the passes kept to the race's clock, and with --nmea
// the others as AIS targets. None of it changes the own voyage: the own
// yacht sails exactly as it would on the course alone.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chart/ais.h"
#include "chart/race_message.h"
#include "chart/trace.h"
#include "driver/cli.h"
#include "driver/race_feed.h"
#include "pc/host.h"
#include "scenery/georef.h"
#include "sim/course.h"
#include "sim/race.h"
#include "state/sim.h"

namespace vesko {

// A yacht not heard from for longer than this is shown as lost; till then
// it is moved on from its last report by its speed over the ground.
constexpr long live_moved_on_passes = 5;

struct LiveRival {
  YachtReport last;     // its latest report
  Racer racer;          // its race, as its own program judged it
  bool afloat = false;  // heard from lately enough to be shown
  bool heard = false;   // a report of it came in this pass
  double x = 0, y = 0;  // where it is shown this pass, km
};

struct LiveOptions {
  std::string race, id, name;
  std::int64_t world_start = 0;  // UTC s of the world's first pass
  double offset = 0;             // the yacht's moment in the second, s (report_offset)
  // Headless, the pauses take no real time: the race's clock is kept by
  // sleeping; in a window the host's own pause waits.
  bool sleeps = false;
};

class LiveRace {
 public:
  LiveRace(std::unique_ptr<RaceFeed> feed, LiveOptions options);

  // After the pass's step was judged: the own report out, the others in,
  // each moved on to this pass.
  void pass(const Sim& sim, const Racer& own, const RaceTimes& times);
  const std::vector<LiveRival>& rivals() const { return rivals_; }

  // The pause after pass iter: until the next pass is due, pass k at the
  // world's start + (k - 1) s + the offset. A pass that is late (a program
  // that joined late, or came back from the map) runs at once.
  void pause(Host& host, long iter, int ms);
  std::string connection_text() const { return feed_->connection_text(); }
  // The reports taken this pass, a trace line each.
  void trace(Trace& trace, long iter) const;
  // With --nmea: each pass's AIS of the other yachts afloat goes to out.
  void send_ais(std::function<void(std::string_view)> out, const GeoReference& geo) {
    ais_out_ = std::move(out);
    geo_ = geo;
  }
  // The run ends: the own yacht's last result.
  void finish(const Sim& sim, const Racer& own, const RaceTimes& times);
  std::string summary() const { return feed_->summary(); }

 private:
  YachtReport own_report(const Sim& sim, const Racer& own, const RaceTimes& times, bool leaving) const;

  std::unique_ptr<RaceFeed> feed_;
  LiveOptions o_;
  std::vector<LiveRival> rivals_;
  std::unordered_map<std::string, std::size_t> index_;  // where each id is in rivals_
  std::vector<YachtReport> fresh_;
  std::string last_result_;  // the own result as last published
  AisReporter ais_;
  std::function<void(std::string_view)> ais_out_;
  GeoReference geo_;
};

// Joining a live race, in two steps of the start-up: first the race's
// announcement, which gives the command line its scenery, seed, countdown,
// course and UTC start (before the scenery is looked for); then, with the
// scenery read and the course made, the check that the scenery is the
// race's own and the start behind the start line.
struct LiveJoin {
  std::unique_ptr<RaceFeed> feed;
  RaceAnnouncement announcement;
  std::string id, name;
};
// False with one line in error and the exit status.
bool join_live_race(CommandLine& cl, LiveJoin& join, std::string& error, int& status);
bool start_live_race(CommandLine& cl, LiveJoin& join, const std::string& scenery_path, const Course& course,
                     std::unique_ptr<LiveRace>& live, std::string& error);

// The own yacht's id in a race: its name's letters and digits (at most 12)
// and four hexadecimal digits of its own, so that two yachts of one name
// stay two.
std::string live_yacht_id(const std::string& name, unsigned random);

}  // namespace vesko

#pragma once
// A race as the command line asks for it (--course, --countdown, --ghost,
// --results): the course read and checked, every ghost sailed beforehand
// from its voyage, and what the race adds to each pass of the loop.
//
// Every yacht sails in a world of its own seed, advanced with a generator of
// its own exactly as it was (or would be) sailed alone, so that the own
// voyage is the one it would be without the race and a ghost's is the one it
// recorded. Those worlds share what the seed gives them at the start (the
// mean wind, its direction, the current) and the clock; the wind's
// disturbance and the gust of each pass come from each yacht's own stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/voyage.h"
#include "driver/cli.h"
#include "driver/driver.h"
#include "driver/live_race.h"
#include "sim/race.h"

namespace vesko {

// A ghost's voyage as it was sailed, pass by pass.
struct GhostPass {
  double x0, y0, t0;  // where its step began, km, run s
  double x1, y1, t1;  // where it ended
  double skoers, alfag;
};
struct GhostTrack {
  std::string name;  // from its voyage file's name
  double lw = 10, mh = 15, boom = 5;
  std::vector<GhostPass> passes;
};

// A ghost sails at most this many passes (some 55 hours): a longer voyage
// is cut there.
constexpr std::size_t max_ghost_passes = 200000;
// A ghost sails on this many passes after its finish, then leaves.
constexpr std::size_t ghost_passes_after_finish = 300;

class Race : public RaceHooks {
 public:
  Race(Course course, RaceTimes times, std::vector<GhostTrack> ghosts);

  void stepped(Sim& sim, double x0, double y0, double t0) override;
  void drawn(const Sim& sim, Screen& screen, int row) override;
  void traced(const Sim& sim, Trace& trace) override;
  void key(int kk) override;
  void ended(const Sim& sim, Screen& screen, Host& host) override;
  void pause(const Sim& sim, Host& host, int ms) override;
  void before_passes(const Sim& sim, Host& host) override;

  // A live race (--race): the other programs' yachts beside the ghosts, the
  // own yacht published, the passes to the race's clock (not owned).
  void set_live(LiveRace* live) { live_ = live; }
  // The run ends (at Escape, or however else it does): a live race's own
  // yacht leaves, its last result published; once.
  void leave(const Sim& sim);

  // The race as it stands: one row a yacht in the order of the standings.
  struct Row {
    int yacht;         // 1 the own, 2 .. the ghosts
    std::string name;  // "jij" for the own
    const Racer* racer;
    bool finished;
    int place;             // among the finished, 0 for the others
    std::string status;    // finished, racing, not started, out of time, stopped
  };
  std::vector<Row> standings() const;
  // The results as CSV: place, yacht, name, finished, status, elapsed and
  // every mark's time after the start signal (seconds, one decimal).
  std::string results_csv() const;
  // For the trace's end line.
  Trace::RaceResult result() const;
  // The top line's text of this pass.
  std::string top_text(const Sim& sim) const;

  const Course& course() const { return course_; }

 private:
  struct Ghost {
    GhostTrack track;
    Racer racer;
    bool afloat = false;
    double x = 0, y = 0;
  };
  void draw_results(const Sim& sim, Screen& screen, const char* footer) const;

  Course course_;
  RaceTimes times_;
  std::vector<Ghost> ghosts_;
  Racer own_;
  double own_x_ = 0, own_y_ = 0;
  double now_ = 0;  // run seconds of the last pass
  long iter_ = 0;
  std::vector<RaceEvent> events_;  // of the own yacht, this pass
  RaceEvent last_{RaceEvent::signal, 0, -1, 0, 0};  // the last one told, for a few seconds
  bool results_shown_ = false;     // over the view after the finish, until a key
  LiveRace* live_ = nullptr;
  bool left_ = false;
};

// The race the command line asks for, or null without --course. Reads the
// course (found as a scenery is) and every ghost's voyage, checks that each
// was sailed in this scenery, seed, course, countdown, rules and version
// (taking the seed and the countdown from the ghosts when the command line
// gives none), and sails the ghosts. Sets cl.course_hash. False with a
// one-line reason (exit status 1) when something cannot be used.
bool make_race(CommandLine& cl, const Scenery& world, const std::string& scenery_path,
               std::unique_ptr<Race>& race, std::string& error);

// Sails one recorded voyage headless and gives its passes: for a ghost, and
// for a test that compares them with the voyage's own replay.
GhostTrack sail_ghost(const Scenery& world, const Voyage& voyage, const Course& course, const RaceTimes& times);

}  // namespace vesko

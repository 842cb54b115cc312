#pragma once
// The race rules: the start signal, a start over the line too early and the
// way back, the start, the marks rounded and the finish, all judged from a
// yacht's track, one step of it at a time, so that the own yacht and every
// other is judged by the same rules.
//
// Times are the run's simulated seconds (Clocks::tod); the start signal is
// at the countdown's end. A step runs in a straight line from where the boat
// was to where it is, in even time, so a line crossed within it is crossed
// at that fraction of the step's time.

#include <vector>

#include "sim/course.h"

namespace vesko {

struct RaceEvent {
  enum Kind {
    signal,       // the start signal
    false_start,  // on the course side of the start line (or its extensions) at the signal
    back,         // back on the pre-start side after a false start: may start now
    started,      // across the start line the right way after the signal
    rounded,      // a mark rounded
    finished,     // across the finish line the right way after every mark
    out_of_time,  // the time limit passed before the finish
  } kind;
  int mark = 0;          // rounded: which mark, from 1
  double time = 0;       // run seconds
  double x = 0, y = 0;   // where, km
};

// One yacht's race so far.
struct Racer {
  enum Stage { waiting, over_early, ready, racing, done, timed_out } stage = waiting;
  bool false_start = false;
  int next = 0;          // racing: the mark to round next; marks.size() for the finish
  int turns = 0;         // crossings of that mark's rounding line in its sense, less those against it
  double started_at = -1;
  std::vector<double> rounded_at;  // run seconds, one a mark rounded
  double finished_at = -1;
};

struct RaceTimes {
  double signal = 300;  // the start signal, run seconds
  double limit = 0;     // the time limit after the signal, 0 for none
};

// Judges one step of a yacht from (x0, y0) km at run time t0 to (x1, y1) at
// t1 > t0, adding what happened to events in the order it happened.
void judge_step(const Course& course, const RaceTimes& times, Racer& racer, double x0, double y0, double t0,
                double x1, double y1, double t1, std::vector<RaceEvent>& events);

// Which way round the standings go: a yacht finished ahead of one that is
// not, an earlier finish ahead of a later one; of those racing, more marks
// rounded ahead, then the nearer to its next mark (or the finish line's
// middle); then those not yet started, then those out of the race.
// distance: km from the yacht to what it sails for next.
struct Standing {
  const Racer* racer;
  double distance;
};
bool ahead(const Standing& a, const Standing& b);

// The compass bearing (0 north, 90 east, 0 .. 360) of a vector east, north,
// the same in every build.
double compass_bearing(double east, double north);

// What a yacht sails for next: the start line's middle before the start, its
// next mark, the finish line's middle.
void next_target(const Course& course, const Racer& racer, double& x, double& y);

}  // namespace vesko

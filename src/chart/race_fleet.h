#pragma once
// The other yachts of a live race as their messages tell them: each
// yacht's latest report (the one of the highest pass), every refused message
// counted by its reason, and the standings of the fleet for the results.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "chart/race_message.h"

namespace vesko {

// Yachts beyond this many are not taken: a flood of made-up ids cannot
// grow the program without end.
constexpr std::size_t max_fleet = 1000;

class RaceFleet {
 public:
  explicit RaceFleet(std::string race, std::string own_id = "") : race_(std::move(race)), own_(std::move(own_id)) {}

  // A message from the race's topics: a yacht's report or its result. The
  // topic must name the yacht the report is of. What is refused is counted;
  // the own yacht's messages (come back from the broker) are passed over.
  // True when it was taken.
  bool take(std::string_view topic, std::string_view payload);

  const std::map<std::string, YachtReport>& yachts() const { return yachts_; }
  const RaceDrops& drops() const { return drops_; }
  // Messages refused because the fleet was full.
  std::size_t overflow() const { return overflow_; }

 private:
  std::string race_, own_;
  std::map<std::string, YachtReport> yachts_;
  RaceDrops drops_;
  std::size_t overflow_ = 0;
};

// The fleet between the thread that reads every message as it comes (the
// race link's) and the pass, which takes what came since its last look:
// reading and checking the messages costs the pass nothing, and taking them
// little more than a swap.
class FleetInbox {
 public:
  explicit FleetInbox(std::string race, std::string own_id = "") : fleet_(std::move(race), std::move(own_id)) {}

  // From any thread.
  void take(std::string_view topic, std::string_view payload);
  // Every report taken since the last call, in the order they came (a later
  // one of a yacht after its earlier): into out, which is emptied first and
  // whose room is kept for the next call.
  void fresh(std::vector<YachtReport>& out);
  RaceDrops drops() const;
  std::size_t overflow() const;

 private:
  mutable std::mutex m_;
  RaceFleet fleet_;
  std::vector<YachtReport> fresh_;
};

// The standings: the finished by their time, then those racing by marks
// rounded (of equal marks the one that rounded the last of them first),
// then those not yet started, out of time, and those that left. Ties by id.
std::vector<const YachtReport*> race_standings(const std::map<std::string, YachtReport>& yachts);

// How a stage reads in the results: finished, racing, not started, out of
// time, stopped.
const char* race_status(RaceStage s);

// The results as a table for the terminal and as CSV (place, yacht, name,
// finished, status, elapsed, then every mark's time, seconds after the start
// signal with one decimal), marks columns of marks each.
std::string results_table(const std::vector<const YachtReport*>& standings, std::size_t marks);
std::string results_csv(const std::vector<const YachtReport*>& standings, std::size_t marks);

}  // namespace vesko

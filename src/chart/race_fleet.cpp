/*
 * Keeps the latest report of each other yacht in a race and turns a fleet into standings, a text
 * table and CSV. A message has to pass its topic, its content, the match of both ids, the room
 * left and the pass number before it replaces what is held. The inbox puts a mutex around the
 * fleet, so that one thread can feed it while another collects the new reports. Standings are
 * pointers into the caller's map, which must outlive them unchanged.
 */
#include "chart/race_fleet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesko {
namespace {

// The order of the groups in the standings.
int group(RaceStage s) {
  switch (s) {
    case RaceStage::finished: return 0;
    case RaceStage::racing: return 1;
    case RaceStage::waiting:
    case RaceStage::over_early:
    case RaceStage::ready: return 2;
    case RaceStage::out_of_time: return 3;
    case RaceStage::stopped: return 4;
  }
  // Reached only by a value outside the enum: it sorts last and reads as "stopped".
  return 5;
}

// Seconds to the tenth, halves up, the same in the table and the CSV.
long long tenths_of(double s) { return std::llround(s * 10); }

// 75.25 s is 752.5 tenths, rounded to 753 and written "75.3".
std::string seconds_csv(double s) {
  const long long t = tenths_of(s);
  return std::to_string(t / 10) + "." + std::to_string(t % 10);
}

// h:mm:ss.s, or m:ss.s under the hour.
std::string clock_text(double s) {
  // Rounding comes before the split, so that a carry reaches the minutes: 59.96 s becomes 600
  // tenths and reads "1:00.0", not "0:60.0".
  const long long tenths = tenths_of(s);
  const long long h = tenths / 36000, m = tenths / 600 % 60, sec = tenths / 10 % 60, t = tenths % 10;
  char buf[64];
  if (h > 0)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%lld", h, m, sec, t);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", m, sec, t);
  return buf;
}

// A longer string is kept whole, not cut.
std::string padded(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// A name in a CSV field: quoted when it holds what would split it.
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"") == std::string::npos) return s;
  std::string q = "\"";
  // An inner quote is doubled: A "B" becomes "A ""B""" in the file.
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

bool RaceFleet::take(std::string_view topic, std::string_view payload) {
  const std::string base = "vesko/" + race_ + "/";
  std::string_view id;
  // For race r1 the topic vesko/r1/yacht/a7 gives the id a7; id stays empty when neither prefix
  // fits.
  for (const char* kind : {"yacht/", "result/"}) {
    const std::string prefix = base + kind;
    if (topic.starts_with(prefix)) id = topic.substr(prefix.size());
  }
  if (!valid_yacht_id(id)) {
    drops_.add(RaceDrop::other_race);
    return false;
  }
  if (id == own_) return false;
  // An empty result is a retained one taken back (an earlier race's,
  // cleared when the race is announced anew): nothing to take, no fault.
  if (payload.empty() && topic.starts_with(base + "result/")) return false;
  YachtReport r;
  const RaceDrop d = read_report(payload, race_, r);
  // The ids are compared only after a report has parsed, since r means nothing before that.
  if (d == RaceDrop::none && r.id != id) {
    drops_.add(RaceDrop::other_race);
    return false;
  }
  if (d != RaceDrop::none) {
    drops_.add(d);
    return false;
  }
  auto it = yachts_.find(r.id);
  if (it == yachts_.end()) {
    // Only a new id meets the limit; yachts already held go on being updated when the fleet is
    // full.
    if (yachts_.size() >= max_fleet) {
      ++overflow_;
      return false;
    }
    yachts_.emplace(r.id, std::move(r));
    return true;
  }
  // With pass 40 held, 39 is dropped uncounted, while 40 and 41 replace it, so a result sent with
  // the same pass as the last report still gets in.
  if (r.pass < it->second.pass) return false;  // overtaken by a later one
  it->second = std::move(r);
  return true;
}

void FleetInbox::take(std::string_view topic, std::string_view payload) {
  // One lock spans the update and the copy, so fresh() sees both or neither and the reports keep
  // their order.
  std::lock_guard lock(m_);
  if (!fleet_.take(topic, payload)) return;
  // The fleet's copy of the yacht is the one just taken.
  fresh_.push_back(fleet_.yachts().find(std::string(topic.substr(topic.rfind('/') + 1)))->second);
}

void FleetInbox::fresh(std::vector<YachtReport>& out) {
  // The caller's old reports are destroyed before the lock is taken; the swap then leaves their
  // emptied storage to fresh_ for reuse.
  out.clear();
  std::lock_guard lock(m_);
  out.swap(fresh_);
}

RaceDrops FleetInbox::drops() const {
  std::lock_guard lock(m_);
  return fleet_.drops();
}

std::size_t FleetInbox::overflow() const {
  std::lock_guard lock(m_);
  return fleet_.overflow();
}

std::vector<const YachtReport*> race_standings(const std::map<std::string, YachtReport>& yachts) {
  std::vector<const YachtReport*> out;
  for (const auto& [id, r] : yachts) out.push_back(&r);
  std::stable_sort(out.begin(), out.end(), [](const YachtReport* a, const YachtReport* b) {
    if (group(a->stage) != group(b->stage)) return group(a->stage) < group(b->stage);
    // Equal finish times fall through to the marks, then to the id.
    if (a->stage == RaceStage::finished && a->finish != b->finish) return a->finish < b->finish;
    if (a->marks.size() != b->marks.size()) return a->marks.size() > b->marks.size();
    // Both sizes are equal here, so one empty test covers both calls of back(). Of two yachts with
    // three marks, the one that rounded the third at 610.0 goes before the one at 612.5.
    if (!a->marks.empty() && a->marks.back() != b->marks.back()) return a->marks.back() < b->marks.back();
    return false;  // the map's order: by id
  });
  return out;
}

const char* race_status(RaceStage s) {
  // Going by group gives waiting, over_early and ready one wording.
  switch (group(s)) {
    case 0: return "finished";
    case 1: return "racing";
    case 2: return "not started";
    case 3: return "out of time";
    default: return "stopped";
  }
}

std::string results_table(const std::vector<const YachtReport*>& standings, std::size_t marks) {
  std::string out = "place  " + padded("yacht", max_id_length + 2) + padded("name", max_name_length + 2) +
                    padded("status", 13) + padded("elapsed", 11);
  for (std::size_t i = 0; i < marks; ++i) out += padded("mark " + std::to_string(i + 1), 11);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += "\n";
  int place = 0;
  for (const YachtReport* r : standings) {
    const bool finished = r->stage == RaceStage::finished;
    // Places are counted off row by row, so the list must already be in standings order; two equal
    // finish times still get successive places. The width 7 matches "place  " in the heading.
    std::string row = padded(finished ? std::to_string(++place) : "", 7) + padded(r->id, max_id_length + 2) +
                      padded(r->name, max_name_length + 2) + padded(race_status(r->stage), 13) +
                      padded(finished ? clock_text(r->finish) : "", 11);
    // Marks not yet rounded stay blank, and times beyond the given number of columns are left out.
    for (std::size_t i = 0; i < marks; ++i) row += padded(i < r->marks.size() ? clock_text(r->marks[i]) : "", 11);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
  }
  return out;
}

std::string results_csv(const std::vector<const YachtReport*>& standings, std::size_t marks) {
  std::string out = "place,yacht,name,finished,status,elapsed";
  for (std::size_t i = 0; i < marks; ++i) out += ",mark" + std::to_string(i + 1);
  out += "\n";
  int place = 0;
  for (const YachtReport* r : standings) {
    const bool finished = r->stage == RaceStage::finished;
    out += (finished ? std::to_string(++place) : std::string()) + "," + r->id + "," + csv_field(r->name) + "," +
           (finished ? "yes" : "no") + "," + race_status(r->stage) + "," + (finished ? seconds_csv(r->finish) : "");
    // Missing marks still get their comma, so that every row has as many fields as the heading:
    // with two columns and one mark at 812.4 the row ends ",812.4,".
    for (std::size_t i = 0; i < marks; ++i) out += "," + (i < r->marks.size() ? seconds_csv(r->marks[i]) : "");
    out += "\n";
  }
  return out;
}

}  // namespace vesko

#pragma once
// The messages of a live race, as they travel through the broker: the
// race's announcement (retained, once, by whoever creates the race) and one
// report a yacht a pass. Both are one small JSON object of a fixed set of
// fields (README, "Racing live"), versioned; the readers take nothing on
// trust: a message that is too large, is not that object, is of another
// version or race, or has a number out of its range is refused with the
// reason, and the caller counts it.
//
// Topics, for race RACE:
//   vesko/RACE/announce      the announcement, retained
//   vesko/RACE/yacht/ID      each pass's report of yacht ID, QoS 0
//   vesko/RACE/result/ID     yacht ID's last report whenever its race
//                            changes (start, mark, finish, leaving), retained

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

inline constexpr int race_message_version = 1;
constexpr std::size_t max_report_bytes = 2048;
constexpr std::size_t max_announcement_bytes = 96 * 1024;
constexpr std::size_t max_course_text_bytes = 64 * 1024;
constexpr std::size_t max_report_marks = 50;
constexpr std::size_t max_name_length = 20;   // what AIS carries
constexpr std::size_t max_race_length = 32;
constexpr std::size_t max_id_length = 24;
// Some 115 days of one-second passes.
constexpr long max_race_pass = 10000000;
// Positions as the scenery's own km, far beyond any scenery and inside the
// integers of every later conversion.
constexpr double max_race_km = 100000;
// A countdown of at most a day, as --countdown takes.
constexpr int max_race_countdown = 86400;

// A race's and a yacht's name in topics: 1 .. 32 (race) or 1 .. 24 (id)
// letters, digits, '-' and '_', so that no topic level or wildcard can be
// smuggled in.
bool valid_race_name(std::string_view race);
bool valid_yacht_id(std::string_view id);
// A yacht's name as shown and sent as AIS: 1 .. 20 printable ASCII
// characters, not beginning or ending with a blank.
bool valid_yacht_name(std::string_view name);

std::string announce_topic(std::string_view race);
std::string yacht_topic(std::string_view race, std::string_view id);
std::string result_topic(std::string_view race, std::string_view id);
// Where in each second a yacht sails its pass and publishes its report:
// pass k at the world's start + k s + this offset (0 ... 0.9 s, from its
// id). Programs in step that all published at the same moment would hand
// the broker the whole fleet's fan-out at once, and the last of it would
// arrive a large part of a second late; spread over the second, each report
// finds the broker idle. The world does not depend on when a pass runs.
double report_offset(std::string_view id);

// Subscriptions: every yacht's reports, every yacht's result.
std::string yacht_topics(std::string_view race);
std::string result_topics(std::string_view race);

// What a reader refuses, for the counts.
enum class RaceDrop {
  none,
  too_large,     // more bytes than the message may have
  malformed,     // not the one JSON object of its fields
  version,       // another version of the messages
  other_race,    // of another race, or its topic names another yacht
  out_of_range,  // a value outside its range
  count
};
const char* race_drop_name(RaceDrop d);

// How many messages were refused, by reason.
struct RaceDrops {
  std::array<std::uint64_t, static_cast<std::size_t>(RaceDrop::count)> by{};
  void add(RaceDrop d) { ++by[static_cast<std::size_t>(d)]; }
  std::uint64_t of(RaceDrop d) const { return by[static_cast<std::size_t>(d)]; }
  std::uint64_t total() const;
};

// A yacht's race so far, as its own program judges it.
enum class RaceStage {
  waiting,      // before the start signal
  over_early,   // over the line at the signal, not yet back
  ready,        // may start: across the line is the start
  racing,
  finished,
  out_of_time,  // the time limit passed first
  stopped,      // left the race before the finish
};
const char* race_stage_name(RaceStage s);

struct YachtReport {
  std::string race, id, name;
  long pass = 0;            // passes since the world began: pass k at start + k s
  double x = 0, y = 0;      // km, the scenery's own
  double heading = 0;       // true, degrees 0 .. 360
  double speed = 0;         // through the water along the heading, m/s
  double cog = 0, sog = 0;  // over the ground: degrees, m/s
  double heel = 0;          // degrees, to starboard positive
  double jib = 0, main = 0;              // how much of each is set, 0 .. 1
  double jib_angle = 0, main_angle = 0;  // to the centreline, degrees
  double lw = 10, mast = 15, boom = 5;   // waterline, mast height, boom, m
  RaceStage stage = RaceStage::waiting;
  bool false_start = false;
  std::vector<double> marks;  // seconds after the start signal at which each mark was rounded
  double finish = -1;         // seconds after the start signal; below 0 not finished
};

// The message of a report; r must be sound (as the reader would take it).
std::string report_message(const YachtReport& r);
// Reads the payload of a message of race race. On a refusal, why (when
// given) says what was wrong.
RaceDrop read_report(std::string_view payload, std::string_view race, YachtReport& out, std::string* why = nullptr);

struct RaceAnnouncement {
  std::string race;
  std::string version;           // of the program that announced it: the world is the same only in the same
  std::string scenery;           // by name, as the lookup finds it
  std::uint64_t scenery_hash = 0;  // FNV-1a of its bytes, as voyage files carry it
  unsigned seed = 0;             // 0 .. 65535
  std::int64_t start = 0;        // the start signal, UTC seconds
  int countdown = 300;           // seconds from the world's first pass to the signal
  std::string course;            // the course file's text
};

std::string announcement_message(const RaceAnnouncement& a);
RaceDrop read_announcement(std::string_view payload, std::string_view race, RaceAnnouncement& out,
                           std::string* why = nullptr);

}  // namespace vesko

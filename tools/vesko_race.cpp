// vesko-race: announces a live race on an MQTT broker and prints its results.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chart/mqtt_link.h"
#include "chart/race_fleet.h"
#include "chart/race_message.h"
#include "chart/race_url.h"
#include "chart/voyage.h"
#include "scenery/scenery.h"
#include "scenery/scenery_text.h"
#include "util/files.h"
#include "util/number_text.h"
#include "util/printable.h"
#include "util/utc.h"
#include "util/version.h"

namespace {

using namespace vesko;
using Clock = std::chrono::steady_clock;

// These lines also open help_text, so a change to the options has to be made in both.
constexpr const char* usage_text =
    "Usage:\n"
    "  vesko-race create URL --scenery NAME --course FILE --start YYYY-MM-DDTHH:MM:SSZ\n"
    "                    [--seed N] [--countdown S] [--replace] [--wait S]\n"
    "  vesko-race results URL [--csv FILE] [--wait S]\n"
    "  vesko-race --help\n"
    "  vesko-race --version\n";

constexpr const char* help_text =
    "Usage:\n"
    "  vesko-race create URL --scenery NAME --course FILE --start YYYY-MM-DDTHH:MM:SSZ\n"
    "                    [--seed N] [--countdown S] [--replace] [--wait S]\n"
    "  vesko-race results URL [--csv FILE] [--wait S]\n"
    "  vesko-race --help\n"
    "  vesko-race --version\n"
    "\n"
    "A live race of vesko programs meets on an MQTT broker. URL is\n"
    "mqtt://HOST[:PORT]/RACE (port 1883) or mqtts://HOST[:PORT]/RACE (TLS checked\n"
    "against the system's certificates, port 8883); RACE is 1 ... 32 letters,\n"
    "digits, '-' and '_'.\n"
    "\n"
    "create announces race RACE as a retained message: the scenery (found by name\n"
    "as vesko finds it) with the hash of its bytes, the seed, the course file and\n"
    "the start. Every program that joins takes them from there.\n"
    "  --scenery NAME   the scenery the race is sailed in\n"
    "  --course FILE    the course (its text travels in the announcement)\n"
    "  --start TIME     the start signal, UTC\n"
    "  --seed N         the seed of the world, 0 ... 65535 (default: from the clock)\n"
    "  --countdown S    seconds from the world's first pass to the signal,\n"
    "                   0 ... 86400 (default 300)\n"
    "  --replace        announce anew a race the broker already holds\n"
    "\n"
    "results prints the standings of race RACE from the results its yachts left\n"
    "on the broker: place, yacht, name, status, elapsed time and the time at each\n"
    "mark after the start signal.\n"
    "  --csv FILE       the same as CSV (place,yacht,name,finished,status,elapsed,\n"
    "                   mark1,...; seconds with one decimal)\n"
    "\n"
    "  --wait S         how long to wait for the broker, 1 ... 600 s (default 10)\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "Options take their value as the next argument or after '='.\n"
    "\n"
    "Exit status: 0 done; 1 the broker cannot be reached in time, no such race, a\n"
    "scenery or course that cannot be used, a file that cannot be written, or a\n"
    "race already announced otherwise (without --replace); 2 a bad command line.\n";

// For a command line of the wrong shape, such as an unknown option or a missing URL. Returns the
// exit status 2, so that a caller can end with return usage(...).
int usage(const std::string& problem) {
  std::fprintf(stderr, "vesko-race: %s\n%s", printable(problem).c_str(), usage_text);
  return 2;
}

// For an argument that is in its place but holds something unusable. The status is 2 as in usage,
// with a hint in place of the whole usage text.
int bad_value(const std::string& problem) {
  std::fprintf(stderr, "vesko-race: %s\nTry 'vesko-race --help' for more.\n", printable(problem).c_str());
  return 2;
}

// For a command line that was fine but work that could not be done, status 1. The text can hold
// file names and words read from the broker, hence printable.
int fail(const std::string& error) {
  std::fprintf(stderr, "vesko-race: %s\n", printable(error).c_str());
  return 1;
}

// The command line after the command, as split_args sorts it. Options keep their dashes in the
// name, and a name gets in at most once, so both lookups can stop at the first match.
struct Args {
  std::string command;
  std::vector<std::string> plain;
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a switch)
  bool has(const std::string& name) const {
    for (auto& [n, v] : options)
      if (n == name) return true;
    return false;
  }
  // Empty for an option that is absent as well as for one given an empty value; where the
  // difference matters, ask has first.
  std::string value(const std::string& name) const {
    for (auto& [n, v] : options)
      if (n == name) return v;
    return {};
  }
};

// The options each command takes, and whether each takes a value.
bool split_args(int argc, char** argv, const std::vector<std::pair<std::string, bool>>& known, Args& a,
                std::string& problem) {
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    // Anything without two dashes in front is plain, -x too, and so counts against the one URL the
    // commands allow.
    if (!s.starts_with("--")) {
      a.plain.push_back(s);
      continue;
    }
    std::string value;
    bool inline_value = false;
    // Split at the first '=', so the value may hold more of them: --course=a=b.txt gives --course
    // and a=b.txt. The value is copied before s is cut down to the name.
    if (const std::size_t eq = s.find('='); eq != std::string::npos) {
      value = s.substr(eq + 1);
      s.resize(eq);
      inline_value = true;
    }
    // Three states: -1 for an unknown option, 0 for a switch, 1 for an option with a value.
    int takes = -1;
    for (auto& [name, v] : known)
      if (name == s) takes = v;
    if (takes < 0) {
      problem = "unknown option " + s + " for " + a.command;
      return false;
    }
    if (a.has(s)) {
      problem = s + " is given twice";
      return false;
    }
    if (takes && !inline_value) {
      if (i + 1 >= argc) {
        problem = s + " needs a value";
        return false;
      }
      // Whatever comes next is the value, even with dashes in front; advancing i keeps it from
      // being read again as an option.
      value = argv[++i];
    } else if (!takes && inline_value) {
      problem = s + " takes no value";
      return false;
    }
    a.options.emplace_back(s, value);
  }
  return true;
}

// Both limits are allowed. Used for the seed as well as for seconds. A number out of range has
// already been stored in out when this returns false, so callers must not go on with it.
bool read_seconds(const std::string& text, int lo, int hi, int& out) {
  return read_digits(text, out) && out >= lo && out <= hi;
}

// The link to the broker with these subscriptions, connected within the
// deadline; null with the reason otherwise.
std::unique_ptr<MqttLink> connect(const RaceUrl& url, std::vector<std::string> topics, Clock::time_point until,
                                  std::string& error) {
  MqttLink::Options o;
  o.url = url;
  o.subscriptions = std::move(topics);
  o.retry_max = 2;
  // The results of a race announced anew are all taken back at once.
  o.retained_limit = max_fleet + 2;
  std::unique_ptr<MqttLink> link = MqttLink::open(o, error);
  if (!link) return nullptr;
  // An opened link need not be connected yet, so its state is polled until the deadline. Giving up
  // returns null, and the link is closed as the pointer goes out of scope.
  while (link->state() != MqttLink::State::connected) {
    if (Clock::now() > until) {
      // The link's own account of its trouble says more than a timeout, which is named only when
      // there is none.
      const std::string why = link->problem();
      error = why.empty() ? broker_text(url) + ": no answer in time" : why;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return link;
}

// The retained messages of the link's subscriptions. A broker sends them when
// it takes a subscription, before anything published after it on the same
// connection: a probe sent to a topic of our own comes back after them.
bool retained_messages(MqttLink& link, const std::string& probe, Clock::time_point until,
                       std::vector<MqttMessage>& out, std::string& error) {
  // 0 stands for no connection yet. Comparing it with the count of connects sends one probe per
  // connection instead of one per pass of the loop.
  std::uint64_t probed_on = 0;  // the connection the probe went out on
  for (;;) {
    // Once on each connection: one that was lost took its probe with it.
    if (link.state() == MqttLink::State::connected && link.counts().connects != probed_on) {
      probed_on = link.counts().connects;
      link.publish(probe, "probe");
    }
    for (MqttMessage& m : link.take()) {
      // The probe ends the wait, and anything behind it is not looked at. Messages ahead of it
      // that are not retained were published live and are left out.
      if (m.topic == probe) return true;
      if (m.retained) out.push_back(std::move(m));
    }
    if (Clock::now() > until) {
      const std::string why = link.problem();
      error = why.empty() ? "the broker did not answer in time" : why;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The process number and a random number keep two runs on the same race from ending each other's
// wait. Each call gives a new topic, so the caller must subscribe and publish with the same
// string.
std::string probe_topic(const RaceUrl& url) {
  std::random_device rd;
  return "vesko/" + url.race + "/probe/" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000);
}

// A course's text as it may travel: printable ASCII lines.
bool check_course_text(const std::string& path, const std::string& text, std::string& error) {
  if (text.empty()) {
    error = path + ": an empty file is no course";
    return false;
  }
  int line = 1;
  for (unsigned char c : text) {
    if (c == '\n') ++line;
    // Carriage returns and tabs pass, so files with CRLF line ends are accepted. A letter outside
    // ASCII in UTF-8 is refused at its first byte.
    if ((c < 0x20 || c > 0x7e) && c != '\n' && c != '\r' && c != '\t') {
      error = path + ":" + std::to_string(line) + ": a byte that is not printable ASCII";
      return false;
    }
  }
  return true;
}

// Connected to the race's broker, with what it holds of the race (the
// announcement and the results) in held; null with why in error.
std::unique_ptr<MqttLink> race_on_broker(const RaceUrl& url, Clock::time_point until, std::vector<MqttMessage>& held,
                                         std::string& error) {
  // Made once, because the probe only comes back if the topic subscribed to in connect is the one
  // retained_messages publishes on.
  const std::string probe = probe_topic(url);
  auto link = connect(url, {announce_topic(url.race), result_topics(url.race), probe}, until, error);
  if (!link || !retained_messages(*link, probe, until, held, error)) return nullptr;
  return link;
}

// Arguments, scenery, course and the finished message are all checked before the broker is
// contacted, so a mistake in them changes nothing there. What the broker holds then decides
// between three ways: the same announcement ends the command, a different one needs --replace, and
// none lets the new one go out.
int create(int argc, char** argv) {
  Args a;
  a.command = "create";
  std::string problem;
  if (!split_args(argc, argv,
                  {{"--scenery", true}, {"--course", true}, {"--start", true}, {"--seed", true},
                   {"--countdown", true}, {"--replace", false}, {"--wait", true}},
                  a, problem))
    return usage(problem);
  if (a.plain.size() != 1) return usage("create takes one URL");
  RaceUrl url;
  if (!parse_race_url(a.plain[0], url, problem)) return bad_value(problem);
  if (url.websockets()) return bad_value(broker_text(url) + ": a race is announced over mqtt:// or mqtts://");
  for (const char* needed : {"--scenery", "--course", "--start"})
    if (!a.has(needed)) return usage(std::string("create needs ") + needed);

  RaceAnnouncement an;
  an.race = url.race;
  an.version = std::string(VESKO_VERSION);
  if (!parse_utc(a.value("--start"), an.start)) return bad_value("--start takes YYYY-MM-DDTHH:MM:SSZ");
  int seed = 0;
  if (a.has("--seed")) {
    if (!read_seconds(a.value("--seed"), 0, 65535, seed)) return bad_value("--seed takes 0 .. 65535");
  } else {
    // The remainder lies in 0 .. 65535, the range --seed accepts.
    seed = static_cast<int>(std::random_device{}() % 65536);
  }
  an.seed = static_cast<unsigned>(seed);
  // Without the option the announcement keeps the countdown it was constructed with.
  if (a.has("--countdown") && !read_seconds(a.value("--countdown"), 0, max_race_countdown, an.countdown))
    return bad_value("--countdown takes 0 .. 86400 seconds");
  int wait = 10;
  if (a.has("--wait") && !read_seconds(a.value("--wait"), 1, 600, wait)) return bad_value("--wait takes 1 .. 600 seconds");

  // The scenery travels by name: the other programs find it in their own
  // lookup, and the hash tells them whether they have the same one.
  const std::string name = a.value("--scenery");
  const std::string path = find_scenery(name);
  if (!scenery_found(path)) return fail(name + ": no such scenery");
  Scenery world;
  GeoReference geo;
  std::string error;
  // The scenery is loaded only to show that it can be; world and geo are not used again. The hash
  // is taken from the file itself.
  if (!load_scenery(path, world, geo, error) || !hash_file(path, an.scenery_hash, error)) return fail(error);
  // Only the part after the last slash travels: maps/fjord becomes fjord. Without a slash rfind
  // gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  an.scenery = name.substr(name.rfind('/') + 1);
  std::string course;
  const std::string course_path = a.value("--course");
  // The read limit is one byte above the allowed size, so that a file just too long reaches the
  // size test below and gets its message.
  if (!read_whole_file(course_path, course, error, max_course_text_bytes + 1)) return fail(error);
  if (course.size() > max_course_text_bytes)
    return fail(course_path + ": more than " + std::to_string(max_course_text_bytes) + " bytes");
  if (!check_course_text(course_path, course, error)) return fail(error);
  an.course = course;
  // These exact bytes are read back as a trial, compared with what the broker holds, and
  // published.
  const std::string message = announcement_message(an);
  RaceAnnouncement check;
  // What the programs would refuse is not announced (a course whose text
  // makes the message too large, for one).
  if (read_announcement(message, url.race, check, &error) != RaceDrop::none)
    return fail(course_path + ": cannot be announced: " + error);

  // One point in time for connecting, reading and confirming together, so --wait bounds their sum.
  // It is set after the local work, so that loading a large scenery takes nothing from it.
  const auto until = Clock::now() + std::chrono::seconds(wait);
  std::vector<MqttMessage> held;
  auto link = race_on_broker(url, until, held, error);
  if (!link) return fail(error);
  std::vector<std::string> old_results;
  for (const MqttMessage& m : held) {
    if (m.topic != announce_topic(url.race)) {
      // Of the topics subscribed to, this can only be a result. Its topic is noted and nothing is
      // cleared yet, since a later message may still end the command.
      if (!m.payload.empty()) old_results.push_back(m.topic);
      continue;
    }
    if (m.payload.empty()) continue;
    // Compared byte for byte. A second run without --seed draws a new seed and so almost surely
    // counts as a different announcement; to repeat one, give the same seed. A match publishes
    // nothing and leaves the results in place.
    if (m.payload == message) {
      std::printf("race %s is already announced so on %s\n", url.race.c_str(), broker_text(url).c_str());
      return 0;
    }
    if (!a.has("--replace")) {
      // An announcement that cannot be read still blocks the new one; only the wording of the
      // refusal changes.
      RaceAnnouncement old;
      std::string when = "in a form this version does not read";
      if (read_announcement(m.payload, url.race, old) == RaceDrop::none)
        when = "with start " + format_utc(old.start) + " in " + old.scenery;
      return fail("race " + url.race + " is already announced on " + broker_text(url) + " " + when +
                  "; --replace announces it anew");
    }
  }
  // A race announced anew begins without the results of the one before:
  // each is taken back from the broker (an empty retained message).
  for (const std::string& topic : old_results) link->publish(topic, "", true);
  // Sent after the clearing, so that the old results are taken back before the new race appears.
  link->publish(announce_topic(url.race), message, true);
  // Waits for the clearing as well as the announcement, since returning would close the link on
  // messages not yet confirmed. A timeout does not prove that nothing arrived: the broker may hold
  // the announcement although its confirmation is missing.
  while (link->retained_unconfirmed() > 0) {
    if (Clock::now() > until) {
      const std::string why = link->problem();
      return fail(why.empty() ? broker_text(url) + ": the announcement was not confirmed in time" : why);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("race %s announced on %s: %s, seed %u, start signal %s after a countdown of %d s\n", url.race.c_str(),
              broker_text(url).c_str(), an.scenery.c_str(), an.seed, format_utc(an.start).c_str(), an.countdown);
  if (!old_results.empty())
    std::printf("the %zu results of the race announced before are cleared\n", old_results.size());
  std::string out_error;
  // Buffered output can fail as late as its flush. The race is announced by now, so status 1 here
  // means only that the lines above did not get out.
  if (!standard_output_written(out_error)) return fail(out_error);
  return 0;
}

// Reads what the broker holds and changes none of it; the probe is the one message sent.
int results(int argc, char** argv) {
  Args a;
  a.command = "results";
  std::string problem;
  if (!split_args(argc, argv, {{"--csv", true}, {"--wait", true}}, a, problem)) return usage(problem);
  if (a.plain.size() != 1) return usage("results takes one URL");
  RaceUrl url;
  if (!parse_race_url(a.plain[0], url, problem)) return bad_value(problem);
  if (url.websockets()) return bad_value(broker_text(url) + ": results are read over mqtt:// or mqtts://");
  int wait = 10;
  if (a.has("--wait") && !read_seconds(a.value("--wait"), 1, 600, wait)) return bad_value("--wait takes 1 .. 600 seconds");

  std::string error;
  const auto until = Clock::now() + std::chrono::seconds(wait);
  std::vector<MqttMessage> held;
  auto link = race_on_broker(url, until, held, error);
  if (!link) return fail(error);

  RaceAnnouncement an;
  bool announced = false;
  RaceFleet fleet(url.race);
  for (const MqttMessage& m : held) {
    if (m.topic == announce_topic(url.race)) {
      std::string why;
      // A bad announcement ends the command, because the heading needs its scenery, seed and
      // start. A bad result costs only itself.
      if (read_announcement(m.payload, url.race, an, &why) != RaceDrop::none)
        return fail("the announcement of race " + url.race + " cannot be used: " + why);
      announced = true;
    } else {
      // Results that are refused are counted inside the fleet and reported after the table.
      fleet.take(m.topic, m.payload);
    }
  }
  // Tested after the loop, since the announcement may come behind results. Without it no results
  // are shown, even if some are held.
  if (!announced) return fail("no race " + url.race + " is announced on " + broker_text(url));
  // The widest yacht sets the mark columns of both the table and the CSV: yachts with 3 and 5
  // marks give 5.
  std::size_t marks = 0;
  for (const auto& [id, r] : fleet.yachts()) marks = std::max(marks, r.marks.size());
  const auto standings = race_standings(fleet.yachts());
  std::printf("race %s on %s: %s, seed %u, start signal %s, %zu %s\n", url.race.c_str(), broker_text(url).c_str(),
              an.scenery.c_str(), an.seed, format_utc(an.start).c_str(), standings.size(),
              standings.size() == 1 ? "yacht" : "yachts");
  std::fputs(results_table(standings, marks).c_str(), stdout);
  // Goes to stderr, so that a table sent to a file or a pipe holds the standings alone.
  if (fleet.drops().total() > 0 || fleet.overflow() > 0) {
    std::string why;
    for (int d = 1; d < static_cast<int>(RaceDrop::count); ++d)
      if (std::uint64_t n = fleet.drops().of(static_cast<RaceDrop>(d)))
        why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + race_drop_name(static_cast<RaceDrop>(d));
    if (fleet.overflow()) why += (why.empty() ? "" : ", ") + std::to_string(fleet.overflow()) + " beyond the fleet's size";
    std::fprintf(stderr, "vesko-race: results not taken: %s\n", why.c_str());
  }
  // Written after the table, so when the file fails the standings have been printed already and
  // the status is still 1.
  if (a.has("--csv") && !write_whole_file(a.value("--csv"), results_csv(standings, marks), error)) return fail(error);
  if (!standard_output_written(error)) return fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // By default this signal ends the process when a write passes the file-size limit. Ignored, the
  // write fails with an error that can be reported.
  std::signal(SIGXFSZ, SIG_IGN);
  // Likewise a write to a closed pipe or connection becomes an error to handle. Both are set
  // before any output or connection.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2) return usage("a command is missing");
  const std::string command = argv[1];
  // Known only in the command's place: after create or results, --help is an unknown option, which
  // shows the usage and gives status 2.
  if (command == "--help") {
    std::fputs(help_text, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("vesko-race %s\n", std::string(VESKO_VERSION).c_str());
    return 0;
  }
  if (command == "create") return create(argc, argv);
  if (command == "results") return results(argc, argv);
  return usage("unknown command " + command);
}

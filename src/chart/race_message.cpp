/*
 * Builds the messages of a live race as JSON text and turns received payloads back into structs.
 * Both readers run the same way: open_message checks the size, parses the payload and takes
 * version and race out of the object, then a Fields takes the rest and its end() refuses what is
 * left. A reader fills a struct of its own and moves it to the caller's after the last check, so a
 * refusal leaves out as it was. A field added to a writer has to be taken in its reader too, or
 * the message is refused.
 */
#include "chart/race_message.h"

#include <cmath>
#include <cstdio>
#include <deque>

#include "chart/json_object.h"
#include "util/utc.h"

namespace vesko {
namespace {

bool token(std::string_view s, std::size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// The index here is the value of RaceStage, for writing and for reading, so the two lists must
// keep the same order.
constexpr const char* stage_names[] = {"waiting", "over_early", "ready", "racing", "finished", "out_of_time", "stopped"};

// The fields of one message, taken out of its object one by one; the first
// that is missing, of the wrong kind or out of range is the reason, and a
// field left over is one too.
class Fields {
 public:
  Fields(JsonObject& o, std::string& why) : o_(o), why_(why) {}

  RaceDrop drop() const { return drop_; }
  bool ok() const { return drop_ == RaceDrop::none; }

  // Takes the field out of the object, so that end() can find what was not asked for. After the
  // first refusal it returns null at once, which lets a reader list its fields in a row without a
  // check after each.
  JsonValue* take(const char* key, JsonValue::Kind kind) {
    if (!ok()) return nullptr;
    auto it = o_.find(key);
    if (it == o_.end()) return refuse(RaceDrop::malformed, key, "is missing");
    if (it->second.kind != kind) return refuse(RaceDrop::malformed, key, "is of the wrong kind");
    // The value has to be moved out before erase destroys it.
    taken_.push_back(std::move(it->second));
    o_.erase(it);
    return &taken_.back();
  }
  bool has(const char* key) const { return o_.contains(key); }

  // out keeps its old value on a refusal. Both bounds belong to the range unless hi_open is set:
  // with 0, 360 and hi_open a heading of 0 passes and 360 is refused.
  void number(const char* key, double lo, double hi, double& out, bool hi_open = false) {
    if (JsonValue* v = take(key, JsonValue::number)) {
      if (v->value < lo || v->value > hi || (hi_open && v->value == hi)) {
        refuse(RaceDrop::out_of_range, key, "is out of range");
        return;
      }
      out = v->value;
    }
  }
  template <class Int>
  void whole(const char* key, double lo, double hi, Int& out) {
    // A value such as 12.5 passes the range check and is refused after it. The cast comes last, so
    // lo and hi must lie within what Int can hold.
    double v = 0;
    number(key, lo, hi, v);
    if (ok() && v != std::floor(v)) refuse(RaceDrop::out_of_range, key, "is not a whole number");
    if (ok()) out = static_cast<Int>(v);
  }
  void text(const char* key, bool (*valid)(std::string_view), std::string& out) {
    if (JsonValue* v = take(key, JsonValue::text)) {
      if (!valid(v->string)) {
        refuse(RaceDrop::out_of_range, key, "is not of its form");
        return;
      }
      out = v->string;
    }
  }
  void flag(const char* key, bool& out) {
    if (JsonValue* v = take(key, JsonValue::boolean)) out = v->flag;
  }
  // Nothing may be left over: a field this version does not know is no
  // message of this version.
  void end() {
    if (ok() && !o_.empty()) refuse(RaceDrop::malformed, o_.begin()->first.c_str(), "is not a field");
  }

  // The first refusal stands and later ones change nothing. The null it returns lets take pass it
  // straight on. A key of up to 16 letters, digits, '-' and '_' is put in the reason; for another
  // key the reason is what alone.
  std::nullptr_t refuse(RaceDrop d, const char* key, const char* what) {
    if (ok()) {
      drop_ = d;
      // The key is shown only when it is one of ours.
      why_ = std::string(key).size() <= 16 && token(key, 16) ? std::string("'") + key + "' " + what : what;
    }
    return nullptr;
  }

 private:
  JsonObject& o_;
  std::string& why_;
  std::deque<JsonValue> taken_;  // what take handed out stays where it is
  RaceDrop drop_ = RaceDrop::none;
};

// The parts every message begins with: its size, its form, its version, its
// race.
RaceDrop open_message(std::string_view payload, std::size_t max_bytes, std::string_view race, JsonObject& o,
                      std::string& why, std::string& race_out) {
  if (payload.size() > max_bytes) {
    why = std::to_string(payload.size()) + " bytes, more than " + std::to_string(max_bytes);
    return RaceDrop::too_large;
  }
  if (!read_json_object(payload, o, why, max_report_marks)) return RaceDrop::malformed;
  // This Fields ends with the function, but what it took stays out of o, so the caller's own
  // Fields meets neither v nor race.
  Fields f(o, why);
  double v = 0;
  // The range is wide so that another version is told apart from a bad number: 2 gives
  // RaceDrop::version, while 2e9 is out_of_range.
  f.number("v", -1e9, 1e9, v);
  if (!f.ok()) return f.drop();
  if (v != race_message_version) {
    why = "version " + json_number(v) + ", not " + std::to_string(race_message_version);
    return RaceDrop::version;
  }
  f.text("race", valid_race_name, race_out);
  if (!f.ok()) return f.drop();
  if (race_out != race) {
    why = "of race '" + race_out + "'";
    return RaceDrop::other_race;
  }
  return RaceDrop::none;
}

}  // namespace

bool valid_race_name(std::string_view race) { return token(race, max_race_length); }
bool valid_yacht_id(std::string_view id) { return token(id, max_id_length); }

bool valid_yacht_name(std::string_view name) {
  if (name.empty() || name.size() > max_name_length || name.front() == ' ' || name.back() == ' ') return false;
  // Bytes above 0x7f are refused whether char is signed or not: as negative numbers they fall
  // below 0x20, otherwise they lie above 0x7e.
  for (char c : name)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

std::string announce_topic(std::string_view race) { return "vesko/" + std::string(race) + "/announce"; }
std::string yacht_topic(std::string_view race, std::string_view id) {
  return "vesko/" + std::string(race) + "/yacht/" + std::string(id);
}
std::string result_topic(std::string_view race, std::string_view id) {
  return "vesko/" + std::string(race) + "/result/" + std::string(id);
}
double report_offset(std::string_view id) {
  // FNV-1a, folded to whole milliseconds.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : id) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // The high half is folded into the low one, and the remainder is 0 .. 899, so a remainder of 250
  // gives 0.25 s. The same id gives the same offset in whichever program computes it.
  return static_cast<double>((h ^ (h >> 32)) % 900) / 1000;
}

// '+' is MQTT's wildcard for one topic level, so race R1 gives vesko/R1/yacht/+. valid_yacht_id
// refuses that character, so no valid id can be mistaken for it.
std::string yacht_topics(std::string_view race) { return yacht_topic(race, "+"); }
std::string result_topics(std::string_view race) { return result_topic(race, "+"); }

const char* race_drop_name(RaceDrop d) {
  switch (d) {
    case RaceDrop::none: return "none";
    case RaceDrop::too_large: return "too large";
    case RaceDrop::malformed: return "malformed";
    case RaceDrop::version: return "another version";
    case RaceDrop::other_race: return "another race";
    case RaceDrop::out_of_range: return "out of range";
    case RaceDrop::count: break;
  }
  return "?";
}

std::uint64_t RaceDrops::total() const {
  std::uint64_t n = 0;
  for (std::uint64_t c : by) n += c;
  return n;
}

const char* race_stage_name(RaceStage s) { return stage_names[static_cast<int>(s)]; }

std::string report_message(const YachtReport& r) {
  std::string m = "{\"v\":" + std::to_string(race_message_version);
  auto str = [&](const char* k, std::string_view v) { m += ",\"" + std::string(k) + "\":" + json_quoted(v); };
  auto num = [&](const char* k, double v) { m += ",\"" + std::string(k) + "\":" + json_number(v); };
  str("race", r.race);
  str("id", r.id);
  str("name", r.name);
  m += ",\"pass\":" + std::to_string(r.pass);
  num("x", r.x);
  num("y", r.y);
  num("heading", r.heading);
  num("speed", r.speed);
  num("cog", r.cog);
  num("sog", r.sog);
  num("heel", r.heel);
  num("jib", r.jib);
  num("main", r.main);
  num("jib_angle", r.jib_angle);
  num("main_angle", r.main_angle);
  num("lw", r.lw);
  num("mast", r.mast);
  num("boom", r.boom);
  str("stage", race_stage_name(r.stage));
  m += std::string(",\"false_start\":") + (r.false_start ? "true" : "false");
  m += ",\"marks\":[";
  for (std::size_t i = 0; i < r.marks.size(); ++i) m += (i ? "," : "") + json_number(r.marks[i]);
  m += "]";
  // Below 0 the field is left out, and the reader's default of -1 then says the same.
  if (r.finish >= 0) num("finish", r.finish);
  return m + "}";
}

RaceDrop read_report(std::string_view payload, std::string_view race, YachtReport& out, std::string* why_out) {
  std::string why_local;
  std::string& why = why_out ? *why_out : why_local;
  JsonObject o;
  YachtReport r;
  if (RaceDrop d = open_message(payload, max_report_bytes, race, o, why, r.race); d != RaceDrop::none) return d;
  Fields f(o, why);
  f.text("id", valid_yacht_id, r.id);
  f.text("name", valid_yacht_name, r.name);
  f.whole("pass", 0, max_race_pass, r.pass);
  f.number("x", -max_race_km, max_race_km, r.x);
  f.number("y", -max_race_km, max_race_km, r.y);
  f.number("heading", 0, 360, r.heading, true);
  f.number("speed", -50, 50, r.speed);
  f.number("cog", 0, 360, r.cog, true);
  f.number("sog", 0, 100, r.sog);
  f.number("heel", -90, 90, r.heel);
  f.number("jib", 0, 1, r.jib);
  f.number("main", 0, 1, r.main);
  f.number("jib_angle", -180, 180, r.jib_angle);
  f.number("main_angle", -180, 180, r.main_angle);
  f.number("lw", 0.1, 200, r.lw);
  f.number("mast", 0, 300, r.mast);
  f.number("boom", 0, 300, r.boom);
  std::string stage;
  // text takes a plain function pointer, so the lambda can capture nothing and answers yes or no;
  // the name is turned into its RaceStage after end().
  f.text("stage", [](std::string_view s) {
    for (const char* n : stage_names)
      if (s == n) return true;
    return false;
  }, stage);
  f.flag("false_start", r.false_start);
  if (JsonValue* marks = f.take("marks", JsonValue::numbers)) {
    double last = 0;
    // Starting from 0 also refuses a negative first time. Equal times pass: 60, 60 is in order,
    // 60, 59 is not.
    for (double t : marks->list) {
      if (t < last || t > max_race_pass) {
        f.refuse(RaceDrop::out_of_range, "marks", "are not times in order");
        break;
      }
      last = t;
    }
    r.marks = marks->list;
  }
  // finish may be missing, which take would refuse, so has is asked first. With a last mark at 120
  // a finish at 120 passes and one at 119 is refused.
  if (f.ok() && f.has("finish")) {
    f.number("finish", 0, static_cast<double>(max_race_pass), r.finish);
    if (f.ok() && !r.marks.empty() && r.finish < r.marks.back())
      f.refuse(RaceDrop::out_of_range, "finish", "is before the last mark");
  }
  f.end();
  if (!f.ok()) return f.drop();
  // 7 is the length of stage_names and has to grow with it.
  for (int i = 0; i < 7; ++i)
    if (stage == stage_names[i]) r.stage = static_cast<RaceStage>(i);
  // Finished and a finish time go together.
  if ((r.stage == RaceStage::finished) != (r.finish >= 0)) {
    // Both mismatches end here: finished without a time, and a time with another stage such as
    // racing.
    why = "'finish' does not go with stage '" + stage + "'";
    return RaceDrop::out_of_range;
  }
  out = std::move(r);
  return RaceDrop::none;
}

std::string announcement_message(const RaceAnnouncement& a) {
  // Sixteen hex digits and the closing null. Leading zeros are kept because the reader wants
  // exactly 16 digits: 255 becomes 00000000000000ff. The hash travels as text since the reader's
  // numbers are doubles, which hold all whole numbers exactly only up to 2^53.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(a.scenery_hash));
  return "{\"v\":" + std::to_string(race_message_version) + ",\"race\":" + json_quoted(a.race) +
         ",\"version\":" + json_quoted(a.version) + ",\"scenery\":" + json_quoted(a.scenery) +
         ",\"scenery_hash\":\"" + hash + "\",\"seed\":" + std::to_string(a.seed) + ",\"start\":\"" +
         format_utc(a.start) + "\",\"countdown\":" + std::to_string(a.countdown) +
         ",\"course\":" + json_quoted(a.course) + "}";
}

RaceDrop read_announcement(std::string_view payload, std::string_view race, RaceAnnouncement& out,
                           std::string* why_out) {
  std::string why_local;
  std::string& why = why_out ? *why_out : why_local;
  JsonObject o;
  RaceAnnouncement a;
  if (RaceDrop d = open_message(payload, max_announcement_bytes, race, o, why, a.race); d != RaceDrop::none)
    return d;
  Fields f(o, why);
  f.text("version", [](std::string_view v) {
    if (v.empty() || v.size() > 32) return false;
    for (char c : v)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' || c == '+' || c == '~'))
        return false;
    return true;
  }, a.version);
  // A scenery by name: no directory, nothing a path could climb out with.
  f.text("scenery", [](std::string_view s) {
    if (s.empty() || s.size() > 64 || s.front() == '.') return false;
    for (char c : s)
      if (c <= 0x20 || c > 0x7e || c == '/' || c == '\\') return false;
    return true;
  }, a.scenery);
  std::string hash;
  f.text("scenery_hash", [](std::string_view h) {
    if (h.size() != 16) return false;
    for (char c : h)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
  }, hash);
  f.whole("seed", 0, 65535, a.seed);
  std::string start;
  f.text("start", [](std::string_view s) {
    std::int64_t t = 0;
    return parse_utc(std::string(s), t);
  }, start);
  f.whole("countdown", 0, max_race_countdown, a.countdown);
  // Line breaks and tabs are let through because the text is a whole course file.
  f.text("course", [](std::string_view c) {
    if (c.empty() || c.size() > max_course_text_bytes) return false;
    for (char ch : c)
      if ((ch < 0x20 || ch > 0x7e) && ch != '\n' && ch != '\r' && ch != '\t') return false;
    return true;
  }, a.course);
  f.end();
  if (!f.ok()) return f.drop();
  // Neither conversion can fail here: hash is 16 hex digits, which fit in 64 bits, and start is
  // text that parse_utc has already accepted.
  a.scenery_hash = std::stoull(hash, nullptr, 16);
  parse_utc(start, a.start);
  out = std::move(a);
  return RaceDrop::none;
}

}  // namespace vesko

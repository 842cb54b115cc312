// A live race from the web page: the page's MQTT client (web/race.js, on
// mqtt.js over WebSockets) holds the connection in the browser's own event
// loop, which runs whenever the program waits; it hands over what came in,
// bounded in size and number, and this side checks every message as the
// program's own link does.

#include <emscripten.h>

#include <vector>

#include "driver/race_feed.h"

// The page's link, on the Module object as veskoRace; a page without one
// (the voyage under node) joins no race.
EM_JS(int, vesko_race_open, (const char* url, const char* topics), {
  if (!Module["veskoRace"]) return 0;
  Module["veskoRace"].open(UTF8ToString(url), UTF8ToString(topics).split("\n"));
  return 1;
});
// 0 connecting, 1 connected, 2 offline.
EM_JS(int, vesko_race_state, (), { return Module["veskoRace"].state(); });
EM_JS(void, vesko_race_problem, (char* out, int room), { stringToUTF8(Module["veskoRace"].problem(), out, room); });
// The next message that came in: its topic into topic (room bytes with the
// end), its payload into payload, its length returned; -1 when none came.
EM_JS(int, vesko_race_next, (char* topic, int topic_room, char* payload, int payload_room), {
  const m = Module["veskoRace"].next();
  if (!m) return -1;
  if (lengthBytesUTF8(m[0]) >= topic_room || m[1].length > payload_room) return -2;
  stringToUTF8(m[0], topic, topic_room);
  HEAPU8.set(m[1], payload);
  return m[1].length;
});
EM_JS(void, vesko_race_publish, (const char* topic, const char* payload, int retain), {
  Module["veskoRace"].publish(UTF8ToString(topic), UTF8ToString(payload), !!retain);
});
// received, too large, connects, losses, not taken in time.
EM_JS(double, vesko_race_count, (int which), { return Module["veskoRace"].count(which); });

namespace vesko {
namespace {

// What the page's link holds back: a topic longer than any of the race's,
// a payload larger than the largest message.
constexpr int topic_room = 256;
constexpr int payload_room = static_cast<int>(max_announcement_bytes);

class PageRaceFeed : public RaceFeed {
 public:
  PageRaceFeed(const RaceUrl& url, std::string own_id)
      : url_(url), own_(std::move(own_id)), inbox_(url.race, own_), payload_(payload_room) {}

  // The announcement, once the broker has handed it over; the browser runs
  // the connection meanwhile.
  bool announcement(std::string& payload, std::string& error) {
    for (double waited = 0; waited <= join_wait_s * 1000; waited += 20) {
      take();
      if (announced_) {
        payload = announcement_;
        return true;
      }
      emscripten_sleep(20);
    }
    error = vesko_race_state() == 1 ? "no race " + url_.race + " is announced on " + broker_text(url_)
                                    : problem_or(broker_text(url_) + ": no answer");
    return false;
  }

  void publish(const YachtReport& own, bool report, bool result) override {
    const std::string m = report_message(own);
    if (report) vesko_race_publish(yacht_topic(url_.race, own_).c_str(), m.c_str(), 0);
    if (result) vesko_race_publish(result_topic(url_.race, own_).c_str(), m.c_str(), 1);
  }

  void fresh(std::vector<YachtReport>& out) override {
    take();
    inbox_.fresh(out);
  }

  std::string connection_text() const override {
    const int st = vesko_race_state();
    return st == 1 ? "" : feed_connection_text(st == 0);
  }

  std::string summary() const override {
    auto n = [](int k) { return static_cast<std::uint64_t>(vesko_race_count(k)); };
    return feed_summary(url_.race, {n(0), n(1) + too_large_, n(2), n(3), n(4)}, inbox_);
  }

 private:
  // Everything the page's link holds, read.
  void take() {
    char topic[topic_room];
    for (;;) {
      const int n = vesko_race_next(topic, topic_room, payload_.data(), payload_room);
      if (n == -1) return;
      if (n < 0) {
        ++too_large_;
        continue;
      }
      const std::string_view payload(payload_.data(), static_cast<std::size_t>(n));
      if (topic == announce_topic(url_.race)) {
        announcement_ = payload;
        announced_ = true;
      } else {
        inbox_.take(topic, payload);
      }
    }
  }

  std::string problem_or(const std::string& otherwise) const {
    char text[512];
    vesko_race_problem(text, sizeof text);
    return text[0] ? broker_text(url_) + ": " + text : otherwise;
  }

  RaceUrl url_;
  std::string own_;
  FleetInbox inbox_;
  std::vector<char> payload_;
  std::uint64_t too_large_ = 0;
  bool announced_ = false;
  std::string announcement_;
};

}  // namespace

std::string race_url_refusal(const RaceUrl& url) {
  return url.websockets() ? "" : "a web page races over ws:// or wss:// (MQTT over WebSockets), not " + broker_text(url);
}

std::unique_ptr<RaceFeed> join_race(const RaceUrl& url, const std::string& own_id, RaceAnnouncement& announcement,
                                    std::string& error, int& status) {
  status = 1;
  const std::string topics = announce_topic(url.race) + "\n" + yacht_topics(url.race) + "\n" + result_topics(url.race);
  const std::string address = broker_text(url) + url.path;
  if (!vesko_race_open(address.c_str(), topics.c_str())) {
    error = broker_text(url) + ": this page has no race link";
    status = 2;
    return nullptr;
  }
  auto feed = std::make_unique<PageRaceFeed>(url, own_id);
  std::string payload;
  if (!feed->announcement(payload, error) || !take_announcement(payload, url, announcement, error)) return nullptr;
  return feed;
}

}  // namespace vesko

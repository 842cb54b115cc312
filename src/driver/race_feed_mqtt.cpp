// A live race through its MQTT broker: the announcement taken once, then
// the link's thread reads every report as it comes (the pass takes what
// came by a swap) and publishes what the pass gives.

#include <chrono>
#include <mutex>
#include <thread>

#include "chart/mqtt_link.h"
#include "chart/race_fleet.h"
#include "driver/race_feed.h"

namespace vesko {
namespace {

class MqttRaceFeed : public RaceFeed {
 public:
  MqttRaceFeed(const RaceUrl& url, std::string own_id)
      : url_(url), own_(std::move(own_id)), inbox_(url.race, own_) {}

  bool open(std::string& error) {
    MqttLink::Options o;
    o.url = url_;
    o.subscriptions = {announce_topic(url_.race), yacht_topics(url_.race), result_topics(url_.race)};
    o.deliver = [this](const MqttMessage& m) {
      if (m.topic == announce_topic(url_.race)) {
        std::lock_guard lock(m_);
        announcement_ = m.payload;
        announced_ = true;
        return;
      }
      inbox_.take(m.topic, m.payload);
    };
    link_ = MqttLink::open(o, error);
    return link_ != nullptr;
  }

  // The announcement, once the broker has handed it over; false when it did
  // not come in time.
  bool announcement(std::string& payload, std::string& error) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(join_wait_s);
    for (;;) {
      {
        std::lock_guard lock(m_);
        if (announced_) {
          payload = announcement_;
          return true;
        }
      }
      if (std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string why = link_->problem();
    error = link_->state() == MqttLink::State::connected
                ? "no race " + url_.race + " is announced on " + broker_text(url_)
                : (why.empty() ? broker_text(url_) + ": no answer" : why);
    return false;
  }

  void publish(const YachtReport& own, bool report, bool result) override {
    const std::string m = report_message(own);
    if (report) link_->publish(yacht_topic(url_.race, own_), m);
    if (result) link_->publish(result_topic(url_.race, own_), m, true);
  }

  void fresh(std::vector<YachtReport>& out) override { inbox_.fresh(out); }

  std::string connection_text() const override {
    const MqttLink::State st = link_->state();
    return st == MqttLink::State::connected ? "" : feed_connection_text(st == MqttLink::State::connecting);
  }

  std::string summary() const override {
    const MqttLink::Counts c = link_->counts();
    return feed_summary(url_.race, {c.received, c.too_large, c.connects, c.losses, c.inbox_full}, inbox_);
  }

 private:
  RaceUrl url_;
  std::string own_;
  FleetInbox inbox_;
  mutable std::mutex m_;
  bool announced_ = false;
  std::string announcement_;
  // Last, so that it goes first: its thread hands messages to the above.
  std::unique_ptr<MqttLink> link_;
};

}  // namespace

std::string race_url_refusal(const RaceUrl& url) {
  return url.websockets() ? "ws:// and wss:// are the web page's; vesko races over mqtt:// or mqtts://" : "";
}

std::unique_ptr<RaceFeed> join_race(const RaceUrl& url, const std::string& own_id, RaceAnnouncement& announcement,
                                    std::string& error, int& status) {
  status = 1;
  auto feed = std::make_unique<MqttRaceFeed>(url, own_id);
  if (!feed->open(error)) {
    status = 2;
    return nullptr;
  }
  std::string payload;
  if (!feed->announcement(payload, error) || !take_announcement(payload, url, announcement, error)) return nullptr;
  return feed;
}

}  // namespace vesko

#pragma once
// A live race's exchange with the other programs, as the race sees it: the
// announcement it joined, the own yacht's reports out, the others' in, and
// how the connection stands. The program joins through the broker over TCP
// (race_feed_mqtt.cpp); the web page through the page's MQTT client over
// WebSockets (race_feed_page.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/race_fleet.h"
#include "chart/race_message.h"
#include "chart/race_url.h"

namespace vesko {

class RaceFeed {
 public:
  virtual ~RaceFeed() = default;
  // Never waits: the own yacht's report of this pass (when report), and
  // when its race changed (a start, a mark, the finish, leaving) its
  // retained result.
  virtual void publish(const YachtReport& own, bool report, bool result) = 0;
  // The other yachts' reports that came since the last call, checked.
  virtual void fresh(std::vector<YachtReport>& out) = 0;
  // "" while connected; else what the view's top line says, in Dutch.
  virtual std::string connection_text() const = 0;
  // What came in and what was refused, for one line at the end.
  virtual std::string summary() const = 0;
};

// What the link of either build counted.
struct FeedCounts {
  std::uint64_t received = 0;   // messages taken in
  std::uint64_t too_large = 0;  // dropped before reading: larger than any message
  std::uint64_t connects = 0;   // connections the broker took
  std::uint64_t losses = 0;     // connections lost or attempts failed
  std::uint64_t unread = 0;     // dropped: more came than were looked at in time
};
// The line at the end: what came in, what was dropped and why, the
// connections.
std::string feed_summary(const std::string& race, const FeedCounts& counts, const FleetInbox& inbox);
// The view's top line for a link connecting (or not connected at all).
std::string feed_connection_text(bool connecting);

// The announcement's payload read for race url.race: false with why in
// error when it cannot be used.
bool take_announcement(const std::string& payload, const RaceUrl& url, RaceAnnouncement& announcement,
                       std::string& error);

// The race URLs this build joins by: "" when url is one, else why not.
std::string race_url_refusal(const RaceUrl& url);

// How long a program waits for the broker's announcement when it joins.
constexpr double join_wait_s = 10;

// Joins race url.race as yacht own_id: connects, takes the announcement
// (waiting at most join_wait_s) and keeps the connection for the race.
// Null with one line in error, and the exit status, when it cannot.
std::unique_ptr<RaceFeed> join_race(const RaceUrl& url, const std::string& own_id, RaceAnnouncement& announcement,
                                    std::string& error, int& status);

}  // namespace vesko

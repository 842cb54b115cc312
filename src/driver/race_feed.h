#pragma once
// A live race's exchange with the other programs, as the race sees it: the
// announcement it joined, the own yacht's reports out, the others' in, and
// how the connection stands. The program joins through the broker
// (race_feed_mqtt.cpp); the web page's build has no broker link of its own
// (race_feed_none.cpp).

#include <memory>
#include <string>
#include <vector>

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

// How long a program waits for the broker's announcement when it joins.
constexpr double join_wait_s = 10;

// Joins race url.race as yacht own_id: connects, takes the announcement
// (waiting at most join_wait_s) and keeps the connection for the race.
// Null with one line in error, and the exit status, when it cannot.
std::unique_ptr<RaceFeed> join_race(const RaceUrl& url, const std::string& own_id, RaceAnnouncement& announcement,
                                    std::string& error, int& status);

}  // namespace vesko

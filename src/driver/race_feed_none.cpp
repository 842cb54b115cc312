// The web page's build: the page joins a live race through its own
// WebSockets link, not through this program's.

#include "driver/race_feed.h"

namespace vesko {

std::unique_ptr<RaceFeed> join_race(const RaceUrl& url, const std::string&, RaceAnnouncement&, std::string& error,
                                    int& status) {
  error = broker_text(url) + ": this build joins no live race";
  status = 2;
  return nullptr;
}

}  // namespace vesko

// What both builds' race links say of themselves.

#include "driver/race_feed.h"

namespace vesko {

std::string feed_connection_text(bool connecting) {
  return connecting ? "Race: verbinden..." : "Race: geen verbinding, alleen verder";
}

std::string feed_summary(const std::string& race, const FeedCounts& c, const FleetInbox& inbox) {
  const RaceDrops d = inbox.drops();
  std::string s = "race " + race + ": " + std::to_string(c.received) + " messages in";
  // The reasons are listed only when this sum is not zero; otherwise the line goes straight on to
  // the connections.
  if (const std::uint64_t bad = d.total() + c.too_large + c.unread + inbox.overflow()) {
    std::string why;
    auto add = [&](std::uint64_t n, const std::string& what) {
      // A count of zero is left out, and the comma comes only before later reasons: "3 not taken
      // in time, 1 beyond the fleet's size".
      if (n) why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    // Starts at 1, so the reason with value 0 is not asked for.
    for (int k = 1; k < static_cast<int>(RaceDrop::count); ++k)
      add(d.of(static_cast<RaceDrop>(k)), race_drop_name(static_cast<RaceDrop>(k)));
    add(c.too_large, "larger than any message");
    add(c.unread, "not taken in time");
    add(inbox.overflow(), "beyond the fleet's size");
    s += ", " + std::to_string(bad) + " dropped (" + why + ")";
  }
  s += "; " + std::to_string(c.connects) + (c.connects == 1 ? " connection" : " connections");
  if (c.losses) s += ", " + std::to_string(c.losses) + " lost or failed";
  return s;
}

bool take_announcement(const std::string& payload, const RaceUrl& url, RaceAnnouncement& announcement,
                       std::string& error) {
  std::string why;
  // The reader fills announcement itself and gives its reason in why. error is written only on
  // failure, so on success the caller's text stays as it was.
  if (read_announcement(payload, url.race, announcement, &why) == RaceDrop::none) return true;
  error = "the announcement of race " + url.race + " cannot be used: " + why;
  return false;
}

}  // namespace vesko

/*
 * Splits a race's URL from left to right: the scheme sets the default port, the part up to the
 * first slash gives host and port, and the part after the last slash is the race. What lies
 * between is a path, which only the WebSockets schemes may have. The parts gather in a local
 * RaceUrl that is copied to out at the very end, so a failure changes problem alone. broker_text
 * puts scheme, host and port together again.
 */
#include "chart/race_url.h"

#include "chart/race_message.h"
#include "util/number_text.h"
#include "util/printable.h"

namespace vesko {
namespace {

bool host_name(std::string_view h) {
  if (h.empty() || h.size() > 253 || h.front() == '.' || h.front() == '-') return false;
  for (char c : h)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
      return false;
  return true;
}

bool ipv6_text(std::string_view h) {
  if (h.size() < 2 || h.size() > 45) return false;
  for (char c : h)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
      return false;
  return h.find(':') != std::string_view::npos;
}

// A WebSockets path: "/" and segments of unreserved characters, none empty,
// none "." or "..".
bool path_text(std::string_view p) {
  if (p.size() > 200 || !p.starts_with('/')) return false;
  p.remove_prefix(1);
  // One segment a turn, the last one checked before the loop returns. A slash at the end leaves an
  // empty segment, so /mqtt passes and /mqtt/ does not.
  for (;;) {
    const std::size_t slash = p.find('/');
    const std::string_view seg = p.substr(0, slash);
    if (seg.empty() || seg == "." || seg == "..") return false;
    for (char c : seg)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~'))
        return false;
    if (slash == std::string_view::npos) return true;
    p.remove_prefix(slash + 1);
  }
}

}  // namespace

bool parse_race_url(std::string_view url, RaceUrl& out, std::string& problem) {
  auto bad = [&](const std::string& why) {
    // The URL as given, but never more than a short line of it.
    problem = "'" + printable(url, 120, 120) + "': " + why;
    return false;
  };
  RaceUrl u;
  struct Scheme {
    const char* prefix;
    RaceUrl::Scheme scheme;
    int port;
  };
  static constexpr Scheme schemes[] = {{"mqtt://", RaceUrl::mqtt, 1883},
                                       {"mqtts://", RaceUrl::mqtts, 8883},
                                       {"ws://", RaceUrl::ws, 80},
                                       {"wss://", RaceUrl::wss, 443}};
  std::string_view rest;
  bool known = false;
  // No break is needed: each prefix includes "://", so a URL can match one at most.
  for (const Scheme& s : schemes)
    if (url.starts_with(s.prefix)) {
      u.scheme = s.scheme;
      u.port = s.port;
      rest = url.substr(std::string_view(s.prefix).size());
      known = true;
    }
  if (!known) return bad("a race is mqtt://HOST[:PORT]/RACE (or mqtts://, ws://, wss://)");
  if (rest.find_first_of("?#") != std::string_view::npos) return bad("a race URL has no query or fragment");
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return bad("the race's name is missing after the broker, /RACE");
  std::string_view authority = rest.substr(0, slash), path = rest.substr(slash);
  // Tested before the colon is looked for, so user:password@host gets this reason and not one
  // about the port.
  if (authority.find('@') != std::string_view::npos) return bad("a user or password does not go in the URL");

  std::string_view port;
  bool has_port = false;
  // Brackets go first, because the colons inside an address would be taken for the port's. In
  // [::1]:1883 close is 4, the host is ::1 and after is :1883.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos || !ipv6_text(authority.substr(1, close - 1)))
      return bad("an IPv6 address goes in brackets, [::1]:PORT");
    u.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return bad("an IPv6 address goes in brackets, [::1]:PORT");
      has_port = true;
      port = after.substr(1);
    }
  } else {
    const std::size_t colon = authority.find(':');
    u.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      has_port = true;
      port = authority.substr(colon + 1);
    }
    if (!host_name(u.host)) return bad("names no host");
  }
  if (has_port) {
    int p = 0;
    // has_port tells "host:" from "host": the first is refused here, the second keeps the scheme's
    // port.
    if (port.empty() || port.size() > 5 || !read_digits(port, p) || p < 1 || p > 65535)
      return bad("the port is not 1 .. 65535");
    u.port = p;
  }

  // For /mqtt/R1 last is 5, which gives race R1 and path /mqtt. For /R1 it is 0 and the path stays
  // "/". //R1 leaves "/" to path_text, which refuses its empty segment.
  const std::size_t last = path.rfind('/');
  const std::string_view race = path.substr(last + 1);
  if (race.empty()) return bad("the race's name is missing after the broker, /RACE");
  if (!valid_race_name(race)) return bad("a race's name is 1 .. 32 letters, digits, '-' and '_'");
  u.race = std::string(race);
  if (last > 0) {
    if (!u.websockets()) return bad("mqtt:// and mqtts:// take only /RACE after the broker");
    if (!path_text(path.substr(0, last))) return bad("the WebSockets path is not a plain path");
    u.path = std::string(path.substr(0, last));
  }
  out = u;
  return true;
}

std::string broker_text(const RaceUrl& u) {
  // In the order of RaceUrl::Scheme, whose value is the index.
  static constexpr const char* names[] = {"mqtt", "mqtts", "ws", "wss"};
  const std::string host = u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
  return std::string(names[u.scheme]) + "://" + host + ":" + std::to_string(u.port);
}

}  // namespace vesko

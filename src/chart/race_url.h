#pragma once
// Where a live race is held: its broker and its name, as one URL.
//
//   mqtt://HOST[:PORT]/RACE       MQTT over TCP (port 1883)
//   mqtts://HOST[:PORT]/RACE      MQTT over TLS, checked against the
//                                 system's certificates (port 8883)
//   ws://HOST[:PORT][/PATH]/RACE  MQTT over WebSockets, for the web page
//   wss://HOST[:PORT][/PATH]/RACE (ports 80 and 443; PATH the broker's
//                                 WebSockets path, "/" when none is given)
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets; RACE is
// 1 .. 32 letters, digits, '-' and '_'. Nothing else is taken: no user or
// password, no query, no fragment.

#include <string>
#include <string_view>

namespace vesko {

struct RaceUrl {
  enum Scheme { mqtt, mqtts, ws, wss } scheme = mqtt;
  std::string host;  // an IPv6 address without its brackets
  int port = 1883;
  std::string path = "/";  // WebSockets only
  std::string race;
  bool tls() const { return scheme == mqtts || scheme == wss; }
  bool websockets() const { return scheme == ws || scheme == wss; }
};

// False with a one-line reason.
bool parse_race_url(std::string_view url, RaceUrl& out, std::string& problem);
// The broker's part, for messages: scheme://host:port.
std::string broker_text(const RaceUrl& url);

}  // namespace vesko

#pragma once
// What must hold for any text given as --nmea URL.

#include <cstddef>
#include <cstdint>
#include <string>

#include "chart/nmea.h"

namespace vesko::fuzz {

// "" when every rule holds, else the first rule broken.
inline std::string check_nmea_url(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  NmeaAddress a;
  a.host = "kept";
  std::string problem;
  if (!parse_nmea_url(url, a, problem)) {
    if (problem.empty()) return "refused without a reason";
    if (a.host != "kept") return "a refused URL changed the address";
    return {};
  }
  if (a.kind != (url.rfind("tcp://", 0) == 0 ? NmeaAddress::tcp : NmeaAddress::udp)) return "the wrong kind";
  if (url.rfind("udp://", 0) != 0 && url.rfind("tcp://", 0) != 0) return "accepted without udp:// or tcp://";
  if (a.host.empty()) return "accepted without a host";
  if (a.host.find_first_of("/?#@ []") != std::string::npos) return "a host with / ? # @ [ ] or a blank: " + a.host;
  for (char c : a.host)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a host with a control byte";
  if (a.port < 1 || a.port > 65535) return "a port of " + std::to_string(a.port);
  // Written out again it reads back the same.
  const std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  const std::string again = std::string(a.kind == NmeaAddress::tcp ? "tcp://" : "udp://") + host + ":" +
                            std::to_string(a.port);
  NmeaAddress b;
  if (!parse_nmea_url(again, b, problem)) return "written out again it is refused: " + problem;
  if (b.kind != a.kind || b.host != a.host || b.port != a.port) return "written out again it reads back otherwise";
  return {};
}

}  // namespace vesko::fuzz

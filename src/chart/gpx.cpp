#include "chart/gpx.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "chart/trace.h"
#include "util/utc.h"
#include "scenery/text_reader.h"

namespace vesko {
namespace {

// The length of the UTF-8 sequence at the start of s that XML 1.0 takes
// as one character, or 0 when it is none (a stray or overlong byte, a
// surrogate, U+FFFE, U+FFFF, a code point beyond U+10FFFF).
std::size_t xml_character(std::string_view s) {
  const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (n == 0 || s.size() < n) return 0;
  std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xc0) != 0x80) return 0;
    cp = cp << 6 | (b(i) & 0x3f);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff) return 0;
  return n;
}

// A name as XML text: escaped, valid UTF-8 kept as it is, each byte that is
// not (a name from a file may hold any) replaced by U+FFFD, control
// characters left out.
std::string xml_text(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    const std::size_t n = xml_character(s);
    const char c = s[0];
    if (n == 0) out += "\xef\xbf\xbd";
    else if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (n > 1 || static_cast<unsigned char>(c) >= 0x20) out.append(s.substr(0, n));
    s.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

// Seven decimals: about a centimetre, finer than the scenery's 10 m. A
// longitude goes round the earth into -180 .. 180 (180 itself is -180);
// false for a latitude beyond a pole, where the flat scenery has no place
// on the earth.
bool where(LatLon p, std::string& attributes) {
  const double lat = std::round(p.lat * 1e7) / 1e7;
  double lon = std::fmod(std::round(p.lon * 1e7) / 1e7 + 180, 360);
  if (lon < 0) lon += 360;
  lon -= 180;
  if (!(std::fabs(lat) <= 90) || !std::isfinite(lon)) return false;
  char buf[80];
  std::snprintf(buf, sizeof buf, "lat=\"%.7f\" lon=\"%.7f\"", lat, lon == 0 ? 0.0 : lon);
  attributes = buf;
  return true;
}

std::string beacon_name(const TextScenery& s, int slot) {
  int point = s.world->bak[slot];
  std::string name = point >= 0 && point < static_cast<int>(s.point_names.size()) ? s.point_names[point] : "";
  const std::string suffix = "-beacon";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.erase(name.size() - suffix.size());
  for (char& c : name)
    if (c == '_') c = ' ';
  return name.empty() ? "beacon " + std::to_string(slot) : name;
}

}  // namespace

bool voyage_gpx(const TextScenery& s, const GeoReference& g, std::string_view trace, const std::string& file,
                std::int64_t start_utc, std::string& gpx, std::string& error) {
  std::string points;
  int passes = 0, on_earth = 0;
  bool ok = each_line(trace, [&](std::string_view line, int n) {
    if (line.find("\"event\": \"pass\"") == std::string_view::npos) return true;
    double x, y, tod;
    if (!trace_number(line, "xloc", x) || !trace_number(line, "yloc", y) || !trace_number(line, "tod", tod) ||
        std::fabs(x) > 1e5 || std::fabs(y) > 1e5 || tod < 0 || tod > 1e12) {
      error = at_line(file, n, "a pass without numbers for xloc, yloc and tod");
      return false;
    }
    ++passes;
    std::string at;
    if (!where(to_latlon(g, x, y), at)) return true;  // beyond a pole
    ++on_earth;
    points += "      <trkpt " + at + "><time>" + format_utc(start_utc + static_cast<std::int64_t>(tod)) +
              "</time></trkpt>\n";
    return true;
  });
  if (!ok) return false;
  if (passes == 0) {
    error = file + ": no passes in it (a --trace file of vesko?)";
    return false;
  }
  if (on_earth == 0) {
    error = file + ": every pass lies beyond a pole of the scenery's projection";
    return false;
  }
  // The scenery by its name, not by the path it was found at.
  std::string base = s.world->filename;
  if (const std::size_t slash = base.find_last_of('/'); slash != std::string::npos) base.erase(0, slash + 1);
  if (base.size() > 4 && base.ends_with(".txt")) base.resize(base.size() - 4);
  const std::string name = xml_text(s.name.empty() ? base : s.name);
  gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"vesko-scenery\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "  <metadata><name>" + name + "</name><time>" + format_utc(start_utc) + "</time></metadata>\n";
  const Scenery& w = *s.world;
  for (int slot = 1; slot < beacon_slots; ++slot) {
    int p = w.bak[slot];
    std::string at;
    if (p <= 0 || p >= w.npunt || !where(to_latlon(g, w.x[p] / 100.0, w.y[p] / 100.0), at)) continue;
    gpx += "  <wpt " + at + "><name>" + xml_text(beacon_name(s, slot)) + "</name><sym>Light</sym></wpt>\n";
  }
  gpx += "  <trk><name>" + name + "</name><trkseg>\n" + points + "  </trkseg></trk>\n</gpx>\n";
  return true;
}

}  // namespace vesko

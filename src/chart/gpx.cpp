#include "chart/gpx.h"

#include <cmath>
#include <cstdio>

#include "chart/trace.h"
#include "util/utc.h"
#include "scenery/text_reader.h"

namespace vesko {
namespace {

std::string xml_text(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out;
}

// Seven decimals: about a centimetre, finer than the scenery's 10 m.
std::string where(LatLon p) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "lat=\"%.7f\" lon=\"%.7f\"", p.lat, p.lon);
  return buf;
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
  int passes = 0;
  bool ok = each_line(trace, [&](std::string_view line, int n) {
    if (line.find("\"event\": \"pass\"") == std::string_view::npos) return true;
    double x, y, tod;
    if (!trace_number(line, "xloc", x) || !trace_number(line, "yloc", y) || !trace_number(line, "tod", tod) ||
        std::fabs(x) > 1e5 || std::fabs(y) > 1e5 || tod < 0 || tod > 1e12) {
      error = at_line(file, n, "a pass without numbers for xloc, yloc and tod");
      return false;
    }
    ++passes;
    points += "      <trkpt " + where(to_latlon(g, x, y)) + "><time>" +
              format_utc(start_utc + static_cast<std::int64_t>(tod)) + "</time></trkpt>\n";
    return true;
  });
  if (!ok) return false;
  if (passes == 0) {
    error = file + ": no passes in it (a --trace file of vesko?)";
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
    if (p <= 0 || p >= w.npunt) continue;
    gpx += "  <wpt " + where(to_latlon(g, w.x[p] / 100.0, w.y[p] / 100.0)) + "><name>" + xml_text(beacon_name(s, slot)) +
           "</name><sym>Light</sym></wpt>\n";
  }
  gpx += "  <trk><name>" + name + "</name><trkseg>\n" + points + "  </trkseg></trk>\n</gpx>\n";
  return true;
}

}  // namespace vesko

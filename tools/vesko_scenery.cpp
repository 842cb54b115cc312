// vesko-scenery: makes, inspects and draws sceneries.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "coast_import.h"
#include "chart/gpx.h"
#include "chart/trace.h"
#include "map_picture.h"
#include "scenery_maker.h"
#include "util/files.h"
#include "pc/png_writer.h"
#include "util/printable.h"
#include "util/utc.h"
#include "scenery/text_reader.h"
#include "scenery_check.h"
#include "scenery/scenery_text.h"
#include "util/version.h"

namespace {

using namespace vesko;
using namespace vesko::scenery_tool;

// Both usage() on standard error and --help on standard output print this text. The option names,
// value counts and limits in it are typed by hand, so a change to the arity tables in run or to a
// check in a command has to be repeated here.
constexpr const char* usage_text =
    "Usage:\n"
    "  vesko-scenery compile TEXT OUT\n"
    "  vesko-scenery decompile SCENERY OUT.txt\n"
    "  vesko-scenery check SCENERY\n"
    "  vesko-scenery map SCENERY OUT.png [--start X Y] [--course FILE] [--track TRACE]... [--fit-track]\n"
    "                [--width PIXELS]\n"
    "  vesko-scenery import COAST OUT.txt --region W/E/S/N --origin LON LAT --reference-latitude LAT\n"
    "                [--points N] [--tolerance M] [--max-line KM] [--min-island M]\n"
    "                [--zones FILE] [--features FILE] [--name NAME] [--binary OUT]\n"
    "  vesko-scenery make NAME --region W/E/S/N [--start LAT,LON] [--lakes] [--relief FILE...]\n"
    "                [--zones FILE] [--features FILE] [--points N] [--tolerance M] [--min-island M]\n"
    "  vesko-scenery where SCENERY LAT LON\n"
    "  vesko-scenery latlon SCENERY X Y\n"
    "  vesko-scenery gpx SCENERY TRACE OUT.gpx [--utc YYYY-MM-DDTHH:MM:SSZ]\n"
    "  vesko-scenery --help\n"
    "  vesko-scenery --version\n"
    "SCENERY is a binary scenery or its text form, found by name as vesko finds it;\n"
    "X, Y and positions are km. An option's value may also follow it as --option=VALUE;\n"
    "--relief takes every argument up to the next option.\n"
    "where and latlon warn, with exit status 1, of a position more than 6 km outside\n"
    "the box of the scenery's points.\n"
    "check writes its findings (warnings and the summary) to standard output and\n"
    "an error that stops it to standard error.\n"
    "Exit status: 0 done, 1 an input that cannot be used or an output that cannot\n"
    "be written (nothing is left half-written), 2 a bad command line.\n";

// A command line of the wrong shape: the problem and the usage.
int usage(const std::string& problem) {
  // An empty problem stands for a bare call without a command: there is nothing to blame, so only
  // the usage text is printed.
  if (!problem.empty()) std::fprintf(stderr, "vesko-scenery: %s\n", printable(problem).c_str());
  std::fputs(usage_text, stderr);
  return 2;
}

// A bad option value: its line and where to read more.
int bad_value(const std::string& problem) {
  std::fprintf(stderr, "vesko-scenery: %s\nTry 'vesko-scenery --help' for more.\n", printable(problem).c_str());
  return 2;
}

// For failures met while doing the work, as against a badly formed command line: the message
// stands alone, without the usage, and the status is 1 where usage and bad_value give 2. Like them
// it returns the status instead of exiting, so that callers can write "return fail(error)" and
// their locals are still destroyed.
int fail(const std::string& error) {
  std::fprintf(stderr, "vesko-scenery: %s\n", printable(error).c_str());
  return 1;
}

// Positional arguments and --options with their values.
struct Args {
  // Arguments that do not begin with "--", in the order given. Each command checks how many there
  // are before it indexes them.
  std::vector<std::string> plain;
  // One entry for each time an option is given, in command-line order. The commands walk this list
  // from the front, so a repeated option such as --width overrides the earlier one, while --track
  // and --relief add up. split_args has already enforced the number of values, which is why the
  // commands read v[0] and v[1] without a check.
  std::vector<std::pair<std::string, std::vector<std::string>>> options;
};

// The arity of an option that takes every argument up to the next option.
constexpr int one_or_more = -1;

// Splits argv; each option takes the number of values given in arity, the
// first of them also as --option=VALUE.
bool split_args(int argc, char** argv, const std::vector<std::pair<std::string, int>>& arity, Args& a,
                std::string& problem) {
  // Starts at 2 because argv[0] is the program and argv[1] the command.
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    // Only a double dash marks an option, so a negative number such as -122.6 stays a positional
    // argument and "where" and "latlon" can take western and southern positions.
    if (s.rfind("--", 0) != 0) {
      a.plain.push_back(s);
      continue;
    }
    std::vector<std::string> values;
    // Splits at the first '=' only, so a value may itself contain one. The value is copied out
    // before s is cut down to the bare name that is looked up and stored. "--name=" gives one
    // empty value, which counts as a value given.
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos) {
      values.push_back(s.substr(eq + 1));
      s.resize(eq);
    }
    auto known = std::find_if(arity.begin(), arity.end(), [&](const auto& o) { return o.first == s; });
    if (known == arity.end()) {
      problem = "unknown option " + s;
      return false;
    }
    const int n = known->second;
    // An option without values has to refuse "--fit-track=yes" here, since the counting loops
    // below would let the extra value through.
    if (n == 0 && !values.empty()) {
      problem = s + " takes no value";
      return false;
    }
    // The open-ended form stops at the next "--" argument, so positional arguments have to come
    // before it or after another option: in "make --relief a b NAME" the name would be taken as a
    // third file. Written as --relief=FILE it takes that one file and nothing after it.
    if (n == one_or_more) {
      while (eq == std::string::npos && i + 1 < argc && std::string_view(argv[i + 1]).rfind("--", 0) != 0)
        values.push_back(argv[++i]);
      if (values.empty()) {
        problem = s + " needs a value";
        return false;
      }
    } else {
      while (static_cast<int>(values.size()) < n && i + 1 < argc) values.push_back(argv[++i]);
      // The loop above fills up to n values and, unlike the open-ended form, takes the next
      // arguments whatever they look like. With "--origin=-122 37" the list starts with -122 and
      // one more argument is taken, 37. Falling short therefore means that the command line ended.
      if (static_cast<int>(values.size()) < n) {
        problem = s + " needs " + std::to_string(n) + (n == 1 ? " value" : " values");
        return false;
      }
    }
    a.options.push_back({s, values});
  }
  return true;
}

// W/E/S/N in degrees, as gmt's -R.
bool parse_region(std::string_view s, Region& r) {
  // The numbers are gathered here first, so r is left untouched when the text is refused.
  double v[4];
  for (int k = 0; k < 4; ++k) {
    std::size_t slash = s.find('/');
    // The first three numbers must be followed by a slash and the fourth must not, so both "1/2/3"
    // and "1/2/3/4/5" are refused. When there is no slash, substr with npos gives the whole
    // remainder, which is the fourth number.
    if ((k < 3) != (slash != std::string_view::npos) || !read_number(s.substr(0, slash), v[k])) return false;
    s = k < 3 ? s.substr(slash + 1) : s;
  }
  // For "170/-170/-50/-40" the east becomes 190, which keeps west below east and the region 20
  // degrees wide. The order of the numbers and their ranges are not checked here.
  r = {v[0], v[1], v[2], v[3]};
  // Across 180 degrees the east may be written in the western hemisphere.
  if (r.west > 0 && r.east < 0) r.east += 360;
  return true;
}

// Writes the binary scenery of s at path, and beside it the sidecar that
// carries its geographic reference (the binary file has no room for one). A
// scenery without a reference leaves no sidecar: a stale one from an earlier
// compile would place the new scenery wrongly on the earth. The two are
// replaced as a pair, both or neither, so that a scenery never sails with
// another's reference.
bool write_binary(const TextScenery& s, const std::string& path, std::string& error) {
  // The bytes are held in a local because the string_view handed to the file set only points into
  // them.
  auto bytes = serialise_scenery(*s.world);
  const std::string geo = georef_path(path);
  FileSet pair;
  // The && chain sets the order: the scenery, then its sidecar written or removed, then the
  // commit, which is reached only if both earlier steps succeeded. The first step that fails
  // leaves its message in error.
  return pair.write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error) &&
         (s.geo.present ? pair.write(geo, format_georef(s.geo, s.name), error) : pair.remove(geo, error)) &&
         pair.commit(error);
}

int compile(const Args& a) {
  // TEXT is opened under the name given, without the search by find_scenery that the commands
  // taking a SCENERY use.
  if (a.plain.size() != 2 || !a.options.empty()) return usage("compile takes TEXT OUT");
  std::string text, error;
  TextScenery s;
  if (!read_scenery_file(a.plain[0], text, error) || !parse_scenery_text(text, a.plain[0], s, error))
    return fail(error);
  if (!write_binary(s, a.plain[1], error)) return fail(error);
  return 0;
}

int decompile(const Args& a) {
  if (a.plain.size() != 2 || !a.options.empty()) return usage("decompile takes SCENERY OUT.txt");
  std::string bytes, error;
  if (!read_scenery_file(find_scenery(a.plain[0]), bytes, error)) return fail(error);
  TextScenery s;
  std::string problem;
  // The problem reported by the parser is kept apart from error because the file name is put in
  // front of it here, while the messages of the read and write helpers are passed on as they are.
  if (!parse_scenery(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), *s.world, problem))
    return fail(a.plain[0] + ": " + problem);
  s.header = {"decompiled from " + a.plain[0]};
  // Serialising the parsed scenery again tells how many bytes the format needed. If a file of 1000
  // bytes serialises to 960, the other 40 were trailing data, and the header of the text says so,
  // since the text cannot carry them.
  std::size_t used = serialise_scenery(*s.world).size();
  if (bytes.size() > used)
    s.header.push_back(std::to_string(bytes.size() - used) + " bytes after the last line were not read");
  if (!write_file(a.plain[1], scenery_to_text(s), error)) return fail(error);
  return 0;
}

int check(const Args& a) {
  if (a.plain.size() != 1 || !a.options.empty()) return usage("check takes one SCENERY");
  const std::string& file = a.plain[0];
  TextScenery s;
  std::string error;
  // An input that cannot be loaded ends the command here with status 1. Findings after this point
  // are warnings and leave the status at 0, however many there are.
  if (!load_any(find_scenery(file), s, error)) return fail(error);
  auto findings = check_scenery(s);
  int crossings = 0;
  for (const Finding& f : findings) {
    crossings += f.crossing;
    // A source above 0 is printed as a line number, in the file:line form that editors recognise.
    // Other findings name only the file.
    if (f.source > 0)
      std::printf("%s:%d: warning: %s\n", file.c_str(), f.source, f.message.c_str());
    else
      std::printf("%s: warning: %s\n", file.c_str(), f.message.c_str());
  }
  // Slot 0 is skipped. A slot counts as a beacon if it has a nonzero bak value or a recorded
  // source, so one defined in the text with the value zero is still counted.
  int beacons = 0;
  for (int n = 1; n < beacon_slots; ++n) beacons += s.world->bak[n] != 0 || s.beacon_source[n] != 0;
  std::printf("%s: %d points, %d lines, %d beacons: no errors, %zu warnings, %d crossings\n", file.c_str(),
              s.world->npunt, s.world->nlyn, beacons, findings.size(), crossings);
  return 0;
}

int map(const Args& a) {
  if (a.plain.size() != 2) return usage("map takes SCENERY OUT.png");
  MapOptions m;
  std::string error, course_file;
  for (auto& [name, v] : a.options) {
    if (name == "--start") {
      // The bound of 10000 km either way applies to both coordinates, and a value beyond it is
      // treated like one that is not a number.
      if (!read_number(v[0], m.start_x) || !read_number(v[1], m.start_y) || std::fabs(m.start_x) > 1e4 ||
          std::fabs(m.start_y) > 1e4)
        return bad_value("--start takes two numbers (km)");
      m.start = true;
    } else if (name == "--track") {
      // The empty track is added first and then filled in place through m.tracks.back(). A trace
      // that cannot be read ends the whole command, so a half-filled track is never drawn.
      std::string text;
      m.tracks.emplace_back();
      if (!read_small_file(v[0], text, error, max_trace_bytes, "a trace") ||
          !read_track(text, v[0], m.tracks.back(), error))
        return fail(error);
    } else if (name == "--course") {
      // Only the name is kept for now: read_course needs the loaded world, and the scenery is
      // loaded after all options have been read.
      course_file = v[0];
    } else if (name == "--fit-track") {
      m.fit_track = true;
    } else if (name == "--width") {
      if (!read_whole(v[0], m.width) || m.width < 64 || m.width > 8192) return bad_value("--width takes 64 .. 8192 pixels");
    }
  }
  // Checked after the loop so that --fit-track may stand before or after --track on the command
  // line.
  if (m.fit_track && m.tracks.empty()) return usage("--fit-track needs --track TRACE");
  TextScenery s;
  if (!load_any(find_scenery(a.plain[0]), s, error)) return fail(error);
  // Declared outside the if because m.course keeps a pointer to it, which has to stay valid until
  // draw_scenery_map returns.
  Course course;
  if (!course_file.empty()) {
    if (!read_course(find_scenery(course_file), *s.world, course, error)) return fail(error);
    m.course = &course;
  }
  Picture p = draw_scenery_map(*s.world, m);
  if (!write_png(a.plain[1], p.pixels.data(), p.width, p.height, error)) return fail(error);
  return 0;
}

int import(const Args& a) {
  if (a.plain.size() != 2) return usage("import takes COAST OUT.txt");
  ImportOptions o;
  std::string zones_file, features_file, binary_out, error;
  // These record that the three required options were given. The values themselves cannot show it,
  // since 0 is a valid longitude or latitude.
  bool region = false, origin = false, ref = false;
  for (auto& [name, v] : a.options) {
    if (name == "--region") {
      Region r;
      if (!parse_region(v[0], r)) return bad_value("--region takes W/E/S/N in degrees, as gmt's -R");
      // Stored as parsed, so the east may be above 180 for a region across that meridian.
      o.west = r.west, o.east = r.east, o.south = r.south, o.north = r.north;
      region = true;
    } else if (name == "--origin") {
      if (!read_number(v[0], o.geo.lon0) || !read_number(v[1], o.geo.lat0) || std::fabs(o.geo.lat0) >= 90)
        return bad_value("--origin takes a longitude and a latitude");
      origin = true;
    } else if (name == "--reference-latitude") {
      if (!read_number(v[0], o.geo.lat_ref) || std::fabs(o.geo.lat_ref) >= 89)
        return bad_value("--reference-latitude takes a latitude below 89 degrees");
      ref = true;
    } else if (name == "--points") {
      if (!read_whole(v[0], o.points) || o.points < 2 || o.points > max_points)
        return bad_value("--points takes 2 .. " + std::to_string(max_points));
    } else if (name == "--tolerance") {
      if (!read_number(v[0], o.tolerance_m) || o.tolerance_m < 0) return bad_value("--tolerance takes metres");
    } else if (name == "--max-line") {
      if (!read_number(v[0], o.max_line_km) || o.max_line_km < 0.05) return bad_value("--max-line takes km, at least 0.05");
    } else if (name == "--min-island") {
      if (!read_number(v[0], o.min_island_m) || o.min_island_m < 0) return bad_value("--min-island takes metres");
    } else if (name == "--zones") {
      zones_file = v[0];
    } else if (name == "--features") {
      features_file = v[0];
    } else if (name == "--name") {
      o.name = v[0];
    } else if (name == "--binary") {
      binary_out = v[0];
    }
  }
  // All option values have been checked by now and no file has been opened, so a mistake on the
  // command line is reported before a large coast is read.
  if (!region || !origin || !ref) return usage("import needs --region, --origin and --reference-latitude");
  o.geo.present = true;

  // One buffer serves the coast, zones and features files in turn. Each is parsed into its own
  // structure before the next read replaces the text.
  std::string text;
  std::vector<std::vector<LonLat>> pieces;
  if (!read_small_file(a.plain[0], text, error, max_coast_bytes, "a coast") ||
      !read_coast(text, a.plain[0], pieces, error))
    return fail(error);
  Zones zones;
  if (!zones_file.empty() && (!read_small_file(zones_file, text, error, max_table_bytes, "a zones file") ||
                              !read_zones(text, zones_file, zones, error)))
    return fail(error);
  std::vector<Feature> features;
  if (!features_file.empty() &&
      (!read_small_file(features_file, text, error, max_table_bytes, "a features file") ||
       !read_features(text, features_file, features, error)))
    return fail(error);

  TextScenery s;
  ImportReport r;
  if (!import_coast(pieces, o, zones, features, s, r, error)) return fail(error);
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "%d coast points in %d pieces; %d joins; %d border segments removed; %d chains (%d closed), "
                "%d small islands dropped, %d more to fit the budget; kept %d points, largest deviation %.0f m; "
                "%d spans split for crossings",
                r.input_points, r.input_pieces, r.joins, r.border_segments, r.chains, r.rings, r.dropped_small,
                r.dropped_to_fit, r.coast_points, r.largest_deviation_m, r.crossings_mended);
  // The same summary goes into the header of the text scenery and to standard error, so the file
  // keeps a record of how it was made.
  s.header = {"made by vesko-scenery import from " + a.plain[0], buf};
  std::fprintf(stderr, "%s\n", buf);
  for (const std::string& n : r.notes) std::fprintf(stderr, "%s\n", n.c_str());
  std::fprintf(stderr, "%d points, %d lines\n", s.world->npunt, s.world->nlyn);
  // Positions of crossings are in hundredths of a km, hence the division by 100.
  for (const Crossing& c : r.crossings)
    std::fprintf(stderr, "crossing: lines %d and %d at (%.2f, %.2f) km\n", c.a, c.b, c.x / 100, c.y / 100);
  if (!write_file(a.plain[1], scenery_to_text(s), error)) return fail(error);
  if (!binary_out.empty() && !write_binary(s, binary_out, error)) return fail(error);
  // Crossings that remain do not stop the import: the text and any binary have been written by
  // now, and status 1 tells a script that the lines listed above still cross.
  return r.crossings.empty() ? 0 : 1;
}

// A longitude or latitude with its hemisphere: "122.6 W", "37.7 N".
std::string lon_text(double lon) {
  // Brings any longitude into -180 up to but not including 180, because a region across 180
  // degrees is held with an east above it. For 190, floor(370 / 360) is 1, so it becomes -170 and
  // prints as "170 W"; exactly 180 prints as "180 W".
  lon -= 360 * std::floor((lon + 180) / 360);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g %c", std::fabs(lon), lon < 0 ? 'W' : 'E');
  return buf;
}
std::string lat_text(double lat) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g %c", std::fabs(lat), lat < 0 ? 'S' : 'N');
  return buf;
}

// What make did, on standard output; the last line sails the scenery.
void print_made(const MakeOptions& o, const MakeResult& r) {
  for (const std::string& f : r.files) std::printf("wrote %s\n", f.c_str());
  std::printf("%s: %d points, %d lines, %d beacons: no errors, %zu warnings, 0 crossings\n", o.out.c_str(), r.npunt,
              r.nlyn, r.beacons, r.warnings.size());
  for (const std::string& w : r.warnings) std::printf("%s: warning: %s\n", o.out.c_str(), w.c_str());
  std::printf("origin %s %s, reference latitude %.10g; gmt resolution %c; %d coast points, largest deviation %.0f m\n",
              lon_text(r.geo.lon0).c_str(), lat_text(r.geo.lat0).c_str(), r.geo.lat_ref, r.resolution,
              r.coast_points, r.largest_deviation_m);
  if (r.dropped_islands > 0)
    std::printf("dropped the %d smallest islands to fit %d points\n", r.dropped_islands, o.points);
  if (r.heights == Heights::by_kind)
    std::printf("heights are guesses by the kind of coast (mainland %d m, island %d m, lake shore %d m): give "
                "elevation tiles with --relief FILE... or heights by zone with --zones FILE\n",
                mainland_height, island_height, lake_shore_height);
  for (const std::string& n : r.relief_notes) std::printf("relief: %s\n", n.c_str());
  if (r.heights == Heights::relief)
    std::printf("heights from the relief at %d coast points (the highest %d m), %d beyond it by %s\n",
                r.relief.points, r.relief.highest, r.relief.without, o.zones_file.empty() ? "kind" : "zone");
  // A start moved by 5 m or less is not mentioned; a move of 0.012 km prints as "moved 12 m". The
  // string built for that text is a temporary that lives until the printf call ends, so passing
  // its c_str() straight in is valid, but keeping the pointer for later would not be.
  std::printf("start %s km, %.2f km from the nearest shore%s%s, stored in %s\n",
              format_start(r.start_x, r.start_y).c_str(), r.shore_km,
              r.start_enclosed ? ", in water the coast encloses" : "",
              r.start_moved_km > 0.005 ? (", moved " + std::to_string(std::lround(r.start_moved_km * 1000)) +
                                          " m to clear the shore").c_str()
                                       : "",
              georef_path(o.out).c_str());
  std::printf("vesko %s\n", o.out.c_str());
}

int make(const Args& a) {
  if (a.plain.size() != 1) return usage("make takes NAME");
  MakeOptions o;
  o.out = a.plain[0];
  // The scenery is named after the last part of the path: "out/bay" gives "bay". A path ending in
  // a slash has no last part, and the empty name is turned down after the options are read.
  o.name = std::filesystem::path(o.out).filename().string();
  bool region = false;
  for (auto& [name, v] : a.options) {
    if (name == "--region") {
      if (!parse_region(v[0], o.region)) return bad_value("--region takes W/E/S/N in degrees, as gmt's -R");
      region = true;
    } else if (name == "--start") {
      // Latitude and longitude come as one argument, "37.7,-122.6", split at the first comma. The
      // latitude comes first here, the reverse of import's --origin LON LAT.
      std::size_t comma = v[0].find(',');
      if (comma == std::string::npos || !read_number(std::string_view(v[0]).substr(0, comma), o.start.lat) ||
          !read_number(std::string_view(v[0]).substr(comma + 1), o.start.lon) || std::fabs(o.start.lat) > 90 ||
          std::fabs(o.start.lon) > 360)
        return bad_value("--start takes LAT,LON in degrees");
      o.start_given = true;
    } else if (name == "--lakes") {
      o.lakes = true;
    } else if (name == "--zones") {
      o.zones_file = v[0];
    } else if (name == "--features") {
      o.features_file = v[0];
    } else if (name == "--relief") {
      // Appends, so several --relief options build one list in the order given.
      o.relief_files.insert(o.relief_files.end(), v.begin(), v.end());
    } else if (name == "--points") {
      if (!read_whole(v[0], o.points) || o.points < 100 || o.points > max_points)
        return bad_value("--points takes 100 .. " + std::to_string(max_points));
    } else if (name == "--tolerance") {
      if (!read_number(v[0], o.tolerance_m) || o.tolerance_m < 0) return bad_value("--tolerance takes metres");
    } else if (name == "--min-island") {
      if (!read_number(v[0], o.min_island_m) || o.min_island_m < 0) return bad_value("--min-island takes metres");
    }
  }
  if (!region) return usage("make needs --region W/E/S/N");
  if (o.name.empty()) return usage("make takes a NAME for the scenery");
  MakeResult r;
  std::string error;
  // Success is reported only after make_scenery has returned true; on failure nothing goes to
  // standard output from here.
  if (!make_scenery(o, r, error)) return fail(error);
  print_made(o, r);
  return 0;
}

// The geographic reference of the scenery a user names, found as vesko
// finds it, and the box of its points.
bool reference_of(const std::string& name, GeoReference& g, Scenery& world, std::string& error) {
  // The search runs once and the same path serves the reference and the scenery, so both belong to
  // the same file. The first message uses the name as typed, the one about a lacking reference the
  // path that was found.
  std::string path = find_scenery(name);
  if (!std::filesystem::exists(path)) {
    error = name + ": no such scenery";
    return false;
  }
  if (!read_georef(path, g, error)) return false;
  // read_georef can succeed without finding a reference, so its result alone is not enough:
  // g.present has to be tested too.
  if (!g.present) {
    error = path + ": the scenery has no geographic reference (" + georef_path(path) + ")";
    return false;
  }
  TextScenery s;
  if (!load_any(path, s, error)) return false;
  // Copied out because the loaded scenery s ends with this function.
  world = *s.world;
  return true;
}

// How far outside the box of a scenery's points a position still belongs to
// it: the farthest the view sees (the visibility reaches 5.6 km).
constexpr double extent_margin_km = 6;

// A position beyond the scenery's extent is answered, and warned of with
// exit status 1: it is most likely a position meant for another scenery.
int within_extent(const std::string& name, const Scenery& w, double x, double y) {
  // Without points there is no box to be outside of, so any position is accepted.
  if (w.npunt < 1) return 0;
  // Starting from opposite infinities lets the first point set both ends of each range.
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (int i = 0; i < w.npunt; ++i) {
    // Point coordinates are in hundredths of a km: 1234 is 12.34 km. Dividing by 100.0 rather than
    // 100 keeps the fraction.
    x0 = std::min(x0, w.x[i] / 100.0), x1 = std::max(x1, w.x[i] / 100.0);
    y0 = std::min(y0, w.y[i] / 100.0), y1 = std::max(y1, w.y[i] / 100.0);
  }
  const double m = extent_margin_km;
  // The limits themselves count as inside. Points spanning 0 to 20 km east accept an x from -6 to
  // 26.
  if (x >= x0 - m && x <= x1 + m && y >= y0 - m && y <= y1 + m) return 0;
  std::fprintf(stderr,
               "vesko-scenery: warning: (%.3f, %.3f) km lies outside %s, whose points span %.2f .. %.2f km east "
               "and %.2f .. %.2f km north\n",
               x, y, printable(name).c_str(), x0, x1, y0, y1);
  return 1;
}

int where(const Args& a) {
  double lat, lon;
  if (a.plain.size() != 3 || !a.options.empty()) return usage("where takes SCENERY LAT LON");
  // Longitudes up to 360 either way are let through, so both 237.4 and -122.6 can be given for the
  // same meridian.
  if (!read_number(a.plain[1], lat) || !read_number(a.plain[2], lon) || std::fabs(lat) > 90 || std::fabs(lon) > 360)
    return bad_value("where takes a latitude and a longitude in degrees");
  GeoReference g;
  Scenery world;
  std::string error;
  if (!reference_of(a.plain[0], g, world, error)) return fail(error);
  double x, y;
  to_km(g, {lat, lon}, x, y);
  // The answer is printed before the extent is checked, and the warning goes to standard error. A
  // script therefore still reads the position from standard output and learns of the doubt from
  // the status.
  std::printf("%.3f %.3f\n", x, y);
  return within_extent(a.plain[0], world, x, y);
}

int latlon(const Args& a) {
  double x, y;
  if (a.plain.size() != 3 || !a.options.empty()) return usage("latlon takes SCENERY X Y");
  // The sanity bound is 100000 km either way, checked before the scenery is looked up.
  if (!read_number(a.plain[1], x) || !read_number(a.plain[2], y) || std::fabs(x) > 1e5 || std::fabs(y) > 1e5)
    return bad_value("latlon takes X and Y in km");
  GeoReference g;
  Scenery world;
  std::string error;
  if (!reference_of(a.plain[0], g, world, error)) return fail(error);
  LatLon p = to_latlon(g, x, y);
  // Six decimals of a degree are about 0.1 m of latitude, finer than the metre that "where"
  // prints.
  std::printf("%.6f %.6f\n", p.lat, p.lon);
  return within_extent(a.plain[0], world, x, y);
}

int gpx(const Args& a) {
  if (a.plain.size() != 3) return usage("gpx takes SCENERY TRACE OUT.gpx");
  // The start's time as the trace's start line has it (a run that told the
  // outside world the time), else that of vesko's headless runs; --utc
  // says otherwise.
  std::int64_t start = 946684800;
  // Tells a start time set by --utc from the default already in start, so that the trace's own
  // time cannot override the user's.
  bool given = false;
  for (auto& [name, v] : a.options) {
    if (name == "--utc" && !parse_utc(v[0], start)) return bad_value("--utc takes a UTC time YYYY-MM-DDTHH:MM:SSZ");
    given = given || name == "--utc";
  }
  TextScenery s;
  std::string error, trace, out;
  const std::string path = find_scenery(a.plain[0]);
  if (!load_any(path, s, error)) return fail(error);
  // The text form holds its reference; a binary scenery's is beside it.
  GeoReference g = s.geo;
  if (!g.present && !read_georef(path, g, error)) return fail(error);
  if (!g.present) return fail(path + ": no geographic reference (neither in it nor in " + georef_path(path) + ")");
  if (!read_small_file(a.plain[1], trace, error, max_trace_bytes, "a trace")) return fail(error);
  std::string utc;
  // Only the first line of the trace is searched; without a newline that is the whole text. With
  // --utc given the test stops at once, so an unreadable time in the trace does not matter then. A
  // trace without a utc keeps the default.
  if (!given && trace_text(trace.substr(0, trace.find('\n')), "utc", utc) && !parse_utc(utc, start))
    return fail(a.plain[1] + ":1: the start's utc '" + utc + "' is not a UTC time");
  // The whole GPX text is built in memory before the output is opened, so a trace that cannot be
  // converted leaves OUT.gpx as it was.
  if (!voyage_gpx(s, g, trace, a.plain[1], start, out, error) ||
      !write_file(a.plain[2], out, error))
    return fail(error);
  return 0;
}

// Settles --version and --help first, then picks the option table for the command, splits the
// arguments by it and hands them to the command's function, whose return value is the exit status.
int run(int argc, char** argv) {
  if (argc < 2) return usage("");
  std::string cmd = argv[1];
  if (cmd == "--version") {
    std::printf("vesko-scenery %s\n", std::string(VESKO_VERSION).c_str());
    return 0;
  }
  if (cmd == "--help" || cmd == "help") {
    std::fputs(usage_text, stdout);
    return 0;
  }
  Args a;
  std::string problem;
  // Stays empty for commands that have no options, so split_args refuses any option given to them
  // as unknown.
  std::vector<std::pair<std::string, int>> arity;
  if (cmd == "map") arity = {{"--start", 2}, {"--track", 1}, {"--course", 1}, {"--fit-track", 0}, {"--width", 1}};
  if (cmd == "import")
    arity = {{"--region", 1},    {"--origin", 2},    {"--reference-latitude", 1}, {"--points", 1},
             {"--tolerance", 1}, {"--max-line", 1},  {"--min-island", 1},         {"--zones", 1},
             {"--features", 1},  {"--name", 1},      {"--binary", 1}};
  if (cmd == "make")
    arity = {{"--region", 1},   {"--start", 1},     {"--lakes", 0},      {"--zones", 1},
             {"--features", 1}, {"--relief", one_or_more}, {"--points", 1}, {"--tolerance", 1},
             {"--min-island", 1}};
  if (cmd == "gpx") arity = {{"--utc", 1}};
  // Runs before the command name is checked, so a misspelt command followed by an option is
  // reported as an unknown option, not an unknown command.
  if (!split_args(argc, argv, arity, a, problem)) return usage(problem);
  if (cmd == "compile") return compile(a);
  if (cmd == "decompile") return decompile(a);
  if (cmd == "check") return check(a);
  if (cmd == "map") return map(a);
  if (cmd == "import") return import(a);
  if (cmd == "make") return make(a);
  if (cmd == "where") return where(a);
  if (cmd == "latlon") return latlon(a);
  if (cmd == "gpx") return gpx(a);
  return usage("unknown command " + cmd);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a full disk to us and a closed pipe a failed write:
  // either is told, and the old file stays. A signal that ends the program
  // takes make's temporary directory and gmt with it.
  remove_temporaries_on_signals();
  // The status is held back until standard output has been checked, because a command that ended
  // with 0 may still have lost its output.
  const int status = run(argc, argv);
  // What check, make, where and latlon print is their output: losing it is
  // a failure too.
  std::string error;
  // A lost output replaces whatever status run gave with 1. The message goes to standard error, so
  // it can still be seen when standard output is the stream that failed.
  if (!standard_output_written(error)) return fail(error);
  return status;
}

#include "scenery_maker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "map_picture.h"
#include "pc/png_writer.h"
#include "scenery/text_reader.h"
#include "scenery_check.h"
#include "scenery/scenery_text.h"
#include "util/files.h"

namespace vesko::scenery_tool {
namespace fs = std::filesystem;

namespace {

constexpr double max_extent_km = 327.67;  // 32767 units of 10 m

// --- running gmt ------------------------------------------------------------

// The program's full path: as given when it holds a '/', else the first
// executable of that name on PATH; empty when there is none.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return "";
}

struct Run {
  int status = -1;
  std::string out, err;
};

// Runs program with args (no shell: the region and the points are our own
// numbers, never text for a shell to read), input on its standard input.
// Its output and errors go through files in dir, so that neither pipe can
// fill up while the other is read.
bool run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
         const fs::path& dir, Run& r, std::string& error) {
  const std::string in = dir / "in", out = dir / "out", err = dir / "err";
  if (!write_file(in, input, error)) return false;
  // A signal that ends vesko-scenery ends gmt too: it is known as the child
  // before any signal can come.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  pid_t pid = fork();
  if (pid > 0) end_child_with_program(pid);
  if (pid != 0) sigprocmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    error = std::string("cannot start ") + program + ": " + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    int i = open(in.c_str(), O_RDONLY | O_NOFOLLOW),
        o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600),
        e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (i < 0 || o < 0 || e < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    if (chdir(dir.c_str()) != 0) _exit(127);  // gmt leaves its gmt.history in the working directory
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      end_child_with_program(0);
      error = std::string("waiting for ") + program + ": " + std::strerror(errno);
      return false;
    }
  end_child_with_program(0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return read_file(out, r.out, error) && read_file(err, r.err, error);
}

std::string first_line(const std::string& text) {
  std::size_t s = text.find_first_not_of(" \t\r\n");
  if (s == std::string::npos) return "";
  return text.substr(s, text.find('\n', s) - s);
}

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string region_arg(const Region& r) {
  return "-R" + number(r.west) + "/" + number(r.east) + "/" + number(r.south) + "/" + number(r.north);
}

// The shore levels of GSHHG: 1 land against the sea, 2 lakes, 3 islands in
// lakes, 4 ponds on those.
std::string levels_arg(bool lakes) { return lakes ? "-A0/0/4" : "-A0/0/1"; }

// The coast of the region at the finest resolution installed: gmt fails
// when a resolution's files are missing, so each is tried in turn.
bool coast_of(const std::string& gmt, const MakeOptions& o, const fs::path& dir, std::string& text, char& res,
              std::string& error) {
  std::string last;
  for (char r : {'f', 'h', 'i', 'l', 'c'}) {
    Run run_;
    if (!run(gmt, {"coast", region_arg(o.region), std::string("-D") + r, "-W", "-M", levels_arg(o.lakes),
                   "--FORMAT_FLOAT_OUT=%.12g"},
             "", dir, run_, error))
      return false;
    if (run_.status == 0) {
      text = run_.out;
      res = r;
      return true;
    }
    last = first_line(run_.err);
  }
  error = "gmt coast failed at every resolution" + (last.empty() ? std::string() : ": " + last);
  return false;
}

// The shore level of each piece of gmt's output, in order ("> ... Level N").
std::vector<int> levels_of(std::string_view text) {
  std::vector<int> levels;
  each_line(text, [&](std::string_view line, int) {
    if (!line.empty() && line[0] == '>') {
      std::size_t at = line.find("Level ");
      levels.push_back(at == std::string_view::npos ? 1 : std::atoi(std::string(line.substr(at + 6)).c_str()));
    }
    return true;
  });
  return levels;
}

// Which of the points (lon, lat) lie on open water, as GSHHG has it: the sea,
// and with lakes also lakes and ponds. gmt select keeps the wet ones.
bool wet_points(const std::string& gmt, const MakeOptions& o, char res, const std::vector<LatLon>& points,
                const fs::path& dir, std::vector<bool>& wet, std::string& error) {
  std::string input;
  for (std::size_t i = 0; i < points.size(); ++i)
    input += number(points[i].lon) + " " + number(points[i].lat) + " " + std::to_string(i) + "\n";
  Run r;
  if (!run(gmt,
           {"select", region_arg(o.region), std::string("-D") + res, o.lakes ? "-Nk/s/k/s/k" : "-Nk/s/s/s/s",
            "--FORMAT_FLOAT_OUT=%.12g"},
           input, dir, r, error))
    return false;
  if (r.status != 0) {
    error = "gmt select failed: " + first_line(r.err);
    return false;
  }
  wet.assign(points.size(), false);
  each_line(r.out, [&](std::string_view line, int) {
    std::size_t tab = line.find_last_of(" \t");
    if (tab != std::string_view::npos) {
      long i = std::strtol(std::string(line.substr(tab + 1)).c_str(), nullptr, 10);
      if (i >= 0 && static_cast<std::size_t>(i) < wet.size()) wet[i] = true;
    }
    return true;
  });
  return true;
}

// --- heights by kind ----------------------------------------------------------

// The level of the input piece with the vertex nearest to p (the import keeps
// a subset of the input's vertices, rounded to 10 m).
int level_near(const std::vector<std::vector<LonLat>>& pieces, const std::vector<int>& levels, LonLat p) {
  double best = INFINITY;
  int level = 1;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    for (const LonLat& q : pieces[k]) {
      double d = (q.lon - p.lon) * (q.lon - p.lon) + (q.lat - p.lat) * (q.lat - p.lat);
      if (d < best) {
        best = d;
        level = k < levels.size() ? levels[k] : 1;
      }
    }
  return level;
}

// Gives every coast point the default height of its chain's kind: the import
// notes above each chain's first line whether it is a closed ring (an island
// in the region) or an open coast (the mainland, cut by the region's border).
void heights_by_kind(TextScenery& s, std::size_t coast_points, const std::vector<std::vector<LonLat>>& pieces,
                     const std::vector<int>& levels) {
  Scenery& w = *s.world;
  const auto& comments = s.line_comments;
  for (std::size_t c = 0; c < comments.size(); ++c) {
    int first = comments[c].first;
    int end = c + 1 < comments.size() ? comments[c + 1].first : w.nlyn;
    bool ring = comments[c].second.rfind("island", 0) == 0;
    int a = w.p1[first];
    if (a < 0 || static_cast<std::size_t>(a) >= coast_points) continue;
    LonLat p;
    LatLon ll = to_latlon(s.geo, w.x[a] / 100.0, w.y[a] / 100.0);
    p.lon = ll.lon, p.lat = ll.lat;
    int level = level_near(pieces, levels, p);
    int h = level == 2 || level == 4 ? lake_shore_height : ring ? island_height : mainland_height;
    for (int i = first; i < end; ++i)
      for (int q : {w.p1[i], w.p2[i]})
        if (q >= 0 && static_cast<std::size_t>(q) < coast_points) w.h[q] = h;
  }
}

// --- the start --------------------------------------------------------------

double seg_km(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

struct Candidate {
  int x, y;  // km
  double from_wish;
};

// Whole-km positions inside the scenery's box around (cx, cy), nearest first.
std::vector<Candidate> candidates_around(double cx, double cy, int radius, double width, double height) {
  std::vector<Candidate> c;
  for (int y = static_cast<int>(std::lround(cy)) - radius; y <= std::lround(cy) + radius; ++y)
    for (int x = static_cast<int>(std::lround(cx)) - radius; x <= std::lround(cx) + radius; ++x)
      if (x >= 0 && y >= 0 && x <= width && y <= height) c.push_back({x, y, std::hypot(x - cx, y - cy)});
  std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) { return a.from_wish < b.from_wish; });
  return c;
}

}  // namespace

bool reference_for(const Region& r, GeoReference& g, std::string& error) {
  if (!(r.west < r.east) || !(r.south < r.north) || r.east - r.west > 360 || r.south < -90 || r.north > 90) {
    error = "the region must be W/E/S/N with W < E and S < N, in degrees";
    return false;
  }
  g.present = true;
  g.lon0 = r.west;
  g.lat0 = r.south;
  g.lat_ref = std::round((r.south + r.north) / 2 * 1e6) / 1e6;  // a tidy number in the sidecar
  if (std::fabs(g.lat_ref) >= 89) {
    error = "the region lies too near a pole for a flat scenery";
    return false;
  }
  // The projection scales every latitude alike, so the north-east corner
  // holds the largest x and y.
  double x_km, y_km;
  to_km(g, {r.north, r.east}, x_km, y_km);
  if (y_km > max_extent_km || x_km > max_extent_km) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "the region is %.0f km by %.0f km, larger than a scenery holds (%.2f km each way)", x_km, y_km,
                  max_extent_km);
    error = buf;
    return false;
  }
  return true;
}

double nearest_wall_km(const Scenery& w, double x_km, double y_km) {
  double best = INFINITY;
  for (int i = 0; i < w.nlyn; ++i) {
    if (w.p1[i] < 0) continue;  // point objects
    int a = w.p1[i], b = std::abs(w.p2[i]);
    if (a >= w.npunt || b >= w.npunt) continue;
    best = std::min(best, seg_km(x_km, y_km, w.x[a] / 100.0, w.y[a] / 100.0, w.x[b] / 100.0, w.y[b] / 100.0));
  }
  return best;
}

bool make_scenery(const MakeOptions& o, MakeResult& result, std::string& error) {
  result = MakeResult{};
  GeoReference g;
  if (!reference_for(o.region, g, error)) return false;
  result.geo = g;
  if (o.points < 100 || o.points > max_points) {
    error = "the point budget must be 100 .. " + std::to_string(max_points);
    return false;
  }
  const std::string gmt = find_program(o.gmt);
  if (gmt.empty()) {
    error = "gmt not found (install Debian's gmt and gmt-gshhg-full, or put gmt on the PATH)";
    return false;
  }
  std::string zones_text, features_text;
  Zones zones;
  std::vector<Feature> features;
  if (!o.zones_file.empty() &&
      (!read_small_file(o.zones_file, zones_text, error, max_table_bytes, "a zones file") ||
       !read_zones(zones_text, o.zones_file, zones, error)))
    return false;
  if (!o.features_file.empty() && (!read_small_file(o.features_file, features_text, error, max_table_bytes,
                                                    "a features file") ||
                                   !read_features(features_text, o.features_file, features, error)))
    return false;
  TemporaryDirectory tmp_dir;  // also removed when a signal ends the program
  const fs::path tmp = tmp_dir.path();
  if (tmp.empty()) {
    error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
    return false;
  }

  // The coast.
  std::string coast;
  if (!coast_of(gmt, o, tmp, coast, result.resolution, error)) return false;
  std::vector<std::vector<LonLat>> pieces;
  std::string problem;
  if (coast.find_first_not_of(" \t\r\n") == std::string::npos ||
      !read_coast(coast, "gmt coast", pieces, problem)) {
    error = "the region has no coast" + std::string(o.lakes ? " or lake shore" : "") + " in GSHHG";
    return false;
  }
  const std::vector<int> levels = levels_of(coast);

  // The import, to a budget that leaves room for the features' points: a
  // build over the budget is made again with the coast smaller by the excess.
  ImportOptions io;
  io.name = o.name;
  io.west = o.region.west, io.east = o.region.east, io.south = o.region.south, io.north = o.region.north;
  io.geo = g;
  io.points = o.points;
  TextScenery s;
  ImportReport report;
  for (int round = 0;; ++round) {
    if (!import_coast(pieces, io, zones, features, s, report, error)) {
      if (round < 6 && error.find("do not fit") != std::string::npos && io.points > 200) {
        io.points -= 150;
        continue;
      }
      return false;
    }
    int excess = std::max(s.world->npunt - o.points, s.world->nlyn - max_lines);
    if (excess <= 0) break;
    if (round >= 6 || io.points - excess < 50) {
      error = "the region's coast and features do not fit into " + std::to_string(o.points) + " points";
      return false;
    }
    io.points -= excess;
  }
  if (!report.crossings.empty()) {
    const Crossing& c = report.crossings.front();
    char buf[160];
    std::snprintf(buf, sizeof buf, "%zu crossings left after the import (lines %d and %d at %.2f, %.2f km)",
                  report.crossings.size(), c.a, c.b, c.x / 100, c.y / 100);
    error = buf;
    return false;
  }
  if (o.zones_file.empty()) heights_by_kind(s, report.coast_points, pieces, levels);
  char note[400];
  std::snprintf(note, sizeof note,
                "%d coast points in %d pieces at gmt resolution %c; kept %d points, largest deviation %.0f m",
                report.input_points, report.input_pieces, result.resolution, report.coast_points,
                report.largest_deviation_m);
  s.header = {"made by vesko-scenery make --region " + region_arg(o.region).substr(2) +
                  (o.lakes ? " --lakes" : ""),
              note};
  s.world->filename = o.name;

  // The start: the wished position, or the region's centre, moved to the
  // nearest whole km on open water and well clear of every wall.
  double width_km, height_km;
  to_km(g, {o.region.north, o.region.east}, width_km, height_km);
  double wish_x = width_km / 2, wish_y = height_km / 2;
  if (o.start_given) {
    if (o.start.lat < o.region.south || o.start.lat > o.region.north || o.start.lon < o.region.west ||
        o.start.lon > o.region.east) {
      error = "the start " + number(o.start.lat) + ", " + number(o.start.lon) + " lies outside the region";
      return false;
    }
    std::vector<bool> wet;
    if (!wet_points(gmt, o, result.resolution, {o.start}, tmp, wet, error)) return false;
    if (!wet[0]) {
      error = "the start " + number(o.start.lat) + ", " + number(o.start.lon) + " is on land";
      return false;
    }
    to_km(g, o.start, wish_x, wish_y);
  }
  // Clear of the shore: a start given by the user may lie close to it; one
  // chosen here keeps a kilometre where the water allows.
  const std::vector<double> clearances = o.start_given ? std::vector<double>{0.15} : std::vector<double>{1, 0.5, 0.3};
  const int radius = o.start_given ? 2 : static_cast<int>(std::ceil(std::max(width_km, height_km) / 2));
  auto cands = candidates_around(wish_x, wish_y, radius, width_km, height_km);
  std::vector<Candidate> clear;
  for (double need : clearances) {
    for (const Candidate& c : cands)
      if (nearest_wall_km(*s.world, c.x, c.y) >= need) clear.push_back(c);
    if (!clear.empty()) break;
  }
  bool found = false;
  const std::size_t batch = 4000;
  for (std::size_t from = 0; from < clear.size() && !found; from += batch) {
    std::vector<LatLon> ll;
    for (std::size_t i = from; i < std::min(clear.size(), from + batch); ++i)
      ll.push_back(to_latlon(g, clear[i].x, clear[i].y));
    std::vector<bool> wet;
    if (!wet_points(gmt, o, result.resolution, ll, tmp, wet, error)) return false;
    for (std::size_t i = 0; i < wet.size(); ++i)
      if (wet[i]) {
        result.start_x = clear[from + i].x;
        result.start_y = clear[from + i].y;
        found = true;
        break;
      }
  }
  if (!found) {
    error = o.start_given ? "no whole-km position near the start is on open water clear of the shore"
                          : "the region has no open water clear of the shore";
    return false;
  }
  result.shore_km = nearest_wall_km(*s.world, result.start_x, result.start_y);

  // The check, as `check` makes it.
  for (const Finding& f : check_scenery(s)) result.warnings.push_back(f.message);
  result.npunt = s.world->npunt;
  result.nlyn = s.world->nlyn;
  for (int n = 1; n < beacon_slots; ++n) result.beacons += s.world->bak[n] != 0;

  // The files: the scenery, its text form, its reference and its map.
  MapOptions m;
  m.start = true;
  m.start_x = result.start_x;
  m.start_y = result.start_y;
  Picture picture = draw_scenery_map(*s.world, m);
  std::string png;
  if (!png_bytes(picture.pixels.data(), picture.width, picture.height, png, error)) return false;
  // The four files are replaced as one: all of them or none.
  auto bytes = serialise_scenery(*s.world);
  FileSet files;
  const std::string text_path = o.out + ".txt", map_path = o.out + "-map.png";
  if (!files.write(o.out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error) ||
      !files.write(text_path, scenery_to_text(s), error) ||
      !files.write(georef_path(o.out), format_georef(g, o.name), error) || !files.write(map_path, png, error) ||
      !files.commit(error))
    return false;
  result.files = {o.out, text_path, georef_path(o.out), map_path};
  return true;
}

}  // namespace vesko::scenery_tool

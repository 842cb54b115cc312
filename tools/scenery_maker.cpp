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
#include "relief.h"
#include "scenery/text_reader.h"
#include "scenery_check.h"
#include "scenery/scenery_text.h"
#include "start_choice.h"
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

// A grid of positions (km) on open water, as gmt grdlandmask has it: one
// run for the whole grid, where gmt select would take seconds for a few
// thousand points of an archipelago.
bool water_grid(const std::string& gmt, const MakeOptions& o, char res, const GeoReference& g, const fs::path& dir,
                double x0, double y0, double step, int nx, int ny, std::vector<char>& wet, std::string& error) {
  const double centre = (o.region.west + o.region.east) / 2;
  std::vector<LatLon> nodes;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      LatLon p = to_latlon(g, x0 + i * step, y0 + j * step);
      nodes.push_back({p.lat, unwrapped(p.lon, centre)});
    }
  std::vector<bool> one_by_one;
  if (nx < 2 || ny < 2) {  // no grid to speak of
    if (!wet_points(gmt, o, res, nodes, dir, one_by_one, error)) return false;
    wet.assign(one_by_one.begin(), one_by_one.end());
    return true;
  }
  const LatLon sw = nodes.front(), ne = nodes.back();
  const Region box{sw.lon, ne.lon, sw.lat, ne.lat};
  const std::string grid = (dir / "wet.nc").string();
  Run r;
  if (!run(gmt, {"grdlandmask", region_arg(box), "-I" + std::to_string(nx) + "+n/" + std::to_string(ny) + "+n",
                 std::string("-D") + res, o.lakes ? "-N1/0/1/0/1" : "-N1/0/0/0/0", "-G" + grid},
           "", dir, r, error))
    return false;
  if (r.status == 0 && !run(gmt, {"grd2xyz", grid, "-ZBLa"}, "", dir, r, error)) return false;
  if (r.status != 0) {
    error = "gmt grdlandmask failed: " + first_line(r.err);
    return false;
  }
  wet.clear();
  each_line(r.out, [&](std::string_view line, int) {
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) wet.push_back(line.find('1') != std::string_view::npos);
    return true;
  });
  if (wet.size() != nodes.size()) {
    error = "gmt grd2xyz gave " + std::to_string(wet.size()) + " nodes for a grid of " + std::to_string(nodes.size());
    return false;
  }
  return true;
}


// The size of the region in the scenery, km: the projection scales every
// latitude alike, so the north-east corner holds the largest x and y.
void extent_km(const Region& r, const GeoReference& g, double& width, double& height) {
  width = (r.east - r.west) * east_km_per_degree(g);
  height = (r.north - r.south) * km_per_degree;
}

// The steps of a make, in their order, with what each leaves for the next.
class Maker {
 public:
  Maker(const MakeOptions& o, MakeResult& result) : o_(o), result_(result) {}
  bool inputs(std::string& error);
  bool coast(std::string& error);
  bool import(std::string& error);
  void heights();
  bool start(std::string& error);
  bool write(std::string& error);

 private:
  WaterGrid water() const {
    return [this](double x0, double y0, double step, int nx, int ny, std::vector<char>& wet, std::string& error) {
      return water_grid(gmt_, o_, result_.resolution, result_.geo, tmp_.path(), x0, y0, step, nx, ny, wet, error);
    };
  }

  const MakeOptions& o_;
  MakeResult& result_;
  std::string gmt_;
  Zones zones_;
  std::vector<Feature> features_;
  Relief relief_;
  TemporaryDirectory tmp_;  // also removed when a signal ends the program
  std::vector<std::vector<LonLat>> pieces_;
  std::vector<int> levels_;
  TextScenery s_;
  std::size_t coast_points_ = 0;
};

bool Maker::inputs(std::string& error) {
  if (!reference_for(o_.region, result_.geo, error)) return false;
  if (o_.points < 100 || o_.points > max_points) {
    error = "the point budget must be 100 .. " + std::to_string(max_points);
    return false;
  }
  gmt_ = find_program(o_.gmt);
  if (gmt_.empty()) {
    error = "gmt not found (install Debian's gmt and gmt-gshhg-full, or put gmt on the PATH)";
    return false;
  }
  std::string text;
  if (!o_.zones_file.empty() &&
      (!read_small_file(o_.zones_file, text, error, max_table_bytes, "a zones file") ||
       !read_zones(text, o_.zones_file, zones_, error)))
    return false;
  if (!o_.features_file.empty() &&
      (!read_small_file(o_.features_file, text, error, max_table_bytes, "a features file") ||
       !read_features(text, o_.features_file, features_, error)))
    return false;
  const GeoBox box{o_.region.west, o_.region.east, o_.region.south, o_.region.north};
  if (!o_.relief_files.empty() && !relief_.open(o_.relief_files, box, result_.relief_notes, error)) return false;
  if (tmp_.path().empty()) {
    error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool Maker::coast(std::string& error) {
  std::string text, problem;
  if (!coast_of(gmt_, o_, tmp_.path(), text, result_.resolution, error)) return false;
  if (text.find_first_not_of(" \t\r\n") != std::string::npos && read_coast(text, "gmt coast", pieces_, problem)) {
    levels_ = levels_of(text);
    return true;
  }
  error = "the region has no coast" + std::string(o_.lakes ? " or lake shore" : "") + " in GSHHG";
  // A region of lakes only: say what would make their shores walls.
  MakeOptions with_lakes = o_;
  with_lakes.lakes = true;
  char res;
  std::string lakes, ignored;
  if (!o_.lakes && coast_of(gmt_, with_lakes, tmp_.path(), lakes, res, ignored) &&
      lakes.find_first_not_of(" \t\r\n") != std::string::npos)
    error += ", but the shores of lakes: add --lakes to make them walls";
  return false;
}

// The import, to a budget that leaves room for the features' points: a
// build over the budget is made again with the coast smaller by the excess.
bool Maker::import(std::string& error) {
  ImportOptions io;
  io.name = o_.name;
  io.west = o_.region.west, io.east = o_.region.east, io.south = o_.region.south, io.north = o_.region.north;
  io.geo = result_.geo;
  io.points = o_.points;
  io.tolerance_m = o_.tolerance_m;
  io.min_island_m = o_.min_island_m;
  io.focus_given = o_.start_given;
  io.focus = {o_.start.lon, o_.start.lat};
  ImportReport report;
  for (int round = 0;; ++round) {
    if (!import_coast(pieces_, io, zones_, features_, s_, report, error)) {
      if (round < 6 && error.find("do not fit") != std::string::npos && io.points > 200) {
        io.points -= 150;
        continue;
      }
      return false;
    }
    int excess = std::max(s_.world->npunt - o_.points, s_.world->nlyn - max_lines);
    if (excess <= 0) break;
    if (round >= 6 || io.points - excess < 50) {
      error = "the region's coast and features do not fit into " + std::to_string(o_.points) + " points";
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
  coast_points_ = static_cast<std::size_t>(report.coast_points);
  result_.coast_points = report.coast_points;
  result_.dropped_islands = report.dropped_to_fit;
  result_.largest_deviation_m = report.largest_deviation_m;
  char note[400];
  std::snprintf(note, sizeof note,
                "%d coast points in %d pieces at gmt resolution %c; kept %d points, largest deviation %.0f m; "
                "%d small islands dropped to fit",
                report.input_points, report.input_pieces, result_.resolution, report.coast_points,
                report.largest_deviation_m, report.dropped_to_fit);
  s_.header = {"made by vesko-scenery make --region " + region_arg(o_.region).substr(2) +
                   (o_.lakes ? " --lakes" : "") + (o_.relief_files.empty() ? "" : " --relief ..."),
               note};
  s_.world->filename = o_.name;
  return true;
}

// Heights: the zones' where given (the import applied them), else by the kind
// of coast; then the relief's wherever it reaches.
void Maker::heights() {
  const std::vector<CoastChain> chains = coast_chains(s_, coast_points_, pieces_, levels_);
  if (o_.zones_file.empty()) heights_by_kind(*s_.world, chains);
  result_.heights = o_.relief_files.empty() ? (o_.zones_file.empty() ? Heights::by_kind : Heights::zones)
                                            : Heights::relief;
  if (o_.relief_files.empty()) return;
  heights_from_relief(s_, chains, [this](const std::vector<LatLon>& at) { return relief_.heights(at); },
                      result_.relief);
}

bool Maker::start(std::string& error) {
  const GeoReference& g = result_.geo;
  double width_km, height_km;
  extent_km(o_.region, g, width_km, height_km);
  Start start;
  if (o_.start_given) {
    const LatLon wish{o_.start.lat, unwrapped(o_.start.lon, (o_.region.west + o_.region.east) / 2)};
    if (wish.lat < o_.region.south || wish.lat > o_.region.north || wish.lon < o_.region.west ||
        wish.lon > o_.region.east) {
      error = "the start " + number(o_.start.lat) + ", " + number(o_.start.lon) + " lies outside the region";
      return false;
    }
    std::vector<bool> wet;
    if (!wet_points(gmt_, o_, result_.resolution, {wish}, tmp_.path(), wet, error)) return false;
    if (!wet[0]) {
      error = "the start " + number(o_.start.lat) + ", " + number(o_.start.lon) + " is on land";
      return false;
    }
    double x, y;
    to_km(g, wish, x, y);
    if (!start_near(*s_.world, width_km, height_km, x, y, water(), start, error)) return false;
    result_.start_moved_km = std::hypot(start.x - x, start.y - y);
  } else if (!choose_start(*s_.world, width_km, height_km, water(), start, error)) {
    return false;
  }
  result_.start_x = start.x;
  result_.start_y = start.y;
  result_.shore_km = start.shore_km;
  result_.start_enclosed = start.enclosed;
  s_.geo.has_start = true;
  s_.geo.start_x = start.x;
  s_.geo.start_y = start.y;
  return true;
}

// The check, as `check` makes it, and the files: the scenery, its text form,
// its reference and its map, all or none.
bool Maker::write(std::string& error) {
  for (const Finding& f : check_scenery(s_)) result_.warnings.push_back(f.message);
  result_.npunt = s_.world->npunt;
  result_.nlyn = s_.world->nlyn;
  for (int n = 1; n < beacon_slots; ++n) result_.beacons += s_.world->bak[n] != 0;
  MapOptions m;
  m.start = true;
  m.start_x = result_.start_x;
  m.start_y = result_.start_y;
  Picture picture = draw_scenery_map(*s_.world, m);
  std::string png;
  if (!png_bytes(picture.pixels.data(), picture.width, picture.height, png, error)) return false;
  auto bytes = serialise_scenery(*s_.world);
  FileSet files;
  const std::string text_path = o_.out + ".txt", map_path = o_.out + "-map.png";
  if (!files.write(o_.out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error) ||
      !files.write(text_path, scenery_to_text(s_), error) ||
      !files.write(georef_path(o_.out), format_georef(s_.geo, o_.name), error) ||
      !files.write(map_path, png, error) || !files.commit(error))
    return false;
  result_.files = {o_.out, text_path, georef_path(o_.out), map_path};
  return true;
}

}  // namespace

bool reference_for(const Region& r, GeoReference& g, std::string& error) {
  if (!(r.west < r.east) || !(r.south < r.north) || r.east - r.west > 360 || r.south < -90 || r.north > 90) {
    error = "the region must be W/E/S/N with W < E and S < N, in degrees (across 180: 179.7/180.3 or 179.7/-179.7)";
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
  double x_km, y_km;
  extent_km(r, g, x_km, y_km);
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

bool make_scenery(const MakeOptions& o, MakeResult& result, std::string& error) {
  result = MakeResult{};
  Maker maker(o, result);
  if (!maker.inputs(error) || !maker.coast(error) || !maker.import(error)) return false;
  maker.heights();
  return maker.start(error) && maker.write(error);
}

}  // namespace vesko::scenery_tool

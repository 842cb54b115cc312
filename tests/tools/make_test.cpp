// vesko-scenery make against Debian's gmt and its GSHHG coastlines: three
// kinds of region made, checked and sailed from the start it prints, and the
// errors that must leave nothing behind.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "../e2e/run_vesko.h"
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string out, err;
};

// Runs a shell command line, its standard output and error captured.
Output sh(const std::string& dir, const std::string& command) {
  Output r;
  std::string out = dir + "/.out", err = dir + "/.err";
  int s = std::system(("cd '" + dir + "' && " + command + " > '" + out + "' 2> '" + err + "'").c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  std::stringstream o, e;
  o << std::ifstream(out).rdbuf();
  e << std::ifstream(err).rdbuf();
  r.out = o.str(), r.err = e.str();
  fs::remove(out), fs::remove(err);
  return r;
}

std::string fresh_dir(const std::string& name) {
  std::string dir = testing::TempDir() + "/vesko-make-" + name + "-" + std::to_string(getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bool have_gmt() { return std::system("command -v gmt > /dev/null 2>&1") == 0; }

// Where gmt is on the PATH.
std::string find_gmt() {
  std::string found;
  if (FILE* p = popen("command -v gmt", "r")) {
    char line[512];
    if (std::fgets(line, sizeof line, p)) found = line;
    pclose(p);
  }
  while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
  return found;
}

std::string tool() { return VESKO_SCENERY_EXE; }

// The largest "walls" and the first "smin" of a run's pass lines.
void read_trace(const std::string& path, int& most_walls, double& first_smin) {
  std::ifstream f(path);
  std::string line;
  most_walls = 0, first_smin = -1;
  std::regex walls("\"walls\": ([0-9]+)"), smin("\"smin\": ([0-9.e+-]+)");
  std::smatch m;
  while (std::getline(f, line)) {
    if (line.find("\"event\": \"pass\"") == std::string::npos) continue;
    if (std::regex_search(line, m, walls)) most_walls = std::max(most_walls, std::stoi(m[1]));
    if (first_smin < 0 && std::regex_search(line, m, smin)) first_smin = std::stod(m[1]);
  }
}

struct Region {
  const char* what;
  const char* name;
  const char* args;
};

// The start make printed ("start X Y km, ..."), as the .geo stores it.
std::string printed_start(const std::string& out) {
  std::smatch m;
  static const std::regex start("\nstart (-?[0-9.]+) (-?[0-9.]+) km, ");
  return std::regex_search(out, m, start) ? m[1].str() + " " + m[2].str() : "";
}

// Sails the scenery NAME in dir by its name alone, turning the view round;
// false with the reason when vesko fails.
::testing::AssertionResult sails_by_name(const std::string& dir, const std::string& name, const std::string& start,
                                         int& walls, double& smin) {
  Output sailed = sh(dir, std::string(VESKO_EXE) + " " + name +
                              " --headless --no-title --seed 1 --trace run.jsonl"
                              " --keys 'vvvv{wait 1}9{wait 1}6{wait 1}3{wait 1}2{wait 1}1{wait 1}4{wait 1}7{wait 1}{esc}'");
  if (sailed.status != 0) return ::testing::AssertionFailure() << sailed.err;
  std::ifstream trace(dir + "/run.jsonl");
  std::string first;
  std::getline(trace, first);
  double x = 0, y = 0, xloc = -1, yloc = -1;
  std::smatch m;
  std::sscanf(start.c_str(), "%lf %lf", &x, &y);
  if (std::regex_search(first, m, std::regex("\"xloc\": ([0-9.e+-]+), \"yloc\": ([0-9.e+-]+)")))
    xloc = std::stod(m[1]), yloc = std::stod(m[2]);
  if (std::fabs(xloc - x) > 1e-9 || std::fabs(yloc - y) > 1e-9)
    return ::testing::AssertionFailure() << "not from the stored start " << start << ": " << first;
  read_trace(dir + "/run.jsonl", walls, smin);
  return ::testing::AssertionSuccess();
}

TEST(SceneryMake, MakesChecksAndSailsThreeKindsOfRegionFromTheStartItStores) {
  if (!have_gmt()) GTEST_SKIP() << "gmt is not installed (scripts/setup.sh installs it)";
  const Region regions[] = {
      {"a small island coast", "HELGOLAND", "--region 7.82/7.95/54.15/54.22"},
      {"a lake", "LEMAN", "--region 6.1/7.0/46.1/46.6 --lakes"},
      // (4.82 - 4.6) * cos 53° * 111.32 = 14.74 km east, (52.985 - 52.8) * 111.32 = 20.59 km north.
      {"a coast across 5 E and 53 N", "MARSDIEP", "--region 4.6/5.4/52.8/53.2 --start 52.985,4.82"},
  };
  for (const Region& r : regions) {
    SCOPED_TRACE(r.what);
    std::string dir = fresh_dir(r.name);
    Output made = sh(dir, tool() + " make " + r.name + " " + r.args);
    ASSERT_EQ(made.status, 0) << made.err;
    for (std::string f : {"", ".txt", ".geo", "-map.png"}) EXPECT_TRUE(fs::exists(dir + "/" + r.name + f)) << f;

    Output checked = sh(dir, tool() + " check " + r.name);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("no errors, 0 warnings, 0 crossings"), std::string::npos) << checked.out;

    // The start is stored with the scenery and listed with it; the last
    // line sails it by its name.
    const std::string start = printed_start(made.out);
    ASSERT_FALSE(start.empty()) << made.out;
    if (std::string(r.name) == "MARSDIEP") {
      EXPECT_EQ(start, "14.74 20.59") << "the decimals of --start are kept";
    }
    std::stringstream geo;
    geo << std::ifstream(dir + "/" + r.name + ".geo").rdbuf();
    EXPECT_NE(geo.str().find("\nstart " + start + "\n"), std::string::npos) << geo.str();
    EXPECT_NE(made.out.rfind(std::string("\nvesko ") + r.name + "\n"), std::string::npos) << made.out;
    Output listed = sh(dir, std::string(VESKO_EXE) + " --list-sceneries");
    EXPECT_NE(listed.out.find("start " + start), std::string::npos) << listed.out;
    int walls;
    double smin;
    ASSERT_TRUE(sails_by_name(dir, r.name, start, walls, smin));
    EXPECT_GT(smin, 0.3) << "the start is on open water, clear of the shore";
    EXPECT_LT(smin, 6.0) << "and near enough to see it at the visibility of 6 km";
    EXPECT_GT(walls, 0) << "the view shows coast in some direction";
    fs::remove_all(dir);
  }
}

TEST(SceneryMake, HeightsFollowTheKindOfCoastWithoutZones) {
  if (!have_gmt()) GTEST_SKIP() << "gmt is not installed (scripts/setup.sh installs it)";
  // The mainland coast of Noord-Holland, which the region's border cuts, and
  // Texel, an island whole inside it.
  std::string dir = fresh_dir("kinds");
  Output made = sh(dir, tool() + " make KINDS --region 4.6/5.4/52.8/53.2");
  ASSERT_EQ(made.status, 0);
  // Said in one line, with what gives better ones.
  EXPECT_NE(made.out.find("\nheights are guesses by the kind of coast (mainland 15 m, island 10 m, lake shore 5 m): "
                          "give elevation tiles with --relief FILE... or heights by zone with --zones FILE\n"),
            std::string::npos)
      << made.out;
  std::ifstream text(dir + "/KINDS.txt");
  std::string line;
  std::set<int> heights;
  while (std::getline(text, line))
    if (line.rfind("point ", 0) == 0) {
      std::istringstream f(line.substr(6));
      int n, x, y, h;
      f >> n >> x >> y >> h;
      heights.insert(h);
    }
  EXPECT_EQ(heights, (std::set<int>{10, 15}));
  fs::remove_all(dir);
}

bool have_gdal_programs() { return std::system("command -v gdal_translate gdalwarp > /dev/null 2>&1") == 0; }

std::string slurp(const std::string& path) {
  std::stringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

// The points of a text form with their longitudes, from its own header.
struct TextPoint {
  double lon;
  int height;
  std::string name;
};
std::vector<TextPoint> points_of(const std::string& text_path) {
  std::istringstream text(slurp(text_path));
  std::string line;
  double lat_ref = 0, lon0 = 0, lat0 = 0;
  std::vector<TextPoint> points;
  while (std::getline(text, line)) {
    std::istringstream f(line);
    std::string key;
    f >> key;
    if (key == "reference-latitude") f >> lat_ref;
    if (key == "origin") f >> lon0 >> lat0;
    if (key != "point") continue;
    int n, x, y, h;
    std::string name;
    f >> n >> x >> y >> h >> name;
    points.push_back({lon0 + x / 100.0 / (std::cos(lat_ref * 3.14159265358979323846 / 180) * 111.32), h, name});
  }
  return points;
}

TEST(SceneryMake, ReliefGivesTheCliffsTheirHeightAndTheBeachesTheirs) {
  if (!have_gmt() || !have_gdal_programs()) GTEST_SKIP() << "gmt or GDAL's programs are not installed";
  // Helgoland's main island as GSHHG has it, under a relief made here: its
  // land west of 7.878 E a plateau 60 m high (the red cliffs), east of it 3 m
  // (the beaches), the sea at 0; written as one GeoTIFF, as two tiles, and
  // warped into UTM 32 N.
  std::string dir = fresh_dir("relief");
  const std::string region = "7.82/7.95/54.15/54.22";
  Output fixture = sh(dir, "gmt grdlandmask -R" + region + " -I0.0005 -Df -N0/1 -Gmask.nc && "
                           "gmt grdmath mask.nc X 7.878 LT 57 MUL 3 ADD MUL = h.nc && "
                           "gdal_translate -q -of GTiff -a_srs EPSG:4326 h.nc relief.tif && "
                           "gdal_translate -q -projwin 7.8 54.23 7.885 54.14 relief.tif west.tif && "
                           "gdal_translate -q -projwin 7.885 54.23 7.96 54.14 relief.tif east.tif && "
                           "gdalwarp -q -t_srs EPSG:32632 -r near -tr 20 20 relief.tif utm.tif");
  ASSERT_EQ(fixture.status, 0) << fixture.err;
  // The lighthouse stands on the plateau with its own height.
  std::ofstream(dir + "/light.features") << "light Helgoland 7.8826 54.1820 82 52 1\n";
  const char* reliefs[] = {"relief.tif", "west.tif east.tif", "utm.tif"};
  for (const char* relief : reliefs) {
    SCOPED_TRACE(relief);
    Output made = sh(dir, tool() + " make HELGO --region " + region + " --features light.features --relief " + relief);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("heights from the relief at "), std::string::npos) << made.out;
    EXPECT_EQ(made.out.find("guesses"), std::string::npos) << made.out;
    int cliffs = 0, beaches = 0, light = 0;
    for (const TextPoint& p : points_of(dir + "/HELGO.txt")) {
      if (p.name == "Helgoland") {
        EXPECT_EQ(p.height, 82);
        ++light;
      } else if (p.name == "Helgoland-beacon") {
        EXPECT_EQ(p.height, 52) << "the beacon's range";
      } else if (p.lon < 7.873) {  // more than 300 m west of the plateau's edge
        EXPECT_EQ(p.height, 60) << p.lon;
        ++cliffs;
      } else if (p.lon > 7.883) {
        EXPECT_EQ(p.height, 3) << p.lon;
        ++beaches;
      }
    }
    EXPECT_EQ(light, 1);
    EXPECT_GE(cliffs, 3);
    EXPECT_GE(beaches, 3);
    ASSERT_EQ(sh(dir, tool() + " check HELGO").status, 0);
  }
  fs::remove_all(dir);
}

TEST(SceneryMake, AnArchipelagoOverTheBudgetFitsWithoutItsSmallestIslands) {
  if (!have_gmt()) GTEST_SKIP() << "gmt is not installed (scripts/setup.sh installs it)";
  // The Stockholm archipelago: some 1700 coast pieces, most of them islets,
  // need more than the budget's 2700 points even as triangles.
  std::string dir = fresh_dir("archipelago");
  Output made = sh(dir, tool() + " make SKARGARD --region 18.0/19.2/59.1/59.6");
  ASSERT_EQ(made.status, 0) << made.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(made.out, m, std::regex("\ndropped the ([0-9]+) smallest islands to fit 2700 points\n")))
      << made.out;
  EXPECT_GT(std::stoi(m[1]), 100);
  EXPECT_TRUE(std::regex_search(made.out, std::regex("largest deviation [0-9]+ m\n"))) << made.out;
  Output checked = sh(dir, tool() + " check SKARGARD");
  EXPECT_NE(checked.out.find("no errors, 0 warnings, 0 crossings"), std::string::npos) << checked.out;
  int walls;
  double smin;
  EXPECT_TRUE(sails_by_name(dir, "SKARGARD", printed_start(made.out), walls, smin));
  EXPECT_GT(walls, 0);
  // The options import has are make's too: islands under 300 m go before
  // the budget is counted, and a tolerance stops the simplification early.
  Output fewer = sh(dir, tool() + " make SKARGARD2 --region=18.0/19.2/59.1/59.6 --min-island 300 --tolerance=500");
  ASSERT_EQ(fewer.status, 0) << fewer.err;
  EXPECT_LT(fs::file_size(dir + "/SKARGARD2"), fs::file_size(dir + "/SKARGARD"));
  fs::remove_all(dir);
}

TEST(SceneryMake, ARegionAcrossTheDateLineIsMadeLikeAnyOther) {
  if (!have_gmt()) GTEST_SKIP() << "gmt is not installed (scripts/setup.sh installs it)";
  // Taveuni, Fiji, which 180 degrees crosses, written both ways.
  std::string dir = fresh_dir("dateline");
  Output east = sh(dir, tool() + " make TAVEUNI --region 179.7/180.3/-17.10/-16.60");
  ASSERT_EQ(east.status, 0) << east.err;
  Output west = sh(dir, tool() + " make TAVEUNI2 --region=179.7/-179.7/-17.10/-16.60");
  ASSERT_EQ(west.status, 0) << west.err;
  EXPECT_EQ(slurp(dir + "/TAVEUNI"), slurp(dir + "/TAVEUNI2"));
  EXPECT_NE(east.out.find("\norigin 179.7 E 17.1 S, "), std::string::npos) << east.out;
  Output checked = sh(dir, tool() + " check TAVEUNI");
  EXPECT_NE(checked.out.find("no errors, 0 warnings, 0 crossings"), std::string::npos) << checked.out;
  // Taveuni lies on both sides of 180 in the scenery, east of x = 16 km.
  Output on_it = sh(dir, tool() + " where TAVEUNI -16.8 -179.9");
  EXPECT_EQ(on_it.status, 0) << on_it.err;
  double x = 0, y = 0;
  ASSERT_EQ(std::sscanf(on_it.out.c_str(), "%lf %lf", &x, &y), 2) << on_it.out;
  EXPECT_NEAR(x, 0.6 * std::cos(16.85 * 3.14159265358979323846 / 180) * 111.32 * 2 / 3, 0.01);
  Output back = sh(dir, tool() + " latlon TAVEUNI " + std::to_string(x) + " " + std::to_string(y));
  double lat = 0, lon = 0;
  ASSERT_EQ(std::sscanf(back.out.c_str(), "%lf %lf", &lat, &lon), 2) << back.out;
  EXPECT_NEAR(lat, -16.8, 1e-5);
  EXPECT_NEAR(lon, -179.9, 1e-4) << "in -180 .. 180, as a chart has it";
  int walls;
  double smin;
  EXPECT_TRUE(sails_by_name(dir, "TAVEUNI", printed_start(east.out), walls, smin));
  EXPECT_GT(walls, 0);
  EXPECT_GT(smin, 0.3);
  fs::remove_all(dir);
}

TEST(SceneryMake, RefusesWithOneLineAndLeavesNoFile) {
  if (!have_gmt()) GTEST_SKIP() << "gmt is not installed (scripts/setup.sh installs it)";
  struct Case {
    const char* what;
    std::string command;
    const char* says;
  };
  const Case cases[] = {
      {"a start on land", tool() + " make BAD --region 14.55/15.25/54.95/55.35 --start 55.1,14.9", "is on land"},
      {"a region with no coast", tool() + " make BAD --region 3.0/3.1/54.0/54.05", "has no coast"},
      {"a region too large", tool() + " make BAD --region 0/10/50/55", "larger than a scenery holds"},
      {"no gmt", "PATH=/nonexistent " + tool() + " make BAD --region 14.55/15.25/54.95/55.35", "gmt not found"},
      {"a start outside the region", tool() + " make BAD --region 14.55/15.25/54.95/55.35 --start 50,3",
       "outside the region"},
      {"lakes only, without --lakes", tool() + " make BAD --region 6.1/7.0/46.1/46.6",
       "has no coast in GSHHG, but the shores of lakes: add --lakes to make them walls"},
      {"a relief that is no raster", "echo hills > hills.tif && " + tool() + " make BAD --region 7.82/7.95/54.15/54.22 --relief hills.tif",
       "hills.tif: not a raster GDAL reads"},
      {"a relief that is not there", tool() + " make BAD --region 7.82/7.95/54.15/54.22 --relief none.tif",
       "none.tif: no such file"},
      {"a relief that fetches from elsewhere",
       "printf '<VRTDataset rasterXSize=\"1\" rasterYSize=\"1\"></VRTDataset>' > far.vrt && " + tool() +
           " make BAD --region 7.82/7.95/54.15/54.22 --relief far.vrt",
       "far.vrt: not a raster GDAL reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = fresh_dir("bad");
    Output r = sh(dir, c.command);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_NE(entry.path().filename().string().rfind("BAD", 0), 0u) << "no file, whole or half: " << entry.path();
    fs::remove_all(dir);
  }
}

// Runs vesko-scenery with args in dir from a child that first does
// prepare(its own pid), the pid the program then has; the exit status.
template <class Prepare>
int run_as_child(const std::string& dir, const std::vector<std::string>& args, Prepare prepare,
                 long file_limit = 0) {
  return vesko::e2e::run_program(tool(), dir, args, file_limit, [&prepare] { prepare(getpid()); }).status;
}

// A link planted under any name make could write through beside its files
// (the old names were NAME.tmp-PID, and the pid is the one a program started
// from here gets) is never followed: the file it points to stays as it was.
TEST(SceneryMake, NeverWritesThroughALinkPlantedBesideItsFiles) {
  if (!have_gmt()) GTEST_SKIP() << "gmt is not installed (scripts/setup.sh installs it)";
  const std::string dir = fresh_dir("planted");
  fs::create_directories(dir + "/out");
  std::ofstream(dir + "/victim") << "not yours\n";
  const int status = run_as_child(dir + "/out", {"make", "HELGO", "--region", "7.82/7.95/54.15/54.22"}, [](pid_t pid) {
    for (const char* f : {"HELGO", "HELGO.txt", "HELGO.geo", "HELGO-map.png"}) {
      const std::string name = std::string(f) + ".tmp-" + std::to_string(pid);
      if (symlink("../victim", name.c_str()) != 0) _exit(125);
    }
  });
  EXPECT_EQ(status, 0) << slurp(dir + "/out/stderr");
  EXPECT_EQ(slurp(dir + "/victim"), "not yours\n");
  for (const char* f : {"HELGO", "HELGO.txt", "HELGO.geo", "HELGO-map.png"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/out/" + f))) << f;
  }
  fs::remove_all(dir);
}

// A make that fills the disk names the file it could not write, never a
// temporary one, and leaves none of its files.
TEST(SceneryMake, AFullDiskNamesTheFileAndLeavesNone) {
  if (!have_gmt()) GTEST_SKIP() << "gmt is not installed (scripts/setup.sh installs it)";
  const std::string dir = fresh_dir("full");
  // The disk is full for make's own files only: gmt, behind a wrapper on the
  // PATH, lifts the limit again (make's temporary grids are larger than the
  // scenery's files).
  const std::string bin = fresh_dir("full-bin");
  std::ofstream(bin + "/gmt") << "#!/bin/sh\nulimit -f unlimited\nexec " << find_gmt() << " \"$@\"\n";
  fs::permissions(bin + "/gmt", fs::perms::owner_all);
  const int status = run_as_child(dir, {"make", "HELGO", "--region", "7.82/7.95/54.15/54.22"}, [&bin](pid_t) {
    setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{3000, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(status, 1);
  const std::string err = slurp(dir + "/stderr");
  EXPECT_TRUE(err == "vesko-scenery: HELGO: File too large\n" || err == "vesko-scenery: HELGO.txt: File too large\n" ||
              err == "vesko-scenery: HELGO-map.png: File too large\n")
      << err;
  fs::remove(dir + "/stderr");
  fs::remove(dir + "/stdout");
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
  fs::remove_all(bin);
}

// Every signal that ends make takes its temporary directory and the gmt it
// waits for with it, and ends it as that signal would have.
TEST(SceneryMake, ASignalLeavesNoTemporaryDirectoryNorGmtRunning) {
  const std::string dir = fresh_dir("signal");
  fs::create_directories(dir + "/bin");
  fs::create_directories(dir + "/tmp");
  // A gmt that takes its time, and says who it is.
  std::ofstream(dir + "/bin/gmt") << "#!/bin/sh\necho $$ > " << dir << "/gmt.pid\nexec sleep 60\n";
  fs::permissions(dir + "/bin/gmt", fs::perms::owner_all);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(sig);
    fs::remove(dir + "/gmt.pid");
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
      setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
      if (!std::freopen((dir + "/err").c_str(), "w", stderr)) _exit(126);
      execl(VESKO_SCENERY_EXE, VESKO_SCENERY_EXE, "make", (dir + "/X").c_str(), "--region",
            "7.82/7.95/54.15/54.22", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (slurp(dir + "/gmt.pid").empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const pid_t gmt = std::atoi(slurp(dir + "/gmt.pid").c_str());
    ASSERT_GT(gmt, 0);
    EXPECT_FALSE(fs::is_empty(dir + "/tmp")) << "the temporary directory is there while gmt runs";
    kill(pid, sig);
    int ws = 0;
    waitpid(pid, &ws, 0);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << ws;
    EXPECT_TRUE(fs::is_empty(dir + "/tmp"));
    EXPECT_NE(kill(gmt, 0), 0) << "gmt still runs";
    EXPECT_FALSE(fs::exists(dir + "/X"));
  }
  fs::remove_all(dir);
}

TEST(SceneryPositions, WhereAndLatlonAreEachOthersInverse) {
  // The NED start in the Marsdiep, and back.
  std::string dir = fresh_dir("where");
  Output ll = sh(dir, tool() + " latlon NED 158.7 214.51");
  ASSERT_EQ(ll.status, 0) << ll.err;
  double lat = 0, lon = 0;
  ASSERT_EQ(std::sscanf(ll.out.c_str(), "%lf %lf", &lat, &lon), 2) << ll.out;
  EXPECT_NEAR(lat, 51.052 + 214.51 / 111.32, 1e-6);
  EXPECT_NEAR(lon, 2.4158 + 158.7 / (0.6094535 * 111.32), 1e-4);  // cos 52.45° = 0.609445
  Output km = sh(dir, tool() + " where NED " + ll.out.substr(0, ll.out.size() - 1));
  ASSERT_EQ(km.status, 0) << km.err;
  EXPECT_EQ(km.out, "158.700 214.510\n");
  // A scenery without a reference says so.
  std::ofstream(dir + "/flat.txt") << "point 0 0 0 5\n";
  ASSERT_EQ(sh(dir, tool() + " compile flat.txt FLAT").status, 0);
  Output none = sh(dir, tool() + " where FLAT 52 4");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no geographic reference"), std::string::npos) << none.err;
  // Far from the scenery: answered, and warned of.
  Output far = sh(dir, tool() + " where NED 50 -1");
  EXPECT_EQ(far.status, 1);
  EXPECT_EQ(std::count(far.out.begin(), far.out.end(), '\n'), 1) << far.out;
  EXPECT_EQ(far.err.rfind("vesko-scenery: warning: (", 0), 0u) << far.err;
  EXPECT_NE(far.err.find(" lies outside NED, whose points span "), std::string::npos) << far.err;
  Output far_km = sh(dir, tool() + " latlon NED 158.7 -20");
  EXPECT_EQ(far_km.status, 1);
  EXPECT_NE(far_km.err.find("lies outside NED"), std::string::npos) << far_km.err;
  fs::remove_all(dir);
}

}  // namespace

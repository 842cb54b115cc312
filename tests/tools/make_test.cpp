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

TEST(SceneryMake, MakesChecksAndSailsThreeKindsOfRegion) {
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

    // The last line is the command that sails it.
    std::smatch m;
    std::regex start(std::string("vesko ") + r.name + " (-?[0-9]+) (-?[0-9]+)\n$");
    ASSERT_TRUE(std::regex_search(made.out, m, start)) << made.out;
    if (std::string(r.name) == "MARSDIEP") {
      EXPECT_EQ(m[0].str(), "vesko MARSDIEP 15 21\n");
    }
    std::string trace = dir + "/run.jsonl";
    Output sailed = sh(dir, std::string(VESKO_EXE) + " " + r.name + " " + m[1].str() + " " + m[2].str() +
                                " --headless --no-title --seed 1 --trace run.jsonl"
                                " --keys 'vvvv{wait 1}9{wait 1}6{wait 1}3{wait 1}2{wait 1}1{wait 1}4{wait 1}7{wait 1}{esc}'");
    ASSERT_EQ(sailed.status, 0) << sailed.err;
    int walls;
    double smin;
    read_trace(trace, walls, smin);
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
  ASSERT_EQ(sh(dir, tool() + " make KINDS --region 4.6/5.4/52.8/53.2").status, 0);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = fresh_dir("bad");
    Output r = sh(dir, c.command);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(fs::is_empty(dir)) << "no file, whole or half";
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

std::string slurp(const std::string& path) {
  std::stringstream ss;
  ss << std::ifstream(path).rdbuf();
  return ss.str();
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
  const int status =
      run_as_child(dir, {"make", "HELGO", "--region", "7.82/7.95/54.15/54.22"}, [](pid_t) {}, 3000);
  EXPECT_EQ(status, 1);
  const std::string err = slurp(dir + "/stderr");
  EXPECT_TRUE(err == "vesko-scenery: HELGO: File too large\n" || err == "vesko-scenery: HELGO.txt: File too large\n" ||
              err == "vesko-scenery: HELGO-map.png: File too large\n")
      << err;
  fs::remove(dir + "/stderr");
  fs::remove(dir + "/stdout");
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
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
  fs::remove_all(dir);
}

}  // namespace

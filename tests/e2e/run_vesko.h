#pragma once
// Runs the real vesko binary and collects what it wrote.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "scenery/scenery.h"

namespace vesko::e2e {

struct Result {
  int status = -1;  // exit status, or -1 if it did not exit normally
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh directory for one test's files.
inline std::string work_dir(const std::string& name) {
  std::string dir = testing::TempDir() + "/vesko-e2e-" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs the program exe with args in dir; stdout and stderr captured. A
// file_limit above 0 is the largest file the run may write (RLIMIT_FSIZE,
// with SIGXFSZ ignored as a shell's trap would): a disk that fills up after
// that many bytes, without a file system made for it. in_child, when given,
// runs in the child in dir just before the program starts (with the pid the
// program will have).
inline Result run_program(const std::string& exe, const std::string& dir, const std::vector<std::string>& args,
                          long file_limit = 0, const std::function<void()>& in_child = {}) {
  std::string out = dir + "/stdout", err = dir + "/stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (in_child) in_child();
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
    if (file_limit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    std::vector<char*> argv;
    std::string path = exe;
    argv.push_back(path.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  Result r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Runs vesko with args in dir; stdout and stderr captured.
inline Result run_vesko(const std::string& dir, const std::vector<std::string>& args, long file_limit = 0) {
  return run_program(VESKO_EXE, dir, args, file_limit);
}

// A test in a directory of its own, named after its suite and itself and
// removed when it passes; vesko runs there.
class InOwnDir : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    dir = work_dir(std::string(info->test_suite_name()) + "-" + info->name());
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }
  Result vesko(const std::vector<std::string>& args) { return run_vesko(dir, args); }
  std::string file(const std::string& name) const { return slurp(dir + "/" + name); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }
  std::string dir;
};

// A small island 1.5 km north of (158, 214) with a lighthouse beacon.
inline void write_island(const std::string& path) {
  Scenery s;
  s.npunt = 6;
  s.nlyn = 5;
  int pts[6][3] = {{15700, 21520, 20}, {15940, 21520, 25}, {15940, 21700, 30},
                   {15700, 21700, 15}, {15880, 21300, 40}, {15880, 21310, 12}};
  for (int i = 0; i < 6; ++i) {
    s.x[i] = pts[i][0];
    s.y[i] = pts[i][1];
    s.h[i] = pts[i][2];
  }
  int lines[5][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-1, 4}};
  for (int i = 0; i < 5; ++i) {
    s.p1[i] = lines[i][0];
    s.p2[i] = lines[i][1];
  }
  s.bak[1] = 5;
  std::vector<std::uint8_t> bytes = serialise_scenery(s);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

}  // namespace vesko::e2e

namespace vesko::e2e {

// The value of "key" in one trace line, as text ("" when absent).
inline std::string field(const std::string& line, const std::string& key) {
  std::string pat = "\"" + key + "\": ";
  std::size_t at = line.find(pat);
  if (at == std::string::npos) return "";
  at += pat.size();
  std::size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

inline std::vector<std::string> events(const std::vector<std::string>& trace, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& l : trace)
    if (field(l, "event") == "\"" + kind + "\"") out.push_back(l);
  return out;
}

}  // namespace vesko::e2e

#include <png.h>

namespace vesko::e2e {

// The palette indices of a 640 x 350 PNG page written by vesko (empty on failure).
inline std::vector<std::uint8_t> read_page(const std::string& path) {
  std::vector<std::uint8_t> out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  if (image.width != 640 || image.height != 350 || !(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
    png_image_free(&image);
    return out;
  }
  image.format = PNG_FORMAT_RGB_COLORMAP;
  out.resize(640 * 350);
  std::vector<std::uint8_t> colormap(3 * 256);
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, colormap.data())) out.clear();
  return out;
}

}  // namespace vesko::e2e

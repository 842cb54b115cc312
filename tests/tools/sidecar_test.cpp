#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scenery/scenery_text.h"

namespace vesko::scenery_tool {
namespace {

std::string slurp(const std::string& path) {
  std::string bytes, error;
  EXPECT_TRUE(read_file(path, bytes, error)) << error;
  return bytes;
}

// The committed sidecars are what compile makes of the text forms, so that a
// remake of the bundled sceneries leaves them as they are.
TEST(GeoSidecar, BundledSceneriesCarryTheReferenceOfTheirTextForm) {
  for (std::string name : {"NED", "FJORD", "EILAND"}) {
    SCOPED_TRACE(name);
    std::string dir = std::string(VESKO_SOURCE_DIR) + "/sceneries/";
    TextScenery s;
    std::string error;
    ASSERT_TRUE(load_any(dir + name + ".txt", s, error)) << error;
    ASSERT_TRUE(s.geo.present);
    EXPECT_EQ(slurp(georef_path(dir + name)), format_georef(s.geo, name));
    GeoReference g;
    ASSERT_TRUE(read_georef(dir + name, g, error)) << error;
    EXPECT_EQ(g.lat_ref, s.geo.lat_ref);
    EXPECT_EQ(g.lon0, s.geo.lon0);
    EXPECT_EQ(g.lat0, s.geo.lat0);
  }
}

TEST(GeoSidecar, CompileWritesItAndRemovesAStaleOne) {
  std::string dir = testing::TempDir() + "/vesko-sidecar-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string body = "point 0 0 0 5\npoint 1 100 0 5\nline 0 1\n";
  std::ofstream(dir + "/geo.txt") << "scenery BAY\nreference-latitude 52.5\norigin 4 52\n" << body;
  std::ofstream(dir + "/flat.txt") << body;
  auto compile = [&](const std::string& text) {
    std::string cmd = std::string(VESKO_SCENERY_EXE) + " compile " + dir + "/" + text + " " + dir + "/BAY";
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(compile("geo.txt"), 0);
  EXPECT_EQ(slurp(dir + "/BAY.geo"), format_georef({true, 52.5, 4, 52}, "BAY"));
  // The same scenery without a reference: the old sidecar would place it wrongly.
  ASSERT_EQ(compile("flat.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/BAY.geo"));
  ASSERT_EQ(compile("flat.txt"), 0) << "no sidecar to remove is no error";
  EXPECT_TRUE(std::filesystem::exists(dir + "/BAY"));
  std::filesystem::remove_all(dir);
}

// The scenery and its sidecar are replaced as a pair: when the sidecar
// cannot be written (here a directory in its place; a full disk alike) the
// old scenery stays as it was, so that no new scenery sails with the old
// reference, and nothing is left beside them.
TEST(GeoSidecar, CompileReplacesTheSceneryAndItsSidecarBothOrNeither) {
  std::string dir = testing::TempDir() + "/vesko-sidecar-pair-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/new.txt") << "scenery BAY\nreference-latitude 52.5\norigin 4 52\n"
                                  << "point 0 0 0 5\npoint 1 100 0 5\nline 0 1\n";
  std::ofstream(dir + "/flat.txt") << "point 0 0 0 5\n";
  std::ofstream(dir + "/BAY") << "the old scenery";
  auto compile = [&](const std::string& text) {
    std::string cmd = std::string(VESKO_SCENERY_EXE) + " compile " + dir + "/" + text + " " + dir + "/BAY 2>" + dir +
                      "/err";
    return WEXITSTATUS(std::system(cmd.c_str()));
  };
  std::filesystem::create_directory(dir + "/BAY.geo");
  for (const char* text : {"new.txt", "flat.txt"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(compile(text), 1);
    EXPECT_EQ(slurp(dir + "/err"), "vesko-scenery: " + dir + "/BAY.geo: is a directory\n");
    EXPECT_EQ(slurp(dir + "/BAY"), "the old scenery");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 5);
  }
  std::filesystem::remove(dir + "/BAY.geo");
  ASSERT_EQ(compile("new.txt"), 0);
  EXPECT_NE(slurp(dir + "/BAY"), "the old scenery");
  EXPECT_TRUE(std::filesystem::exists(dir + "/BAY.geo"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vesko::scenery_tool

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

}  // namespace
}  // namespace vesko::scenery_tool

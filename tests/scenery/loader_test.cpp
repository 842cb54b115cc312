#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "scenery/scenery.h"

namespace vesko {
namespace {

// Little-endian 16-bit fields, as a scenery file holds them.
std::vector<std::uint8_t> words(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) {
    auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    out.push_back(static_cast<std::uint8_t>(u & 0xff));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

// nlyn 3, npunt 4, beacon slot 1 on point 3; a line, a bare line and a
// point object; then two stray bytes.
std::vector<std::uint8_t> small_file() {
  return words({3, 4,  0, 3, 0, 0, 0, 0, 0, 0, 0, 0,  // counts, bak[0..9]
                10, 20, 30, -40,                       // x
                -5, 15, 25, 35,                        // y
                0, 20, 50, 12,                         // h
                0, 1, -1,                              // p1
                1, -2, 3,                              // p2
                0x7777});
}

TEST(SceneryFormat, ReadsEveryFieldInOrderAndIgnoresTrailingBytes) {
  auto bytes = small_file();
  auto w = std::make_unique<Scenery>();
  std::string error;
  ASSERT_TRUE(parse_scenery(bytes.data(), bytes.size(), *w, error)) << error;
  EXPECT_EQ(w->nlyn, 3);
  EXPECT_EQ(w->npunt, 4);
  EXPECT_EQ(w->bak[1], 3);
  EXPECT_EQ(w->x[3], -40);
  EXPECT_EQ(w->y[0], -5);
  EXPECT_EQ(w->h[2], 50);
  EXPECT_EQ(w->p1[2], -1);  // point object on point 3
  EXPECT_EQ(w->p2[1], -2);  // bare line from 1 to 2
  EXPECT_EQ(w->x[4], 0);    // beyond the counts: untouched
  // Written back, the file is the same bytes up to its announced end.
  auto again = serialise_scenery(*w);
  EXPECT_EQ(again, std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 2));
}

TEST(SceneryFormat, RefusesWhatTheProgramCannotUse) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "too short"},
      {"header cut", words({0, 1, 0, 0}), "too short"},
      {"negative line count", words({-1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5}), "line count -1"},
      {"too many lines", words({2701, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5}), "line count 2701"},
      {"too many points", words({0, 2701, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "point count 2701"},
      {"no point", words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "no point"},
      {"shorter than announced", words({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0}),
       "shorter than its counts announce (38 of 40 bytes)"},
      {"line end outside", words({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 2}),
       "line 0 (0, 2) names a point outside 0 .. 1"},
      {"bare line end outside", words({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, -2}),
       "line 0 (0, -2)"},
      {"point object outside", words({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, -1, -32768}),
       "line 0 (-1, -32768)"},
      {"beacon outside", words({0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 1, 2, 3, 4, 5, 6}),
       "beacon slot 9 names point 7"},
  };
  for (const Case& c : cases) {
    auto w = std::make_unique<Scenery>();
    w->npunt = 99;
    std::string error;
    EXPECT_FALSE(parse_scenery(c.bytes.data(), c.bytes.size(), *w, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(w->npunt, 99) << c.name;  // nothing half-read is left behind
  }
}

TEST(SceneryFormat, UnusedSlotZeroAndFreePointObjectIndexAreNotChecked) {
  auto bytes = words({1, 1, -9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, -500, 0});
  auto w = std::make_unique<Scenery>();
  std::string error;
  EXPECT_TRUE(parse_scenery(bytes.data(), bytes.size(), *w, error)) << error;
}

class SceneryFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir() + "/vesko-loader-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/a");
    std::filesystem::create_directories(dir + "/b");
    auto bytes = small_file();
    std::ofstream(dir + "/b/HAVEN", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override {
    unsetenv("VESKO_SCENERY_PATH");
    std::filesystem::remove_all(dir);
  }
  std::string dir;
};

TEST_F(SceneryFiles, LadenNamesTheFileInItsMessage) {
  auto w = std::make_unique<Scenery>();
  std::string error;
  EXPECT_TRUE(laden(dir + "/b/HAVEN", *w, error)) << error;
  EXPECT_FALSE(laden(dir + "/b/NOPE", *w, error));
  EXPECT_EQ(error.rfind(dir + "/b/NOPE: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(SceneryFiles, LookupTriesTheNameThenTheSceneryPath) {
  setenv("VESKO_SCENERY_PATH", (dir + "/a::" + dir + "/b").c_str(), 1);
  EXPECT_EQ(find_scenery("HAVEN"), dir + "/b/HAVEN");
  EXPECT_EQ(find_scenery("NOWHERE-AT-ALL"), "NOWHERE-AT-ALL");
  // A name with a directory is never looked up elsewhere.
  EXPECT_EQ(find_scenery("x/HAVEN"), "x/HAVEN");
  // A very long name is taken as it is.
  std::string longname(300, 'N');
  EXPECT_EQ(find_scenery(longname), longname);
}

}  // namespace
}  // namespace vesko

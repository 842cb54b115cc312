// The real vesko-polar: its files, its refusals and its exit statuses.

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>

#include "run_vesko.h"
#include "polar.h"

namespace vesko::polar {
namespace {

using e2e::lines_of;
using e2e::run_vesko;
using e2e::slurp;
using e2e::work_dir;

std::vector<std::string> cells(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  for (std::string c; std::getline(ss, c, sep);) out.push_back(c);
  if (!line.empty() && line.back() == sep) out.push_back("");
  return out;
}

TEST(PolarCommand, DefaultTableCsvAndPicture) {
  const std::string dir = work_dir("polar-default");
  const auto r = run_vesko(dir, {"out.pol", "--csv", "out.csv", "--png=out.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const auto pol = lines_of(slurp(dir + "/out.pol"));
  ASSERT_EQ(pol.size(), 32u);  // wind speeds, then 30, 35, ... 180
  EXPECT_EQ(pol[0], "TWA\\TWS\t6\t8\t10\t12\t16\t20\t25\t30");
  EXPECT_EQ(cells(pol[1], '\t')[0], "30");
  EXPECT_EQ(cells(pol[31], '\t')[0], "180");
  // Courses through the water: up to 55 degrees none (the leeway), then
  // the speed through the water along the course.
  for (int row = 1; row <= 6; ++row) {
    std::vector<std::string> empty(9);
    empty[0] = std::to_string(25 + 5 * row);
    EXPECT_EQ(cells(pol[row], '\t'), empty) << pol[row];
  }
  EXPECT_EQ(cells(pol[8], '\t')[4], "1.78");    // 12 kn at 65 degrees
  EXPECT_EQ(cells(pol[27], '\t')[8], "9.92");   // 30 kn at 160: hull speed and its leeway

  const auto csv = lines_of(slurp(dir + "/out.csv"));
  ASSERT_EQ(csv.size(), 1u + 8 * 31 + 2 * 8);
  const auto head = cells(csv[0], ',');
  for (const char* column :
       {"speed_kn", "heading_twa", "log_kn", "leeway_deg", "heel_deg", "rudder_deg", "alfmaxg", "alfmaxf", "fgc", "ffc"})
    EXPECT_NE(std::find(head.begin(), head.end(), column), head.end()) << column;
  for (const auto& line : csv) EXPECT_EQ(cells(line, ',').size(), head.size()) << line;
  // Upwind, the best speed made good of the default yacht lies at a course
  // of 65 degrees, heading 46 degrees off the wind with 19 degrees of leeway.
  EXPECT_NE(std::find(csv.begin(), csv.end(),
                      "upwind,12,65,1.7824,0.7533,1,45.929,1.6846,19.071,0.5824,1.372,13.745,22,28,1.0,1.0"),
            csv.end());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/out.png").c_str()));
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  EXPECT_GT(image.width, 600u);
  EXPECT_GT(image.height, 800u);
  png_image_free(&image);
}

TEST(PolarCommand, UnsailablePointsAreEmptyAndTheLastAngleIsARow) {
  const std::string dir = work_dir("polar-catboat");
  // Mainsail only, two winds, every 30 degrees from 30 to 100: the steps
  // pass 100, which is a row all the same.
  const auto r = run_vesko(dir, {"--dimensions", "10,2000,1,0.4,0,35", "--wind", "12,20", "--angles", "30:100:30",
                                 "cat.pol", "--csv", "cat.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto pol = lines_of(slurp(dir + "/cat.pol"));
  ASSERT_EQ(pol.size(), 5u);
  EXPECT_EQ(pol[1], "30\t\t");
  EXPECT_EQ(cells(pol[4], '\t')[0], "100");
  const auto csv = lines_of(slurp(dir + "/cat.csv"));
  ASSERT_GE(csv.size(), 5u);
  EXPECT_EQ(csv[1], "point,12,30,0.0000,0.0000,0,,,,,,,,,,");
  EXPECT_EQ(cells(csv[2], ',')[5], "1");  // 12 kn at 60 degrees sails
}

// The semicolon table some routers read, and a sail the rig cannot carry
// cut with a line that says so.
TEST(PolarCommand, SemicolonTableAndASailCutToTheRig) {
  const std::string dir = work_dir("polar-semicolon");
  const auto r = run_vesko(dir, {"--dimensions", "10,2000,1,0.4,90,35", "--wind", "12", "--angles", "30:100:35",
                                 "--format", "semicolon", "big.pol"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "vesko-polar: the jib of 90 m2 is more than the rig carries; it sails cut to 42.00 m2\n");
  const auto pol = lines_of(slurp(dir + "/big.pol"));
  ASSERT_EQ(pol.size(), 4u);
  EXPECT_EQ(pol[0], "TWA\\TWS;12");
  EXPECT_EQ(pol[1], "30;");
  EXPECT_EQ(cells(pol[2], ';').size(), 2u);
  EXPECT_EQ(run_vesko(dir, {"--format", "csv", "big.pol"}).status, 2);
}

TEST(PolarCommand, RefusedYachtExitsOneWithTheDialogsMessage) {
  struct Case {
    const char* dimensions;
    const char* message;
  } cases[] = {
      {"0.5,2000,1,0.4,30,35", "De lengte op de waterlijn moet groter zijn dan 0.67 meter."},
      {"10,1e6,1,0.4,30,35", "Het ballast gewicht mag hoogstens"},
      {"10,2000,1,1.5,30,35", "De positie van de mast moet tussen 0 (boeg) en 1 (achtersteven) liggen."},
      {"10,2000,1,0.4,-1,35", "De oppervlakte Fok mag niet negatief zijn."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimensions);
    const std::string dir = work_dir("polar-refused");
    const auto r = run_vesko(dir, {"--dimensions", c.dimensions, "out.pol"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.pol"));
  }
}

TEST(PolarCommand, BadOptionsExitTwo) {
  std::string many_winds = "5";
  for (int i = 0; i < 64; ++i) many_winds += ",5";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.pol", "b.pol"},
      {"--dimensions", "10,2000,1,0.4,30", "out.pol"},
      {"--dimensions", "10,2000,1,0.4,30,x", "out.pol"},
      {"--wind", "0", "out.pol"},
      {"--wind", "12,", "out.pol"},
      {"--angles", "90:30:5", "out.pol"},
      {"--angles", "0:190:5", "out.pol"},
      {"--angles", "30:180:0", "out.pol"},
      {"--angles", "30:180", "out.pol"},
      {"--png", "out.pol"},
      {"--speed", "3", "out.pol"},
      // As many wind speeds as a table is read with, no more.
      {"--wind", many_winds, "out.pol"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const std::string dir = work_dir("polar-bad");
    const auto r = run_vesko(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("vesko-polar: ", 0), 0u) << r.err;
    // One line, as vesko says a bad option, pointing to --help.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("vesko-polar --help"), std::string::npos) << r.err;
  }
}

TEST(PolarCommand, UnwritableOutputExitsOne) {
  const std::string dir = work_dir("polar-unwritable");
  const auto r = run_vesko(dir, {"--wind", "12", "--angles", "90:90:1", "no-such-dir/out.pol"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no-such-dir/out.pol"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vesko::polar

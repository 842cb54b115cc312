#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "scenery/georef.h"

namespace vesko {
namespace {

const GeoReference ned{true, 52.45, 2.4158, 51.052};

TEST(GeoReference, ProjectionScalesLongitudeAtTheReferenceLatitude) {
  double x, y;
  to_km(ned, {ned.lat0, ned.lon0}, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // One degree north is km_per_degree everywhere; one degree east is that
  // times cos(52.45 deg) = 0.60945, wherever the point lies.
  to_km(ned, {ned.lat0 + 1, ned.lon0 + 1}, x, y);
  EXPECT_NEAR(y, 111.32, 1e-9);
  EXPECT_NEAR(x, 67.844367, 1e-6);
  to_km(ned, {ned.lat0 - 2, ned.lon0 - 1}, x, y);
  EXPECT_NEAR(x, -67.844367, 1e-6);
}

TEST(GeoReference, InverseProjectionUndoesTheForwardOne) {
  struct Case {
    GeoReference g;
    double x, y;
  } cases[] = {
      {ned, 158.7, 214.51},                        // the NED start
      {ned, -12.5, -3.25},                         // south-west of the origin
      {{true, -33.9, 151.2, -34.1}, 40.0, 30.0},   // southern hemisphere
      {{true, 10.0, -0.01, 0.0}, 5.0, -8.0},       // across the equator and the meridian
      {{true, 64.0, 179.9, 64.0}, 20.0, 1.0},      // past 180 degrees east
  };
  for (const Case& c : cases) {
    LatLon p = to_latlon(c.g, c.x, c.y);
    double x, y;
    to_km(c.g, p, x, y);
    EXPECT_NEAR(x, c.x, 1e-9) << c.x << ' ' << c.y;
    EXPECT_NEAR(y, c.y, 1e-9) << c.x << ' ' << c.y;
  }
  LatLon start = to_latlon(ned, 158.7, 214.51);
  EXPECT_NEAR(start.lat, 51.052 + 214.51 / 111.32, 1e-12);
  EXPECT_NEAR(start.lon, 2.4158 + 158.7 / (111.32 * std::cos(52.45 * M_PI / 180)), 1e-12);
}

TEST(GeoReference, AcrossTheDateLineLongitudesKeepToMinus180To180) {
  // Taveuni's scenery: origin 179.7 E, 20 km east of it lies 179.888 W.
  const GeoReference fiji{true, -16.85, 179.7, -17.1};
  const double km_per_lon = 111.32 * std::cos(16.85 * M_PI / 180);
  LatLon p = to_latlon(fiji, 50, 10);
  EXPECT_NEAR(p.lon, 179.7 + 50 / km_per_lon - 360, 1e-9);
  EXPECT_LT(p.lon, -179);
  double x, y;
  to_km(fiji, {-17, -179.9}, x, y);
  EXPECT_NEAR(x, 0.4 * km_per_lon, 1e-9) << "the short way round";
  to_km(fiji, {-17, 179.8}, x, y);
  EXPECT_NEAR(x, 0.1 * km_per_lon, 1e-9);
  // A scenery that does not reach 180 degrees gets the plain formula's bits.
  p = to_latlon(ned, -500, 20);
  EXPECT_EQ(p.lon, ned.lon0 + -500 / (111.32 * std::cos(52.45 * M_PI / 180)));
}

TEST(GeoReference, SidecarReadsBackExactly) {
  // Values with no short decimal form must survive the text unchanged.
  GeoReference g{true, 0.1 + 0.2, -179.99999999999997, -(1.0 / 3)};
  std::string text = format_georef(g, "NED");
  EXPECT_EQ(text.rfind("# NED", 0), 0u) << text;
  GeoReference back;
  std::string error;
  ASSERT_TRUE(parse_georef(text, back, error)) << error;
  EXPECT_TRUE(back.present);
  EXPECT_EQ(back.lat_ref, g.lat_ref);
  EXPECT_EQ(back.lon0, g.lon0);
  EXPECT_EQ(back.lat0, g.lat0);
  EXPECT_EQ(format_georef(ned, "NED"),
            "# NED: where it lies on the earth; the origin is scenery point (0, 0)\n"
            "reference-latitude 52.45\norigin 2.4158 51.052\n");
  // Order, comments, blank lines, tabs and CRLF are free.
  ASSERT_TRUE(parse_georef("\r\norigin\t+2.5 51 # start\r\n\n# x\nreference-latitude 52\r\n", back, error)) << error;
  EXPECT_EQ(back.lon0, 2.5);
  EXPECT_EQ(back.lat0, 51);
  EXPECT_EQ(back.lat_ref, 52);
  EXPECT_FALSE(back.has_start);
  // The scenery's own start, with its decimals.
  GeoReference started = ned;
  started.has_start = true;
  started.start_x = 158.7;
  started.start_y = -0.01;
  ASSERT_TRUE(parse_georef(format_georef(started, "NED"), back, error)) << error;
  EXPECT_TRUE(back.has_start);
  EXPECT_EQ(back.start_x, 158.7);
  EXPECT_EQ(back.start_y, -0.01);
  EXPECT_NE(format_georef(started, "NED").find("\nstart 158.7 -0.01\n"), std::string::npos);
}

TEST(GeoReference, DamagedSidecarIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "line 1: no reference-latitude record"},
      {"reference-latitude 52\n", "line 2: no origin record"},
      {"origin 2 51\n", "line 2: no reference-latitude record"},
      {"reference-latitude 52\nreference-latitude 53\norigin 2 51", "line 2: second reference-latitude record"},
      {"reference-latitude 52\norigin 2 51\norigin 2 51", "line 3: second origin record"},
      {"reference-latitude 90\norigin 2 51", "line 1: reference-latitude takes one latitude in degrees, -90 .. 90"},
      {"reference-latitude nan\norigin 2 51", "line 1: reference-latitude takes one latitude in degrees, -90 .. 90"},
      {"reference-latitude 52 53\norigin 2 51", "line 1: reference-latitude takes one latitude in degrees, -90 .. 90"},
      {"reference-latitude 52\norigin 2 91", "line 2: origin takes a longitude and a latitude in degrees"},
      {"reference-latitude 52\norigin 361 51", "line 2: origin takes a longitude and a latitude in degrees"},
      {"reference-latitude 52\norigin 2", "line 2: origin takes a longitude and a latitude in degrees"},
      {"reference-latitude 52\norigin 2 51x", "line 2: origin takes a longitude and a latitude in degrees"},
      {"reference-latitude 52\norigin 2 51\nscale 1", "line 3: unknown record"},
      {"reference-latitude 52\norigin 2 51\nstart 1", "line 3: start takes x and y in km"},
      {"reference-latitude 52\norigin 2 51\nstart 1 1e6", "line 3: start takes x and y in km, each within 100000"},
      {"reference-latitude 52\norigin 2 51\nstart inf 1", "line 3: start takes x and y in km, each within 100000"},
      {"start 1 2\nreference-latitude 52\nstart 1 2\norigin 2 51", "line 3: second start record"},
  };
  for (const Case& c : cases) {
    GeoReference g = ned;
    std::string error;
    EXPECT_FALSE(parse_georef(c.text, g, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(g.lat_ref, ned.lat_ref) << "a refused sidecar leaves the reference as it was";
  }
}

TEST(GeoReference, MissingSidecarIsNoErrorButADamagedOneIs) {
  std::string dir = testing::TempDir() + "/vesko-georef-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string scenery = dir + "/ISLAND";
  EXPECT_EQ(georef_path(scenery), scenery + ".geo");

  GeoReference g = ned;
  std::string error;
  EXPECT_TRUE(read_georef(scenery, g, error)) << error;
  EXPECT_FALSE(g.present);

  std::ofstream(scenery + ".geo") << format_georef(ned, "ISLAND");
  EXPECT_TRUE(read_georef(scenery, g, error)) << error;
  EXPECT_TRUE(g.present);
  EXPECT_EQ(g.lon0, ned.lon0);

  std::ofstream(scenery + ".geo") << "reference-latitude 52\norigin 2 north\n";
  EXPECT_FALSE(read_georef(scenery, g, error));
  EXPECT_EQ(error, scenery + ".geo:2: origin takes a longitude and a latitude in degrees");

  // A sidecar that cannot be read is no "missing" one.
  std::filesystem::remove(scenery + ".geo");
  std::filesystem::create_directory(scenery + ".geo");
  EXPECT_FALSE(read_georef(scenery, g, error));
  EXPECT_EQ(error.rfind(scenery + ".geo: ", 0), 0u) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vesko

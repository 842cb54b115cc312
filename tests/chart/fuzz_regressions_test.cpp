// Every kept fuzz input of the chart's targets (voyage, --nmea URLs, --utc,
// the .geo sidecar, GPX from a trace), their seeds and the inputs of their
// findings, through the rules the fuzz targets check.
#include <gtest/gtest.h>

#include "../../fuzz/stored_inputs.h"
#include "../../fuzz/georef_check.h"
#include "../../fuzz/gpx_check.h"
#include "../../fuzz/nmea_url_check.h"
#include "../../fuzz/utc_check.h"
#include "../../fuzz/voyage_check.h"

namespace vesko::fuzz {
namespace {

TEST(VoyageFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "voyage");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_voyage(in.bytes.data(), in.bytes.size()), "") << in.path;
}

TEST(ChartFuzzInputs, KeepEveryRule) {
  const struct {
    const char* target;
    std::string (*check)(const std::uint8_t*, std::size_t);
  } targets[] = {{"nmea_url", check_nmea_url}, {"utc", check_utc}, {"georef", check_georef}, {"gpx", check_gpx}};
  for (const auto& t : targets) {
    const auto inputs = stored_inputs(VESKO_SOURCE_DIR, t.target);
    ASSERT_FALSE(inputs.empty()) << t.target;
    for (const StoredInput& in : inputs) EXPECT_EQ(t.check(in.bytes.data(), in.bytes.size()), "") << in.path;
  }
}

}  // namespace
}  // namespace vesko::fuzz

#include "../../fuzz/route_check.h"

namespace vesko::fuzz {
namespace {

TEST(RouteFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "route");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_route(in.bytes.data(), in.bytes.size()), "") << in.path;
}

}  // namespace
}  // namespace vesko::fuzz

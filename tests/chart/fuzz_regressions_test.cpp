// Every kept fuzz input of the voyage target, its seeds and the inputs of its
// findings, through the rules the fuzz target checks.
#include <gtest/gtest.h>

#include "../../fuzz/stored_inputs.h"
#include "../../fuzz/voyage_check.h"

namespace vesko::fuzz {
namespace {

TEST(VoyageFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "voyage");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_voyage(in.bytes.data(), in.bytes.size()), "") << in.path;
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

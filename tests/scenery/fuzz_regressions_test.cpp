// Every kept fuzz input of the scenery_loader target, its seeds and the inputs of
// its findings, through the rules the fuzz target checks.
#include <gtest/gtest.h>

#include "../../fuzz/scenery_loader_check.h"
#include "../../fuzz/stored_inputs.h"

namespace vesko::fuzz {
namespace {

TEST(SceneryLoaderFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "scenery_loader");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_scenery_loader(in.bytes.data(), in.bytes.size()), "") << in.path;
}

}  // namespace
}  // namespace vesko::fuzz

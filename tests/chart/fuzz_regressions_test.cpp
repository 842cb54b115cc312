// Every kept fuzz input of the voyage and race message targets, their seeds
// and the inputs of their findings, through the rules the fuzz targets check.
#include <gtest/gtest.h>

#include "../../fuzz/stored_inputs.h"
#include "../../fuzz/race_message_check.h"
#include "../../fuzz/voyage_check.h"

namespace vesko::fuzz {
namespace {

TEST(VoyageFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "voyage");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_voyage(in.bytes.data(), in.bytes.size()), "") << in.path;
}

TEST(RaceMessageFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "race_message");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs)
    EXPECT_EQ(check_race_message(in.bytes.data(), in.bytes.size()), "") << in.path;
}

}  // namespace
}  // namespace vesko::fuzz

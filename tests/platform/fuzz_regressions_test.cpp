// Every kept fuzz input of the key_script target, its seeds and the inputs of
// its findings, through the rules the fuzz target checks.
#include <gtest/gtest.h>

#include "../../fuzz/key_script_check.h"
#include "../../fuzz/stored_inputs.h"

namespace vesko::fuzz {
namespace {

TEST(KeyScriptFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "key_script");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_key_script(in.bytes.data(), in.bytes.size()), "") << in.path;
}

}  // namespace
}  // namespace vesko::fuzz

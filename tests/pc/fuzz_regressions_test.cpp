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

TEST(KeyScriptFuzzInputs, ControlBytesInAnErrorShowAsHex) {
  struct Case {
    std::string_view text;
    const char* error;
  } cases[] = {
      {"{a\nb}", "unknown key name '{a\\x0ab}' at position 1"},
      {"x{wait 1\r}", "bad wait count '1\\x0d' at position 2"},
      {std::string_view("{\0\x7f}", 4), "unknown key name '{\\x00\\x7f}' at position 1"},
  };
  for (const Case& c : cases) {
    std::vector<KeyToken> tokens;
    std::string error;
    EXPECT_FALSE(parse_key_script(c.text, tokens, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace vesko::fuzz

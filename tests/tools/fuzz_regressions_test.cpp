// Every kept fuzz input of the scenery_text and import_texts targets, their
// seeds and the inputs of their findings, through the rules the fuzz
// targets check.
#include <gtest/gtest.h>

#include "../../fuzz/import_texts_check.h"
#include "../../fuzz/scenery_text_check.h"
#include "../../fuzz/stored_inputs.h"

namespace vesko::fuzz {
namespace {

TEST(SceneryTextFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "scenery_text");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_scenery_text(in.bytes.data(), in.bytes.size()), "") << in.path;
}

TEST(ImportTextsFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "import_texts");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_import_texts(in.bytes.data(), in.bytes.size()), "") << in.path;
}

}  // namespace
}  // namespace vesko::fuzz

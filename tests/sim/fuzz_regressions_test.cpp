// Every kept fuzz input of the course target, its seeds and the inputs of
// its findings, through the rules the fuzz target checks.
#include <gtest/gtest.h>

#include "../../fuzz/course_check.h"
#include "../../fuzz/stored_inputs.h"

namespace vesko::fuzz {
namespace {

TEST(CourseFuzzInputs, KeepEveryRule) {
  const auto inputs = stored_inputs(VESKO_SOURCE_DIR, "course");
  ASSERT_FALSE(inputs.empty()) << "no stored inputs under " << VESKO_SOURCE_DIR << "/fuzz";
  for (const StoredInput& in : inputs) EXPECT_EQ(check_course(in.bytes.data(), in.bytes.size()), "") << in.path;
}

}  // namespace
}  // namespace vesko::fuzz

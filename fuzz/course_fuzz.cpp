// libFuzzer entry for the rules of course_check.h: any broken rule is a
// finding, reported and ended like a crash.
#include <cstdio>
#include <cstdlib>

#include "course_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = vesko::fuzz::check_course(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "course: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}

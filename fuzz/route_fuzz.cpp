// libFuzzer entry for the rules of route_check.h: any broken rule is a
// finding, reported and ended like a crash.
#include <cstdio>
#include <cstdlib>

#include "route_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = vesko::fuzz::check_route(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "route: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}

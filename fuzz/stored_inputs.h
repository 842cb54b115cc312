#pragma once
// The inputs kept for a fuzz target: its seeds (fuzz/corpus/TARGET) and the
// inputs of its findings (fuzz/regressions/TARGET), for the regression tests
// of the normal build to replay.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vesko::fuzz {

struct StoredInput {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

inline std::vector<StoredInput> stored_inputs(const std::filesystem::path& source_dir, const std::string& target) {
  std::vector<StoredInput> out;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path dir = source_dir / "fuzz" / kind / target;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream f(entry.path(), std::ios::binary);
      out.push_back({entry.path().string(),
                     std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())});
    }
  }
  return out;
}

}  // namespace vesko::fuzz

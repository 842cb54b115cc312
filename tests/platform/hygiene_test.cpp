#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every source file of the product (src, tools, bench) that includes a
// header matching the pattern, as paths relative to the source tree.
std::vector<std::string> includers(const std::regex& header) {
  const fs::path root = VESKO_SOURCE_DIR;
  const std::regex include_line(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  std::vector<std::string> found;
  for (const char* dir : {"src", "tools", "bench"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file()) continue;
      std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") continue;
      std::ifstream in(entry.path());
      std::string line;
      std::smatch m;
      while (std::getline(in, line)) {
        if (std::regex_search(line, m, include_line) && std::regex_search(m[1].str(), header)) {
          found.push_back(fs::relative(entry.path(), root).generic_string());
          break;
        }
      }
    }
  }
  return found;
}

TEST(BuildHygiene, SdlOnlyInTheWindowHost) {
  std::vector<std::string> files = includers(std::regex(R"(^SDL2?/|^SDL[_.])"));
  EXPECT_FALSE(files.empty()) << "the window host's own include was not seen";
  for (const std::string& f : files)
    EXPECT_TRUE(f.starts_with("src/platform/window_host.")) << f << " includes SDL";
}

TEST(BuildHygiene, LibpngOnlyInThePngWriter) {
  std::vector<std::string> files = includers(std::regex(R"(^(libpng1?6?/)?png(conf)?\.h$)"));
  EXPECT_EQ(files, std::vector<std::string>{"src/platform/png_writer.cpp"});
}

}  // namespace

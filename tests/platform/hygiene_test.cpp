#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The header named by an #include line, or "" for any other line.
std::string included(std::string_view line) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#')) return {};
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return {};
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '<' && line.front() != '"')) return {};
  char close = line.front() == '<' ? '>' : '"';
  line.remove_prefix(1);
  std::size_t end = line.find(close);
  return end == std::string_view::npos ? std::string() : std::string(line.substr(0, end));
}

// Every source file of the product (src, tools, bench) that includes a
// header for which is_it holds, as paths relative to the source tree.
std::vector<std::string> includers(const std::function<bool(std::string_view)>& is_it) {
  const fs::path root = VESKO_SOURCE_DIR;
  std::vector<std::string> found;
  for (const char* dir : {"src", "tools", "bench"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file()) continue;
      std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        if (is_it(included(line))) {
          found.push_back(fs::relative(entry.path(), root).generic_string());
          break;
        }
      }
    }
  }
  return found;
}

TEST(BuildHygiene, IncludeLinesAreRead) {
  EXPECT_EQ(included("#include <SDL.h>"), "SDL.h");
  EXPECT_EQ(included("  #  include \"SDL2/SDL_audio.h\" // x"), "SDL2/SDL_audio.h");
  EXPECT_EQ(included("// #include <png.h>"), "");
  EXPECT_EQ(included("#define include <png.h>"), "");
}

TEST(BuildHygiene, SdlOnlyInTheWindowHost) {
  std::vector<std::string> files = includers([](std::string_view h) {
    return h.starts_with("SDL2/") || h.starts_with("SDL.") || h.starts_with("SDL_");
  });
  EXPECT_FALSE(files.empty()) << "the window host's own include was not seen";
  for (const std::string& f : files)
    EXPECT_TRUE(f.starts_with("src/platform/window_host.")) << f << " includes SDL";
}

TEST(BuildHygiene, EmscriptenOnlyInTheBrowserHost) {
  std::vector<std::string> files = includers([](std::string_view h) {
    return h == "emscripten.h" || h.starts_with("emscripten/");
  });
  EXPECT_EQ(files, std::vector<std::string>{"src/platform/browser_host.cpp"});
}

TEST(BuildHygiene, XlibOnlyInTheWindowHost) {
  std::vector<std::string> files = includers([](std::string_view h) { return h.starts_with("X11/"); });
  EXPECT_EQ(files, std::vector<std::string>{"src/platform/window_host.cpp"});
}

TEST(BuildHygiene, LibpngOnlyInThePngWriter) {
  std::vector<std::string> files = includers([](std::string_view h) {
    return h == "png.h" || h == "pngconf.h" || h.starts_with("libpng");
  });
  EXPECT_EQ(files, std::vector<std::string>{"src/platform/png_writer.cpp"});
}

}  // namespace

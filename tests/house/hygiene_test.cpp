/*
 * Reads the source tree as text and checks from its include lines which code depends on what. One
 * scan collects the files that include a given library, and each library test compares them with
 * the few places allowed to. The other check maps each file to its room, the directory it lives
 * in, and looks up every included room in a table of permitted ones. Both rest on the same line
 * parser, which is tested by itself first, since a parser that found nothing would let forbidden
 * includes through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The header named by an #include line, or "" for any other line.
std::string included(std::string_view line) {
  // Captures the view by reference, so each call shortens line itself; the steps below eat the
  // line from the left and must keep this order.
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  // A commented-out include stops here, because its first character is a slash.
  if (!line.starts_with('#')) return {};
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return {};
  // 7 is the length of "include".
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '<' && line.front() != '"')) return {};
  char close = line.front() == '<' ? '>' : '"';
  line.remove_prefix(1);
  std::size_t end = line.find(close);
  // Whatever follows the closing mark is dropped, such as a trailing comment; a line without the
  // closing mark counts as no include.
  return end == std::string_view::npos ? std::string() : std::string(line.substr(0, end));
}

// Every source file of the product (src, tools, bench, web) that includes a
// header for which is_it holds, as paths relative to the source tree.
std::vector<std::string> includers(const std::function<bool(std::string_view)>& is_it) {
  const fs::path root = VESKO_SOURCE_DIR;
  std::vector<std::string> found;
  for (const char* dir : {"src", "tools", "bench", "web"}) {
    // The iterator throws on a directory that does not exist, so an absent one is passed over
    // first.
    if (!fs::exists(root / dir)) continue;
    // The iterator is kept by name, not hidden in a range for, because skipping a subtree needs a
    // call on the iterator itself.
    for (auto it = fs::recursive_directory_iterator(root / dir); it != fs::recursive_directory_iterator(); ++it) {
      const auto& entry = *it;
      // The page's npm packages are not ours.
      if (entry.is_directory() && entry.path().filename() == "node_modules") {
        // Must come before the loop's ++it, which would otherwise step into the directory.
        it.disable_recursion_pending();
        continue;
      }
      if (!entry.is_regular_file()) continue;
      std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        // Ordinary lines arrive here as "", so is_it must be false for an empty name or nearly
        // every file would be listed.
        if (is_it(included(line))) {
          found.push_back(fs::relative(entry.path(), root).generic_string());
          // One hit is enough: a file is listed once however many matching headers it includes.
          break;
        }
      }
    }
  }
  // Directory order is unspecified; sorting lets the tests compare with a fixed list.
  std::sort(found.begin(), found.end());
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
  // Without this the loop below would pass on an empty list and prove nothing.
  EXPECT_FALSE(files.empty()) << "the window host's own include was not seen";
  for (const std::string& f : files)
    EXPECT_TRUE(f.starts_with("src/hosts/window_host.")) << f << " includes SDL";
}

// The browser host and the live race's link through the page.
TEST(BuildHygiene, EmscriptenOnlyWhereTheProgramMeetsThePage) {
  std::vector<std::string> files = includers([](std::string_view h) {
    return h == "emscripten.h" || h.starts_with("emscripten/");
  });
  // Exact equality works both ways: a new includer fails the test, and so does a listed file that
  // drops its include. The expected names must stand in sorted order.
  EXPECT_EQ(files, (std::vector<std::string>{"src/driver/race_feed_page.cpp", "src/hosts/browser_host.cpp"}));
}

TEST(BuildHygiene, XlibOnlyInTheWindowHost) {
  std::vector<std::string> files = includers([](std::string_view h) { return h.starts_with("X11/"); });
  // Stricter than the SDL rule, which accepts any file named window_host with any extension: here
  // only the .cpp may appear.
  EXPECT_EQ(files, std::vector<std::string>{"src/hosts/window_host.cpp"});
}

TEST(BuildHygiene, GdalOnlyInTheReliefReader) {
  std::vector<std::string> files = includers([](std::string_view h) {
    return h == "gdal.h" || h.starts_with("gdal_") || h.starts_with("gdal/") || h.starts_with("cpl_") ||
           h.starts_with("ogr_") || h == "ogrsf_frmts.h";
  });
  EXPECT_EQ(files, std::vector<std::string>{"tools/relief.cpp"});
}

TEST(BuildHygiene, LibpngOnlyInThePngWriter) {
  std::vector<std::string> files = includers([](std::string_view h) {
    return h == "png.h" || h == "pngconf.h" || h.starts_with("libpng");
  });
  EXPECT_EQ(files, std::vector<std::string>{"src/pc/png_writer.cpp"});
}

TEST(BuildHygiene, LibmosquittoOnlyInTheRaceLink) {
  std::vector<std::string> files = includers([](std::string_view h) {
    // Whole names are compared, not prefixes, so a further header of the library has to be added
    // here to be noticed.
    return h == "mosquitto.h" || h == "mosquitto_plugin.h" || h == "mosquitto_broker.h" || h == "mqtt_protocol.h";
  });
  EXPECT_EQ(files, std::vector<std::string>{"src/chart/mqtt_link.cpp"});
}

// The rooms of src/ and what each may include of the others: an arrow only
// points down, so no room depends on itself through another. tools/ stands
// above the core beside the programs but never includes the driver; web/ is
// a program like vesko.
const std::map<std::string, std::set<std::string>>& may_include() {
  static const std::set<std::string> base{"util", "pc", "state"};
  // The table is built once, on the first call, and shared by reference afterwards.
  static const std::map<std::string, std::set<std::string>> rooms = [] {
    // Takes the set by value, so base and middle stay unchanged when a room adds its own names.
    auto with = [](std::set<std::string> s, std::initializer_list<const char*> more) {
      for (const char* m : more) s.insert(m);
      return s;
    };
    std::map<std::string, std::set<std::string>> r;
    r["util"] = {"util"};
    r["pc"] = {"pc", "util"};
    r["hosts"] = {"hosts", "pc", "util"};
    // The state room stands alone: it may not include even util or pc.
    r["state"] = {"state"};
    r["scenery"] = with(base, {"scenery"});
    r["boat"] = with(base, {"boat"});
    r["sim"] = with(base, {"sim", "boat", "scenery"});
    const std::set<std::string> middle = with(base, {"sim", "boat", "scenery"});
    // view, panel and title each get the middle rooms and themselves, so none of the three may
    // include another, nor hosts.
    r["view"] = with(middle, {"view"});
    r["panel"] = with(middle, {"panel"});
    r["title"] = with(middle, {"title"});
    r["chart"] = with(middle, {"chart", "hosts"});
    r["driver"] = with(middle, {"driver", "hosts", "view", "panel", "title", "chart"});
    r["tools"] = with(middle, {"chart", "view", "panel", "title", "hosts"});
    // Copies the driver's set, so the driver's entry must be filled in first. Neither web nor
    // tools names itself, so an include spelled "web/..." or "tools/..." fails from there.
    r["web"] = with(r["driver"], {});
    return r;
  }();
  return rooms;
}

TEST(BuildHygiene, EveryRoomIncludesOnlyTheRoomsBelowIt) {
  const fs::path root = VESKO_SOURCE_DIR;
  int seen = 0;
  for (const char* top : {"src", "tools", "web"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const fs::path rel = fs::relative(entry.path(), root);
      // Under src the room is the second part of the path: src/hosts/window_host.cpp gives hosts.
      // A file lying directly in src would give its own name and fail the lookup below.
      const std::string room = std::string(top) == "src" ? (*std::next(rel.begin())).string() : top;
      const auto allowed = may_include().find(room);
      // Ends the whole test, because the check further down dereferences allowed.
      ASSERT_NE(allowed, may_include().end()) << rel << " is in a room the house does not know";
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        const std::string header = included(line);
        const std::size_t slash = header.find('/');
        // A bare name such as "panel_checks.h" names no room, and a path starting with ".." is not
        // judged.
        if (header.empty() || slash == std::string::npos || header.starts_with("..")) continue;
        const std::string to = header.substr(0, slash);
        if (!may_include().contains(to)) continue;  // a system header such as SDL2/ or X11/
        // Counts includes within the same room too; the total only shows that the scan found its
        // lines.
        ++seen;
        EXPECT_TRUE(allowed->second.contains(to)) << rel.generic_string() << " includes " << header;
      }
    }
  }
  EXPECT_GT(seen, 100) << "the include lines were not found";
}

}  // namespace

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "scenery/georef.h"
#include "scenery/scenery.h"

namespace vesko {
namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// True when the running binary lies inside the build tree it was built in,
// so that the source tree's sceneries are the ones that belong to it.
bool running_from_build_tree() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  std::string e = exe.string();
  std::string b = fs::weakly_canonical(VESKO_BUILD_DIR, ec).string();
  return !ec && !b.empty() && e.size() > b.size() && e.compare(0, b.size(), b) == 0 && e[b.size()] == '/';
}

// <prefix>/share/vesko/sceneries for the prefix the running binary was
// installed under (<prefix>/games/vesko, <prefix>/bin/vesko-scenery), so that an installed tree can be
// moved; empty when the binary's place is unknown.
fs::path installed_beside_binary() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path() / "share" / "vesko" / "sceneries";
}

}  // namespace

std::vector<std::string> scenery_dirs() {
  std::vector<std::string> out;
  if (const char* env = std::getenv("VESKO_SCENERY_PATH")) {
    std::string_view dirs(env);
    while (!dirs.empty()) {
      std::size_t colon = dirs.find(':');
      std::string_view dir = dirs.substr(0, colon);
      if (!dir.empty()) out.emplace_back(dir);
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  for (const fs::path& dir : {installed_beside_binary(), fs::path(VESKO_INSTALLED_SCENERY_DIR)})
    if (!dir.empty()) out.push_back(dir.string());
  if (running_from_build_tree()) out.emplace_back(VESKO_SOURCE_SCENERY_DIR);
  return out;
}

namespace {

std::string find_as_typed(const std::string& name) {
  if (is_file(name) || name.find('/') != std::string::npos || name.empty()) return name;
  for (const std::string& dir : scenery_dirs())
    if (is_file(fs::path(dir) / name)) return (fs::path(dir) / name).string();
  return name;
}

// A file that the loader takes: the binary form, whose name by custom has
// no extension.
bool is_scenery_file(const fs::path& p) {
  if (!is_file(p) || p.filename().string().find('.') != std::string::npos) return false;
  Scenery world;
  std::string error;
  return laden(p.string(), world, error);
}

}  // namespace

std::string find_scenery(const std::string& name) {
  std::string found = find_as_typed(name);
  if (is_file(found)) return found;
  // The old system's file names were not case-sensitive, and the bundled
  // sceneries are named in capitals: "ned" sails NED.
  std::string upper = name;
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (upper != name) {
    std::string in_capitals = find_as_typed(upper);
    if (is_file(in_capitals)) return in_capitals;
  }
  return name;
}

bool scenery_found(const std::string& path) { return is_file(path); }

std::vector<KnownScenery> known_sceneries() {
  std::vector<KnownScenery> out;
  std::vector<std::string> dirs = {"."};
  for (const std::string& d : scenery_dirs()) dirs.push_back(d);
  for (const std::string& dir : dirs) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir, ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      const std::string name = p.filename().string();
      // The first of a name is the one the lookup finds.
      if (std::any_of(out.begin(), out.end(), [&](const KnownScenery& k) { return k.name == name; })) continue;
      if (!is_scenery_file(p)) continue;
      KnownScenery k{name, dir == "." ? name : p.string(), ""};
      // Its own start, as its sidecar stores it; a damaged sidecar lists none
      // here and says what is wrong when the scenery sails.
      GeoReference geo;
      std::string error;
      if (read_georef(p.string(), geo, error) && geo.has_start) k.start = format_start(geo.start_x, geo.start_y);
      out.push_back(std::move(k));
    }
  }
  return out;
}

}  // namespace vesko

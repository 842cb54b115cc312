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

// The source tree's sceneries, for a binary run from the build tree it was
// built in: the build puts a link to them, vesko-source-sceneries, at the
// top of its tree, beside vesko or one folder above a tool. Found through
// the running binary's place, so that no binary holds the path it was built
// at; empty for any other binary.
fs::path source_sceneries() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  for (const fs::path& dir : {exe.parent_path(), exe.parent_path().parent_path()}) {
    const fs::path link = dir / "vesko-source-sceneries";
    const fs::path target = fs::canonical(link, ec);
    if (!ec && fs::is_directory(target, ec)) return target;
  }
  return {};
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
  if (const fs::path source = source_sceneries(); !source.empty()) out.push_back(source.string());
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

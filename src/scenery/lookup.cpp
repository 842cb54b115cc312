#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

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

std::string find_scenery(const std::string& name) {
  if (is_file(name) || name.find('/') != std::string::npos || name.empty()) return name;
  if (const char* env = std::getenv("VESKO_SCENERY_PATH")) {
    std::string_view dirs(env);
    while (!dirs.empty()) {
      std::size_t colon = dirs.find(':');
      std::string_view dir = dirs.substr(0, colon);
      if (!dir.empty() && is_file(fs::path(dir) / name)) return (fs::path(dir) / name).string();
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  for (const fs::path& dir : {installed_beside_binary(), fs::path(VESKO_INSTALLED_SCENERY_DIR)})
    if (!dir.empty() && is_file(dir / name)) return (dir / name).string();
  if (running_from_build_tree() && is_file(fs::path(VESKO_SOURCE_SCENERY_DIR) / name))
    return (fs::path(VESKO_SOURCE_SCENERY_DIR) / name).string();
  return name;
}

}  // namespace vesko

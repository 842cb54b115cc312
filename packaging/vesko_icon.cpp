// vesko-icon DIR: the program's icon (hosts/icon.h) at each of its sizes, as
// the PNG files of an icon theme: DIR/SIZExSIZE/apps/nl.vesko.Vesko.png.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/icon.h"
#include "pc/png_writer.h"

int main(int argc, char** argv) {
  using namespace vesko;
  if (argc != 2) {
    std::fprintf(stderr, "Usage: vesko-icon DIR\n");
    return 2;
  }
  for (int size : icon_sizes) {
    const std::string px = std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / (px + "x" + px) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string error = ec ? dir.string() + ": " + ec.message() : "";
    const std::vector<std::uint8_t> pixels = draw_icon(size);
    const std::string file = (dir / (std::string(desktop_id) + ".png")).string();
    if (ec || !write_png(file, pixels.data(), size, size, error)) {
      std::fprintf(stderr, "vesko-icon: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

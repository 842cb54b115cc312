// vesko-icon SIZE OUT.png: the program's icon (icon.h) at SIZE x SIZE as a
// palette PNG.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon.h"
#include "pc/png_writer.h"
#include "pc/screen.h"

int main(int argc, char** argv) {
  using namespace vesko;
  int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > screen_height) {
    std::fprintf(stderr, "Usage: vesko-icon SIZE OUT.png (SIZE 16 .. %d)\n", screen_height);
    return 2;
  }
  const std::vector<std::uint8_t> pixels = icon_pixels(size);
  std::string error;
  if (!write_png(argv[2], pixels.data(), size, size, error)) {
    std::fprintf(stderr, "vesko-icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

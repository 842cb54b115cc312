// The web page's own pictures, drawn by the program's screen code at build
// time and run under node: the title screen (shown the moment the page
// opens, before the program has loaded) and the icon at each size the page
// names. Each is written as a PGM whose grey values are the colour numbers
// (the palette in a comment); web/finish.js turns them into palette PNGs.
//
//   pictures OUT_DIR       writes OUT_DIR/title.pgm and OUT_DIR/icon-SIZE.pgm

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless_host.h"
#include "hosts/icon.h"
#include "pc/key_script.h"
#include "pc/palette.h"
#include "pc/screen.h"
#include "state/sim.h"
#include "title/titel.h"

namespace {

using namespace vesko;

bool write_pgm(const std::string& path, const std::vector<std::uint8_t>& indices, int width, int height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The colours the numbers stand for go with the picture, in a comment.
  std::fprintf(f, "P5\n# palette");
  for (std::uint32_t rgb : ega_palette) std::fprintf(f, " %06x", static_cast<unsigned>(rgb));
  std::fprintf(f, "\n%d %d\n15\n", width, height);
  const bool ok = std::fwrite(indices.data(), 1, indices.size(), f) == indices.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pictures OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];

  // The title screen as the program shows it: it waits for its first key
  // there, and a script with no key ends the run at that wait.
  {
    auto sim = std::make_unique<Sim>();
    Screen screen;
    HeadlessHost host(screen, KeyScript(std::vector<KeyToken>{}), {});
    try {
      titel(*sim, screen, host);
    } catch (const ShutdownRequest&) {
    }
    const Page& page = screen.page_pixels(screen.visualpage());
    if (!write_pgm(dir + "/title.pgm", std::vector<std::uint8_t>(page.begin(), page.end()), screen_width,
                   screen_height))
      return 1;
  }
  // The page's icons; the largest (512) is the 256 one, the largest the icon
  // is drawn at, with every pixel doubled.
  for (int size : {32, 180, 192, 256})
    if (!write_pgm(dir + "/icon-" + std::to_string(size) + ".pgm", draw_icon(size), size, size)) return 1;
  return 0;
}

// One headless voyage written as text: the trace, and a line with a hash of
// every page that becomes visible; given a directory and a file, also its
// frames and its sound log, written by the recorders every host shares.
// Built natively and to WebAssembly (run under node), so that the two builds
// can be shown to sail the same voyage, draw the same pictures and sound the
// same tone.
//
//   voyage_pages SCENERY X Y SEED KEYS [FRAMES_DIR SOUND_LOG]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "hosts/headless_host.h"
#include "pc/key_script.h"
#include "scenery/scenery.h"

int main(int argc, char** argv) {
  using namespace vesko;
  if (argc != 6 && argc != 8) {
    std::fprintf(stderr, "usage: voyage_pages SCENERY X Y SEED KEYS [FRAMES_DIR SOUND_LOG]\n");
    return 2;
  }
  std::vector<KeyToken> tokens;
  std::string error;
  if (!parse_key_script(argv[5], tokens, error)) {
    std::fprintf(stderr, "voyage_pages: %s\n", error.c_str());
    return 2;
  }
  auto sim = std::make_unique<Sim>();
  sim->world.filename = argv[1];
  if (!laden(argv[1], sim->world, error)) {
    std::fprintf(stderr, "voyage_pages: %s\n", error.c_str());
    return 1;
  }
  Screen screen;
  HeadlessOptions recorders;
  if (argc == 8) recorders = {argv[6], argv[7]};
  HeadlessHost host(screen, KeyScript(std::move(tokens)), recorders);
  long shown = 0;
  screen.on_visual_page = [&](int page) {
    host.show_page(page);
    // FNV-1a over the colour numbers of the page.
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t c : screen.page_pixels(page)) h = (h ^ c) * 1099511628211ull;
    std::printf("{\"event\": \"page\", \"n\": %ld, \"hash\": \"%016llx\"}\n", ++shown,
                static_cast<unsigned long long>(h));
  };
  Trace trace([](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stdout); });
  RunConfig config;
  config.seed = static_cast<unsigned>(std::atoi(argv[4]));
  config.seed_given = true;
  config.show_title = false;
  config.start_x = std::atof(argv[2]);
  config.start_y = std::atof(argv[3]);
  try {
    run_simulation(*sim, screen, host, config, &trace);
  } catch (const ShutdownRequest&) {
  }
  trace.end();
  host.finish();
  screen.on_visual_page = nullptr;
  return 0;
}

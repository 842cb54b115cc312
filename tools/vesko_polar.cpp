// vesko-polar: the polar diagram of a yacht from its six dimensions.

#include <cstdio>
#include <string>
#include <vector>

#include "boat/ship.h"
#include "util/files.h"
#include "util/printable.h"
#include "pc/png_writer.h"
#include "polar.h"
#include "polar_cli.h"
#include "util/version.h"

namespace {

using namespace vesko;
using namespace vesko::polar;

// The table, the CSV and the picture are each written whole or not at all.
bool write_text(const std::string& path, const std::string& text, std::string& error) {
  return write_whole_file(path, text, error);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a full disk to us and a closed pipe a failed write:
  // either is told, and the old file stays; a signal that ends the program
  // takes the temporary file of a table half written with it.
  remove_temporaries_on_signals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  PolarCommand cmd = parse_polar_command(args);
  switch (cmd.outcome) {
    case PolarCommand::help:
      std::fputs(polar_help_text, stdout);
      return 0;
    case PolarCommand::version:
      std::printf("vesko-polar %s\n", std::string(VESKO_VERSION).c_str());
      return 0;
    case PolarCommand::bad:
      // One line, as vesko says a bad option; the usage is one --help away.
      std::fprintf(stderr, "vesko-polar: %s (vesko-polar --help shows the usage)\n", printable(cmd.problem).c_str());
      return 2;
    case PolarCommand::run:
      break;
  }
  if (const auto fault = check_yacht(cmd.dimensions)) {
    std::fprintf(stderr, "vesko-polar: %s\n", fault->message.c_str());
    return 1;
  }
  const Polar polar = compute_polar(cmd.dimensions, cmd.winds_kn, cmd.angles);
  // The rig carries sails up to its mast's height: a larger one is cut, as
  // the dialog's yacht is, and said so.
  auto cut = [](const char* sail, double asked, double sails) {
    if (sails < asked)
      std::fprintf(stderr, "vesko-polar: the %s of %g m2 is more than the rig carries; it sails cut to %.2f m2\n", sail,
                   asked, sails);
  };
  cut("jib", cmd.dimensions.ff, polar.ship.ff);
  cut("mainsail", cmd.dimensions.fg, polar.ship.fg);
  std::string error;
  if (!write_text(cmd.pol, pol_text(polar, cmd.semicolon ? TableFormat::semicolon : TableFormat::tab), error) ||
      (!cmd.csv.empty() && !write_text(cmd.csv, csv_text(polar), error))) {
    std::fprintf(stderr, "vesko-polar: %s\n", error.c_str());
    return 1;
  }
  if (!cmd.png.empty()) {
    const Picture pic = draw_polar(polar);
    if (!write_png(cmd.png, pic.pixels.data(), pic.width, pic.height, error)) {
      std::fprintf(stderr, "vesko-polar: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

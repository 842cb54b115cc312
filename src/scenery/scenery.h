#pragma once
// The scenery file: no header, every field a signed 16-bit little-endian
// integer, in this order: nlyn, npunt, bak[0..9], x[], y[], h[], p1[], p2[].
// A complete file is 24 + 6 * npunt + 4 * nlyn bytes; bytes after that are
// not read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state/sim.h"

namespace vesko {

// Fills world from the bytes of a scenery file. On a file the program cannot
// use returns false with the problem in error (without the file name); world
// is then left as it was.
bool parse_scenery(const std::uint8_t* data, std::size_t size, Scenery& world, std::string& error);

// Reads the file at path into world (laden). On failure error is one line
// naming the file and the problem.
bool laden(const std::string& path, Scenery& world, std::string& error);

// The bytes of a scenery file for world (what laden reads back).
std::vector<std::uint8_t> serialise_scenery(const Scenery& world);

// Where the scenery called name is: the name as typed if such a file
// exists; otherwise, for a name without '/', the first match in each
// directory of VESKO_SCENERY_PATH, the installed scenery directory, and the
// source tree's sceneries when running from the build tree. Returns the name
// unchanged when nothing matches (so that the error names it as typed).
// A name found nowhere as typed is looked for once more in capitals.
std::string find_scenery(const std::string& name);

// Whether find_scenery's answer is a file that exists.
bool scenery_found(const std::string& path);

// The directories find_scenery looks in after the current directory, in
// its order.
std::vector<std::string> scenery_dirs();

// The sceneries the lookup finds, in its order (the current directory
// first), each name once: its path and the start ("X Y" km) its sidecar
// stores, if any.
struct KnownScenery {
  std::string name, path, start;
};
std::vector<KnownScenery> known_sceneries();

}  // namespace vesko

// The PNG writer of a build without libpng (the web build): a shot or a
// screenshot says why there is none. Frames are written all the same: their
// writer needs no libpng.

#include "pc/png_writer.h"

namespace vesko {

bool write_png(const std::string& path, const std::uint8_t*, int, int, std::string& error) {
  error = path + ": this build of vesko writes no PNG files";
  return false;
}

}  // namespace vesko

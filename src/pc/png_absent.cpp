// The PNG writer of a build without libpng (the web build): every page
// stays where it is, and a request for a file says why there is none.

#include "pc/png_writer.h"

namespace vesko {

bool write_png(const std::string& path, const std::uint8_t*, int, int, std::string& error) {
  error = path + ": this build of vesko writes no PNG files";
  return false;
}

bool write_png_fast(const std::string& path, const std::uint8_t*, int, int, std::string& error) {
  error = path + ": this build of vesko writes no PNG files";
  return false;
}

bool FramePacker::write(const std::string& path, const std::uint8_t*, int, int, std::string& error) {
  // Nothing is packed, so nothing is kept: the next frame starts afresh.
  width_ = height_ = 0;
  error = path + ": this build of vesko writes no PNG files";
  return false;
}

}  // namespace vesko

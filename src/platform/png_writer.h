#pragma once
// Pages as PNG files: 640 x 350, palette colour type with the 16 EGA colours
// in their numbered order, so a pixel's palette index is its colour number.

#include <cstdint>
#include <string>

#include "platform/palette.h"
#include "platform/screen.h"

namespace vesko {

// Writes the pixels (width x height colour indices) as a palette PNG.
// Returns false and fills error on failure.
bool write_png(const std::string& path, const std::uint8_t* pixels, int width, int height,
               std::string& error);
inline bool write_page_png(const std::string& path, const Page& page, std::string& error) {
  return write_png(path, page.data(), screen_width, screen_height, error);
}

// The same picture packed for speed rather than size, as a frame of every
// page shown is: an order of magnitude faster than zlib, the file about half
// again as large.
bool write_png_fast(const std::string& path, const std::uint8_t* pixels, int width, int height,
                    std::string& error);
inline bool write_frame_png(const std::string& path, const Page& page, std::string& error) {
  return write_png_fast(path, page.data(), screen_width, screen_height, error);
}

}  // namespace vesko

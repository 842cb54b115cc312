#pragma once
// Pages as PNG files: 640 x 350, palette colour type with the 16 EGA colours
// in their numbered order, so a pixel's palette index is its colour number.

#include <cstdint>
#include <string>
#include <vector>

#include "pc/palette.h"
#include "pc/screen.h"

namespace vesko {

// Writes the pixels (width x height colour indices) as a palette PNG.
// Returns false and fills error on failure.
bool write_png(const std::string& path, const std::uint8_t* pixels, int width, int height,
               std::string& error);
// The same PNG as bytes, for a file written with others (a FileSet).
bool png_bytes(const std::uint8_t* pixels, int width, int height, std::string& bytes, std::string& error);
inline bool write_page_png(const std::string& path, const Page& page, std::string& error) {
  return write_png(path, page.data(), screen_width, screen_height, error);
}

// The same picture packed for speed rather than size, as a frame of every
// page shown is: an order of magnitude faster than zlib, the file about half
// again as large.
bool write_png_fast(const std::string& path, const std::uint8_t* pixels, int width, int height,
                    std::string& error);

// Writes successive frames as write_png_fast does, byte for byte, but keeps
// what it packed: a row that is as in the previous frame, and the two rows
// above it too, is not packed again (between two passes only the rows the
// view's picture moves over change).
class FramePacker {
 public:
  bool write(const std::string& path, const std::uint8_t* pixels, int width, int height,
             std::string& error);
  bool write(const std::string& path, const Page& page, std::string& error) {
    return write(path, page.data(), screen_width, screen_height, error);
  }

 private:
  int width_ = 0, height_ = 0;            // of the previous frame; 0 before the first
  std::vector<std::uint8_t> last_;        // the previous frame's pixels
  std::vector<std::vector<std::uint8_t>> rows_;  // each row's packed bits
  std::vector<std::size_t> bits_;         // how many of them
  std::vector<std::uint32_t> sums_;       // each row's Adler-32 sums, begun from 0
  std::vector<std::uint8_t> changed_;     // rows unlike the previous frame's
  std::vector<std::uint8_t> idat_;        // the image data, kept for its room
};

}  // namespace vesko

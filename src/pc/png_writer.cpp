#include "pc/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "util/files.h"

// Shots, screenshots and pictures: zlib's smallest, through libpng.

namespace vesko {

namespace {

// The header of a palette picture of the 16 colours in their numbered order,
// so that a pixel's palette index is its colour number.
void set_palette_header(png_structp png, png_infop info, int width, int height) {
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = static_cast<png_byte>(ega_palette[i] >> 16);
    palette[i].green = static_cast<png_byte>(ega_palette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(ega_palette[i]);
  }
  png_set_PLTE(png, info, palette, 16);
}

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// A palette PNG of width x height made in memory by libpng (path names it
// in errors). body(png) writes what follows the header; it runs after
// libpng's setjmp, so it must make nothing that needs a destructor.
template <class Body>
bool palette_png(const std::string& path, int width, int height, std::string& bytes, std::string& error,
                 Body body) {
  bytes.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    error = path + ": out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": cannot make the PNG";
    return false;
  }
  png_set_write_fn(png, &bytes, append_bytes, nullptr);
  set_palette_header(png, info, width, height);
  png_write_info(png, info);
  body(png);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The same written as a whole file: a disk that fills up leaves no partial
// PNG that still starts like a good one.
template <class Body>
bool write_palette_png(const std::string& path, int width, int height, std::string& error, Body body) {
  std::string bytes;
  return palette_png(path, width, height, bytes, error, body) && write_whole_file(path, bytes, error);
}

// The rows of a picture, each pixel its colour number.
auto rows_of(const std::uint8_t* pixels, int width, int height, std::vector<png_byte>& row) {
  return [pixels, width, height, &row](png_structp png) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[x] = pixels[y * width + x] & 0x0f;
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  };
}

}  // namespace

bool write_png(const std::string& path, const std::uint8_t* pixels, int width, int height,
               std::string& error) {
  // Made before libpng's setjmp, which a libpng error jumps back to past
  // everything made after it without running destructors.
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  return write_palette_png(path, width, height, error, rows_of(pixels, width, height, row));
}

bool png_bytes(const std::uint8_t* pixels, int width, int height, std::string& bytes, std::string& error) {
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  return palette_png("the picture", width, height, bytes, error, rows_of(pixels, width, height, row));
}

}  // namespace vesko

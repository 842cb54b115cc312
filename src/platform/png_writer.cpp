#include "platform/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "platform/files.h"

namespace vesko {

namespace {
void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
}  // namespace

bool write_png(const std::string& path, const std::uint8_t* pixels, int width, int height,
               std::string& error) {
  // The picture is made in memory and written as a whole file: a disk that
  // fills up leaves no partial PNG that still starts like a good one.
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    error = path + ": out of memory";
    return false;
  }
  // Made before setjmp: a libpng error jumps back past everything made after
  // it without running destructors.
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": cannot make the PNG";
    return false;
  }
  png_set_write_fn(png, &bytes, append_bytes, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = static_cast<png_byte>(ega_palette[i] >> 16);
    palette[i].green = static_cast<png_byte>(ega_palette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(ega_palette[i]);
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[x] = pixels[y * width + x] & 0x0f;
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return write_whole_file(path, bytes, error);
}

}  // namespace vesko

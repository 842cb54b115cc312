/*
 * Checks the PNG writers by reading their files back with libpng, independently of how they were
 * packed. Pages, screenshots and frames must return each pixel as its colour number, and a page
 * must carry the 16-colour palette. read_png gives the decoded picture that the tests compare with
 * the source pixels. The last test compares files byte for byte: one FramePacker, which carries
 * state from frame to frame, against write_png_fast, which gets each frame alone.
 */
#include "pc/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hosts/headless_host.h"

namespace vesko {
namespace {

// ok stays false until the whole file has been decoded, so a test checks it before it uses the
// rows. A row holds the raw samples, which for the 8-bit palette images here means one colour
// number per byte.
struct ReadPng {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<std::vector<png_byte>> rows;
};

ReadPng read_png(const std::string& path) {
  ReadPng r;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng's default error handler jumps back to this point, so a damaged file ends with the
  // handles destroyed, the file closed and ok false instead of an aborted test run.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    r.ok = false;
    return r;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_get_IHDR(png, info, &r.width, &r.height, &r.bit_depth, &r.colour_type, nullptr, nullptr,
               nullptr);
  png_colorp pal = nullptr;
  int n = 0;
  // pal points into memory owned by info, so the entries are copied before info is destroyed
  // below.
  if (png_get_PLTE(png, info, &pal, &n)) r.palette.assign(pal, pal + n);
  r.rows.assign(r.height, std::vector<png_byte>(png_get_rowbytes(png, info)));
  for (auto& row : r.rows) png_read_row(png, row.data(), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  r.ok = true;
  return r;
}

std::string temp_path(const std::string& name) {
  return (std::filesystem::path(testing::TempDir()) / name).string();
}

TEST(Png, PageIsA640By350PaletteImageIndexedByColourNumber) {
  Screen s;
  s.putpixel(0, 0, light_magenta);
  s.putpixel(639, 349, yellow);
  s.setcolor(brown);
  s.line(10, 200, 20, 200);
  std::string path = temp_path("page.png"), error;
  ASSERT_TRUE(write_page_png(path, s.page_pixels(0), error)) << error;

  ReadPng r = read_png(path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.width, 640u);
  EXPECT_EQ(r.height, 350u);
  EXPECT_EQ(r.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(r.bit_depth, 8);
  // The entries are 0xRRGGBB in the order of the colour numbers. Number 6 is the irregular one:
  // brown, AA5500, where the pattern of the others would give AAAA00.
  const unsigned expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  ASSERT_EQ(r.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    unsigned rgb = unsigned(r.palette[i].red) << 16 | unsigned(r.palette[i].green) << 8 | r.palette[i].blue;
    EXPECT_EQ(rgb, expected[i]) << "colour " << i;
  }
  EXPECT_EQ(r.rows[0][0], light_magenta);
  EXPECT_EQ(r.rows[349][639], yellow);
  EXPECT_EQ(r.rows[200][15], brown);
  EXPECT_EQ(r.rows[200][21], 0);
}

TEST(Png, AnUnwritablePathGivesAnErrorNamingIt) {
  Screen s;
  std::string error;
  EXPECT_FALSE(write_page_png("/nonexistent/dir/x.png", s.page_pixels(0), error));
  EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos) << error;
}

TEST(Png, HeadlessShotsAndFramesShowTheRightPage) {
  std::string dir = temp_path("frames");
  // A frame-000003.png left by an earlier run would fail the last check, so the directory has to
  // start out empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string shot = temp_path("shot.png");

  Screen s;
  std::vector<KeyToken> tokens;
  std::string error;
  ASSERT_TRUE(parse_key_script("{shot " + shot + "}a", tokens, error)) << error;
  HeadlessHost host(s, KeyScript(std::move(tokens)), {.frames_dir = dir, .sound_log = {}});
  // Through this hook the host learns of each setvisualpage and writes the next numbered frame;
  // drawing and setactivepage alone write none.
  s.on_visual_page = [&](int page) { host.show_page(page); };

  s.setactivepage(1);
  s.putpixel(1, 2, red);
  s.setvisualpage(1);  // frame 1: page 1
  s.setactivepage(0);
  s.putpixel(1, 2, green);
  // key_waiting runs the shot that stands before the key and then reports the key. Page 0 is
  // active by now and has a green pixel, but the shot must show the red one of page 1, which is
  // still the visible page.
  EXPECT_TRUE(host.key_waiting());  // the shot, of the visible page 1
  s.setvisualpage(0);  // frame 2: page 0

  ReadPng f1 = read_png(dir + "/frame-000001.png");
  ReadPng f2 = read_png(dir + "/frame-000002.png");
  ReadPng sh = read_png(shot);
  ASSERT_TRUE(f1.ok && f2.ok && sh.ok);
  EXPECT_EQ(f1.rows[2][1], red);
  EXPECT_EQ(f2.rows[2][1], green);
  EXPECT_EQ(sh.rows[2][1], red);
  EXPECT_FALSE(std::filesystem::exists(dir + "/frame-000003.png"));
}

// Every pixel of a frame reads back as its colour number, whatever the runs
// of the picture: single pixels, runs just short of, at and past the longest copy
// a run is written with, rows of one colour, stray high bits (only the low
// four are the colour), and sizes other than the page's.
TEST(Png, EveryFrameReadsBackExactly) {
  struct Case {
    const char* name;
    int width, height;
    std::function<std::uint8_t(int x, int y)> pixel;
  };
  // With a fixed seed mt19937 gives the same noise on every run, so a failure can be repeated.
  std::mt19937 gen(7);
  std::vector<std::uint8_t> noise(640 * 350);
  for (auto& b : noise) b = static_cast<std::uint8_t>(gen());
  // Runs of every length from 1 to 530, one after the other.
  std::vector<std::uint8_t> runs;
  // len goes from 1 to 530 and then back to 1, since 530 % 530 + 1 = 1. 530 is more than twice
  // 258, the longest copy deflate allows, so the longest runs cannot be written as one copy. Runs
  // go on across row ends, and the last may go past the page, where the lookup does not reach.
  for (int len = 1; runs.size() < 640 * 350; len = len % 530 + 1)
    runs.insert(runs.end(), static_cast<std::size_t>(len), static_cast<std::uint8_t>(len % 16));
  const Case cases[] = {
      {"noise", 640, 350, [&](int x, int y) { return noise[static_cast<std::size_t>(y * 640 + x)]; }},
      {"runs", 640, 350, [&](int x, int y) { return runs[static_cast<std::size_t>(y * 640 + x)]; }},
      {"one colour", 640, 350, [](int, int) { return std::uint8_t{9}; }},
      {"stripes", 640, 350, [](int x, int) { return static_cast<std::uint8_t>(x / 3 % 2 ? 15 : 0); }},
      {"hatch", 640, 350, [](int x, int y) { return static_cast<std::uint8_t>((x + y) % 2 ? 6 : 0); }},
      {"one pixel", 1, 1, [](int, int) { return std::uint8_t{0xf3}; }},
      {"wide", 3000, 2, [](int x, int y) { return static_cast<std::uint8_t>(x < 1500 + y ? 4 : 12); }},
      {"narrow", 3, 40, [](int x, int y) { return static_cast<std::uint8_t>(y < 20 ? x : 0x10 * y); }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) px[static_cast<std::size_t>(y) * c.width + x] = c.pixel(x, y);
    const std::string path = temp_path("exact.png");
    std::string error;
    ASSERT_TRUE(write_png_fast(path, px.data(), c.width, c.height, error)) << c.name << ": " << error;
    ReadPng r = read_png(path);
    ASSERT_TRUE(r.ok) << c.name;
    ASSERT_EQ(r.width, static_cast<png_uint_32>(c.width)) << c.name;
    ASSERT_EQ(r.height, static_cast<png_uint_32>(c.height)) << c.name;
    EXPECT_EQ(r.colour_type, PNG_COLOR_TYPE_PALETTE) << c.name;
    // Only the low four bits are expected back: the one-pixel image is written as 0xf3 and must
    // read as 3, and the lower half of the narrow image holds multiples of 0x10, which must all
    // read as 0.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(r.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                  px[static_cast<std::size_t>(y) * c.width + x] & 0x0f)
            << c.name << " at " << x << ", " << y;
  }
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A packer that keeps the rows of the previous frame writes each frame byte
// for byte as a frame written on its own: through changes at the first and
// the last row, in a hatch (whose rows are packed from the two above), a
// change of the stray high bits only, a row becoming and ceasing to be the
// same as the one above, a frame of another size between, and random changes
// of a few rows at a time.
TEST(Png, FramesPackedFromThePreviousOneAreThoseWrittenAlone) {
  constexpr int W = 640, H = 350;
  std::vector<std::uint8_t> page(W * H);
  // Three bands that repeat in different ways: one colour down to row 119, blocks of 37 by 9 down
  // to row 229, and below that a hatch in which a row equals the one two above it but not the one
  // directly above.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      page[static_cast<std::size_t>(y * W + x)] = static_cast<std::uint8_t>(
          y < 120 ? 3 : y < 230 ? (x / 37 + y / 9) % 16 : (x + y) % 2 ? 6 : (x / 80) % 16);
  auto at = [&](int x, int y) -> std::uint8_t& { return page[static_cast<std::size_t>(y * W + x)]; };
  auto copy_row = [&](int from, int to) {
    std::copy_n(&at(0, from), W, &at(0, to));
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  std::mt19937 gen(19);
  std::vector<Step> steps = {
      {"first", [] {}},
      {"unchanged", [] {}},
      {"first row", [&] { at(5, 0) = 12; }},
      {"last row", [&] { at(639, H - 1) = 1; }},
      {"in the hatch", [&] { at(300, 260) ^= 6; }},
      {"hatch back", [&] { at(300, 260) ^= 6; }},
      {"high bits only", [&] { at(10, 250) |= 0x30; }},
      {"row as the one above", [&] { copy_row(180, 181); }},
      {"the row above it changes", [&] { at(7, 180) = 9; }},
      {"both change alike", [&] { at(8, 180) = 2, at(8, 181) = 2; }},
      {"two rows up", [&] { at(100, 298) = 14; }},
  };
  for (int i = 0; i < 40; ++i)
    steps.push_back({"random", [&] {
                       // gen() % 4 counted down to 0 gives one to four changes. gen is captured by
                       // reference, so the numbers are drawn when the step runs, not when it is
                       // added to the list.
                       for (int k = static_cast<int>(gen() % 4); k >= 0; --k) {
                         const int y = static_cast<int>(gen() % H);
                         if (gen() % 3 == 0 && y > 0) {
                           copy_row(y - 1, y);
                         } else {
                           const int x0 = static_cast<int>(gen() % W);
                           for (int x = x0; x < W && x < x0 + 40; ++x) at(x, y) = static_cast<std::uint8_t>(gen() % 16);
                         }
                       }
                     }});
  // One packer serves all the steps; with a new one for each step nothing would be carried over,
  // and the comparison would say nothing about reused rows.
  FramePacker packer;
  const std::string alone = temp_path("alone.png"), packed = temp_path("packed.png");
  std::string error;
  int n = 0;
  for (const Step& step : steps) {
    step.change();
    ++n;
    ASSERT_TRUE(write_png_fast(alone, page.data(), W, H, error)) << error;
    ASSERT_TRUE(packer.write(packed, page.data(), W, H, error)) << error;
    ASSERT_EQ(file_bytes(packed), file_bytes(alone)) << "step " << n << ", " << step.name;
    if (n == 8) {  // a frame of another size between: the next is packed afresh
      const std::uint8_t small[6] = {1, 2, 3, 3, 2, 1};
      ASSERT_TRUE(write_png_fast(alone, small, 3, 2, error)) << error;
      ASSERT_TRUE(packer.write(packed, small, 3, 2, error)) << error;
      ASSERT_EQ(file_bytes(packed), file_bytes(alone)) << "the small frame";
    }
  }
  // Equal bytes would not reveal a mistake that both writers share, so the last frame is also
  // decoded and compared with the page.
  ReadPng r = read_png(packed);
  ASSERT_TRUE(r.ok);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      ASSERT_EQ(r.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], at(x, y) & 0x0f)
          << x << ", " << y;
}

}  // namespace
}  // namespace vesko

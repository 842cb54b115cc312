/*
 * Checks the 8 by 8 font through font_glyph, which gives one byte a row with the top bit as the
 * leftmost column. Codes 33 to 126 must have distinct glyphs that are not blank, and these must
 * keep to the rows and columns that make a line of text look even.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "pc/screen.h"

namespace vesko {
namespace {

bool blank(const std::array<std::uint8_t, 8>& g) {
  for (std::uint8_t row : g)
    if (row) return false;
  return true;
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int ch = 33; ch <= 126; ++ch) {
    const auto& g = font_glyph(static_cast<unsigned char>(ch));
    EXPECT_FALSE(blank(g)) << char(ch);
    EXPECT_TRUE(seen.insert(g).second) << char(ch) << " looks like another character";
  }
  EXPECT_TRUE(blank(font_glyph(' ')));
  for (int ch : {0, 9, 31, 127, 128, 200, 255}) EXPECT_TRUE(blank(font_glyph(static_cast<unsigned char>(ch)))) << ch;
}

TEST(Font, BottomRowForDescendersAndAGapBetweenCharacters) {
  constexpr std::string_view descenders = "gjpqy,_|";
  for (int ch = 33; ch <= 126; ++ch) {
    const auto& g = font_glyph(static_cast<unsigned char>(ch));
    bool descends = descenders.find(char(ch)) != std::string_view::npos;
    EXPECT_EQ(g[7] != 0, descends) << char(ch);
    if (ch == '_') continue;  // an underline runs on into the next cell
    // 0x83 is bits 7, 1 and 0. With the top bit on the left these are columns 0, 6 and 7, which
    // keeps neighbouring characters apart.
    for (std::uint8_t row : g) EXPECT_EQ(row & 0x83, 0) << char(ch) << ": columns 0, 6, 7 stay clear";
  }
  // Capitals and digits stand on row 6 and reach row 0.
  for (char ch : std::string_view("AHMZ059")) {
    EXPECT_NE(font_glyph(ch)[0], 0) << ch;
    EXPECT_NE(font_glyph(ch)[6], 0) << ch;
  }
  // Lower case without ascenders starts at row 2.
  for (char ch : std::string_view("acemnorsuvwxz")) {
    EXPECT_EQ(font_glyph(ch)[0] | font_glyph(ch)[1], 0) << ch;
    EXPECT_NE(font_glyph(ch)[2], 0) << ch;
  }
}

}  // namespace
}  // namespace vesko

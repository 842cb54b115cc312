#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenery/text_reader.h"

namespace vesko {
namespace {

std::vector<std::string> fields(std::string_view line, bool commas) {
  std::vector<std::string> out;
  for (std::string_view f : split_fields(line, commas)) out.emplace_back(f);
  return out;
}

TEST(TextReader, FieldsStopAtACommentAndSkipEveryBlank) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fields("point 3\t-12  40 Huk # the cape\r", false), (V{"point", "3", "-12", "40", "Huk"}));
  EXPECT_EQ(fields("# only a comment", false), V{});
  EXPECT_EQ(fields("4.5,52.1", false), V{"4.5,52.1"});  // a comma belongs to a scenery name
  EXPECT_EQ(fields(" 4.5, 52.1,\r", true), (V{"4.5", "52.1"}));
}

TEST(TextReader, NumbersMustFillTheFieldAndBeFinite) {
  struct Case {
    const char* field;
    bool ok;
    double value;
  };
  for (const Case& c : std::vector<Case>{{"52.45", true, 52.45},
                                         {"+4.5", true, 4.5},
                                         {"-1e3", true, -1000},
                                         {"4.5E", false, 0},
                                         {"", false, 0},
                                         {"nan", false, 0},
                                         {"inf", false, 0},
                                         {"1e999", false, 0},
                                         {" 4", false, 0}}) {
    double v = 0;
    EXPECT_EQ(read_number(c.field, v), c.ok) << c.field;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.field;
    }
  }
}

TEST(TextReader, WholeNumbersRefuseFractionsAndWhatTheTypeCannotHold) {
  struct Case {
    const char* field;
    bool ok_int;
    bool ok_long;
  };
  for (const Case& c : std::vector<Case>{{"-32768", true, true},
                                         {"+7", true, true},
                                         {"7.0", false, false},
                                         {"7x", false, false},
                                         {"3000000000", false, true},
                                         {"99999999999999999999", false, false}}) {
    int i = 0;
    long l = 0;
    EXPECT_EQ(read_whole(c.field, i), c.ok_int) << c.field;
    EXPECT_EQ(read_whole(c.field, l), c.ok_long) << c.field;
  }
}

TEST(TextReader, LinesAreNumberedFromOneAndTheFirstFalseStops) {
  std::vector<std::pair<int, std::string>> seen;
  auto note = [&](std::string_view line, int n) {
    seen.push_back({n, std::string(line)});
    return line != "stop";
  };
  EXPECT_TRUE(each_line("a\n\nb", note));
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{1, "a"}, {2, ""}, {3, "b"}}));
  seen.clear();
  EXPECT_FALSE(each_line("a\nstop\nnever\n", note));
  EXPECT_EQ(seen.back(), (std::pair<int, std::string>{2, "stop"}));
  EXPECT_EQ(at_line("f.txt", 2, "bad"), "f.txt:2: bad");
}

}  // namespace
}  // namespace vesko

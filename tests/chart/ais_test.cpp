/*
 * Encodes made-up yachts as AIS sentences and takes the text apart again with the readers of
 * ais_check, so that encoder and decoder are separate code. The tests go from single messages, the
 * position report and the two-part static data, to the numbers that name the yachts, and last to
 * the reporter, which mixes both messages into one burst per call. Fields are read by bit offset
 * and width, after the sentence has proved sound and, in the message tests, of the expected
 * length.
 */
#include "chart/ais.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ais_check.h"

namespace vesko {
namespace {

using ais_check::field;
using ais_check::signed_field;

// Cuts a burst after each '\n' and leaves the line break on the piece, since the sentence reader
// is given whole sentences. The text must end in a line break, as the search takes the next '\n'
// for granted.
std::vector<std::string> sentences(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return out;
}

// Wanted values are the message's integers: 52.9612 degrees * 600000 = 31776720, and 3.2 m/s is
// 6.22 knots, so 62 tenths. Course and heading must be rounded before they wrap: 359.97 gives 3600
// tenths and then 0, where the other order would leave 3600 in the field. Speed stays within 0 ..
// 1022, so 1100 tenths gives 1022 and -1 gives 0; a second of 75 becomes 60.
TEST(AisPositionReport, HasTheClassBLayoutWithEveryFieldInItsUnit) {
  constexpr double knot = 1852.0 / 3600;
  struct Case {
    double lat, lon, sog, cog, heading;
    int second;
    std::int64_t want_lat, want_lon;
    unsigned want_sog, want_cog, want_heading, want_second;
  } cases[] = {
      {52.9612, 4.7521, 3.2, 271.44, 268.4, 17, 31776720, 2851260, 62, 2714, 268, 17},
      {-33.5, -70.25, 0, 0, 0, 0, -20100000, -42150000, 0, 0, 0, 0},          // south, west
      {0.00001, 179.99999, 110 * knot, 359.97, 359.6, 59, 6, 107999994, 1022, 0, 0, 59},  // speed beyond the field
      {-90, -180, -1, -0.04, -0.4, 60, -54000000, -108000000, 0, 0, 0, 60},  // north, no second
      {60, 190, 0.06 * knot, 720.5, 725, 75, 36000000, -102000000, 1, 5, 5, 60},  // past 180 E is west
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
    AisTarget t;
    t.mmsi = 982681524;
    t.position = {c.lat, c.lon};
    t.sog = c.sog;
    t.cog = c.cog;
    t.heading = c.heading;
    t.second = c.second;
    const std::string s = ais_position_report(t);
    const ais_check::Sentence got = ais_check::read(s);
    ASSERT_EQ(got.problem, "") << s;
    ASSERT_EQ(got.bits.size(), 168u) << s;
    EXPECT_EQ(field(got.bits, 0, 6), 18u);
    EXPECT_EQ(field(got.bits, 6, 2), 0u);
    EXPECT_EQ(field(got.bits, 8, 30), 982681524u);
    EXPECT_EQ(field(got.bits, 46, 10), c.want_sog);
    // Longitude and latitude are two's complement, so they need the signed reader; the plain one
    // would turn west and south into large positive numbers.
    EXPECT_EQ(signed_field(got.bits, 57, 28), c.want_lon);
    EXPECT_EQ(signed_field(got.bits, 85, 27), c.want_lat);
    EXPECT_EQ(field(got.bits, 112, 12), c.want_cog);
    EXPECT_EQ(field(got.bits, 124, 9), c.want_heading);
    EXPECT_EQ(field(got.bits, 133, 6), c.want_second);
    EXPECT_EQ(field(got.bits, 141, 1), 1u) << "a carrier-sense unit";
    EXPECT_EQ(field(got.bits, 144, 1), 1u) << "the whole band";
    EXPECT_EQ(field(got.bits, 148, 20), 0xE0006u) << "the radio status such units send";
  }
}

TEST(AisStaticData, PartAHasTheNamePartBTheCraftAndTheyGoInThatOrder) {
  struct Case {
    std::string name, want;
  } cases[] = {
      {"Zeemeeuw", "ZEEMEEUW"},
      {"De Vliegende Hollander III", "DE VLIEGENDE HOLLAND"},  // cut at 20
      {"bl\xc3\xa5{x}~", "BL???X??"},                          // what six bits cannot say
      {"@home", "?HOME"},                                       // '@' would end the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AisTarget t;
    t.mmsi = 981234567;
    t.name = c.name;
    const auto two = sentences(ais_static_data(t));
    ASSERT_EQ(two.size(), 2u);
    const ais_check::Sentence a = ais_check::read(two[0]), b = ais_check::read(two[1]);
    ASSERT_EQ(a.problem, "") << two[0];
    ASSERT_EQ(b.problem, "") << two[1];
    ASSERT_EQ(a.bits.size(), 160u) << "part A is 160 bits, filled up by two";
    // The end of a sentence is ",2*hh" and CR LF, seven characters, so this picks out the fill
    // count. 160 bits need 27 characters of six bits, 162 in all, hence the 2.
    EXPECT_EQ(two[0].substr(two[0].size() - 7, 2), ",2");
    EXPECT_EQ(field(a.bits, 0, 6), 24u);
    EXPECT_EQ(field(a.bits, 8, 30), 981234567u);
    EXPECT_EQ(field(a.bits, 38, 2), 0u);
    EXPECT_EQ(ais_check::text(a.bits, 40, 20), c.want);
    ASSERT_EQ(b.bits.size(), 168u);
    EXPECT_EQ(field(b.bits, 0, 6), 24u);
    EXPECT_EQ(field(b.bits, 8, 30), 981234567u);
    EXPECT_EQ(field(b.bits, 38, 2), 1u);
    EXPECT_EQ(field(b.bits, 40, 8), 36u) << "a sailing vessel";
    EXPECT_EQ(ais_check::text(b.bits, 48, 3), "VSK");
    EXPECT_EQ(field(b.bits, 132, 30), 0u) << "no parent ship";
  }
}

TEST(AisMmsi, IsAStableNumberOfCraftOfAParentShipPerRaceAndYacht) {
  EXPECT_EQ(ais_mmsi("R1", "a3f9"), ais_mmsi("R1", "a3f9"));
  EXPECT_NE(ais_mmsi("R1", "a3f9"), ais_mmsi("R2", "a3f9"));
  EXPECT_NE(ais_mmsi("R1", "a3f9"), ais_mmsi("R1a", "3f9")) << "race and id are kept apart";
  // A fleet of 200 gets 200 numbers, all of the form 98xxxxxxx.
  std::set<std::uint32_t> seen;
  // A set drops duplicates, so two yachts with the same number would leave fewer than 200 entries.
  for (int i = 0; i < 200; ++i) {
    const std::uint32_t m = ais_mmsi("regatta", "yacht" + std::to_string(i));
    EXPECT_GE(m, 980000000u);
    EXPECT_LE(m, 989999999u);
    seen.insert(m);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(AisReporter, SendsStaticDataAtFirstSightAndEverySixMinutesThenThePosition) {
  AisReporter reporter;
  AisTarget a, b;
  a.mmsi = 981111111;
  a.name = "A";
  b.mmsi = 982222222;
  b.name = "B";
  // Writes a burst as short codes: p for a position, A or B for the part of the static data, then
  // 1 or 2 for the yacht. One string comparison thus checks content, order and number of
  // sentences.
  auto kinds = [](const std::string& burst) {
    std::string k;
    for (const std::string& s : sentences(burst)) {
      const ais_check::Sentence got = ais_check::read(s);
      EXPECT_EQ(got.problem, "") << s;
      k += field(got.bits, 0, 6) == 18 ? "p" : field(got.bits, 38, 2) == 0 ? "A" : "B";
      k += field(got.bits, 8, 30) == 981111111 ? "1" : "2";
    }
    return k;
  };
  EXPECT_EQ(kinds(reporter.report({a}, 1000)), "A1B1p1");
  // The interval runs for each yacht from its own first sight: a from 1000, b from 1001. One
  // second before a's is over only positions go out, at its end a repeats its static data alone,
  // and b follows a second later.
  EXPECT_EQ(kinds(reporter.report({a, b}, 1001)), "p1A2B2p2");
  EXPECT_EQ(kinds(reporter.report({a, b}, 1000 + ais_static_interval - 1)), "p1p2");
  EXPECT_EQ(kinds(reporter.report({a, b}, 1000 + ais_static_interval)), "A1B1p1p2");
  EXPECT_EQ(kinds(reporter.report({b}, 1001 + ais_static_interval)), "A2B2p2");
  EXPECT_EQ(kinds(reporter.report({}, 2000)), "");
}

}  // namespace
}  // namespace vesko

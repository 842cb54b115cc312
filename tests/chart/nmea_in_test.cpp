/*
 * Feeds text to the two stages that bring a plotter's route in: one cuts a byte stream into lines,
 * the other reads a line into a RouteFix or says why there is none. The outcome is one of three: a
 * route, a sentence to pass over, or a damaged one. Sample lines get their checksums from the
 * output side's nmea_sentence, so most damaged samples are wrong in one chosen place only.
 */
#include "chart/nmea_in.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/nmea.h"

namespace vesko {
namespace {

// Gives a body its '$' and a correct checksum. A sample built this way with a bad field must be
// refused for that field, not for its sum.
std::string with_sum(const std::string& body) {
  std::string s = nmea_sentence(body);
  return s.substr(0, s.size() - 2);  // as a line, without its CR LF
}

// The sign of the cross-track error comes from the direction to steer: R is positive, L negative,
// so 1.852 km with L is -1 nautical mile. In APB the bearing wanted is the one from the present
// position, 46 in the first sample, and neither the 45 before it nor the heading 47 after it.
TEST(RouteSentences, WhatEachSaysAndWhatIsRefused) {
  struct Case {
    const char* what;
    std::string line;
    RouteParse want;
    bool bearing = false, xte = false, range = false;
    double bearing_deg = 0, xte_nm = 0, range_nm = 0;
    bool arrival = false;
  } cases[] = {
      // As signalk-to-nmea0183 sends them.
      {"APB", with_sum("IIAPB,A,A,0.005,R,N,V,V,45,M,,46,M,47,M"), RouteParse::route, true, true, false, 46, 0.005, 0,
       false},
      {"APB left, km, arrived", with_sum("GPAPB,A,A,1.852,L,K,A,V,45,T,DEST,46.5,T,47,T"), RouteParse::route, true, true,
       false, 46.5, -1, 0, true},
      {"APB without a present bearing takes the heading to steer",
       with_sum("GPAPB,A,A,0.1,L,N,V,V,10,T,D,,T,12,T,A"), RouteParse::route, true, true, false, 12, -0.1, 0, false},
      {"RMB", with_sum("IIRMB,A,0.005,R,,,5258.9800,N,00445.6000,E,0.33,46,-2.99,,A"), RouteParse::route, true, true, true,
       46, 0.005, 0.33, false},
      {"RMB arrived", with_sum("GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,A"), RouteParse::route, true,
       true, true, 52.5, -0.66, 1.3, true},
      {"XTE", with_sum("IIXTE,A,A,0.250,L,N"), RouteParse::route, false, true, false, 0, -0.25, 0, false},
      {"XTE with a mode", with_sum("IIXTE,A,A,0.250,R,N,D"), RouteParse::route, false, true, false, 0, 0.25, 0, false},
      // Void: said so by the plotter, so ignored, not damaged.
      {"APB void", with_sum("IIAPB,V,A,0.005,R,N,V,V,45,M,,46,M,47,M"), RouteParse::other},
      {"RMB void", with_sum("IIRMB,V,0.005,R,,,,,,,,,,V"), RouteParse::other},
      {"XTE mode N", with_sum("IIXTE,A,A,0.250,L,N,N"), RouteParse::other},
      {"another sentence", with_sum("GPRMC,120000.00,A,5258.7380,N,00445.2986,E,1.00,90.0,010624,,,A"),
       RouteParse::other},
      // Damaged.
      {"no checksum", "$IIXTE,A,A,0.250,L,N", RouteParse::damaged},
      {"a wrong checksum", "$IIXTE,A,A,0.250,L,N*00", RouteParse::damaged},
      {"lower-case talker", with_sum("iiXTE,A,A,0.250,L,N"), RouteParse::damaged},
      {"a sign", with_sum("IIXTE,A,A,-0.250,L,N"), RouteParse::damaged},
      {"two points", with_sum("IIXTE,A,A,0.2.5,L,N"), RouteParse::damaged},
      {"a bearing past 360", with_sum("IIAPB,A,A,0.005,R,N,V,V,45,M,,361,M,47,M"), RouteParse::damaged},
      {"no direction to steer", with_sum("IIXTE,A,A,0.250,,N"), RouteParse::damaged},
      {"a field short", with_sum("IIAPB,A,A,0.005,R,N,V,V,45,M,,46,M,47"), RouteParse::damaged},
      {"a control byte", with_sum("IIXTE,A,A,0.2\x01,L,N"), RouteParse::damaged},
      {"too long", with_sum("IIXTE,A,A," + std::string(80, '0') + ",L,N"), RouteParse::damaged},
      {"a huge number", with_sum("IIXTE,A,A,99999999,L,N"), RouteParse::damaged},
      {"empty", "", RouteParse::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RouteFix fix;
    ASSERT_EQ(parse_route_sentence(c.line, fix), c.want) << c.line;
    // What a refused or ignored line leaves in the fix is not looked at; the flags and numbers
    // below count for a route only.
    if (c.want != RouteParse::route) continue;
    EXPECT_EQ(fix.has_bearing, c.bearing);
    EXPECT_EQ(fix.has_xte, c.xte);
    EXPECT_EQ(fix.has_range, c.range);
    if (c.bearing) {
      EXPECT_DOUBLE_EQ(fix.bearing, c.bearing_deg);
    }
    if (c.xte) {
      // A tolerance here, since an error given in kilometres is converted and may differ in the
      // last bit.
      EXPECT_NEAR(fix.xte_nm, c.xte_nm, 1e-12);
    }
    if (c.range) {
      EXPECT_DOUBLE_EQ(fix.range_nm, c.range_nm);
    }
    EXPECT_EQ(fix.arrival, c.arrival);
    // With its CR LF the same.
    RouteFix again;
    // Both forms must be read, because the line assembler takes off the '\n' but leaves the '\r'
    // on the line.
    EXPECT_EQ(parse_route_sentence(c.line + "\r\n", again), RouteParse::route);
  }
}

// A stream cut anywhere gives the same lines; a line longer than a sentence
// may be is dropped whole and counted, and never held beyond its limit.
TEST(LineAssembler, LinesWholeWhereverTheStreamIsCutAndLongOnesDropped) {
  const std::string good = with_sum("IIXTE,A,A,0.250,L,N") + "\r\n";
  // Three good sentences stand around the long lines to show that reading picks up again after a
  // dropped one. The 500 x are too many, while 81 y and '\n' make 82 bytes, which still pass: four
  // lines in all.
  const std::string stream = good + std::string(500, 'x') + "\r\n" + good + std::string(81, 'y') + "\n" + good;
  // Cuts run from 0, an empty first piece, to 658, which leaves just the last '\n' for the second.
  // The cut at 525 falls right behind the last x, so the assembler must remember across calls that
  // it is dropping a line, and still count it once.
  for (std::size_t cut = 0; cut <= stream.size(); cut += 7) {
    LineAssembler a;
    std::vector<std::string> lines;
    NmeaInputCounts counts;
    a.feed(std::string_view(stream).substr(0, cut), lines, counts);
    a.feed(std::string_view(stream).substr(cut), lines, counts);
    ASSERT_EQ(lines.size(), 4u) << cut;
    EXPECT_EQ(lines[0] + "\n", good);
    EXPECT_EQ(lines[2].size(), 81u);  // 81 and its line break: at the limit
    EXPECT_EQ(counts.too_long, 1);
  }
  // A datagram's last line ends with it.
  LineAssembler d;
  std::vector<std::string> lines;
  NmeaInputCounts counts;
  // Without a line break nothing comes out of feed; the text waits until end hands it over as a
  // line.
  d.feed(with_sum("IIXTE,A,A,0.250,L,N"), lines, counts);
  EXPECT_TRUE(lines.empty());
  d.end(lines, counts);
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace vesko

/*
 * Checks the scenery checker with small texts, each carrying one fault and the exact message
 * expected for it. A text goes through parse_scenery_text first, which either refuses it with an
 * error or fills a TextScenery; check_scenery then lists what is doubtful in a scenery that did
 * load. The crossing test skips the text form and fills a Scenery by hand, to call find_crossings
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scenery_check.h"
#include "scenery/scenery_text.h"

namespace vesko::scenery_tool {
namespace {

// Three points of a small island, used by most cases below.
const std::string island =
    "point 0 0 0 10\n"
    "point 1 100 0 10\n"
    "point 2 0 100 10\n";

struct Faulty {
  const char* what;
  std::string text;
  std::string message;  // the error, or one of the warnings as "line: message"
};

// Faults the text form refuses, with the file and line they name.
const Faulty refused[] = {
    {"points out of order", "point 0 0 0 1\npoint 2 5 5 1\n",
     "f.txt:2: point 2 out of order: the next point is 1"},
    {"coordinate beyond 16 bits", "point 0 40000 0 1\n", "f.txt:1: point x 40000 is outside -32768 .. 32767"},
    {"height not a number", "point 0 0 0 high\n", "f.txt:1: point height 'high' is not a whole number"},
    {"unknown record", island + "tower 1 2\n", "f.txt:4: unknown record 'tower'"},
    {"line to a missing point", island + "\nline 0 1 7\n",
     "f.txt:5: point 7 does not exist (the points are 0 .. 2)"},
    {"unknown name", island + "object Lighthouse\n", "f.txt:4: no point is named Lighthouse"},
    {"name used twice", "point 0 0 0 1 Pier\npoint 1 5 5 1 Pier\n", "f.txt:2: point name Pier is already point 0"},
    {"bare line onto point 0", island + "bare 1 0\n",
     "f.txt:4: a bare line cannot end on point 0: write its ends the other way round"},
    {"hidden object on point 0", island + "object 0 hidden\n", "f.txt:4: a hidden object cannot stand on point 0"},
    {"object p1 not negative", island + "object 1 p1=3\n", "f.txt:4: object p1 must be a whole number -32768 .. -1"},
    {"beacon slot out of range", island + "beacon 10 1\n", "f.txt:4: beacon slot 10 is outside 1 .. 9"},
    {"beacon slot twice", island + "beacon 3 1\nbeacon 3 2\n", "f.txt:5: beacon slot 3 is already set on line 4"},
    {"a line of one point", island + "line 2\n", "f.txt:4: line takes at least two points"},
    {"no point at all", "# empty\nline 0 1\n", "f.txt: the scenery has no point"},
};

TEST(SceneryCheck, TextFaultsNameTheirLine) {
  // The scenery and the error are new for each row, so nothing from one refused text can reach the
  // next, and EXPECT lets the remaining rows run after a failure.
  for (const Faulty& f : refused) {
    SCOPED_TRACE(f.what);
    TextScenery s;
    std::string error;
    EXPECT_FALSE(parse_scenery_text(f.text, "f.txt", s, error));
    EXPECT_EQ(error, f.message);
  }
}

// Sceneries the program loads, but whose author wants to hear of a fault.
const Faulty warned[] = {
    {"never visible", "point 0 0 0 0\npoint 1 100 0 0\nline 0 1\n",
     "3: line 0: both ends are at height 0, it never shows"},
    {"line to itself", island + "line 0 1 2 0\nline 1 1\n", "5: line 3 joins point 1 to itself"},
    {"duplicate line", island + "line 0 1 2 0\nbare 0 1\n", "5: line 3 repeats line 0 (points 0 and 1)"},
    {"unused point", island + "point 3 50 50 3\nline 0 1 2 0\n", "4: point 3 is never used"},
    {"crossing", island + "point 3 100 100 10\nline 0 3\nline 1 2\n", "6: lines 0 and 1 cross at (0.50, 0.50) km"},
    {"touching", island + "point 3 50 0 10\npoint 4 50 80 10\nline 0 1\nline 3 4\n",
     "7: lines 0 and 1 cross at (0.50, 0.00) km"},
    {"overlap from a shared end", island + "point 3 50 0 10\nline 0 1\nline 0 3\n",
     "6: lines 0 and 1 cross at (0.00, 0.00) km"},
    {"too long for the candidate test", "point 0 0 0 10\npoint 1 500 0 10\nline 0 1\n",
     "3: line 0 is 5.0 km long: near its middle both ends lie outside the view's square at 2 km visibility and it "
     "does not show"},
    {"object of height 0", "point 0 0 0 0\nobject 0\n", "2: line 0: the object's point 0 has height 0, it never shows"},
    {"line ends on a beacon", island + "line 0 1 2 0\nbeacon 1 2\n",
     "4: line 1 ends on beacon 1's point 2, whose height is its range in km"},
    {"beyond the 16-bit view", "point 0 32700 0 10\npoint 1 32700 100 10\nline 0 1\n",
     "1: point 0 at (327.00, 0.00) km lies within 2 km of the +-327.67 km the view can hold"},
};

TEST(SceneryCheck, WarningsNameTheirLine) {
  for (const Faulty& f : warned) {
    SCOPED_TRACE(f.what);
    TextScenery s;
    std::string error;
    ASSERT_TRUE(parse_scenery_text(f.text, "f.txt", s, error)) << error;
    std::vector<std::string> found;
    for (const Finding& w : check_scenery(s)) found.push_back(std::to_string(w.source) + ": " + w.message);
    // Looks for the message among all findings, because a row can earn more than one: "touching"
    // also leaves the island's point 2 unused.
    EXPECT_NE(std::find(found.begin(), found.end(), f.message), found.end()) << testing::PrintToString(found);
  }
}

TEST(SceneryCheck, ACleanIslandHasNoWarnings) {
  TextScenery s;
  std::string error;
  // The closed triangle uses all three points, and its lines meet only at shared ends, which must
  // not count as crossings. The object stands on a point of height 10, so it is visible.
  ASSERT_TRUE(parse_scenery_text(island + "line 0 1 2 0\nobject 2\n", "f.txt", s, error)) << error;
  EXPECT_TRUE(check_scenery(s).empty());
}

TEST(SceneryCheck, CrossingsAreFoundAcrossGridCells) {
  // A long diagonal crossed by many short lines, each pair once.
  Scenery w;
  w.npunt = 2;
  w.x[0] = -3000, w.y[0] = -3000, w.x[1] = 3000, w.y[1] = 3000;
  w.nlyn = 1;
  w.p1[0] = 0, w.p2[0] = 1;
  // Each short line crosses the diagonal at right angles in (250k, 250k), reaching 7 units to
  // either side in x and y. For k = -10 it runs from (-2507, -2493) to (-2493, -2507). The centres
  // are 250 units apart in x and y, so the short lines never meet each other.
  for (int k = -10; k <= 10; ++k) {
    int a = w.npunt++, b = w.npunt++;
    w.x[a] = k * 250 - 7, w.y[a] = k * 250 + 7;
    w.x[b] = k * 250 + 7, w.y[b] = k * 250 - 7;
    // The count goes up last, because both ends must be stored under the same index.
    w.p1[w.nlyn] = a, w.p2[w.nlyn] = b, ++w.nlyn;
  }
  auto c = find_crossings(w);
  // k runs from -10 to 10, which makes 21 short lines. The diagonal passes through many cells, yet
  // each pair may be reported once only.
  ASSERT_EQ(c.size(), 21u);
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].a, 0);
    EXPECT_EQ(c[i].b, static_cast<int>(i) + 1);
  }
}

}  // namespace
}  // namespace vesko::scenery_tool

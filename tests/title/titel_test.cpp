/*
 * Feeds scripted keys to the text entry, the yes/no question and the opening screens, then
 * compares the pages they draw with the font, pixel by pixel. A key text passes through script()
 * into a CapturingHost, which supplies the keys and copies each page as it is shown; tests then
 * search those copies or look at the screen as the call left it. The Screen is made before its
 * host in each test, because the host keeps a reference to it. The entry_value and entry_is_number
 * tables need neither.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "boat/ship.h"
#include "hosts/headless_host.h"
#include "pc/key_script.h"
#include "title/titel.h"

namespace vesko {
namespace {

// A mistake in a test's key text is reported with EXPECT, since a gtest ASSERT returns without a
// value and so cannot stand in a function that returns one.
KeyScript script(const std::string& text) {
  std::vector<KeyToken> tokens;
  std::string error;
  EXPECT_TRUE(parse_key_script(text, tokens, error)) << error;
  return KeyScript(std::move(tokens));
}

// Keeps a copy of the visible page every time the program shows it.
class CapturingHost : public HeadlessHost {
 public:
  CapturingHost(const Screen& screen, const std::string& keys)
      : HeadlessHost(screen, script(keys), {}), screen_(screen) {}
  // The pixels are copied at the moment of the call, because later drawing changes the same
  // screen. The index in shown therefore counts calls, whatever page number was passed.
  void show_page(int page) override { shown.push_back(screen_.page_pixels(page)); }
  std::vector<Page> shown;

 private:
  const Screen& screen_;
};

// True when the 8 x 8 cells from (x, y) on show text in colour on black.
bool text_at(const Page& page, int x, int y, std::string_view text, int colour = white) {
  // Unlit pixels are compared as well as lit ones, so remains of an older character under a new
  // one make the match fail. Character i starts 8 * i pixels to the right: the third one of a text
  // at x = 324 starts at 340.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = font_glyph(static_cast<unsigned char>(text[i]));
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        // Bit 0x80 of a glyph row is its leftmost pixel, so b = 0 tests the high bit and b = 7 the
        // low one.
        int want = (glyph[static_cast<std::size_t>(r)] & (0x80 >> b)) ? colour : black;
        int px = x + 8 * static_cast<int>(i) + b;
        if (page[static_cast<std::size_t>((y + r) * screen_width + px)] != want) return false;
      }
  }
  return true;
}

// Compares with spaces, which works because the font's space has no lit pixel. The width is in
// characters: 5 cells are 40 pixels.
bool blank(const Page& page, int x, int y, int cells) {
  return text_at(page, x, y, std::string(static_cast<std::size_t>(cells), ' '));
}

// The first page shown with text at (x, y), or null.
const Page* first_shown_with(const CapturingHost& host, int x, int y, std::string_view text) {
  // The result points into host.shown, so it holds only until the host shows another page and the
  // vector may move.
  for (const Page& p : host.shown)
    if (text_at(p, x, y, text)) return &p;
  return nullptr;
}

// ---- geta ---------------------------------------------------------------

TEST(Geta, BackspaceTakesTheCharacterAndItsEcho) {
  Screen screen;
  CapturingHost host(screen, "12{bs}5{enter}");
  char s[8];
  // The 2 is taken back before the 5 is typed, which leaves two characters. The limit of 5 plus
  // the closing null fits in the 8 bytes of s.
  EXPECT_EQ(geta(screen, host, 324, 160, 5, s), 2);
  EXPECT_STREQ(s, "15");
  const Page& p = screen.page_pixels(0);
  EXPECT_TRUE(text_at(p, 324, 160, "15"));  // what is stored is what shows
  // The two cells after "15" start at 324 + 2 * 8 = 340; neither the erased 2 nor any cursor may
  // remain there.
  EXPECT_TRUE(blank(p, 340, 160, 2));
}

TEST(Geta, SixthCharacterAndControlKeysIgnored) {
  Screen screen;
  CapturingHost host(screen, "{up}{tab}{esc}12{del}{del}{del}34567{f3}8{enter}");
  // Filled with x beforehand, so the string comparison fails unless geta writes the closing null
  // itself.
  char s[8] = "xxxxxxx";
  EXPECT_EQ(geta(screen, host, 324, 170, 5, s), 5);
  EXPECT_STREQ(s, "34567");
  const Page& p = screen.page_pixels(0);
  // "12" echoed and taken back (a third Delete at the start does nothing),
  // "34567" in its place; neither "8" nor the control keys left a trace.
  EXPECT_TRUE(text_at(p, 324, 170, "34567"));
  // Five characters end at 324 + 5 * 8 = 364, where a sixth would have been echoed.
  EXPECT_TRUE(blank(p, 364, 170, 2));
}

TEST(Geta, EntriesAsNumbers) {
  struct Case {
    const char* keys;
    double value;
  };
  // The same path as a typed dimension: geta stores the text first, and entry_value then turns it
  // into a number. Letters are accepted while typing and come out as 0.
  const Case cases[] = {{"2000{enter}", 2000}, {"abc{enter}", 0}, {"1e3{enter}", 1000}};
  for (const Case& c : cases) {
    Screen screen;
    CapturingHost host(screen, c.keys);
    char s[8];
    geta(screen, host, 324, 160, 5, s);
    EXPECT_EQ(entry_value(s), c.value) << c.keys;
  }
}

TEST(EntryValue, DecimalTextToNumber) {
  struct Case {
    const char* text;
    double value;
  };
  // Reading stops at the first character that cannot continue a decimal number, and what came
  // before counts: "1.2.3" gives 1.2 and "1e+" gives 1 because its exponent has no digits. A comma
  // serves as decimal point. The words inf and nan and the hexadecimal form, which strtod would
  // take, give 0.
  const Case cases[] = {
      {"2000", 2000}, {"abc", 0},   {"1e3", 1000},  {"", 0},      {"  -2.5", -2.5},
      {"+3", 3},      {".5", 0.5},  {"5.", 5},      {"1e", 1},    {"1e+", 1},
      {"2E-2", 0.02}, {"12ab", 12}, {"1.2.3", 1.2}, {"-", 0},     {".", 0},
      {"inf", 0},     {"nan", 0},   {"0x1A", 0},    {"1,5", 1.5}, {"1e-99", 1e-99},
      {",25", 0.25},  {"2,5e1", 25}, {"1,2,3", 1.2},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_value(c.text), c.value) << '"' << c.text << '"';
  // Too large for a double, so it becomes infinity, whereas -9e99 in the next line still fits and
  // stays exact.
  EXPECT_EQ(entry_value("9e999"), HUGE_VAL);
  EXPECT_EQ(entry_value("-9e99"), -9e99);
}

TEST(EntryValue, OnlyAWholeNumberIsANumber) {
  struct Case {
    const char* text;
    bool number;
  };
  // Stricter than entry_value: apart from spaces around it, the whole text must be used up. So
  // "12ab" and "1e", worth 12 and 1 above, are no numbers here, while "9e999" is one although its
  // value overflows.
  const Case cases[] = {
      {"2000", true}, {" 1,5 ", true}, {"-.5", true}, {"1e3", true},  {"9e999", true},
      {"1x22", false}, {"abc", false}, {"", false},   {"  ", false},  {"12ab", false},
      {"1.2.3", false}, {"1 2", false}, {"-", false},  {"1e", false},  {",", false},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_is_number(c.text), c.number) << '"' << c.text << '"';
}

// ---- ja -----------------------------------------------------------------

TEST(Ja, OnlyJAndNInEitherCaseAct) {
  struct Case {
    const char* keys;
    int answer;
  };
  const Case cases[] = {
      {"J", 1}, {"j", 1}, {"N", 0}, {"n", 0},
      {"yY1 {enter}{esc}{up}aj", 1}, {"x?{bs}{f10}N", 0},
  };
  for (const Case& c : cases) {
    Screen screen;
    // The added "!" marks the end of the script: ja must leave it unread, so the next read_key has
    // to return it.
    CapturingHost host(screen, std::string(c.keys) + "!");
    EXPECT_EQ(ja(host), c.answer) << c.keys;
    EXPECT_EQ(host.read_key(), '!') << c.keys;  // nothing read beyond the answer
    EXPECT_TRUE(host.shown.empty());             // nothing echoed
    // ASSERT ends the test at the first wrong pixel instead of reporting thousands of them.
    for (int v : screen.page_pixels(0)) ASSERT_EQ(v, black);
  }
}

// ---- titel --------------------------------------------------------------

void expect_defaults(const Ship& s) {
  EXPECT_EQ(s.lw, 10);
  EXPECT_EQ(s.wb, 2000);
  EXPECT_EQ(s.kd, 1);
  EXPECT_EQ(s.mp, 0.4);
  EXPECT_EQ(s.ff, 30);
  EXPECT_EQ(s.fg, 35);
}

TEST(Titel, NoKeepsTheDefaults) {
  Sim sim;
  Screen screen;
  // A key without a character code leaves the title screen; the question
  // then ignores everything but its answer.
  CapturingHost host(screen, "{f1}yx{enter}N");
  titel(sim, screen, host);
  expect_defaults(sim.ship);
  // One show for the title, one for the question and one after the answer, with no redraw for the
  // ignored keys y, x and Enter.
  ASSERT_EQ(host.shown.size(), 3u);
  const Page& title = host.shown[0];
  EXPECT_TRUE(text_at(title, 284, 20, "V E S K O"));  // centred: (640 - 9 * 8) / 2
  EXPECT_TRUE(text_at(title, 208, 40, "Vesko zeilsimulator, versie 1.0.0"));
  EXPECT_TRUE(text_at(title, 80, 100, "Voor dit programma is EGA color vereist"));
  EXPECT_TRUE(text_at(title, 80, 250, "bewust gedaan om de rekenarbeid beperkt te houden."));
  EXPECT_TRUE(text_at(title, 240, 300, "Druk een toets..._"));
  const Page& question = host.shown[1];
  EXPECT_TRUE(text_at(question, 284, 20, "V E S K O"));
  EXPECT_TRUE(text_at(question, 80, 190, "Positie van de mast         : 0.4 (40% LwL achter de boeg)"));
  EXPECT_TRUE(text_at(question, 80, 240, "getallen van de vorenstaande afmetingen afgeleid."));
  EXPECT_TRUE(text_at(question, 80, 270, "Wilt u zelf de afmetingen opgeven (j/n) ? "));
  // The 18 cells are the length of "Druk een toets..._", so the title's prompt must be gone from
  // the question page.
  EXPECT_TRUE(blank(question, 240, 300, 18));
  for (int v : screen.page_pixels(0)) ASSERT_EQ(v, black);
}

TEST(Titel, UsableYachtTakenExactlyAsEntered) {
  Sim sim;
  Screen screen;
  // The six entries follow the rows from y = 160 to 210 in the order lw, wb, kd, mp, ff, fg. The
  // closing "!" answers the wait for a key after the last one.
  CapturingHost host(screen,
                     "{f1}j11{enter}2500{enter}1.2{enter}.45{enter}25{enter}40{enter}!");
  titel(sim, screen, host);
  EXPECT_EQ(sim.ship.lw, 11);
  EXPECT_EQ(sim.ship.wb, 2500);
  EXPECT_EQ(sim.ship.kd, 1.2);
  EXPECT_EQ(sim.ship.mp, 0.45);
  EXPECT_EQ(sim.ship.ff, 25);
  EXPECT_EQ(sim.ship.fg, 40);
  EXPECT_EQ(sim.ship.rd, 0);  // deriving the rest is the boat model's work

  // Guards the index below: with fewer than two pages, size() - 2 would wrap round to a huge
  // unsigned number.
  ASSERT_GE(host.shown.size(), 2u);
  const Page& done = host.shown[host.shown.size() - 2];  // before the last key
  EXPECT_TRUE(text_at(done, 168, 20, "S C H E E P S A F M E T I N G E N"));
  EXPECT_TRUE(text_at(done, 80, 160, "Lengte op de waterlijn      : "));
  EXPECT_TRUE(text_at(done, 324, 160, "11"));
  EXPECT_TRUE(text_at(done, 80, 200, "Oppervlakte Fok             : "));
  EXPECT_TRUE(text_at(done, 324, 190, ".45"));
  EXPECT_TRUE(text_at(done, 80, 210, "Oppervlakte Grootzeil       : "));
  EXPECT_TRUE(text_at(done, 324, 210, "40"));
  EXPECT_TRUE(text_at(done, 80, 230, "De resterende scheepseigenschappen worden via ken-"));
  EXPECT_TRUE(text_at(done, 80, 240, "getallen van de vorenstaande afmetingen afgeleid."));
  EXPECT_TRUE(text_at(done, 240, 300, "Druk een toets..._"));
  for (int v : screen.page_pixels(0)) ASSERT_EQ(v, black);
}

TEST(Titel, UnusableYachtRefusedAndAskedAgain) {
  Sim sim;
  Screen screen;
  CapturingHost host(screen,
                     "{f1}J"
                     "0{enter}2000{enter}1{enter}0.4{enter}30{enter}35{enter}"
                     "12{enter}3000{enter}1.5{enter}0.5{enter}20{enter}30{enter}"
                     "{f2}");
  titel(sim, screen, host);
  EXPECT_EQ(sim.ship.lw, 12);
  EXPECT_EQ(sim.ship.wb, 3000);
  EXPECT_EQ(sim.ship.kd, 1.5);
  EXPECT_EQ(sim.ship.mp, 0.5);
  EXPECT_EQ(sim.ship.ff, 20);
  EXPECT_EQ(sim.ship.fg, 30);

  // Apart from lw = 0 the first six entries equal the defaults, so this ship has the same
  // dimensions as the refused one and check_yacht gives the very message the screen should show.
  Ship refused;
  refused.lw = 0;
  auto fault = check_yacht(refused);
  ASSERT_TRUE(fault);
  ASSERT_EQ(fault->dimension, YachtFault::lw);
  // From x = 80, 70 characters of 8 pixels reach 640, the right edge of the screen.
  ASSERT_LE(fault->message.size(), 70u);  // one line

  // The screen that asks again: the reason, the request, empty entries.
  const Page* again = first_shown_with(host, 80, 260, fault->message);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(text_at(*again, 168, 20, "S C H E E P S A F M E T I N G E N"));
  EXPECT_TRUE(text_at(*again, 80, 280, "Geef de zes afmetingen opnieuw op."));
  EXPECT_TRUE(blank(*again, 324, 160, 5));

  // Once a usable yacht is in, the reason is gone and the closing lines show.
  const Page& done = host.shown[host.shown.size() - 2];
  EXPECT_TRUE(text_at(done, 324, 160, "12"));
  EXPECT_TRUE(text_at(done, 80, 240, "getallen van de vorenstaande afmetingen afgeleid."));
  EXPECT_TRUE(blank(done, 80, 260, 60));
  EXPECT_TRUE(blank(done, 80, 280, 60));
  EXPECT_TRUE(text_at(done, 240, 300, "Druk een toets..._"));
}


TEST(Titel, FieldThatIsNotANumberIsAskedAgainAlone) {
  Sim sim;
  Screen screen;
  // The length first as "1x22", refused; then 11; the mast position with a
  // decimal comma; the ballast corrected with Backspace.
  CapturingHost host(screen,
                     "{f1}J"
                     "1x22{enter}11{enter}25{bs}{bs}3000{enter}1{enter}0,45{enter}abc{enter}{enter}"
                     "20{enter}35{enter}!");
  titel(sim, screen, host);
  EXPECT_EQ(sim.ship.lw, 11);
  EXPECT_EQ(sim.ship.wb, 3000);
  EXPECT_EQ(sim.ship.kd, 1);
  EXPECT_EQ(sim.ship.mp, 0.45);
  // Two refusals came before this 20: "abc", and then a bare Enter. Had the empty entry been
  // accepted, 20 would have landed in fg instead.
  EXPECT_EQ(sim.ship.ff, 20);
  EXPECT_EQ(sim.ship.fg, 35);

  // Right after "1x22": the refusal in Dutch, the length's field empty
  // again, no other prompt yet.
  const std::string refusal = "\"1x22\" is geen getal; geef deze waarde opnieuw op.";
  // The refusal has a line of its own at y = 221 to 228, between the last field, which ends at
  // 217, and the closing text at 230.
  const Page* refused = first_shown_with(host, 80, 221, refusal);
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(blank(*refused, 324, 160, 5));
  EXPECT_TRUE(blank(*refused, 80, 170, 30));

  // At the end every field shows what it holds, and the refusal is gone.
  const Page& done = host.shown[host.shown.size() - 2];
  EXPECT_TRUE(text_at(done, 324, 160, "11"));
  EXPECT_TRUE(text_at(done, 324, 170, "3000"));
  // The fifth cell of the ballast field, at 324 + 4 * 8 = 356, must be empty after "3000".
  EXPECT_TRUE(blank(done, 356, 170, 1));
  EXPECT_TRUE(text_at(done, 324, 190, "0,45"));
  EXPECT_TRUE(text_at(done, 324, 200, "20"));
  EXPECT_TRUE(blank(done, 80, 221, 60));
  EXPECT_TRUE(text_at(done, 80, 230, "De resterende scheepseigenschappen worden via ken-"));
}

}  // namespace
}  // namespace vesko

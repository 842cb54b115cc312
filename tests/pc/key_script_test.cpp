/*
 * Checks the path from script text to key strokes. parse_key_script turns text into tokens or one
 * error message, key_script_text goes the other way for a single code, and KeyScript hands the
 * tokens out as it is polled. The poller calls run_shots and then test or read; a test that meets
 * a wait uses up one unit of it, so the number of calls decides when a key appears. KeyBuffer, a
 * bounded queue of strokes, is tested by itself.
 */
#include "pc/key_buffer.h"
#include "pc/key_script.h"
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesko {
namespace {

// A compact picture of a parsed script: "k<code>", "w<count>", "s<file>".
std::string tokens(std::string_view text) {
  std::vector<KeyToken> out;
  std::string error;
  // An error gets a prefix that no token picture starts with, so one string comparison covers both
  // outcomes, and a bad script that parses after all shows its tokens.
  if (!parse_key_script(text, out, error)) return "error: " + error;
  std::string s;
  for (const KeyToken& t : out) {
    if (!s.empty()) s += ' ';
    switch (t.kind) {
      case KeyToken::key: s += "k" + std::to_string(t.code); break;
      case KeyToken::wait: s += "w" + std::to_string(t.count); break;
      case KeyToken::shot: s += "s" + t.file; break;
    }
  }
  return s;
}

TEST(KeyScriptParse, Table) {
  // A doubled brace stands for one, so {{esc} is five plain characters. {wait 0} leaves no token,
  // the arrow keys give code 0, and the byte 0xe9 gives 233 rather than a negative code.
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"", ""},
      {"aZ 9", "k97 k90 k32 k57"},
      {"{{", "k123"},
      {"}", "k125"},
      {"{{esc}", "k123 k101 k115 k99 k125"},
      {"{esc}{enter}{bs}{del}{tab}", "k27 k13 k8 k127 k9"},
      {"{up}{down}{left}{right}{home}{end}", "k0 k0 k0 k0 k0 k0"},
      {"{f1}{f2}{f9}{f10}", "k15104 k0 k0 k0"},  // F1 with its scan code, the help key
      {"{wait 3}", "w3"},
      {"x{wait 100000}y", "k120 w100000 k121"},
      {"{wait 0}a", "k97"},
      {"{shot f}", "sf"},
      {"{shot out/frame 1.png}q", "sout/frame 1.png k113"},
      {"\xe9", "k233"},
      {"{space}{code 0}{code 7}{code 233}{code 255}", "k32 k0 k7 k233 k255"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
}

TEST(KeyScriptParse, Errors) {
  // Positions count from 1 and point to the opening brace, which in ab{ESC} is the third
  // character. Names are case-sensitive, and a shot without a file name counts as an unknown name.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{foo}", "error: unknown key name '{foo}' at position 1"},
      {"ab{ESC}", "error: unknown key name '{ESC}' at position 3"},
      {"{f11}", "error: unknown key name '{f11}' at position 1"},
      {"{shot }", "error: unknown key name '{shot }' at position 1"},
      {"{}", "error: unknown key name '{}' at position 1"},
      {"a{esc", "error: unterminated '{' at position 2"},
      {"{", "error: unterminated '{' at position 1"},
      {"{wait}", "error: unknown key name '{wait}' at position 1"},
      {"{wait x}", "error: bad wait count 'x' at position 1"},
      {"{wait -1}", "error: bad wait count '-1' at position 1"},
      {"{wait 3x}", "error: bad wait count '3x' at position 1"},
      {"{code 256}", "error: bad key code '256' at position 1"},
      {"{code -1}", "error: bad key code '-1' at position 1"},
      {"{code}", "error: unknown key name '{code}' at position 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.error) << c.text;
}

// Every code a key read can give is written so that it reads back as that
// code, in printable ASCII that ends in no blank an editor could strip.
TEST(KeyScriptText, EveryCodeReadsBackAsItselfInPrintableAscii) {
  std::vector<int> codes = {key_f1};  // the help key, with its scan code
  for (int code = 0; code < 256; ++code) codes.push_back(code);
  for (int code : codes) {
    const std::string text = key_script_text(code);
    for (char c : text) EXPECT_TRUE(c >= 32 && c < 127) << code << ": " << text;
    EXPECT_NE(text.back(), ' ') << code;
    EXPECT_EQ(tokens(text), "k" + std::to_string(code)) << text;
  }
  EXPECT_EQ(key_script_text(' ') + key_script_text('{') + key_script_text('a') + key_script_text(27) +
                key_script_text(1),
            "{space}{{a{esc}{code 1}");
}

KeyScript script(std::string_view text) {
  std::vector<KeyToken> out;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns a KeyScript.
  EXPECT_TRUE(parse_key_script(text, out, error)) << error;
  return KeyScript(std::move(out));
}

TEST(KeyScript, AWaitIsThatManyTestsWithoutAKey) {
  KeyScript k = script("{wait 3}a");
  auto no_shot = [](const std::string&) { FAIL(); };
  for (int i = 0; i < 3; ++i) {
    k.run_shots(no_shot);
    EXPECT_FALSE(k.test()) << i;
  }
  EXPECT_TRUE(k.test());
  EXPECT_TRUE(k.test());  // a test does not take the key
  EXPECT_EQ(k.read(no_shot), 'a');
  EXPECT_TRUE(k.used_up());
  EXPECT_EQ(k.read(no_shot), -1);
}

TEST(KeyScript, AReadPassesOverWaitsAndShots) {
  KeyScript k = script("{wait 5}{shot one}{wait 2}b{shot two}{wait 1}c");
  std::vector<std::string> shots;
  auto shot = [&](const std::string& f) { shots.push_back(f); };
  k.run_shots(shot);
  EXPECT_FALSE(k.test());  // one unit of the first wait used
  // This read passes over the 4 units left of the first wait, runs shot one, passes over the wait
  // of 2 and returns b.
  EXPECT_EQ(k.read(shot), 'b');
  EXPECT_EQ(shots, std::vector<std::string>{"one"});
  k.run_shots(shot);
  EXPECT_EQ(shots, (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(k.test());
  k.run_shots(shot);
  EXPECT_TRUE(k.test());
  EXPECT_EQ(k.read(shot), 'c');
  EXPECT_TRUE(k.used_up());
}

TEST(KeyBuffer, HoldsFifteenStrokesAndLosesTheRest) {
  KeyBuffer keys;
  // The codes run from a to t; the first fifteen, a to o, stay and the newest five are lost.
  for (int i = 0; i < 20; ++i) keys.push('a' + i);
  EXPECT_EQ(keys.buffered(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(keys.take(), 'a' + i);
  // An empty buffer gives nullopt, which keeps it apart from the stroke with code 0 taken below.
  EXPECT_EQ(keys.take(), std::nullopt);
  keys.push(0);  // a key without a character is a stroke all the same
  EXPECT_TRUE(keys.waiting());
  EXPECT_EQ(keys.take(), 0);
}

}  // namespace
}  // namespace vesko

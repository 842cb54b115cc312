/*
 * Puts a fake machine at the bottom of a chain of Host wrappers and checks what each wrapper
 * passes down, holds back or adds. A key script is parsed into tokens and handed to a
 * ScriptedHost, which answers from it first and then, by its End mode, turns to the keyboard,
 * finishes a replay or shuts down. Results are read from the fake's lists of calls, shots and
 * tones, from its hand-set clock, or from a log file on disk. Questions and reads are stateful, so
 * the order of the expectations in a test is part of the test.
 */
#include "hosts/decorators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/key_buffer.h"

namespace vesko {
namespace {

KeyScript script(std::string_view text) {
  std::vector<KeyToken> out;
  std::string error;
  // An ASSERT cannot be used in a function that returns a value, so a bad script is recorded as a
  // failure and the test goes on with whatever was parsed.
  EXPECT_TRUE(parse_key_script(text, out, error)) << error;
  return KeyScript(std::move(out));
}

// A machine with a keyboard the test types on, which notes every call that
// reaches it.
class TypingHost : public Host {
 public:
  // The comma operator notes the call first and then yields the value after it.
  bool key_waiting() override { return note("key_waiting"), typed.waiting(); }
  int read_key() override {
    note("read_key");
    // With no key typed the read throws instead of blocking, so a test that reads once too often
    // fails and does not hang.
    if (auto code = typed.take()) return *code;
    throw ShutdownRequest();
  }
  // Only delay_ms moves the fake clock; sleep_s is noted and leaves now as it was.
  void delay_ms(int ms) override { note("delay_ms"), now += ms; }
  void sleep_s(int) override { note("sleep_s"); }
  std::int64_t calendar_seconds() override { return note("calendar_seconds"), 77; }
  double clock_ms() override { return now; }
  void start_tick(std::function<void()>) override { note("start_tick"); }
  void stop_tick() override { note("stop_tick"); }
  void show_page(int) override { note("show_page"); }
  // Shots go to their own list, and clock_ms is not noted at all, so neither appears in calls.
  void shot(const std::string& file) override { shots.push_back(file); }
  void finish() override { note("finish"); }

  KeyBuffer typed;
  std::vector<std::string> calls, shots;
  std::vector<int> tones;
  double now = 0;

 protected:
  // Both sound and nosound of the base class end here, nosound as a tone of 0.
  void speaker(int hz) override { note("speaker"), tones.push_back(hz); }

 private:
  void note(const char* call) { calls.push_back(call); }
};

TEST(ScriptedHost, TheScriptIsTypedFirstThenTheKeyboard) {
  TypingHost machine;
  // The wait of 2 costs two questions answered false; the third passes the shot, which is taken on
  // the way, and finds b.
  ScriptedHost host(machine, script("a{wait 2}{shot one.png}b"), ScriptedHost::End::keyboard);
  machine.typed.push('x');  // typed while the script still runs
  machine.typed.push('y');
  EXPECT_TRUE(host.key_waiting());
  EXPECT_EQ(host.read_key(), 'a');
  EXPECT_FALSE(host.key_waiting());  // the wait holds back the typed strokes too
  EXPECT_FALSE(host.key_waiting());
  EXPECT_TRUE(machine.shots.empty());
  EXPECT_TRUE(host.key_waiting());
  EXPECT_EQ(machine.shots, std::vector<std::string>{"one.png"});
  EXPECT_EQ(host.read_key(), 'b');
  // The script is used up, so the strokes typed at the start now come out, in the order they were
  // typed.
  EXPECT_TRUE(host.key_waiting());
  EXPECT_EQ(host.read_key(), 'x');
  EXPECT_EQ(host.read_key(), 'y');
  EXPECT_FALSE(host.key_waiting());
}

TEST(ScriptedHost, AReplayDropsWhatIsTypedAndEndsAtEscapeUntilItIsOver) {
  struct Case {
    const char* name;
    std::vector<int> typed_during;
    bool ends;
  } cases[] = {
      {"typed keys are dropped", {'q', 'w'}, false},
      {"an Escape among them ends the run", {'q', 27, 'w'}, true},
  };
  for (const Case& c : cases) {
    TypingHost machine;
    int over = 0;
    ScriptedHost host(machine, script("a{wait 1}b"), ScriptedHost::End::replay, [&over] { ++over; });
    for (int code : c.typed_during) machine.typed.push(code);
    if (c.ends) {
      // The Escape, code 27, ends the run at the first question, before even the a of the script
      // is handed out; such a host is not used further.
      EXPECT_THROW(host.key_waiting(), ShutdownRequest) << c.name;
      continue;
    }
    EXPECT_TRUE(host.key_waiting()) << c.name;
    EXPECT_EQ(host.read_key(), 'a');
    // One question and one read have emptied the machine's buffer, so q and w cannot turn up after
    // the script.
    EXPECT_EQ(machine.typed.buffered(), 0u) << c.name;
    EXPECT_FALSE(host.key_waiting());
    EXPECT_EQ(host.read_key(), 'b');
    EXPECT_EQ(over, 0);
    machine.typed.push('z');  // the voyage is over: the keyboard has it
    EXPECT_TRUE(host.key_waiting());
    // The callback runs at the first question after the last scripted key; reading b alone left
    // the count at 0.
    EXPECT_EQ(over, 1);
    EXPECT_EQ(host.read_key(), 'z');
    EXPECT_FALSE(host.key_waiting());
    EXPECT_EQ(over, 1) << "the page hears it once";
  }
}

TEST(ScriptedHost, AHeadlessScriptEndsTheRunWhenItIsUsedUp) {
  TypingHost machine;
  machine.typed.push('x');  // never reached: a headless run has no keyboard
  ScriptedHost host(machine, script("{wait 1}k"), ScriptedHost::End::stop);
  EXPECT_FALSE(host.key_waiting());
  EXPECT_EQ(host.read_key(), 'k');
  // Asking and reading both end the run, although x still lies in the machine's buffer.
  EXPECT_THROW(host.key_waiting(), ShutdownRequest);
  EXPECT_THROW(host.read_key(), ShutdownRequest);
}

// Every call the program makes reaches the machine through every decorator,
// in one chain as a run builds it.
TEST(HostDecorators, EveryCallReachesTheMachine) {
  class Listener : public KeyListener {
   public:
    void asking() override { ++asked; }
    void found_none() override {}
    void read(int) override {}
    int asked = 0;
  } listener;
  TypingHost machine;
  Screen screen;
  // Calls go from top through scripted and recorders to machine. The null pointer means no sound
  // log, and the empty script in keyboard mode hands over to the machine at once.
  RecordersHost recorders(machine, screen, "", nullptr);
  ScriptedHost scripted(recorders, KeyScript(), ScriptedHost::End::keyboard);
  RecordingHost top(scripted, listener);
  machine.typed.push('k');
  EXPECT_TRUE(top.key_waiting());
  EXPECT_EQ(top.read_key(), 'k');
  top.delay_ms(5);
  top.sleep_s(1);
  EXPECT_EQ(top.calendar_seconds(), 77);
  // The fake does not note clock_ms, so the value proves the passage: the delay of 5 went down and
  // came back as the time.
  EXPECT_EQ(top.clock_ms(), 5);
  top.start_tick([] {});
  top.stop_tick();
  top.show_page(1);
  top.sound(440);
  top.nosound();
  top.shot("s.png");
  top.finish();
  for (const char* call : {"key_waiting", "read_key", "delay_ms", "sleep_s", "calendar_seconds", "start_tick",
                           "stop_tick", "show_page", "speaker", "finish"})
    EXPECT_NE(std::find(machine.calls.begin(), machine.calls.end(), call), machine.calls.end()) << call;
  EXPECT_EQ(machine.tones, (std::vector<int>{440, 0}));
  EXPECT_EQ(machine.shots, std::vector<std::string>{"s.png"});
  // One asking comes from key_waiting and one from read_key.
  EXPECT_EQ(listener.asked, 2);
}

TEST(RecordersHost, TheSoundLogIsStampedByTheMachinesClock) {
  const std::string log = (std::filesystem::path(testing::TempDir()) / "decorated-sound.log").string();
  TypingHost machine;
  Screen screen;
  {
    // The host owns the log, so the inner block destroys both before the file is read back.
    RecordersHost host(machine, screen, "", std::make_unique<SoundLog>(log));
    machine.now = 12.9;  // a real clock's fraction of a millisecond is cut off
    host.sound(300);
    host.sound(300);  // no change
    machine.now = 40;
    host.nosound();
    host.finish();
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The four calls that could write, three of sound or nosound and one finish, leave two lines:
  // 12.9 is stamped 12, and the repeated 300 leaves none.
  EXPECT_EQ(text.str(), "12 300\n40 off\n");
}

}  // namespace
}  // namespace vesko

// Voyages recorded with --record and sailed again with --replay, headless.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "run_vesko.h"
#include "window_vesko.h"

namespace vesko::e2e {
namespace {

class Voyage : public InOwnDir {
 protected:
  void SetUp() override {
    InOwnDir::SetUp();
    write_island(dir + "/ISLAND");
  }
};

// Every kind of key the program reads: the title and the dialog with own
// dimensions (and a backspace), rudder and trim, the map with a zoom and a
// move of the boat, the pause with single steps, a radio bearing and its
// hold, the time step, waits between them all.
const char* const everything =
    " j9.5{enter}2000{enter}1.5{enter}0.4{bs}5{enter}10{enter}20{enter}x"
    "{wait 2},,]]{wait 3}s)){wait 4} +4.{wait 2}p{down}{wait 5}{down}a{wait 2}"
    "r1{wait 3}++{wait 6}*{wait 2}{esc}";

TEST_F(Voyage, AReplayGivesBackTheTraceThePictureAndTheSoundOfTheRecording) {
  Result rec = vesko({"--headless", "--seed", "4242", "--keys", everything, "--record", "v.txt", "--trace",
                      "a.jsonl", "--screenshot", "a.png", "--sound-log", "a.log", "ISLAND", "158", "214"});
  ASSERT_EQ(rec.status, 0) << rec.err;
  const auto trace = lines_of(file("a.jsonl"));
  // The voyage did what the keys say: it sailed, moved, took the bearing.
  ASSERT_GT(events(trace, "pass").size(), 20u);
  EXPECT_EQ(field(events(trace, "pass").back(), "kk"), "27");
  EXPECT_EQ(field(trace.front(), "lw"), "9.5");
  EXPECT_EQ(field(trace.front(), "mp"), "0.5");  // the backspace took the 4

  // Replayed, and recorded once more on the way.
  Result rep = vesko({"--headless", "--replay", "v.txt", "--record", "again.txt", "--trace", "b.jsonl",
                      "--screenshot", "b.png", "--sound-log", "b.log"});
  ASSERT_EQ(rep.status, 0) << rep.err;
  EXPECT_EQ(rep.err, "");
  EXPECT_EQ(file("b.jsonl"), file("a.jsonl"));
  EXPECT_EQ(file("b.png"), file("a.png"));
  EXPECT_EQ(file("b.log"), file("a.log"));
  EXPECT_EQ(file("again.txt"), file("v.txt"));

  // The file is the script the program read, a line per stretch of
  // passes without a key: waits a read passes over are not in it.
  const auto v = lines_of(file("v.txt"));
  ASSERT_GE(v.size(), 10u);
  EXPECT_EQ(v[0], "vesko-voyage 1");
  EXPECT_EQ(v[2], "scenery ISLAND");
  EXPECT_EQ(v[4], "start 158 214");
  EXPECT_EQ(v[5], "seed 4242");
  EXPECT_EQ(v[6], "title yes");
  EXPECT_EQ(v[7], "keys");
  EXPECT_EQ(v[8], "{space}j9.5{enter}2000{enter}1.5{enter}0.4{bs}5{enter}10{enter}20{enter}x");
  EXPECT_EQ(v[9], "{wait 2},,]]");
  EXPECT_EQ(v.back(), "end");
}

// Without --seed the seed comes from the clock and the file keeps it; a run
// that ends because its script is used up, inside a pass, replays to the
// same end.
TEST_F(Voyage, TheClocksSeedIsKeptAndARunEndedByItsScriptReplaysToTheSameEnd) {
  Result rec = vesko({"--headless", "--no-title", "--keys", "s{wait 3}.{wait 2}", "--record", "v.txt", "--trace",
                      "a.jsonl", "ISLAND", "158", "214"});
  ASSERT_EQ(rec.status, 0) << rec.err;
  const auto trace = lines_of(file("a.jsonl"));
  ASSERT_EQ(events(trace, "pass").size(), 6u);
  const auto v = lines_of(file("v.txt"));
  ASSERT_GE(v.size(), 6u);
  EXPECT_EQ(v[5], "seed " + field(trace.front(), "seed"));
  EXPECT_EQ(v[6], "title no");

  Result rep = vesko({"--headless", "--replay", "v.txt", "--trace", "b.jsonl"});
  ASSERT_EQ(rep.status, 0) << rep.err;
  EXPECT_EQ(file("b.jsonl"), file("a.jsonl"));
}

// A voyage that cannot be sailed exactly is refused with one line and exit
// status 1 before anything starts: nothing written, nothing half played.
TEST_F(Voyage, ForeignDamagedAndIncompatibleVoyagesAreRefusedBeforeAnythingStarts) {
  ASSERT_EQ(vesko({"--headless", "--seed", "1", "--no-title", "--keys", "s{wait 3}{esc}", "--record", "v.txt",
                   "ISLAND", "158", "214"})
                .status,
            0);
  const std::string good = file("v.txt");
  auto edited = [&good](const std::string& from, const std::string& to) {
    std::string t = good;
    return t.replace(t.find(from), from.size(), to);
  };
  // Another name, other bytes: the same island with a byte more at the end.
  write("OTHER", file("ISLAND") + std::string(1, '\0'));

  struct Case {
    const char* what;
    std::string voyage;  // written to the file replayed
    const char* says;
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2), "cut short"},
      {"cut in a key", good.substr(0, good.find("{wait") + 3), "cut short"},
      {"damaged key", edited("{wait 3}", "{wiat 3}"), "unknown key name at position"},
      {"damaged header", edited("seed 1\n", "seed x\n"), "bad seed (it takes a whole number 0 .. 65535)"},
      {"another version", edited("version ", "version 0.") , "may sail it differently"},
      {"another format", edited("vesko-voyage 1", "vesko-voyage 9"), "format 9"},
      {"another scenery", edited("scenery ISLAND", "scenery OTHER"), "sailed in another scenery OTHER"},
      {"missing scenery", edited("scenery ISLAND", "scenery GONE"), "GONE"},
      {"not a voyage", file("ISLAND"), "not a voyage file"},
      {"a start beyond any scenery", edited("start 158 214", "start 3e7 3e7"), "line 5: bad start"},
  };
  for (const Case& c : cases) {
    write("bad.txt", c.voyage);
    Result r = vesko({"--headless", "--replay", "bad.txt", "--trace", "t.jsonl", "--screenshot", "s.png",
                      "--record", "re.txt"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_FALSE(exists("t.jsonl") || exists("s.png") || exists("re.txt")) << c.what;
  }
  Result missing = vesko({"--headless", "--replay", "nothing.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nothing.txt"), std::string::npos) << missing.err;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A recording killed at any instant leaves no file or a whole voyage, which
// replays to the passes it holds: a run killed a few dozen times at random
// instants, and every file left replayed.
TEST_F(Voyage, ARecordingKilledAtAnyInstantLeavesAVoyageThatReplays) {
  std::string keys;
  for (int i = 0; i < 3000; ++i) keys += "/{wait 1}";
  write("keys.txt", keys + "{esc}");
  const std::vector<std::string> record = {"--headless", "--no-title", "--seed", "1", "--keys-file", "keys.txt",
                                           "--record", "v.txt", "ISLAND", "158", "214"};
  // How long a whole run takes here, to kill inside it.
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(vesko(record).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  std::mt19937 random(static_cast<unsigned>(began.time_since_epoch().count()));
  std::uniform_int_distribution<long> instant(0, whole.count());
  constexpr int runs = 36, at_once = 4;
  int with_passes = 0;
  for (int round = 0; round < runs / at_once; ++round) {
    std::vector<std::string> dirs;
    {
      std::vector<std::unique_ptr<VeskoProcess>> running;
      std::vector<long> kill_at;
      for (int k = 0; k < at_once; ++k) {
        dirs.push_back(dir + "/kill-" + std::to_string(round * at_once + k));
        std::filesystem::create_directories(dirs.back());
        std::filesystem::copy_file(dir + "/ISLAND", dirs.back() + "/ISLAND");
        std::filesystem::copy_file(dir + "/keys.txt", dirs.back() + "/keys.txt");
        kill_at.push_back(instant(random));
      }
      const auto start = std::chrono::steady_clock::now();
      for (const std::string& d : dirs) running.push_back(std::make_unique<VeskoProcess>(d, record, std::map<std::string, std::string>{}));
      for (int k = 0; k < at_once; ++k) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(kill_at[k]));
        running[k]->send(SIGKILL);
      }
    }
    for (const std::string& d : dirs) {
      SCOPED_TRACE(d);
      const std::string v = slurp(d + "/v.txt");
      for (const auto& e : std::filesystem::directory_iterator(d)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "ISLAND" || name == "keys.txt" || name == "v.txt" || name == "stdout" ||
                    name == "stderr")
            << "left behind: " << name;
      }
      if (!std::filesystem::exists(d + "/v.txt")) continue;
      Result r = run_vesko(d, {"--headless", "--replay", "v.txt", "--trace", "t.jsonl"});
      ASSERT_EQ(r.status, 0) << r.err << "\n" << v.substr(v.size() > 60 ? v.size() - 60 : 0);
      const auto trace = lines_of(slurp(d + "/t.jsonl"));
      ASSERT_FALSE(trace.empty());
      // Every pass the file holds is sailed: a pass for each wait and for
      // each key ('/' does not end its pass, nor does Escape).
      const std::size_t passes = count_of(v, "{wait 1}") + count_of(v, "/") + count_of(v, "{esc}");
      EXPECT_EQ(field(trace.back(), "passes"), std::to_string(passes));
      with_passes += passes > 0;
    }
  }
  // Most kills fall inside the run, not before its first pass.
  EXPECT_GE(with_passes, runs / 3);
}

// A scenery name is a header line: a name with a line break in it would give
// a voyage no replay can read, so it is not recorded at all.
TEST_F(Voyage, ASceneryNameWithALineBreakIsNotRecorded) {
  write("IS\nLAND", file("ISLAND"));
  Result r = vesko({"--headless", "--no-title", "--keys", "{esc}", "--record", "v.txt", "IS\nLAND", "158", "214"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("v.txt: a voyage cannot name a scenery whose name holds a line break"), std::string::npos)
      << r.err;
  EXPECT_FALSE(exists("v.txt"));
}

}  // namespace
}  // namespace vesko::e2e

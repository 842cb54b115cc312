#include "chart/voyage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vesko {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string temp_file(const std::string& name) {
  return testing::TempDir() + "/vesko-voyage-" + name + "-" + std::to_string(getpid());
}

const VoyageHeader header{"1.0.0", "ISLAND", 0x5d0f6c3e2a4b1987ull, 158.7, 214.51, 4711, false, false, "", 0, 0};
const std::string header_text =
    "vesko-voyage 1\nversion 1.0.0\nscenery ISLAND\nscenery-hash 5d0f6c3e2a4b1987\n"
    "start 158.7 214.51\nseed 4711\ntitle no\nkeys\n";

// What the program does with its keys, as the recorder is told: 't' a key
// test that finds none, 'k' + char a key read (a test that finds the key
// tells nothing of its own).
void feed(VoyageRecorder& r, const std::string& events, std::size_t& at) {
  const char e = events[at++];
  r.asking();
  if (e == 't')
    r.found_none();
  else
    r.read(static_cast<unsigned char>(events[at++]));
}

// After every step the file on disk is a whole voyage of what was read so
// far (a killed run loses at most the pass it was in), and the last one is
// laid out a line per stretch of passes without a key.
TEST(VoyageRecorder, TheFileIsAWholeVoyageAfterEveryStep) {
  const std::string path = temp_file("steps");
  VoyageRecorder r(path);
  r.begin(header);
  EXPECT_EQ(slurp(path), header_text + "end\n");
  // s, three empty tests, ) ), a space read in the map, one empty test, Esc.
  const std::string events = "ksttt" "k)k)" "tk " "k\x1b";
  for (std::size_t at = 0; at < events.size();) {
    feed(r, events, at);
    const std::string now = slurp(path);
    Voyage v;
    std::string error;
    ASSERT_TRUE(parse_voyage(now, v, error)) << error << "\n" << now;
    EXPECT_EQ(v.header.seed, 4711u);
  }
  r.close();
  EXPECT_EQ(slurp(path), header_text + "s\n{wait 3}))\n{wait 1}{space}{esc}\nend\n");
  std::filesystem::remove(path);
}

// A test that found no key counts once the program asks again: a run that
// ends inside its pass leaves the pass out, so a replay stops where the
// recording stopped; trailing waits that did count stay on disk.
TEST(VoyageRecorder, AnEmptyTestCountsOnlyWhenTheProgramAsksAgain) {
  const std::string path = temp_file("pending");
  VoyageRecorder r(path);
  r.begin(header);
  std::size_t at = 0;
  const std::string events = "kxtt";
  while (at < events.size()) feed(r, events, at);
  EXPECT_EQ(slurp(path), header_text + "x\n{wait 1}\nend\n");
  r.asking();
  EXPECT_EQ(slurp(path), header_text + "x\n{wait 2}\nend\n");
  r.close();
  std::filesystem::remove(path);
}

// The file appears only once it is a whole voyage: until the header is
// written an old file under the name stays as it was, and nothing else is
// left beside it.
TEST(VoyageRecorder, TheFileAppearsWhole) {
  const std::string dir = temp_file("appears");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/v.txt";
  {
    VoyageRecorder never(path);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::ofstream(path) << "an old voyage\n";
  VoyageRecorder r(path);
  EXPECT_EQ(slurp(path), "an old voyage\n");
  r.begin(header);
  EXPECT_EQ(slurp(path), header_text + "end\n");
  r.close();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

// A disk that fills up (here a file-size limit, which stops a write part-way
// as a full disk does) fails the step that would pass it, and the file is
// then the whole voyage of the steps before: it replays.
TEST(VoyageRecorder, AFullDiskLeavesTheVoyageOfTheStepsBefore) {
  const std::string path = temp_file("full");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
  for (rlim_t limit : {150, 777, 4096, 4099}) {
    SCOPED_TRACE(limit);
    std::string before;
    bool failed = false;
    {
      VoyageRecorder r(path);
      r.begin(header);
      rlimit l = old;
      l.rlim_cur = limit;
      setrlimit(RLIMIT_FSIZE, &l);
      try {
        for (int i = 0; i < 2000; ++i) {
          before = slurp(path);
          std::size_t at = 0;
          feed(r, i % 3 == 0 ? "k/" : "t", at);
        }
      } catch (const RunError& e) {
        failed = true;
        EXPECT_EQ(std::string(e.what()), path + ": File too large");
      }
      setrlimit(RLIMIT_FSIZE, &old);
    }
    ASSERT_TRUE(failed);
    const std::string now = slurp(path);
    EXPECT_EQ(now, before);
    Voyage v;
    std::string error;
    EXPECT_TRUE(parse_voyage(now, v, error)) << error << "\n" << now.substr(now.size() - 40);
  }
  std::signal(SIGXFSZ, old_signal);
}

// The route sentences the autopilot took stand among the keys where they
// came, each after the key tests and reads before it; read back, each has
// that count, so that a replay hands it over at the same moment.
TEST(VoyageRecorder, RouteSentencesStandWhereTheyCameAndReadBackWithTheirCount) {
  const std::string path = temp_file("sentences");
  VoyageRecorder r(path);
  r.begin(header);
  const std::string apb = "$IIAPB,A,A,0.005,R,N,V,V,45,M,,46,M,46,M*28";
  std::size_t at = 0;
  const std::string events = "kAtt";
  while (at < events.size()) feed(r, events, at);
  r.sentence(apb);  // in the pass of the second empty test, which counts now
  r.asking();       // the next test: no second count of the one before
  r.found_none();
  r.sentence("lost");
  r.asking();
  r.read('H');
  r.close();
  const std::string text = slurp(path);
  EXPECT_EQ(text, header_text + "A\n{wait 2}\n{nmea " + apb + "}\n{wait 1}\n{nmea lost}\nH\nend\n");
  Voyage v;
  std::string error;
  ASSERT_TRUE(parse_voyage(text, v, error)) << error;
  ASSERT_EQ(v.sentences.size(), 2u);
  EXPECT_EQ(v.sentences[0].at, 3);
  EXPECT_EQ(v.sentences[0].text, apb);
  EXPECT_EQ(v.sentences[1].at, 4);
  EXPECT_EQ(v.sentences[1].text, "lost");
  ASSERT_EQ(v.keys.size(), 4u) << "A, two waits' token, one wait, H";
  // A voyage without any reads as before; a damaged line is refused.
  ASSERT_TRUE(parse_voyage(header_text + "s\n{wait 3}))\nend\n", v, error)) << error;
  EXPECT_TRUE(v.sentences.empty());
  EXPECT_FALSE(parse_voyage(header_text + "{nmea $IIXTE\nend\n", v, error));
  EXPECT_NE(error.find("line 9"), std::string::npos) << error;
  std::filesystem::remove(path);
}

TEST(VoyageRecorder, AFileThatCannotBeWrittenIsARunError) {
  try {
    VoyageRecorder r("/nonexistent-dir/v.txt");
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/v.txt"), std::string::npos);
  }
}

const std::string good = header_text + "{space}j9{enter}\n{wait 3}s)\n{wait 12}{esc}\nend\n";

TEST(VoyageParse, AGoodFileGivesItsHeaderAndKeys) {
  Voyage v;
  std::string error;
  ASSERT_TRUE(parse_voyage(good, v, error)) << error;
  EXPECT_EQ(v.header.version, "1.0.0");
  EXPECT_EQ(v.header.scenery, "ISLAND");
  EXPECT_EQ(v.header.scenery_hash, 0x5d0f6c3e2a4b1987ull);
  EXPECT_EQ(v.header.start_x, 158.7);
  EXPECT_EQ(v.header.start_y, 214.51);
  EXPECT_EQ(v.header.seed, 4711u);
  EXPECT_FALSE(v.header.title);
  std::string keys;
  for (const KeyToken& t : v.keys)
    keys += t.kind == KeyToken::wait ? "w" + std::to_string(t.count) : std::string(1, static_cast<char>(t.code));
  EXPECT_EQ(keys, " j9\rw3s)w12\x1b");
  // Edited by hand, in another order, with Windows line ends: still good.
  std::string edited = "vesko-voyage 1\r\ntitle yes\r\nseed 0\r\nstart -5 1e2\r\nscenery-hash "
                       "5D0F6C3E2A4B1987\r\nscenery my sea\r\nversion 1.0.0\r\nkeys\r\n\r\nend";
  ASSERT_TRUE(parse_voyage(edited, v, error)) << error;
  EXPECT_TRUE(v.header.title);
  EXPECT_EQ(v.header.scenery, "my sea");
  EXPECT_EQ(v.header.start_x, -5);
  EXPECT_EQ(v.header.start_y, 100);
  EXPECT_TRUE(v.keys.empty());
  ASSERT_TRUE(parse_voyage(edited.replace(edited.find("-5 1e2"), 6, "-100000 100000"), v, error)) << error;
  EXPECT_EQ(v.header.start_x, -100000);
}

// Cut anywhere — inside the header, a key, the end line — a voyage is
// refused whole; only its last newline may go.
TEST(VoyageParse, EveryCutOfAFileIsRefused) {
  for (std::size_t n = 0; n + 1 < good.size(); ++n) {
    Voyage v;
    std::string error;
    EXPECT_FALSE(parse_voyage(good.substr(0, n), v, error)) << "cut at " << n;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  Voyage v;
  std::string error;
  EXPECT_TRUE(parse_voyage(good.substr(0, good.size() - 1), v, error)) << error;
}

TEST(VoyageParse, DamagedForeignAndOtherFormatsAreRefusedWithOneLine) {
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "not a voyage file"},
      {"\x89PNG\r\n", "not a voyage file"},
      {replace(good, "vesko-voyage 1", "vesko-voyage 2"), "a voyage of format 2; this vesko reads format 1"},
      {replace(good, "vesko-voyage 1", "vesko-voyage one"), "line 1: damaged format line"},
      {replace(good, "seed 4711", "seed 65536"), "line 6: bad seed (it takes a whole number 0 .. 65535)"},
      {replace(good, "seed 4711", "seed -1"), "line 6: bad seed (it takes a whole number 0 .. 65535)"},
      {replace(good, "seed 4711", "seed"), "line 6: bad seed (it takes a whole number 0 .. 65535)"},
      {replace(good, "start 158.7 214.51", "start 158.7"), "line 5: bad start (it takes two numbers within -100000 .. 100000 km)"},
      {replace(good, "start 158.7 214.51", "start nan 1"), "line 5: bad start (it takes two numbers within -100000 .. 100000 km)"},
      {replace(good, "start 158.7 214.51", "start 1 2 3"), "line 5: bad start (it takes two numbers within -100000 .. 100000 km)"},
      // Bounded as the command line bounds a start (it holds one at 100000 km).
      {replace(good, "start 158.7 214.51", "start 3e7 3e7"),
       "line 5: bad start (it takes two numbers within -100000 .. 100000 km)"},
      {replace(good, "start 158.7 214.51", "start 1 -100000.5"),
       "line 5: bad start (it takes two numbers within -100000 .. 100000 km)"},
      {replace(good, "title no", "title maybe"), "line 7: bad title (it takes yes or no)"},
      {replace(good, "scenery-hash 5d0f6c3e2a4b1987", "scenery-hash 5d0f"), "line 4: bad scenery-hash (it takes 16 hex digits)"},
      {replace(good, "scenery ISLAND", "scenery "), "line 3: bad scenery (it takes a name on one line)"},
      {replace(good, "seed 4711\n", "seed 4711\nseed 4712\n"), "line 7: a second 'seed' line"},
      {replace(good, "seed 4711\n", "wind 3\x01\n"), "line 6: unknown header line"},
      {replace(good, "seed 4711\n", ""), "line 7: the header has no 'seed' line"},
      {replace(good, "{wait 3}", "{wait three}"), "line 10: bad wait count at position 1"},
      {replace(good, "s)", "s){"), "line 10: unterminated '{' at position 11"},
      {good + "x\n", "line 13: text after the end line"},
      {replace(good, "end\n", "end\n\n"), "line 13: text after the end line"},
      {replace(good, "end\n", "END\n"), "cut short: no end line"},
  };
  for (const Case& c : cases) {
    Voyage v;
    std::string error;
    EXPECT_FALSE(parse_voyage(c.text, v, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(VoyageHash, FnvOfKnownTextsAndTheBytesOfAFile) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
  const std::string path = temp_file("hash");
  std::ofstream(path, std::ios::binary) << std::string("\0\1\2", 3);
  std::uint64_t h = 0;
  std::string error;
  ASSERT_TRUE(hash_file(path, h, error)) << error;
  EXPECT_EQ(h, fnv1a64(std::string("\0\1\2", 3)));
  std::filesystem::remove(path);
  EXPECT_FALSE(hash_file(path, h, error));
  EXPECT_NE(error.find(path), std::string::npos);
}

}  // namespace
}  // namespace vesko

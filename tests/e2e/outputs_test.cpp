// What the programs do when a file cannot be written or read: a full disk
// (/dev/full, or a file-size limit that stops a file part-way as a disk
// that fills up does), inputs that are not regular files, SIGHUP, and the
// error lines themselves.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run_vesko.h"
#include "util/version.h"
#include "window_vesko.h"

namespace vesko::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> headless = {"--headless", "--no-title", "--seed", "1"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Result run_tool(const std::string& dir, const std::vector<std::string>& args, long file_limit = 0) {
  return run_program(VESKO_SCENERY_EXE, dir, args, file_limit);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Every line a whole JSON object of the trace, and the count of each kind.
void expect_whole_lines(const std::string& trace) {
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n') << "the trace ends inside a line";
  for (const std::string& l : lines_of(trace)) {
    EXPECT_EQ(l.rfind("{\"event\": ", 0), 0u) << l;
    EXPECT_EQ(l.back(), '}') << l;
  }
}

TEST(FullDisk, AStreamThatCannotBeWrittenEndsTheRunWithOneLine) {
  const std::string dir = work_dir("devfull");
  for (const char* option : {"--trace", "--sound-log"}) {
    SCOPED_TRACE(option);
    Result r = run_vesko(dir, with(headless, {"--keys", "s{wait 50}{esc}", option, "/dev/full"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vesko: /dev/full: No space left on device\n");
  }
}

TEST(FullDisk, LostStandardOutputIsAFailure) {
  const std::string dir = work_dir("stdoutfull");
  const std::string ned = std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED";
  for (const std::string& command : {std::string(VESKO_EXE) + " --help", std::string(VESKO_EXE) + " --version",
                                     std::string(VESKO_SCENERY_EXE) + " check " + ned}) {
    SCOPED_TRACE(command);
    const int ws = std::system((command + " >/dev/full 2>" + dir + "/err").c_str());
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 1);
    EXPECT_NE(slurp(dir + "/err").find("standard output: No space left on device\n"), std::string::npos);
  }
}

TEST(FullDisk, ADiskThatFillsUpLeavesWholeLinesAndTheOtherFilesEnded) {
  const std::string dir = work_dir("filling");
  // About nine pass lines fit; the sound log is far smaller than the limit.
  Result r = run_vesko(dir, with(headless, {"--keys", "s{wait 50}{esc}", "--trace", "trace.jsonl", "--sound-log",
                                            "sound.log", "--screenshot", "end.png"}),
                       8192);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vesko: trace.jsonl: File too large\n");
  const std::string trace = slurp(dir + "/trace.jsonl");
  expect_whole_lines(trace);
  const auto lines = lines_of(trace);
  EXPECT_GE(events(lines, "pass").size(), 3u);
  EXPECT_TRUE(events(lines, "end").empty());
  // The run still ended in order for everything else: speaker off, picture.
  const auto sound = lines_of(slurp(dir + "/sound.log"));
  ASSERT_FALSE(sound.empty());
  EXPECT_NE(sound.back().find(" off"), std::string::npos) << sound.back();
  EXPECT_EQ(read_page(dir + "/end.png").size(), 640u * 350u);
}

// A recording that fills the disk ends the run with one line, and what it
// wrote is a whole voyage that replays to the passes it holds.
TEST(FullDisk, ARecordingThatFillsTheDiskLeavesAVoyageThatReplays) {
  const std::string dir = work_dir("recordfull");
  std::string keys;
  for (int i = 0; i < 3000; ++i) keys += "/{wait 1}";
  std::ofstream(dir + "/k.txt") << keys << "{esc}";
  for (long limit : {4096L, 10000L, 12289L}) {
    SCOPED_TRACE(limit);
    Result r = run_vesko(dir, with(headless, {"--keys-file", "k.txt", "--record", "r.txt", "EILAND", "7", "17"}),
                         limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vesko: r.txt: File too large\n");
    const std::string voyage = slurp(dir + "/r.txt");
    EXPECT_EQ(voyage.substr(voyage.size() - 5), "\nend\n");
    Result replay = run_vesko(dir, {"--headless", "--replay", "r.txt", "--trace", "t.jsonl"});
    EXPECT_EQ(replay.status, 0) << replay.err;
    const auto trace = lines_of(slurp(dir + "/t.jsonl"));
    ASSERT_FALSE(trace.empty());
    EXPECT_GE(events(trace, "pass").size(), 100u);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"k.txt", "r.txt", "stderr", "stdout", "t.jsonl"}));
  }
}

// A PNG, a scenery and its text form are whole or not there: on a full
// disk the old file stays as it was and no partial or temporary one is
// left beside it.
TEST(FullDisk, WholeDocumentsAreReplacedWholeOrLeftAsTheyWere) {
  const std::string ned = std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED";
  const std::string ned_text = std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED.txt";
  enum Program { vesko, scenery_tool, polar };
  struct Case {
    const char* what;
    Program program;
    std::vector<std::string> args;
    const char* out;
    long limit;
    std::vector<std::string> written;  // the directory after a good run
  } cases[] = {
      {"decompile", scenery_tool, {"decompile", ned, "out.txt"}, "out.txt", 65536, {"out.txt", "stderr", "stdout"}},
      // With its geographic reference beside it.
      {"compile", scenery_tool, {"compile", ned_text, "out"}, "out", 10000, {"out", "out.geo", "stderr", "stdout"}},
      {"map", scenery_tool, {"map", ned, "out.png"}, "out.png", 2000, {"out.png", "stderr", "stdout"}},
      {"screenshot", vesko, with(headless, {"--keys", "{wait 2}{esc}", "--screenshot", "out.png"}), "out.png", 2000,
       {"out.png", "stderr", "stdout"}},
      {"shot in the key script", vesko, with(headless, {"--keys", "{shot out.png}{esc}"}), "out.png", 2000,
       {"out.png", "stderr", "stdout"}},
      {"polar", polar, {"--wind", "6", "out.pol"}, "out.pol", 100,
       {"out.pol", "stderr", "stdout"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = work_dir("whole");
    const std::string old = "the old file\n";
    std::ofstream(dir + "/" + c.out) << old;
    chmod((dir + "/" + c.out).c_str(), 0640);
    const char* exe = c.program == vesko ? VESKO_EXE : c.program == polar ? VESKO_POLAR_EXE : VESKO_SCENERY_EXE;
    Result r = run_program(exe, dir, c.args, c.limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(std::string(c.out) + ": File too large"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir + "/" + c.out), old);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{c.out, "stderr", "stdout"}));

    // Without the limit the file is replaced whole, keeping its permissions.
    r = run_program(exe, dir, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(dir + "/" + c.out), old);
    EXPECT_EQ(fs::status(dir + "/" + c.out).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(dir), c.written);
  }
}

// Runs exe with args in dir as a user who is not root (nobody, when the
// tests run as root, who may write any file).
Result run_unprivileged(const std::string& exe, const std::string& dir, const std::vector<std::string>& args) {
  return run_program(exe, dir, args, 0, [] {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
  });
}

// One rule for an output that exists and may not be written (0444), in
// every program and for every kind of file: refused with one line, the
// file left as it was. Before, a screenshot, vesko-scenery and vesko-polar
// renamed a new file over it, while --trace refused it.
TEST(ReadOnly, AnOutputThatMayNotBeWrittenIsRefusedByEveryProgram) {
  const std::string ned = std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED";
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {VESKO_EXE, with(headless, {"--keys", "{wait 2}{esc}", "--trace", "ro"}), "ro"},
      {VESKO_EXE, with(headless, {"--keys", "{wait 2}{esc}", "--sound-log", "ro"}), "ro"},
      {VESKO_EXE, with(headless, {"--keys", "{wait 2}{esc}", "--screenshot", "ro"}), "ro"},
      {VESKO_EXE, with(headless, {"--keys", "{wait 2}{shot ro}{esc}"}), "ro"},
      {VESKO_EXE, with(headless, {"--keys", "{wait 2}{esc}", "--record", "ro"}), "ro"},
      {VESKO_SCENERY_EXE, {"decompile", ned, "ro"}, "ro"},
      {VESKO_SCENERY_EXE, {"compile", ned + ".txt", "ro"}, "ro"},
      {VESKO_SCENERY_EXE, {"compile", ned + ".txt", "out"}, "out.geo"},
      {VESKO_SCENERY_EXE, {"map", ned, "ro"}, "ro"},
      {VESKO_POLAR_EXE, {"--wind", "6", "--angles", "90:90:1", "ro"}, "ro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args[c.args.size() - 2]);
    const std::string dir = work_dir("readonly");
    fs::permissions(dir, fs::perms::all);
    std::ofstream(dir + "/" + c.out) << "keep me\n";
    fs::permissions(dir + "/" + c.out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Result r = run_unprivileged(c.exe, dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(" ") + c.out + ": Permission denied\n"), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(slurp(dir + "/" + c.out), "keep me\n");
    EXPECT_FALSE(fs::exists(dir + "/out")) << "the pair is replaced both or neither";
  }
}

TEST(FullDisk, AFrameThatCannotBeWrittenLeavesNoPartialFrame) {
  const std::string dir = work_dir("frames");
  Result r = run_vesko(dir, with(headless, {"--keys", "{wait 3}{esc}", "--frames", "frames", "--trace",
                                            "trace.jsonl"}),
                       2000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("vesko: frames/frame-", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(".png: File too large\n"), std::string::npos) << r.err;
  // The frames before it are whole pictures; the one that failed is not
  // there at all, nor anything else.
  const std::string failed = r.err.substr(7, r.err.find(':') - 7);
  EXPECT_FALSE(fs::exists(dir + "/" + failed));
  for (const std::string& name : names_in(dir + "/frames")) {
    EXPECT_EQ(name.rfind("frame-", 0), 0u) << name;
    EXPECT_EQ(read_page(dir + "/frames/" + name).size(), 640u * 350u) << name;
  }
  // The trace, small enough for the limit, has its end line.
  const auto trace = lines_of(slurp(dir + "/trace.jsonl"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(field(trace.back(), "event"), "\"end\"");
}

// A command of vesko or of vesko-scenery, and the line it must say.
struct Refusal {
  bool tool;
  std::vector<std::string> args;
  const char* said;
};

TEST(Inputs, WhatIsNotARegularFileIsRefusedWithOneLine) {
  const std::string dir = work_dir("notfile");
  fs::create_directory(dir + "/folder");
  // A FIFO nobody writes to: opening it to read would wait for ever.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const std::string ned = std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED";
  const Refusal cases[] = {
      {false, with(headless, {"--keys-file", "folder"}), "vesko: folder: is a directory, not a file\n"},
      {false, with(headless, {"--keys-file", "fifo"}), "vesko: fifo: not a regular file\n"},
      // The lookup passes over what is not a file.
      {false, with(headless, {"folder", "1", "2"}), "vesko: scenery 'folder' not found ("},
      {false, with(headless, {"fifo", "1", "2"}), "vesko: scenery 'fifo' not found ("},
      {false, {"--headless", "--replay", "folder"}, "vesko: folder: is a directory, not a file\n"},
      {false, {"--headless", "--replay", "fifo"}, "vesko: fifo: not a regular file\n"},
      {true, {"check", "folder"}, "vesko-scenery: folder: is a directory, not a file\n"},
      {true, {"compile", "folder", "out"}, "vesko-scenery: folder: is a directory, not a file\n"},
      {true, {"decompile", "fifo", "out.txt"}, "vesko-scenery: fifo: not a regular file\n"},
      {true, {"map", ned, "out.png", "--track", "fifo"}, "vesko-scenery: fifo: not a regular file\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args[c.args.size() - 2]);
    Result r = c.tool ? run_tool(dir, c.args) : run_vesko(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"fifo", "folder", "stderr", "stdout"}));
}

// A file larger than its kind may be is refused at once with one line
// that says so, before anything is read into memory (the files here are
// sparse: 3 GB take no room on the disk).
TEST(Inputs, AFileLargerThanItsKindMayBeIsRefusedWithOneLine) {
  const std::string dir = work_dir("caps");
  auto sparse = [&dir](const std::string& name, off_t size) {
    std::ofstream(dir + "/" + name) << "x";
    ASSERT_EQ(truncate((dir + "/" + name).c_str(), size), 0);
  };
  sparse("huge", off_t{3} << 30);
  sparse("keys", (off_t{4} << 20) + 1);
  sparse("voyage", (off_t{4} << 20) + 1);
  std::ofstream(dir + "/isle.txt") << "point 0 0 0 5\n";
  ASSERT_EQ(run_tool(dir, {"compile", "isle.txt", "isle"}).status, 0);
  sparse("isle.geo", 64 * 1024 + 1);
  const std::string ned = std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED";
  const Refusal cases[] = {
      {false, with(headless, {"huge", "1", "2"}), "vesko: huge: larger than a scenery may be (4 MB)\n"},
      {false, with(headless, {"--keys-file", "keys"}), "vesko: keys: larger than a key script may be (4 MB)\n"},
      {false, {"--headless", "--replay", "voyage"}, "vesko: voyage: larger than a voyage may be (4 MB)\n"},
      {false, with(headless, {"isle", "0", "0"}), "vesko: isle.geo: larger than a scenery's .geo may be (64 KB)\n"},
      {true, {"check", "huge"}, "vesko-scenery: huge: larger than a scenery may be (4 MB)\n"},
      {true, {"gpx", ned, "huge", "out.gpx"}, "vesko-scenery: huge: larger than a trace may be (1 GB)\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.said);
    const auto began = std::chrono::steady_clock::now();
    Result r = c.tool ? run_tool(dir, c.args) : run_vesko(dir, c.args);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.said);
  }
}

TEST(Signals, HangupEndsTheRunInOrder) {
  const std::string dir = work_dir("hangup");
  VeskoProcess vesko(dir, with(headless, {"--keys", "s{wait 1000000}", "--trace", "trace.jsonl", "--sound-log",
                                          "sound.log"}),
                     {});
  ASSERT_TRUE(vesko.started());
  // Signal once the run is well under way: a few passes in the trace.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (lines_of(slurp(dir + "/trace.jsonl")).size() < 10 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  vesko.send(SIGHUP);
  ASSERT_TRUE(vesko.wait(20s));
  EXPECT_EQ(vesko.status(), 0) << vesko.stderr_text();
  const auto trace = lines_of(slurp(dir + "/trace.jsonl"));
  ASSERT_GE(trace.size(), 10u);
  EXPECT_EQ(field(trace.back(), "event"), "\"end\"");
  EXPECT_EQ(field(trace.back(), "passes"), std::to_string(events(trace, "pass").size()));
  const auto sound = lines_of(slurp(dir + "/sound.log"));
  ASSERT_FALSE(sound.empty());
  EXPECT_NE(sound.back().find(" off"), std::string::npos) << sound.back();
}

// A reader that goes away (the trace piped into head) is a failed write:
// the run ends in order with one line and status 1, not killed by SIGPIPE
// with nothing said, no picture and the speaker left on in the log.
TEST(Signals, AClosedPipeIsAFailedWriteAndTheRunEndsInOrder) {
  const std::string dir = work_dir("sigpipe");
  const std::string command = "cd " + dir + " && (" + VESKO_EXE +
                              " --headless --no-title --seed 1 --keys 's{wait 100000}' --trace /dev/stdout"
                              " --screenshot s.png --sound-log snd.log 2>err; echo $? >status) | head -1 >first";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(slurp(dir + "/status"), "1\n");
  EXPECT_EQ(slurp(dir + "/err"), "vesko: /dev/stdout: Broken pipe\n");
  EXPECT_EQ(field(slurp(dir + "/first"), "event"), "\"start\"");
  EXPECT_EQ(read_page(dir + "/s.png").size(), 640u * 350u);
  const auto sound = lines_of(slurp(dir + "/snd.log"));
  ASSERT_FALSE(sound.empty());
  EXPECT_NE(sound.back().find(" off"), std::string::npos) << sound.back();
}

// A signal while vesko waits to open an output (a FIFO nobody reads yet)
// ends the run as any signal does: status 0, nothing said.
TEST(Signals, ASignalWhileAnOutputWaitsForItsReaderEndsInOrder) {
  const std::string dir = work_dir("fifo-wait");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  for (const char* option : {"--trace", "--sound-log"}) {
    SCOPED_TRACE(option);
    VeskoProcess vesko(dir, with(headless, {"--keys", "s{wait 100}{esc}", option, "fifo"}), {});
    ASSERT_TRUE(vesko.started());
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(vesko.running());
    vesko.send(SIGTERM);
    ASSERT_TRUE(vesko.wait(20s));
    EXPECT_EQ(vesko.status(), 0);
    EXPECT_EQ(vesko.stderr_text(), "");
  }
}

bool printable_ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); });
}

TEST(ErrorLines, StayOneShortPrintableLine) {
  const std::string dir = work_dir("errlines");
  // Just below the longest argument Linux passes on.
  const std::string huge(128 * 1024 - 64, '7');
  std::ofstream(dir + "/binary.keys", std::ios::binary) << std::string("s\x01{\xff\xfe\x02}", 7);

  Result seed = run_vesko(dir, with(headless, {"--seed", huge}));
  EXPECT_EQ(seed.status, 2);
  Result name = run_vesko(dir, with(headless, {"--trace", "missing/" + huge}));
  EXPECT_EQ(name.status, 1);
  Result keys = run_vesko(dir, with(headless, {"--keys-file", "binary.keys"}));
  EXPECT_EQ(keys.status, 1);
  for (const Result* r : {&seed, &name, &keys}) {
    EXPECT_EQ(lines_of(r->err).size(), 1u);
    EXPECT_LE(r->err.size(), 260u);
    EXPECT_TRUE(printable_ascii(r->err)) << r->err;
  }
  // A cut long value keeps both ends: what the line is about and why.
  EXPECT_EQ(seed.err.rfind("vesko: option --seed: '7777", 0), 0u) << seed.err;
  EXPECT_NE(seed.err.find("7..."), std::string::npos) << seed.err;
  EXPECT_NE(seed.err.find("' is not a number 0 .. 65535\n"), std::string::npos) << seed.err;
  EXPECT_NE(name.err.find(": File name too long\n"), std::string::npos) << name.err;
  // A file's content is not shown: where it is wrong, not what it says.
  EXPECT_EQ(keys.err, "vesko: binary.keys: unknown key name at position 3\n");
}

// A voyage may name any file as its scenery; when that file is no scenery,
// the error names it and the line, never what the line holds. A scenery
// the user names is shown as ever, so that its author can mend it.
TEST(ErrorLines, AFilesContentIsShownOnlyForASceneryTextTheUserNamed) {
  const std::string dir = work_dir("noecho");
  std::ofstream(dir + "/secret") << "root:$6$secret-hash:19000:0:99999:7:::\n";
  std::ofstream(dir + "/v.txt") << "vesko-voyage 1\nversion " << std::string(VESKO_VERSION)
                                << "\nscenery secret\nscenery-hash 0000000000000000\nstart 1 2\nseed 1\n"
                                   "title no\nkeys\n{esc}\nend\n";
  std::ofstream(dir + "/secret.geo") << "reference-latitude 52\norigin 4 52\nsecret-record 1\n";
  std::ofstream(dir + "/k.txt") << "s{secret}";
  Result replay = run_vesko(dir, {"--headless", "--replay", "v.txt"});
  EXPECT_EQ(replay.status, 1);
  EXPECT_EQ(replay.err, "vesko: secret:1: unknown record\n");
  Result named = run_vesko(dir, with(headless, {"secret", "1", "2"}));
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "vesko: secret:1: unknown record 'root:$6$secret-hash:19000:0:99999:7:::'\n");
  for (const Result& r : {replay, named}) EXPECT_EQ(lines_of(r.err).size(), 1u);
  // Nor a sidecar's content, nor a keys file's.
  std::ofstream(dir + "/isle.txt") << "point 0 0 0 5\n";
  ASSERT_EQ(run_tool(dir, {"compile", "isle.txt", "isle"}).status, 0);
  std::ofstream(dir + "/isle.geo") << "reference-latitude 52\norigin 4 52\nsecret-record 1\n";
  Result geo = run_vesko(dir, with(headless, {"isle", "0", "0"}));
  EXPECT_EQ(geo.err, "vesko: isle.geo:3: unknown record\n");
  Result keys = run_vesko(dir, with(headless, {"--keys-file", "k.txt"}));
  EXPECT_EQ(keys.err, "vesko: k.txt: unknown key name at position 2\n");
}

TEST(ErrorLines, SceneryToolErrorsGoToStandardErrorWithoutTheWholeUsage) {
  const std::string dir = work_dir("toolerr");
  const std::string ned = std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED";
  Result check = run_tool(dir, {"check", "missing"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err.rfind("vesko-scenery: ", 0), 0u) << check.err;
  EXPECT_EQ(lines_of(check.err).size(), 1u) << check.err;
  // Its findings are the output proper.
  Result good = run_tool(dir, {"check", ned});
  EXPECT_EQ(good.status, 0);
  EXPECT_NE(good.out.find("no errors"), std::string::npos);
  EXPECT_EQ(good.err, "");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"map", ned, "out.png", "--width", "5"},
        std::vector<std::string>{"map", ned, "out.png", "--start", "x", "1"}}) {
    Result bad = run_tool(dir, args);
    EXPECT_EQ(bad.status, 2);
    const auto lines = lines_of(bad.err);
    ASSERT_EQ(lines.size(), 2u) << bad.err;
    EXPECT_EQ(lines[0].rfind("vesko-scenery: --", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("--help"), std::string::npos);
  }
  Result help = run_tool(dir, {"--help"});
  EXPECT_NE(help.out.find("standard error"), std::string::npos);
}

}  // namespace
}  // namespace vesko::e2e

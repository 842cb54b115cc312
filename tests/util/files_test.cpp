#include "util/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "util/printable.h"

namespace vesko {
namespace {

namespace fs = std::filesystem;

std::string fresh_dir(const std::string& name) {
  const std::string dir = testing::TempDir() + "/vesko-files-" + name + "-" + std::to_string(getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// For its lifetime no file may grow beyond limit bytes, as on a disk that
// fills up there: the write that passes it fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = old_;
    l.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  void (*old_signal_)(int) = nullptr;
};

TEST(WholeFile, ReplacesTheFileWholeKeepingItsPermissions) {
  const std::string dir = fresh_dir("replace");
  const std::string path = dir + "/out.txt";
  std::ofstream(path) << "old\n";
  chmod(path.c_str(), 0640);
  std::string error;
  ASSERT_TRUE(write_whole_file(path, "new content\n", error)) << error;
  EXPECT_EQ(slurp(path), "new content\n");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(dir), 1u);
}

TEST(WholeFile, AFailedWriteLeavesTheOldFileAndNoOther) {
  const std::string dir = fresh_dir("fail");
  const std::string path = dir + "/out.txt";
  std::ofstream(path) << "old\n";
  std::string error;
  {
    FileSizeLimit limit(1000);
    EXPECT_FALSE(write_whole_file(path, std::string(5000, 'x'), error));
  }
  EXPECT_EQ(error, path + ": File too large");
  EXPECT_EQ(slurp(path), "old\n");
  EXPECT_EQ(entries(dir), 1u);

  // Where no temporary file can be made (no such directory): the error
  // names the file asked for.
  EXPECT_FALSE(write_whole_file(dir + "/none/out.txt", "x", error));
  EXPECT_EQ(error, dir + "/none/out.txt: No such file or directory");
}

TEST(WholeFile, FollowsLinksAndWritesDevicesInPlace) {
  const std::string dir = fresh_dir("links");
  std::ofstream(dir + "/target") << "old\n";
  fs::create_symlink("target", dir + "/link");
  std::string error;
  ASSERT_TRUE(write_whole_file(dir + "/link", "through the link\n", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_EQ(slurp(dir + "/target"), "through the link\n");
  EXPECT_EQ(entries(dir), 2u);

  // A device is written, never replaced (even for root).
  ASSERT_TRUE(write_whole_file("/dev/null", "nothing", error)) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(write_whole_file("/dev/full", "nothing", error));
  EXPECT_EQ(error, "/dev/full: No space left on device");
  EXPECT_FALSE(write_whole_file(dir, "x", error));
  EXPECT_EQ(error, dir + ": is a directory");
}

// A set is replaced whole or not at all: when a later rename fails (here a
// directory that took the second file's place after it was written), the
// files already renamed are put back, new ones removed, and no temporary
// file stays.
TEST(FileSet, ARenameThatFailsPutsBackTheFilesBeforeIt) {
  const std::string dir = fresh_dir("set");
  std::ofstream(dir + "/a") << "old a\n";
  std::string error;
  {
    FileSet set;
    ASSERT_TRUE(set.write(dir + "/a", "new a\n", error)) << error;
    ASSERT_TRUE(set.write(dir + "/new", "new file\n", error)) << error;
    ASSERT_TRUE(set.write(dir + "/b", "new b\n", error)) << error;
    fs::create_directories(dir + "/b/inside");
    EXPECT_FALSE(set.commit(error));
  }
  EXPECT_EQ(error.rfind(dir + "/b: ", 0), 0u) << error;
  EXPECT_EQ(slurp(dir + "/a"), "old a\n");
  EXPECT_FALSE(fs::exists(dir + "/new"));
  EXPECT_EQ(entries(dir), 2u);

  // Committed, every file is new and a removal is made; uncommitted,
  // nothing changes.
  fs::remove_all(dir + "/b");
  std::ofstream(dir + "/stale") << "x";
  {
    FileSet set;
    ASSERT_TRUE(set.write(dir + "/a", "new a\n", error));
    ASSERT_TRUE(set.remove(dir + "/stale", error));
    ASSERT_TRUE(set.remove(dir + "/never-was", error));
    ASSERT_TRUE(set.commit(error)) << error;
  }
  EXPECT_EQ(slurp(dir + "/a"), "new a\n");
  EXPECT_FALSE(fs::exists(dir + "/stale"));
  {
    FileSet set;
    ASSERT_TRUE(set.write(dir + "/a", "never\n", error));
  }
  EXPECT_EQ(slurp(dir + "/a"), "new a\n");
  EXPECT_EQ(entries(dir), 1u);
}

// The temporary file is made beside the place with O_EXCL under a name
// nobody can foresee: a link planted under every name of the old pattern
// is left alone, and so is what it points to.
TEST(WholeFile, NeverWritesThroughALinkPlantedBesideTheFile) {
  const std::string dir = fresh_dir("planted");
  std::ofstream(dir + "/victim") << "not yours\n";
  for (const std::string& name : {std::string(".out.txt.tmp"), "out.txt.tmp-" + std::to_string(getpid())})
    fs::create_symlink(dir + "/victim", dir + "/" + name);
  std::string error;
  ASSERT_TRUE(write_whole_file(dir + "/out.txt", "mine\n", error)) << error;
  EXPECT_EQ(slurp(dir + "/out.txt"), "mine\n");
  EXPECT_EQ(slurp(dir + "/victim"), "not yours\n");
}

TEST(ReadWholeFile, ReadsOnlyRegularFiles) {
  const std::string dir = fresh_dir("read");
  std::ofstream(dir + "/file", std::ios::binary) << std::string("ab\0cd", 5);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  std::string bytes, error;
  ASSERT_TRUE(read_whole_file(dir + "/file", bytes, error)) << error;
  EXPECT_EQ(bytes, std::string("ab\0cd", 5));
  ASSERT_TRUE(read_whole_file(dir + "/file", bytes, error, 2)) << error;
  EXPECT_EQ(bytes, "ab");

  const struct {
    std::string path, said;
  } refused[] = {
      {dir, dir + ": is a directory, not a file"},
      // No writer: opening it to read must not wait for one.
      {dir + "/fifo", dir + "/fifo: not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir + "/missing", dir + "/missing: No such file or directory"},
  };
  for (const auto& r : refused) {
    bytes = "kept";
    EXPECT_FALSE(read_whole_file(r.path, bytes, error));
    EXPECT_EQ(error, r.said);
    EXPECT_EQ(bytes, "kept");
  }
}

TEST(StreamFile, AFailureIsKeptAndTheFileEndsWithItsLastWholeFlush) {
  const std::string dir = fresh_dir("stream");
  const std::string path = dir + "/log";
  const std::string line = std::string(99, 'a') + "\n";
  StreamFile f;
  std::string error;
  ASSERT_TRUE(f.open(path, error)) << error;
  {
    FileSizeLimit limit(1050);
    for (int i = 0; i < 7; ++i) f.write(line);
    EXPECT_TRUE(f.flush());  // 700 bytes
    for (int i = 0; i < 7; ++i) f.write(line);
    EXPECT_FALSE(f.flush());  // would pass 1050: 350 of them written, then cut
    f.write(line);
    EXPECT_FALSE(f.flush());  // nothing more after a failure
    EXPECT_FALSE(f.close());
  }
  EXPECT_TRUE(f.failed());
  EXPECT_EQ(f.error(), path + ": File too large");
  EXPECT_EQ(slurp(path).size(), 700u);
}

TEST(StreamFile, FullDeviceAndGoodFile) {
  StreamFile full;
  std::string error;
  ASSERT_TRUE(full.open("/dev/full", error)) << error;
  full.write("a line\n");
  EXPECT_FALSE(full.flush());
  EXPECT_EQ(full.error(), "/dev/full: No space left on device");

  const std::string path = fresh_dir("good") + "/log";
  StreamFile good;
  ASSERT_TRUE(good.open(path, error));
  // A buffer that grows large goes out on its own, between lines.
  const std::string line = std::string(999, 'b') + "\n";
  for (int i = 0; i < 100; ++i) good.write(line);
  EXPECT_GE(slurp(path).size(), 65000u);
  EXPECT_EQ(slurp(path).size() % line.size(), 0u);
  EXPECT_TRUE(good.close());
  EXPECT_EQ(slurp(path).size(), 100 * line.size());
  EXPECT_FALSE(good.failed());

  StreamFile nowhere;
  EXPECT_FALSE(nowhere.open("/nonexistent/log", error));
  EXPECT_EQ(error, "/nonexistent/log: No such file or directory");
}

TEST(Printable, EscapesAndCutsLongWordsButKeepsBothEnds) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string shown;
  } cases[] = {
      {"plain text", 240, "plain text"},
      {"tab\there\nnew", 240, "tab\\x09here\\x0anew"},
      {"\xc3\xa9\x7f", 240, "\\xc3\\xa9\\x7f"},
      {"abcdefghijklmnopqrstuvwxyz", 20, "abcdefghijkl...vwxyz"},
      // An escape is never split by a cut.
      {"abcdefghij\x01klmnopqrstuvwxyz", 20, "abcdefghij...vwxyz"},
      {"abcdefghijklmnopqrstuv\x01wxyz", 20, "abcdefghijkl...wxyz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.text, c.limit), c.shown) << c.text;
    EXPECT_LE(printable(c.text, c.limit).size(), c.limit);
  }
  // Each long word is cut on its own, the blanks between words stay; a
  // line of many short words is cut as a whole.
  EXPECT_EQ(printable("option '" + std::string(50, 'a') + "' and " + std::string(50, 'b'), 20),
            "option 'aaaaaaaaaaa...aaaa' and bbbbbbbbbbbb...bbbbb");
  EXPECT_EQ(printable(std::string(100000, 'x')).size(), 100u);
  std::string words;
  for (int i = 0; i < 10000; ++i) words += "ab ";
  EXPECT_EQ(printable(words).size(), 1000u);
}

}  // namespace
}  // namespace vesko

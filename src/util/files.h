#pragma once
// Files the programs read and write, with every failure reported.
//
// A file read whole (a scenery, a key script, a trace to draw) must be a
// regular file: a directory would read as empty, and a FIFO with no writer
// would wait for ever.
//
// A file that is a whole document (a scenery, its text form, a PNG) is
// written to a temporary file beside its place and renamed into place only
// when every byte is written and the file is closed: a failure leaves the
// old file as it was and no partial one. A temporary file is made with a
// name nobody can foresee and O_EXCL, so a link planted beside the place
// is never followed; files that belong together (a scenery and its .geo)
// are replaced as a set, all or none.
//
// One rule for every output, in every program: an existing file that the
// user may not write (a 0444 file for anyone but root) is refused with
// "PATH: Permission denied", never replaced.
//
// A stream written as the run goes (the trace, the sound log) is a
// StreamFile: whole lines in, flushed when told, every write checked. After
// a failure the file is cut back to its last whole flush, so what it holds
// still reads line by line.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vesko {

// The most a program reads of a file that should be small, in bytes, and
// the one line that says a file is larger ("PATH: larger than N MB, the
// most a WHAT may be").
std::string too_large(const std::string& path, std::size_t limit, const std::string& what);

// Reads a regular file whole, or its first limit bytes. On failure returns
// false and sets error to "PATH: reason".
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error,
                     std::size_t limit = std::string::npos);

// Reads a regular file whole when it holds at most limit bytes; a larger
// one is refused with too_large(path, limit, what).
bool read_small_file(const std::string& path, std::string& bytes, std::string& error, std::size_t limit,
                     const std::string& what);

// Writes bytes as the whole file at path: through a temporary file and a
// rename, so that path holds either its old content or all of bytes. A path
// that names an existing file that is not a regular one (/dev/stdout, a
// FIFO) is written in place; a symbolic link is followed. On failure returns
// false and sets error to "PATH: reason".
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error);

// Files replaced as one: each write puts its bytes in a temporary file
// beside its place at once; commit then renames them all into place (and
// makes the removals), with the signals that end a program held back
// meanwhile, and when one rename fails puts back the files already
// replaced. Whatever is not committed is removed with the set.
class FileSet {
 public:
  FileSet() = default;
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // False with "PATH: reason" when the file cannot be written; path stays
  // as it was.
  bool write(const std::string& path, std::string_view bytes, std::string& error);
  // The file at path is to go (nothing when there is none).
  bool remove(const std::string& path, std::string& error);
  // False with "PATH: reason" of the file that failed; every file of the
  // set is then as it was.
  bool commit(std::string& error);

 private:
  struct Entry {
    std::string asked;   // the path as given, for messages
    std::string target;  // where it goes, a link followed
    std::string temp;    // the new bytes; empty for a removal or in place
    std::string in_place;  // the bytes for a device or FIFO
    bool device = false;
    int slot = -1;
  };
  void discard();
  std::vector<Entry> entries_;
};

// A file rewritten at its end as a run goes (a voyage file), so that every
// state of it on disk is one that was asked for. It comes into place whole:
// open checks that it can be written, the first rewrite writes a temporary
// file beside its place and renames it there. Each later rewrite is one write at the place that
// changes; one that fails (a full disk) puts back the bytes it covered and
// the file's old length, so the file holds its last state. A kill between
// two rewrites leaves the last one.
class TailFile {
 public:
  TailFile() = default;
  ~TailFile();
  TailFile(const TailFile&) = delete;
  TailFile& operator=(const TailFile&) = delete;

  // False with "PATH: reason" when path cannot be written: a directory, a
  // device or FIFO (it is rewritten, not streamed), a read-only file.
  bool open(const std::string& path, std::string& error);
  // The file becomes its first at bytes followed by bytes (at at most its
  // length). False with "PATH: reason"; the file is then as before.
  bool rewrite(std::size_t at, std::string_view bytes, std::string& error);
  // False with "PATH: reason" when the close fails.
  bool close(std::string& error);
  std::size_t size() const { return size_; }

 private:
  std::string asked_, target_, temp_;
  int fd_ = -1;
  int slot_ = -1;
  std::size_t size_ = 0;
  mode_t mode_ = 0;
  bool exists_ = false, placed_ = false;
};

// A private directory (0700) under $TMPDIR or /tmp for a program's own
// files. It goes with the object, and also when a signal ends the program
// (remove_temporaries_on_signals). path() is empty when none could be made
// (errno then says why).
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int slot_ = -1;
};

// A child process that a signal ending the program ends too (0: none).
void end_child_with_program(pid_t pid);

// Every signal that would end the program unasked (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
// SIGPROF) first removes the temporary files and directories still there
// and ends the child, then ends the program as it would have. SIGPIPE and
// SIGXFSZ are ignored: a write to a closed pipe or past a file-size limit
// fails and is told like any other. A program that ends some of these in
// order sets its own handlers for them afterwards.
void remove_temporaries_on_signals();
// What those signals do before the program ends; safe in a signal handler.
void remove_temporaries_now() noexcept;

// Flushes standard output; false with error set ("standard output: reason")
// when anything written to it was lost (a full disk, a closed pipe).
bool standard_output_written(std::string& error);

class StreamFile {
 public:
  StreamFile() = default;
  ~StreamFile();
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  // Creates or empties the file. On failure returns false and sets error.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Buffers text; callers give whole lines. A large buffer is flushed on
  // its own, between two lines.
  void write(std::string_view text);
  // Writes out what is buffered. False when this or any earlier write
  // failed; nothing more is written after a failure.
  bool flush();
  // Flushes and closes; false when anything failed.
  bool close();

  bool failed() const { return errno_ != 0; }
  // "PATH: reason" of the first failure.
  std::string error() const;

 private:
  int fd_ = -1;
  std::string path_;
  std::string buffer_;
  int errno_ = 0;
  long long whole_ = 0;  // bytes in the file after the last whole flush
  bool regular_ = false;
};

}  // namespace vesko

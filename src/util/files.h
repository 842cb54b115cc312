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
// old file as it was and no partial one.
//
// A stream written as the run goes (the trace, the sound log) is a
// StreamFile: whole lines in, flushed when told, every write checked. After
// a failure the file is cut back to its last whole flush, so what it holds
// still reads line by line.

#include <string>
#include <string_view>

namespace vesko {

// Reads a regular file whole, or its first limit bytes. On failure returns
// false and sets error to "PATH: reason".
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error,
                     std::size_t limit = std::string::npos);

// Writes bytes as the whole file at path: through a temporary file and a
// rename, so that path holds either its old content or all of bytes. A path
// that names an existing file that is not a regular one (/dev/stdout, a
// FIFO) is written in place; a symbolic link is followed. On failure returns
// false and sets error to "PATH: reason".
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error);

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
